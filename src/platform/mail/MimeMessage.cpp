#include "platform/mail/MimeMessage.h"

#include "platform/mail/Base64Lines.h"
#include "platform/mail/MailError.h"
#include "platform/mail/MailSize.h"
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

// A part before it is written: its header lines and what follows them.
struct Entity {
    enum class Kind { Text, Image, File, Multipart };
    Kind kind = Kind::Text;
    QByteArray headers; // each line ended by CR LF
    QByteArray text;    // a text part, encoded already
    QByteArray bytes;   // an inline image's, encoded when written
    QString file;       // an attached file, read and encoded when written
    QList<Entity> parts;
    QByteArray boundary;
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

// name="..." when the file name is plain ASCII, else the RFC 2231 form name*=UTF-8''%XX; a name
// too long for one header line is continued over several (name*0, name*1, ...).
QByteArray fileParameter(const QByteArray &parameter, const QString &fileName)
{
    constexpr qsizetype Room = 60; // of the value on one line, which stays within 78 characters
    const bool plain = isPlainAscii(fileName) && !fileName.contains(u'"') && !fileName.contains(u'\\');
    const QByteArray value = plain ? fileName.toLatin1() : fileName.toUtf8().toPercentEncoding();
    if (value.size() <= Room)
        return plain ? parameter + "=\"" + value + '"' : parameter + "*=UTF-8''" + value;
    QByteArray out;
    qsizetype from = 0;
    for (int index = 0; from < value.size(); ++index) {
        qsizetype length = std::min(Room, value.size() - from);
        // A "%XX" stays whole.
        if (!plain && from + length < value.size()) {
            if (value.at(from + length - 1) == '%')
                length -= 1;
            else if (value.at(from + length - 2) == '%')
                length -= 2;
        }
        const QByteArray piece = value.mid(from, length);
        if (index > 0)
            out += ";\r\n ";
        out += parameter + '*' + QByteArray::number(index);
        out += plain ? "=\"" + piece + '"' : (index == 0 ? "*=UTF-8''" : "*=") + piece;
        from += length;
    }
    return out;
}

// The file's name and the usual cause in Spanish; the system's words are the detail.
MailError readFailure(const QString &fileName, const QString &reason)
{
    const util::FailureCause cause = util::failureCause({util::LibraryFailure::Source::Text, 0, reason});
    return MailError(util::withFailureCause(failure(QStringLiteral("no se pudo leer el archivo «%1».").arg(fileName)),
                                            cause),
                     reason);
}

Entity textEntity(const MailText &text)
{
    Entity e;
    e.headers = "Content-Type: text/" + text.subtype + "; charset=" + text.charset + "\r\n"
                "Content-Transfer-Encoding: quoted-printable\r\n";
    e.text = toQuotedPrintable(text.text.toUtf8());
    return e;
}

QByteArray fileHeaders(const QString &path, const QByteArray &disposition, const QString &contentId = {})
{
    static const QMimeDatabase mimeTypes;
    const QString fileName = QFileInfo(path).fileName();
    QByteArray type = mimeTypes.mimeTypeForFile(path, QMimeDatabase::MatchExtension).name().toLatin1();
    if (type.isEmpty())
        type = "application/octet-stream";
    QByteArray headers = "Content-Type: " + type + ";\r\n " + fileParameter("name", fileName) + "\r\n"
                         "Content-Transfer-Encoding: base64\r\n";
    if (!contentId.isEmpty())
        headers += "Content-ID: <" + contentId.toUtf8() + ">\r\n";
    return headers + "Content-Disposition: " + disposition + ";\r\n " + fileParameter("filename", fileName) + "\r\n";
}

Entity imageEntity(const MimeMessage::InlineImage &image)
{
    Entity e;
    e.kind = Entity::Kind::Image;
    e.headers = fileHeaders(image.fileName, "inline", image.contentId);
    e.bytes = image.bytes;
    return e;
}

Entity attachmentEntity(const QString &path)
{
    Entity e;
    e.kind = Entity::Kind::File;
    e.headers = fileHeaders(path, "attachment");
    e.file = path;
    return e;
}

Entity multipart(const QByteArray &subtype, QList<Entity> parts, const QByteArray &extra = {})
{
    // "=_" never occurs in quoted-printable or Base64 text, so no part can contain the boundary.
    Entity e;
    e.kind = Entity::Kind::Multipart;
    e.boundary = "=_" + QByteArray::number(QRandomGenerator::global()->generate64(), 36)
                 + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
    e.headers = "Content-Type: multipart/" + subtype + ";\r\n boundary=\"" + e.boundary + '"' + extra + "\r\n";
    e.parts = std::move(parts);
    return e;
}

// Writes the message into one buffer sized beforehand, and counts what it carries (its text,
// its images, the attached files as they are read) against the bound of one mail.
class MessageWriter {
public:
    explicit MessageWriter(qint64 textBytes) : m_carried(textBytes) { check(); }

