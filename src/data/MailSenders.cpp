#include "data/MailSenders.h"

#include "platform/mail/Base64Lines.h"
#include "platform/mail/MailError.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <optional>

using tarvelo::mail::ChosenImages;
using tarvelo::mail::FormField;
using tarvelo::mail::FormPoster;
using tarvelo::mail::MailError;
using tarvelo::mail::MailText;
using tarvelo::mail::MimeMessage;
using tarvelo::mail::SmtpClient;
using tarvelo::mail::SmtpOptions;

namespace {

QString trimmedOfControls(const QString &entry)
{
    qsizetype first = 0;
    qsizetype last = entry.size() - 1;
    while (first <= last && entry.at(first).unicode() <= 0x20)
        ++first;
    while (last >= first && entry.at(last).unicode() <= 0x20)
        --last;
    return entry.mid(first, last - first + 1);
}

// A file of that name exists on disk. Qt would also answer for ":/" resource paths, which are
// not files a mail could mean.
bool fileExists(const QString &name)
{
    return !name.isEmpty() && !name.startsWith(u':') && QFileInfo(name).isFile();
}

// A source naming a file of this machine: an existing file, a drive-letter path or a "file:"
// address. Web, "cid:" and "data:" sources, and names of no file, are none.
bool isLocalImage(const QString &source)
{
    return fileExists(source) || source.contains(QStringLiteral(":\\"))
           || source.contains(QStringLiteral("file://"), Qt::CaseInsensitive)
           || source.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive);
}

// The file a local source names: every "file://" removed (any letter case), and the "file:" of
// the form "file:/path" too.
QString localFileName(const QString &source)
{
    QString fileName = source;
    fileName.remove(QStringLiteral("file://"), Qt::CaseInsensitive);
    if (fileName.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive))
        fileName.remove(0, 5);
    return fileName;
}

const QRegularExpression &imageTagPattern()
{
    static const QRegularExpression imageTag(QStringLiteral("<img[^>]+>"), QRegularExpression::CaseInsensitiveOption);
    return imageTag;
}

// The double-quoted src value of one image tag; nothing when it has none.
std::optional<QString> sourceOfTag(const QString &tag)
{
    static const QRegularExpression source(QStringLiteral("src=\"(.*?)\""), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch found = source.match(tag);
    if (!found.hasMatch())
        return std::nullopt;
    QString value = found.captured(0);
    value.remove(value.indexOf(QStringLiteral("src="), 0, Qt::CaseInsensitive), 4);
    value.remove(u'"');
    return value;
}

// `html` without the image tags whose source is one of `sources`.
QString withoutImagesOf(const QString &html, const QSet<QString> &sources)
{
    QString kept;
    qsizetype from = 0;
    for (auto tags = imageTagPattern().globalMatch(html); tags.hasNext();) {
        const QRegularExpressionMatch tag = tags.next();
        const std::optional<QString> source = sourceOfTag(tag.captured(0));
        if (!source || !sources.contains(*source))
            continue;
        kept += QStringView(html).mid(from, tag.capturedStart(0) - from);
        from = tag.capturedEnd(0);
    }
    kept += QStringView(html).mid(from);
    return kept;
}

} // namespace

MailSettings MailSettings::fromFields(const std::function<QVariant(const QString &)> &fieldByName)
{
    const auto text = [&](const char *name) { return fieldByName(QString::fromLatin1(name)).toString(); };
    const auto flag = [&](const char *name) { return fieldByName(QString::fromLatin1(name)).toBool(); };
    MailSettings s;
    s.SMTPServidor = text("SMTPServidor");
    s.SMTPPuerto = fieldByName(QStringLiteral("SMTPPuerto")).toInt();
    s.SMTPUsuario = text("SMTPUsuario");
    s.SMTPPassword = text("SMTPPassword");
    s.SMTPTLS = text("SMTPTLS");
    s.SMTPNombre = text("SMTPNombre");
    s.SMTPEmail = text("SMTPEmail");
    s.SMTPConfirmacion = flag("SMTPConfirmacion");
    s.SMTPPrioridadAlta = flag("SMTPPrioridadAlta");
    s.SMTPEmailCC = text("SMTPEmailCC");
    s.SMTPEmailBCC = text("SMTPEmailBCC");
    return s;
}

