/*
 * Sends a rendered message over SMTP, using one libcurl easy handle for each call. send runs
 * transfer through net::runWithoutFreezing and throws any MailError again with the password
 * removed from both its texts. transfer checks the envelope addresses and builds the server URL
 * before it opens a handle. It then sets the options and streams the message through readUpload
 * from an Upload cursor on its own stack. describeFailure turns libcurl codes into Spanish
 * reasons.
 */
#include "platform/mail/SmtpClient.h"

#include "platform/mail/CurlHandles.h"
#include "platform/mail/MailError.h"
#include "platform/net/NetworkWait.h"

#include <QUrl>

#include <algorithm>
#include <cstring>

namespace tarvelo::mail {

namespace {

using namespace detail;

// The read position in the message being uploaded. data points at the caller's buffer, which must
// stay alive until curl_easy_perform returns.
struct Upload {
    const QByteArray *data;
    qsizetype offset = 0;
};

// libcurl's read callback. It copies at most size*count bytes from offset and advances offset.
// Returning 0 ends the upload. Example: 10000 bytes read in requests of 4096 give 4096, 4096, 1808
// and then 0.
size_t readUpload(char *buffer, size_t size, size_t count, void *user)
{
    auto *upload = static_cast<Upload *>(user);
    const auto wanted = static_cast<qsizetype>(size * count);
    const qsizetype left = upload->data->size() - upload->offset;
    const qsizetype n = std::min(wanted, left);
    std::memcpy(buffer, upload->data->constData() + upload->offset, size_t(n));
    upload->offset += n;
    return size_t(n);
}

QString failure(const QString &reason)
{
    return QStringLiteral("No se pudo enviar el correo: %1").arg(reason);
}

// An envelope address ends up inside an SMTP command line: a CR or LF in it would add commands.
QByteArray envelopeAddress(const QString &address)
{
    // Control characters are checked before emptiness, so an address made only of "\n" is reported
    // as invalid rather than as missing.
    for (const QChar c : address)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            throw MailError(failure(QStringLiteral("la dirección «%1» no es válida.")
                                        .arg(address.simplified())));
    if (address.trimmed().isEmpty())
        throw MailError(failure(QStringLiteral("falta una dirección de correo.")));
    // The angle brackets are added here, so callers pass the bare address.
    return '<' + address.toUtf8() + '>';
}

void setOption(CURL *handle, CURLoption option, auto value)
{
    // Any option that libcurl refuses ends the send before curl_easy_perform runs.
    if (curl_easy_setopt(handle, option, value) != CURLE_OK)
        throw MailError(failure(QStringLiteral("la biblioteca de red no admite una opción necesaria.")));
}

CurlUrl serverUrl(const SmtpOptions &options)
{
    const bool implicit = options.security == SmtpOptions::Security::ImplicitTls;
    // A port of 0 or less selects the default port for the scheme: 465 for smtps and 25 otherwise.
    const int port = options.port > 0 ? options.port : (implicit ? 465 : 25);
    QString host = options.host.trimmed();
    // An IPv6 literal such as "::1" needs brackets as a URL host. A host that is already bracketed
    // is left as it is.
    if (host.contains(u':') && !host.startsWith(u'['))
        host = u'[' + host + u']';
    CurlUrl url(curl_url());
    // An empty host after trimming, and any URL part that libcurl rejects, give the same error
    // naming the host as configured.
    if (!url || host.isEmpty()
        || curl_url_set(url.get(), CURLUPART_SCHEME, implicit ? "smtps" : "smtp", 0) != CURLUE_OK
        || curl_url_set(url.get(), CURLUPART_HOST, host.toUtf8().constData(), 0) != CURLUE_OK
        || curl_url_set(url.get(), CURLUPART_PORT, QByteArray::number(port).constData(), 0) != CURLUE_OK)
        throw MailError(failure(QStringLiteral("el servidor de correo «%1» no es válido.").arg(options.host)));
    return url;
}

// Whether the conversation must be encrypted before libcurl goes on. With a login that may not
// travel in the clear, a server without STARTTLS ends the conversation before AUTH.
long useSsl(const SmtpOptions &options)
{
    // StartTls and ImplicitTls both require encryption. A server that refuses the STARTTLS upgrade
    // surfaces as CURLE_USE_SSL_FAILED.
    if (options.security != SmtpOptions::Security::StartTlsWhenOffered)
        return CURLUSESSL_ALL;
    if (!options.user.isEmpty() && !options.plainLoginAllowed)
        return CURLUSESSL_ALL;
    // Only an anonymous send, or one whose login may travel in the clear, falls back to an
    // unencrypted conversation.
    return CURLUSESSL_TRY;
}

} // namespace

SmtpClient::SmtpClient(SmtpOptions options)
    : m_options(std::move(options))
{
}

void SmtpClient::send(const QString &from, const QStringList &recipients, const QByteArray &message) const
{
    const net::BusyStep step(QStringLiteral("Enviando el correo…"));
    try {
        net::runWithoutFreezing([&] { transfer(from, recipients, message); });
    } catch (const MailError &e) {
        // The message and the detail are both filtered, because libcurl's text may quote the
        // server's reply.
        throw MailError(withoutSecrets(e.message()), withoutSecrets(e.detail()));
    }
}

void SmtpClient::transfer(const QString &from, const QStringList &recipients, const QByteArray &message) const
{
    if (recipients.isEmpty())
        throw MailError(failure(QStringLiteral("el mensaje no tiene destinatarios.")));
    // The addresses and the URL are validated before any handle exists, so bad input never opens a
    // connection.
    const QByteArray mailFrom = envelopeAddress(from);
    CurlSlist rcpt;
    for (const QString &r : recipients)
        appendTo(rcpt, envelopeAddress(r));
    CurlUrl url = serverUrl(m_options);

    // Zero-filled, so it holds an empty C string until libcurl writes into it.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    Upload upload{&message};
    const QByteArray user = m_options.user.toUtf8();
    const QByteArray password = m_options.password.toUtf8();
    const QByteArray caFile = m_options.caFile.toLocal8Bit();
    // Declared after everything it points to: dropping it closes the connection (with QUIT when
    // still open) on every path, and may still write into the error buffer while doing so.
    CurlEasy curl = newEasyHandle();
    CURL *h = curl.get();

    setOption(h, CURLOPT_ERRORBUFFER, errorBuffer);
    // Stops libcurl from using signals for its timeouts; signals are unsafe when the send runs off
    // the main thread.
    setOption(h, CURLOPT_NOSIGNAL, 1L);
    // Limits the handle to the SMTP schemes, so the URL cannot lead to any other protocol.
    setOption(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    setOption(h, CURLOPT_CURLU, url.get());
    if (!net::applyNetworkLimits(h, m_options.limits))
        throw MailError(failure(QStringLiteral("la biblioteca de red no admite una opción necesaria.")));
    setOption(h, CURLOPT_USE_SSL, useSsl(m_options));
    // Peer and host-name verification apply in every security mode, including an optional STARTTLS
    // upgrade.
    setOption(h, CURLOPT_SSL_VERIFYPEER, 1L);
    setOption(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty())
        setOption(h, CURLOPT_CAINFO, caFile.constData());
    // Without a user no credentials are set, so libcurl attempts no AUTH.
    if (!user.isEmpty()) {
        setOption(h, CURLOPT_USERNAME, user.constData());
        setOption(h, CURLOPT_PASSWORD, password.constData());
    }
    setOption(h, CURLOPT_MAIL_FROM, mailFrom.constData());
    setOption(h, CURLOPT_MAIL_RCPT, rcpt.get());
    setOption(h, CURLOPT_UPLOAD, 1L);
    setOption(h, CURLOPT_READFUNCTION, readUpload);
    setOption(h, CURLOPT_READDATA, &upload);
    // The upload size is known in advance, and readUpload supplies exactly message.size() bytes.
    setOption(h, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));

    // Blocks until the whole SMTP conversation ends. The handle is released when the function
    // returns or throws.
    const CURLcode code = curl_easy_perform(h);
    if (code != CURLE_OK)
        throw MailError(describeFailure(code), curlFailureText(code, errorBuffer));
}

QString SmtpClient::describeFailure(int curlCode) const
{
    const QString host = m_options.host;
    QString reason;
    switch (CURLcode(curlCode)) {
    case CURLE_COULDNT_RESOLVE_HOST:
        reason = QStringLiteral("no se encontró el servidor de correo «%1».").arg(host);
        break;
    case CURLE_COULDNT_CONNECT:
        reason = QStringLiteral("no se pudo conectar con el servidor de correo «%1».").arg(host);
        break;
    case CURLE_OPERATION_TIMEDOUT:
        reason = QStringLiteral("el servidor de correo «%1» no respondió a tiempo.").arg(host);
        break;
    case CURLE_USE_SSL_FAILED:
        // In this mode the error can only come from useSsl demanding encryption for a login that
        // may not travel in the clear, so the message points to the TLS or SSL setting.
        if (m_options.security == SmtpOptions::Security::StartTlsWhenOffered)
            reason = QStringLiteral("el servidor de correo no ofrece conexión cifrada (STARTTLS) y la "
                                    "contraseña no se envía sin cifrar. Elija «TLS» o «SSL» en la "
                                    "configuración del correo.");
        else
            reason = QStringLiteral("el servidor de correo no ofrece conexión cifrada (STARTTLS); "
                                    "no se envió nada sin cifrar.");
        break;
    case CURLE_SSL_CONNECT_ERROR:
        reason = QStringLiteral("falló la negociación de la conexión cifrada con el servidor de correo.");
        break;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
        reason = QStringLiteral("no se pudo verificar el certificado del servidor de correo.");
        break;
    case CURLE_LOGIN_DENIED:
        reason = QStringLiteral("el servidor de correo rechazó el usuario o la contraseña.");
        break;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
        // libcurl reports refused senders and recipients with these codes too; its text tells which.
        reason = QStringLiteral("el servidor de correo rechazó el envío o cortó la conexión.");
        break;
    default:
        reason = QStringLiteral("error en la comunicación con el servidor de correo.");
        break;
    }
    return failure(reason);
}

// libcurl's texts may quote what the server sent back; the password, in any of the forms the
// login puts on the wire, must never reach a message shown to the user.
QString SmtpClient::withoutSecrets(QString text) const
{
    const QString &password = m_options.password;
    // With an empty password there is nothing to hide, and the text is returned unchanged.
    if (password.isEmpty())
        return text;
    const QByteArray bytes = password.toUtf8();
    const QByteArray user = m_options.user.toUtf8();
    // The forms are the raw password, its percent-encoding, its plain base64, and the base64 of
    // the PLAIN mechanism's "authzid\0user\0password", with the authzid either empty or repeating
    // the user.
    const QStringList forms{
        password,
        QString::fromLatin1(QUrl::toPercentEncoding(password)),
        QString::fromLatin1(bytes.toBase64()),
        QString::fromLatin1(QByteArray('\0' + user + '\0' + bytes).toBase64()),
        QString::fromLatin1(QByteArray(user + '\0' + user + '\0' + bytes).toBase64()),
    };
    for (const QString &form : forms)
        text.replace(form, QStringLiteral("****"));
    return text;
}

} // namespace tarvelo::mail