    void reserve(qint64 size) { m_out.reserve(qsizetype(size)); }
    void append(const QByteArray &bytes) { m_out += bytes; }
    void write(const Entity &e);
    QByteArray take() { return std::move(m_out); }

    // What write() will add for `e` (a file as large as it is now).
    static qint64 sizeOf(const Entity &e);

private:
    void check() const
    {
        if (m_carried > kMaxMailBytes)
            throw mailTooLarge(m_carried);
    }
    void writeFile(const QString &path);

    QByteArray m_out;
    qint64 m_carried;
};

qint64 MessageWriter::sizeOf(const Entity &e)
{
    qint64 size = e.headers.size() + 2;
    switch (e.kind) {
    case Entity::Kind::Text:
        return size + e.text.size();
    case Entity::Kind::Image:
        return size + base64LinesSize(e.bytes.size());
    case Entity::Kind::File:
        return size + base64LinesSize(QFileInfo(e.file).size());
    case Entity::Kind::Multipart:
        for (const Entity &part : e.parts)
            size += e.boundary.size() + 6 + sizeOf(part);
        return size + e.boundary.size() + 6;
    }
    return size;
}

void MessageWriter::write(const Entity &e)
{
    m_out += e.headers;
    m_out += "\r\n";
    switch (e.kind) {
    case Entity::Kind::Text:
        m_out += e.text;
        break;
    case Entity::Kind::Image:
        m_carried += e.bytes.size();
        check();
        appendBase64Lines(m_out, e.bytes);
        break;
    case Entity::Kind::File:
        writeFile(e.file);
        break;
    case Entity::Kind::Multipart:
        for (const Entity &part : e.parts) {
            m_out += "--" + e.boundary + "\r\n";
            write(part);
            m_out += "\r\n";
        }
        m_out += "--" + e.boundary + "--\r\n";
        break;
    }
}

// A slice at a time, straight into the message: a file is never held whole a second time.
void MessageWriter::writeFile(const QString &path)
{
    if (QFileInfo(path).isDir())
        throw MailError(failure(QStringLiteral("«%1» es una carpeta, no un archivo.").arg(path)));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw readFailure(path, file.errorString());
    constexpr qint64 kSlice = 57 * 1024; // whole Base64 lines
    QByteArray slice(kSlice, Qt::Uninitialized);
    bool continued = false;
    for (;;) {
        qint64 filled = 0;
        while (filled < kSlice) {
            const qint64 read = file.read(slice.data() + filled, kSlice - filled);
            if (read < 0)
                throw readFailure(path, file.errorString());
            if (read == 0)
                break;
            filled += read;
        }
        if (filled == 0)
            break;
        m_carried += filled;
        check();
        appendBase64Lines(m_out, QByteArrayView(slice.constData(), filled), continued);
        continued = true;
        if (filled < kSlice)
            break;
    }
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

void MimeMessage::addInlineImage(const QString &fileName, const QString &contentId, const QByteArray &bytes)
{
    m_inline.append({fileName, contentId, bytes});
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

    // The last text (the HTML one when there are alternatives) carries the inline images; the
    // alternatives are one text, counted once.
    QList<Entity> texts;
    for (const MailText &t : m_texts)
        texts.append(textEntity(t));
    if (texts.isEmpty())
        texts.append(textEntity({}));
    if (!m_inline.isEmpty()) {
        QList<Entity> related{texts.takeLast()};
        for (const InlineImage &image : m_inline)
            related.append(imageEntity(image));
        const QByteArray type = ";\r\n type=\"text/" + m_texts.value(m_texts.size() - 1).subtype + '"';
        texts.append(multipart("related", related, type));
    }
    Entity root = texts.size() == 1 ? texts.first() : multipart("alternative", texts);
    if (!m_attachments.isEmpty()) {
        QList<Entity> mixed{root};
        for (const QString &file : m_attachments)
            mixed.append(attachmentEntity(file));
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

    MessageWriter writer(m_texts.isEmpty() ? 0 : m_texts.last().text.toUtf8().size());
    // A file larger than a mail may be is refused while it is read; no room is kept for it.
    writer.reserve(std::min(head.size() + MessageWriter::sizeOf(root) + 2, 2 * kMaxMailBytes));
    writer.append(head);
    writer.write(root);
    QByteArray message = writer.take();
    // SMTP data ends with a line break; writing it here leaves nothing to the transport.
    if (!message.endsWith("\r\n"))
        message += "\r\n";
    return message;
}

} // namespace tarvelo::mail