MailSettings MailSettings::fromMap(const QVariantMap &row)
{
    return fromFields([&row](const QString &name) { return row.value(name); });
}

bool MailSenders::IsHtmlBody(const QString &body)
{
    return body.contains(QStringLiteral("</"));
}

QStringList MailSenders::SplitList(const QString &list)
{
    QStringList entries;
    for (const QString &entry : list.split(u';')) {
        const QString trimmed = trimmedOfControls(entry);
        if (!trimmed.isEmpty())
            entries.append(trimmed);
    }
    return entries;
}

QStringList MailSenders::ImageSources(const QString &html)
{
    QStringList sources;
    for (auto tags = imageTagPattern().globalMatch(html); tags.hasNext();) {
        if (const std::optional<QString> source = sourceOfTag(tags.next().captured(0)))
            sources.append(*source);
    }
    return sources;
}

MailSenders::EmbeddedBody MailSenders::EmbedLocalImages(const QString &html, const ChosenImages &chosen,
                                                        const Clock &clock)
{
    const QStringList sources = ImageSources(html);
    QList<std::optional<QString>> files; // per source: the chosen file it names
    QSet<QString> leftOut;
    for (const QString &source : sources) {
        const bool local = isLocalImage(source);
        files.append(local ? chosen.find(localFileName(source)) : std::nullopt);
        if (local && !files.last())
            leftOut.insert(source);
    }
    EmbeddedBody result{leftOut.isEmpty() ? html : withoutImagesOf(html, leftOut), {}};
    for (qsizetype i = 0; i < sources.size(); ++i) {
        const QString &source = sources.at(i);
        if (!files.at(i))
            continue;
        // A source listed again was already replaced everywhere: its one part serves all its tags.
        if (!result.html.contains(source, Qt::CaseInsensitive))
            continue;
        const QString contentId = clock().toString(QStringLiteral("hhmmsszzz")) + QString::number(i);
        result.html.replace(source, QStringLiteral("cid:") + contentId, Qt::CaseInsensitive);
        result.images.append({*files.at(i), contentId});
    }
    return result;
}

MimeMessage MailSenders::BuildMessage(const MailSettings &settings, const QString &sTo, const QString &sSubject,
                                      const QString &sBody, const QString &sFiles, const QString &sCC,
                                      const ChosenImages &chosen, const Clock &clock)
{
    MimeMessage message;
    message.setSender(settings.SMTPNombre, settings.SMTPEmail);
    message.setSubject(sSubject);
    for (const QString &address : SplitList(sTo))
        message.addTo(address);
    for (const QString &address : SplitList(sCC))
        message.addCc(address);

    if (IsHtmlBody(sBody)) {
        const EmbeddedBody embedded = EmbedLocalImages(sBody, chosen, clock);
        // The plain alternative is the same text; its charset label is written in lower case.
        message.setAlternatives(MailText{embedded.html, "plain", "utf-8"},
                                MailText{embedded.html, "html", "UTF-8"});
        for (const EmbeddedImage &image : embedded.images)
            message.addInlineImage(image.fileName, image.contentId);
    } else {
        message.setText(MailText{sBody, "plain", "UTF-8"});
    }
    for (const QString &file : SplitList(sFiles))
        message.addAttachment(file);

    if (settings.SMTPConfirmacion) {
        message.addHeader("Disposition-Notification-To", settings.SMTPEmail);
        message.addHeader("Return-Receipt-To", settings.SMTPEmail);
    }
    if (settings.SMTPPrioridadAlta) {
        message.addHeader("Priority", QStringLiteral("urgent"));
        message.addHeader("X-Priority", QStringLiteral("1"));
        message.addHeader("Importance", QStringLiteral("high"));
    }
    return message;
}

bool MailSenders::IsLoopbackHost(const QString &host)
{
    const QString name = host.trimmed().toLower();
    if (name == QLatin1String("localhost") || name == QLatin1String("::1") || name == QLatin1String("[::1]"))
        return true;
    // 127.0.0.0/8, written as four decimal numbers.
    const QStringList parts = name.split(u'.');
    if (parts.size() != 4)
        return false;
    for (const QString &part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok);
        if (!ok || value < 0 || value > 255 || part.isEmpty() || !part.at(0).isDigit())
            return false;
    }
    return parts.first().toInt() == 127;
}

