#include "data/MailSenders.h"

#include "platform/mail/Base64Lines.h"
#include "platform/mail/HtmlReferences.h"
#include "platform/mail/MailError.h"
#include "platform/mail/MailSize.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QUrl>

#include <optional>

using tarvelo::mail::ChosenImages;
using tarvelo::mail::FormField;
using tarvelo::mail::FormPoster;
using tarvelo::mail::HtmlReference;
using tarvelo::mail::HtmlReferences;
using tarvelo::mail::MailError;
using tarvelo::mail::MailText;
using tarvelo::mail::MimeMessage;
using tarvelo::mail::ReferenceFate;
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

// A reference to a file of this machine: a "file:" address, a path from the root, a drive
// letter or a network share, or the name of an existing file. Web, "cid:" and "data:"
// addresses, and relative names of no file, are none.
bool namesALocalFile(const QString &reference)
{
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:[\\\\/]"));
    const QString source = trimmedOfControls(reference);
    if (source.isEmpty())
        return false;
    return source.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive)
           || source.contains(QStringLiteral("file://"), Qt::CaseInsensitive) || source.contains(QStringLiteral(":\\"))
           || drive.match(source).hasMatch() || source.startsWith(QStringLiteral("\\\\"))
           || (source.startsWith(u'/') && !source.startsWith(QStringLiteral("//"))) || fileExists(source);
}

// Comments are not read as markup, so a file is told there by its text alone: a "file:"
// address or a drive letter (as mail programs write images of their own into comments).
bool commentNamesALocalFile(const QString &comment)
{
    static const QRegularExpression drive(QStringLiteral("(^|[^A-Za-z0-9])[A-Za-z]:[\\\\/]"));
    return comment.contains(QStringLiteral("file:"), Qt::CaseInsensitive) || drive.match(comment).hasMatch();
}

// The file a local source names: every "file://" removed (any letter case), and the "file:" of
// the form "file:/path" too.
QString localFileName(const QString &source)
{
    QString fileName = trimmedOfControls(source);
    fileName.remove(QStringLiteral("file://"), Qt::CaseInsensitive);
    if (fileName.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive))
        fileName.remove(0, 5);
    return fileName;
}

// The name a user knows a local reference by: its last part, decoded when it was an address.
QString shownFileName(const QString &reference)
{
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    QString name = localFileName(reference);
    if (trimmedOfControls(reference).startsWith(QStringLiteral("file:"), Qt::CaseInsensitive))
        name = QUrl::fromPercentEncoding(name.toUtf8());
    while (name.size() > 1 && (name.endsWith(u'/') || name.endsWith(u'\\')))
        name.chop(1);
    return name.section(separators, -1);
}

// The bytes a text takes in UTF-8, without making that copy of it.
qint64 utf8Size(QStringView text)
{
    qint64 size = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        size += u < 0x80 ? 1 : u < 0x800 || c.isSurrogate() ? 2 : 3;
    }
    return size;
}

// The chosen copies the image sources of a body name, by source, sized and then read once each.
struct ChosenFiles {
    QHash<QString, QString> fileOf;    // source → the copy it names
    QHash<QString, QByteArray> bytes;  // copy → its checked bytes; a copy missing here is not sent
};

ChosenFiles chosenFilesOf(const QStringList &sources, const ChosenImages &chosen, qint64 carriedBefore)
{
    ChosenFiles files;
    QStringList copies;
    for (const QString &source : sources) {
        if (files.fileOf.contains(source) || !namesALocalFile(source))
            continue;
        if (const std::optional<QString> copy = chosen.find(localFileName(source))) {
            files.fileOf.insert(source, *copy);
            if (!copies.contains(*copy))
                copies.append(*copy);
        }
    }
    // By their sizes first: a mail that would carry too much reads none of them.
    qint64 carried = carriedBefore;
    for (const QString &copy : std::as_const(copies))
        carried += QFileInfo(copy).size();
    if (carried > tarvelo::mail::kMaxMailBytes)
        throw tarvelo::mail::mailTooLarge(carried);
    for (const QString &copy : std::as_const(copies)) {
        if (const std::optional<QByteArray> bytes = chosen.read(copy, tarvelo::mail::kMaxMailBytes))
            files.bytes.insert(copy, *bytes);
    }
    return files;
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
    return HtmlReferences::imageSources(html);
}

