/*
 * Posts a multipart form to a web service with libcurl and returns the status, the content type
 * and a body of bounded size. post builds a header list and a MIME form on a new easy handle. It
 * requires certificate checks, applies the network limits and runs the transfer through
 * net::runWithoutFreezing. collect fills the reply through a ReplyCollector up to maxReplyBytes.
 * FormReply::text decodes the body later by the charset named in the content type.
 */
#include "platform/mail/FormPoster.h"

#include "platform/mail/CurlHandles.h"
#include "platform/mail/MailError.h"
#include "platform/net/NetworkWait.h"

#include <QStringDecoder>

namespace tarvelo::mail {

namespace {

using namespace detail;

QString failure(const QString &reason)
{
    return QStringLiteral("No se pudo enviar el correo: %1").arg(reason);
}

// The answer as it arrives, up to a bound: the service's address comes from the account, so
// its answer is outside input and could be endless.
struct ReplyCollector {
    QByteArray *body = nullptr;
    qsizetype limit = 0;
    bool overflowed = false;
};

size_t collect(char *data, size_t size, size_t count, void *user)
{
    auto *collector = static_cast<ReplyCollector *>(user);
    const size_t bytes = size * count;
    // The room left is limit minus what was read. With a limit of 262144 and 262000 bytes read, a
    // 200-byte chunk overflows. The body never grows past the limit.
    if (bytes > size_t(collector->limit - collector->body->size())) {
        collector->overflowed = true;
        return 0; // anything but `bytes` makes libcurl stop the transfer
    }
    collector->body->append(data, qsizetype(bytes));
    return bytes;
}

// Any option libcurl refuses ends the post rather than sending it with that option unset.
void setOption(CURL *handle, CURLoption option, auto value)
{
    if (curl_easy_setopt(handle, option, value) != CURLE_OK)
        throw MailError(failure(QStringLiteral("la biblioteca de red no admite una opción necesaria.")));
}

QByteArray charsetOf(const QByteArray &contentType)
{
    for (const QByteArray &parameter : contentType.split(';')) {
        const QByteArray p = parameter.trimmed();
        // The first charset parameter wins, with its quotes removed: `text/html;
        // charset="ISO-8859-1"` gives ISO-8859-1.
        if (p.toLower().startsWith("charset="))
            return p.mid(8).trimmed().replace('"', "");
    }
    return {};
}

} // namespace

QString FormReply::text() const
{
    const QByteArray charset = charsetOf(contentType);
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData());
        // An unknown charset name leaves the decoder invalid, and the body then falls back to
        // UTF-8.
        if (decoder.isValid())
            return decoder.decode(body);
    }
    return QString::fromUtf8(body);
}

FormPoster::FormPoster(FormPostOptions options)
    : m_options(std::move(options))
{
}

FormReply FormPoster::post(const QString &url, const QList<FormField> &fields) const
{
    if (url.trimmed().isEmpty())
        throw MailError(failure(QStringLiteral("no hay dirección del servicio de correo.")));

    char errorBuffer[CURL_ERROR_SIZE] = {};
    FormReply reply;
    CurlSlist headers;
    // No "Expect: 100-continue": the service answers the whole request at once.
    appendTo(headers, "Expect:");
    CurlMime form; // freed after the handle that uses it
    CurlEasy curl = newEasyHandle();
    CURL *h = curl.get();
    // The form is bound to the handle, so it can only be made once newEasyHandle has succeeded.
    form.reset(curl_mime_init(h));
    if (!form)
        throw MailError(failure(QStringLiteral("memoria insuficiente.")));
    for (const FormField &field : fields) {
        curl_mimepart *part = curl_mime_addpart(form.get());
        if (!part || curl_mime_name(part, field.name.constData()) != CURLE_OK
            || curl_mime_data(part, field.value.constData(), size_t(field.value.size())) != CURLE_OK)
            throw MailError(failure(QStringLiteral("memoria insuficiente.")));
    }

    const QByteArray address = url.trimmed().toUtf8();
    const QByteArray caFile = m_options.caFile.toLocal8Bit();

    setOption(h, CURLOPT_ERRORBUFFER, errorBuffer);
    setOption(h, CURLOPT_NOSIGNAL, 1L);
    // This limits the account's address to http and https, even though libcurl knows other
    // schemes.
    setOption(h, CURLOPT_PROTOCOLS_STR, "http,https");
    setOption(h, CURLOPT_URL, address.constData());
    if (!net::applyNetworkLimits(h, m_options.limits))
        throw MailError(failure(QStringLiteral("la biblioteca de red no admite una opción necesaria.")));
    // The peer and host checks are always on; caFile only changes which certificates are trusted.
    setOption(h, CURLOPT_SSL_VERIFYPEER, 1L);
    setOption(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty())
        setOption(h, CURLOPT_CAINFO, caFile.constData());
    setOption(h, CURLOPT_HTTPHEADER, headers.get());
    setOption(h, CURLOPT_MIMEPOST, form.get());
    // WRITEDATA points to this stack object, which lives until perform returns.
    ReplyCollector collector{&reply.body, m_options.maxReplyBytes};
    setOption(h, CURLOPT_WRITEFUNCTION, collect);
    setOption(h, CURLOPT_WRITEDATA, &collector);

    const net::BusyStep step(QStringLiteral("Enviando el correo…"));
    const CURLcode code = net::runWithoutFreezing([h] { return curl_easy_perform(h); });
    // This is checked before `code`, because stopping in collect also makes curl_easy_perform
    // fail, and the size is the real reason.
    if (collector.overflowed) {
        // The form went out; whether the service sent the mail cannot be told from a cut answer.
        throw MailError(QStringLiteral("El servicio de correo respondió con más de %1 KB y se dejó de leer la "
                                       "respuesta: no se sabe si el correo se envió.")
                            .arg(m_options.maxReplyBytes / 1024));
    }
    if (code != CURLE_OK) {
        // The address may carry credentials or tokens in its query: it is not repeated.
        const QString text = curlFailureText(code, errorBuffer);
        // Only a timeout gets its own message; every other libcurl failure reads as the service
        // being unreachable.
        const bool late = util::failureCause({util::LibraryFailure::Source::Curl, int(code), text})
            == util::FailureCause::TimedOut;
        throw MailError(failure(late ? QStringLiteral("el servicio de correo no respondió a tiempo.")
                                     : QStringLiteral("no se pudo contactar con el servicio de correo.")),
                        text);
    }
    long status = 0;
    // Every HTTP status is returned, so the caller decides what a 4xx or 5xx means.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    reply.status = int(status);
    char *type = nullptr;
    // A reply without a Content-Type header leaves contentType empty, and text() then decodes the
    // body as UTF-8.
    if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
        reply.contentType = type;
    return reply;
}

} // namespace tarvelo::mail
