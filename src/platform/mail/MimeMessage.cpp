#include "platform/mail/MimeMessage.h"

#include "platform/mail/Base64Lines.h"
#include "platform/mail/MailError.h"
#include "platform/mail/QuotedPrintable.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRandomGenerator>
#include <QUuid>

#include <algorithm>

namespace tarvelo::mail {

namespace {

constexpr int FoldAt = 76;

// A header or body part before rendering: formatted header lines and either a body or parts.
struct Entity {
    QByteArray headers; // each line ended by CR LF
    QByteArray body;
    QList<Entity> parts;
    bool multipart = false;
};

QString failure(const QString &reason)
{
    return QStringLiteral("No se pudo enviar el correo: %1").arg(reason);
}

bool isPlainAscii(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    return true;
}

bool hasControl(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    return false;
}

// RFC 2047 "B" words of at most 75 characters, never splitting a character's UTF-8 bytes.
QList<QByteArray> encodedWords(const QString &text)
{
    constexpr int MaxBytes = 45; // 60 Base64 characters plus "=?UTF-8?B?" and "?="
    QList<QByteArray> words;
    QByteArray chunk;
    const auto flush = [&] {
        if (!chunk.isEmpty())
            words.append("=?UTF-8?B?" + chunk.toBase64() + "?=");
        chunk.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        qsizetype length = 1;
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            length = 2;
        const QByteArray bytes = text.mid(i, length).toUtf8();
        if (chunk.size() + bytes.size() > MaxBytes)
            flush();
        chunk += bytes;
        i += length - 1;
    }
    flush();
    return words;
}

// Folds a header line at blanks so that lines stay near 76 characters.
QByteArray foldAtBlanks(const QByteArray &line)
{
    QByteArray out;
    QByteArray rest = line;
    while (rest.size() > FoldAt) {
        const qsizetype at = rest.lastIndexOf(' ', FoldAt);
        if (at <= 0 || rest.left(at).trimmed().isEmpty())
            break;
        out += rest.left(at) + "\r\n";
        rest = rest.mid(at);
    }
    return out + rest;
}

QByteArray headerLine(const QByteArray &name, const QByteArray &value)
{
    return foldAtBlanks(name + ": " + value) + "\r\n";
}

// Unstructured text (subject, extra headers): as is when plain ASCII, else encoded words.
// Encoding also covers CR and LF, so no text can start a header of its own.
QByteArray unstructured(const QString &text)
{
    // A run without blanks that could not be folded below SMTP's line limit is encoded too.
    constexpr qsizetype LongestFoldableRun = 900;
    qsizetype run = 0, longest = 0;
    for (const QChar c : text) {
        run = c == u' ' ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    if (isPlainAscii(text) && longest < LongestFoldableRun)
        return text.toLatin1();
    return encodedWords(text).join(' ');
}

// A display name: bare when only atoms and blanks, quoted when it holds specials,
// encoded words when it holds anything outside printable ASCII.
QByteArray phrase(const QString &name)
{
    if (!isPlainAscii(name))
        return encodedWords(name).join(' ');
    static const QByteArray specials = "()<>[]:;@\\,.\"";
    const QByteArray latin = name.toLatin1();
    bool needsQuotes = false;
    for (const char c : latin)
        needsQuotes = needsQuotes || specials.contains(c);
    if (!needsQuotes)
        return latin;
    QByteArray quoted = "\"";
    for (const char c : latin) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

void checkAddress(const QString &address)
{
    if (address.isEmpty() || hasControl(address)) {
        QString shown = address;
        for (QChar &c : shown)
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                c = u' ';
        throw MailError(failure(QStringLiteral("la dirección «%1» no es válida.").arg(shown)));
    }
}

QByteArray addressList(const QByteArray &name, const QStringList &addresses)
{
    QByteArray out = name + ": ";
    int column = int(out.size());
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        const QByteArray address = addresses.at(i).toUtf8();
        if (i > 0) {
            out += ',';
            ++column;
            if (column + 1 + address.size() > FoldAt) {
                out += "\r\n";
                column = 0;
            }
            out += ' ';
            ++column;
        }
        out += address;
        column += int(address.size());
    }
    return out + "\r\n";
}

// name="..." when the file name is plain ASCII, else the RFC 2231 form name*=UTF-8''%XX.
QByteArray fileParameter(const QByteArray &parameter, const QString &fileName)
{
    if (isPlainAscii(fileName) && !fileName.contains(u'"') && !fileName.contains(u'\\'))
        return parameter + "=\"" + fileName.toLatin1() + '"';
    return parameter + "*=UTF-8''" + fileName.toUtf8().toPercentEncoding();
}

QByteArray readFile(const QString &fileName)
{
    const QFileInfo info(fileName);
    if (info.isDir())
        throw MailError(failure(QStringLiteral("«%1» es una carpeta, no un archivo.").arg(fileName)));
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw MailError(failure(QStringLiteral("no se pudo leer el archivo «%1» (%2).")
                                    .arg(fileName, file.errorString())));
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw MailError(failure(QStringLiteral("no se pudo leer el archivo «%1» (%2).")
                                    .arg(fileName, file.errorString())));
    return data;
}

Entity textEntity(const MailText &text)
{
    Entity e;
    e.headers = "Content-Type: text/" + text.subtype + "; charset=" + text.charset + "\r\n"
                "Content-Transfer-Encoding: quoted-printable\r\n";
    e.body = toQuotedPrintable(text.text.toUtf8());
    return e;
}

Entity fileEntity(const QString &path, const QByteArray &disposition, const QString &contentId = {})
{
    static const QMimeDatabase mimeTypes;
    const QString fileName = QFileInfo(path).fileName();
    QByteArray type = mimeTypes.mimeTypeForFile(path, QMimeDatabase::MatchExtension).name().toLatin1();
    if (type.isEmpty())
        type = "application/octet-stream";
    Entity e;
    e.headers = "Content-Type: " + type + ";\r\n " + fileParameter("name", fileName) + "\r\n"
                "Content-Transfer-Encoding: base64\r\n";
    if (!contentId.isEmpty())
        e.headers += "Content-ID: <" + contentId.toUtf8() + ">\r\n";
    e.headers += "Content-Disposition: " + disposition + ";\r\n " + fileParameter("filename", fileName) + "\r\n";
    e.body = toBase64Lines(readFile(path));
    return e;
}

Entity multipart(const QByteArray &subtype, QList<Entity> parts, const QByteArray &extra = {})
{
    // "=_" never occurs in quoted-printable or Base64 text, so no part can contain the boundary.
    const QByteArray boundary = "=_" + QByteArray::number(QRandomGenerator::global()->generate64(), 36)
                                + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
    Entity e;
    e.multipart = true;
    e.headers = "Content-Type: multipart/" + subtype + ";\r\n boundary=\"" + boundary + '"' + extra + "\r\n";
    e.parts = std::move(parts);
    e.body = boundary;
    return e;
}

QByteArray rendered(const Entity &e)
{
    QByteArray out = e.headers + "\r\n";
    if (!e.multipart)
        return out + e.body;
    const QByteArray &boundary = e.body;
    for (const Entity &part : e.parts)
        out += "--" + boundary + "\r\n" + rendered(part) + "\r\n";
    return out + "--" + boundary + "--\r\n";
}

QByteArray messageIdDomain(const QString &address)
{
    const QString domain = address.section(u'@', -1);
    if (address.contains(u'@') && !domain.isEmpty() && isPlainAscii(domain)
        && !domain.contains(u' ') && !domain.contains(u'>') && !domain.contains(u'<'))
        return domain.toLatin1();
    return "tarvelo.local";
}

} // namespace

void MimeMessage::setSender(const QString &name, const QString &address)
{
    m_senderName = name;
    m_senderAddress = address;
}

void MimeMessage::setSubject(const QString &subject) { m_subject = subject; }
void MimeMessage::addTo(const QString &address) { m_to.append(address); }
void MimeMessage::addCc(const QString &address) { m_cc.append(address); }

void MimeMessage::addHeader(const QByteArray &name, const QString &value)
{
    m_headers.append({name, value});
}

void MimeMessage::setText(const MailText &text) { m_texts = {text}; }

void MimeMessage::setAlternatives(const MailText &plain, const MailText &html)
{
    m_texts = {plain, html};
}

void MimeMessage::addInlineImage(const QString &fileName, const QString &contentId)
{
    m_inline.append({fileName, contentId});
}

void MimeMessage::addAttachment(const QString &fileName) { m_attachments.append(fileName); }

QByteArray MimeMessage::render() const
{
    if (m_senderAddress.trimmed().isEmpty())
        throw MailError(failure(QStringLiteral("falta la dirección de correo del remitente.")));
    checkAddress(m_senderAddress);
    for (const QString &a : m_to)
        checkAddress(a);
    for (const QString &a : m_cc)
        checkAddress(a);

    // The last text (the HTML one when there are alternatives) carries the inline images.
    QList<Entity> texts;
    for (const MailText &t : m_texts)
        texts.append(textEntity(t));
    if (texts.isEmpty())
        texts.append(textEntity({}));
    if (!m_inline.isEmpty()) {
        QList<Entity> related{texts.takeLast()};
        for (const InlineImage &image : m_inline)
            related.append(fileEntity(image.fileName, "inline", image.contentId));
        const QByteArray type = ";\r\n type=\"text/" + m_texts.value(m_texts.size() - 1).subtype + '"';
        texts.append(multipart("related", related, type));
    }
    Entity root = texts.size() == 1 ? texts.first() : multipart("alternative", texts);
    if (!m_attachments.isEmpty()) {
        QList<Entity> mixed{root};
        for (const QString &file : m_attachments)
            mixed.append(fileEntity(file, "attachment"));
        root = multipart("mixed", mixed);
    }

    QByteArray head;
    const QByteArray from = m_senderName.isEmpty()
        ? m_senderAddress.toUtf8()
        : phrase(m_senderName) + " <" + m_senderAddress.toUtf8() + '>';
    head += headerLine("From", from);
    if (!m_to.isEmpty())
        head += addressList("To", m_to);
    if (!m_cc.isEmpty())
        head += addressList("Cc", m_cc);
    head += headerLine("Subject", unstructured(m_subject));
    head += headerLine("Date", QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1());
    head += headerLine("Message-ID", '<' + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + '@'
                                         + messageIdDomain(m_senderAddress) + '>');
    for (const auto &[name, value] : m_headers)
        head += headerLine(name, unstructured(value));
    head += "MIME-Version: 1.0\r\n";
    QByteArray message = head + rendered(root);
    // SMTP data ends with a line break; writing it here leaves nothing to the transport.
    if (!message.endsWith("\r\n"))
        message += "\r\n";
    return message;
}

} // namespace tarvelo::mail