SmtpOptions MailSenders::SmtpOptionsFor(const MailSettings &settings)
{
    SmtpOptions options;
    options.host = settings.SMTPServidor;
    options.port = settings.SMTPPuerto;
    options.user = settings.SMTPUsuario;
    options.password = settings.SMTPPassword;
    // Letter case counts. "SSL" means TLS from the first byte rather than a password in the clear;
    // any other value still upgrades when the server offers STARTTLS, and sends the password
    // unencrypted only to a relay on this machine.
    if (settings.SMTPTLS == QLatin1String("TLS"))
        options.security = SmtpOptions::Security::StartTls;
    else if (settings.SMTPTLS == QLatin1String("SSL"))
        options.security = SmtpOptions::Security::ImplicitTls;
    else
        options.security = SmtpOptions::Security::StartTlsWhenOffered;
    options.plainLoginAllowed = IsLoopbackHost(settings.SMTPServidor);
    // A server whose certificate is not in the system's store (a company CA, a local test
    // server) is trusted through this file.
    options.caFile = qEnvironmentVariable("TARVELO_SMTP_CA");
    return options;
}

QString MailSenders::SendEmailIndy(const MailSettings &settings, const QString &sTo, const QString &sSubject,
                                   const QString &sBody, const QString &sFiles, const QString &sCC,
                                   const QString &sBCC, const ChosenImages &chosen)
{
    const MimeMessage message = BuildMessage(settings, sTo, sSubject, sBody, sFiles, sCC, chosen);
    const QByteArray bytes = message.render();
    const QStringList recipients = message.to() + message.cc() + SplitList(sBCC);
    SmtpClient(SmtpOptionsFor(settings)).send(settings.SMTPEmail, recipients, bytes);
    return {};
}

QString MailSenders::WebServiceAddress(const QString &sendFromUrl)
{
    const QString trimmed = sendFromUrl.trimmed();
    // The poster's own message tells an empty address.
    if (trimmed.isEmpty())
        return trimmed;
    const QUrl url(trimmed, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == QLatin1String("https")
                          || (scheme == QLatin1String("http") && IsLoopbackHost(url.host()))))
        return url.toString(QUrl::FullyEncoded); // what was checked is what is posted to
    // The address may carry credentials or tokens: it is not repeated.
    throw MailError(QStringLiteral("No se pudo enviar el correo: la dirección del servicio de correo no usa una "
                                   "conexión cifrada (https) y el código y la dirección del usuario no se envían "
                                   "sin cifrar fuera de este equipo. No se envió nada."));
}

QList<FormField> MailSenders::WebServiceForm(const QString &sTo, const QString &sSubject, const QString &sBody,
                                             const QString &sCC, const QString &sBCC)
{
    return {
        {"Para", sTo.toUtf8()},
        {"CC", sCC.toUtf8()},
        {"BCC", sBCC.toUtf8()},
        {"Asunto", sSubject.toUtf8()},
        {IsHtmlBody(sBody) ? "Html" : "Texto", tarvelo::mail::toBase64Lines(sBody.toUtf8())},
    };
}

QString MailSenders::SendEmailObrenta(const QString &sendFromUrl, const QString &sTo, const QString &sSubject,
                                      const QString &sBody, const QString &sFiles, const QString &sCC,
                                      const QString &sBCC)
{
    Q_UNUSED(sFiles); // the web service takes no attachments
    return FormPoster().post(WebServiceAddress(sendFromUrl), WebServiceForm(sTo, sSubject, sBody, sCC, sBCC)).text();
}

QString MailSenders::SendEmailApp(const QString &sendFromUrl, const QString &sTo, const QString &sSubject,
                                  const QString &sBody, const QString &sFiles, const QString &sCC,
                                  const QString &sBCC)
{
    return SendEmailObrenta(sendFromUrl, sTo, sSubject, sBody, sFiles, sCC, sBCC);
}