MailSenders::EmbeddedBody MailSenders::EmbedLocalImages(const QString &html, const ChosenImages &chosen,
                                                        const Clock &clock, qint64 carriedBefore)
{
    const QStringList sources = ImageSources(html);
    const ChosenFiles files = chosenFilesOf(sources, chosen, carriedBefore);
    EmbeddedBody result;
    QList<QPair<QString, QString>> embedded; // source, content identifier
    qsizetype position = -1;                 // of the image source in the list of sources
    const auto leaveOut = [&result](const QString &reference) {
        if (!result.leftOut.contains(reference))
            result.leftOut.append(reference);
        return ReferenceFate::drop();
    };
    result.html = HtmlReferences::rewrite(html, [&](const HtmlReference &reference) {
        if (reference.kind == HtmlReference::Kind::Comment)
            return commentNamesALocalFile(reference.value) ? ReferenceFate::drop() : ReferenceFate::keep();
        if (reference.kind == HtmlReference::Kind::ImageSource)
            ++position;
        if (!namesALocalFile(reference.value))
            return ReferenceFate::keep();
        const QString copy = files.fileOf.value(reference.value);
        if (reference.kind != HtmlReference::Kind::ImageSource || !files.bytes.contains(copy))
            return leaveOut(reference.value);
        // One part per source, whatever its letter case, however many tags name it.
        for (const auto &[source, contentId] : std::as_const(embedded)) {
            if (source.compare(reference.value, Qt::CaseInsensitive) == 0)
                return ReferenceFate::replace(QStringLiteral("cid:") + contentId);
        }
        const QString contentId = clock().toString(QStringLiteral("hhmmsszzz")) + QString::number(position);
        embedded.append({reference.value, contentId});
        result.images.append({copy, contentId, files.bytes.value(copy)});
        return ReferenceFate::replace(QStringLiteral("cid:") + contentId);
    });
    // The source's text elsewhere in the body (as visible text) names the part too.
    for (const auto &[source, contentId] : std::as_const(embedded))
        result.html.replace(source, QStringLiteral("cid:") + contentId, Qt::CaseInsensitive);
    return result;
}

QStringList MailSenders::ImagesLeftOut(const QString &html, const ChosenImages &chosen)
{
    QStringList names;
    for (const QString &reference : EmbedLocalImages(html, chosen).leftOut) {
        const QString name = shownFileName(reference);
        if (!names.contains(name))
            names.append(name);
    }
    return names;
}

MimeMessage MailSenders::BuildMessage(const MailSettings &settings, const QString &sTo, const QString &sSubject,
                                      const QString &sBody, const QString &sFiles, const QString &sCC,
                                      const ChosenImages &chosen, const Clock &clock, qint64 carriedBefore)
{
    MimeMessage message;
    message.setSender(settings.SMTPNombre, settings.SMTPEmail);
    message.setSubject(sSubject);
    for (const QString &address : SplitList(sTo))
        message.addTo(address);
    for (const QString &address : SplitList(sCC))
        message.addCc(address);

    if (IsHtmlBody(sBody)) {
        const EmbeddedBody embedded = EmbedLocalImages(sBody, chosen, clock, carriedBefore);
        // The plain alternative is the same text; its charset label is written in lower case.
        message.setAlternatives(MailText{embedded.html, "plain", "utf-8"},
                                MailText{embedded.html, "html", "UTF-8"});
        for (const EmbeddedImage &image : embedded.images)
            message.addInlineImage(image.fileName, image.contentId, image.bytes);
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
    // Sized from the disk before anything is read: a mail larger than servers take is refused
    // whole, and a large file is never read for nothing.
    qint64 carried = utf8Size(sBody);
    for (const QString &file : SplitList(sFiles))
        carried += QFileInfo(file).size();
    if (carried > tarvelo::mail::kMaxMailBytes)
        throw tarvelo::mail::mailTooLarge(carried);
    const MimeMessage message =
        BuildMessage(settings, sTo, sSubject, sBody, sFiles, sCC, chosen, &QTime::currentTime, carried);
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
    if (const qint64 size = utf8Size(sBody); size > tarvelo::mail::kMaxMailBytes)
        throw tarvelo::mail::mailTooLarge(size);
    return FormPoster().post(WebServiceAddress(sendFromUrl), WebServiceForm(sTo, sSubject, sBody, sCC, sBCC)).text();
}

QString MailSenders::SendEmailApp(const QString &sendFromUrl, const QString &sTo, const QString &sSubject,
                                  const QString &sBody, const QString &sFiles, const QString &sCC,
                                  const QString &sBCC)
{
    return SendEmailObrenta(sendFromUrl, sTo, sSubject, sBody, sFiles, sCC, sBCC);
}
