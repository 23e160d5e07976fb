/*
 * Reads a settings file into sections of lines, answers queries and changes on its keys, and
 * writes it all back. The constructor decodes the bytes by their byte-order mark. parse then
 * splits them into an unnamed leading section and one Section per header, keeping each line either
 * as raw text or as a key and a value. Lookups take the first section and key whose names match
 * without regard to case, and save rebuilds the whole text from the stored lines.
 */
#include "IniFile.h"

#include "WholeFile.h"

#include <QFile>
#include <QSaveFile>

namespace tarvelo::util {

namespace {

QString decode(const QByteArray &bytes, bool &wellFormed)
{
    QByteArray body = bytes;
    QStringConverter::Encoding encoding = QStringConverter::Utf8;
    // FF FE marks UTF-16LE and FE FF UTF-16BE, both two bytes long; EF BB BF marks UTF-8 and is
    // dropped; with no mark the bytes are read as UTF-8.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        encoding = bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE;
        body = bytes.mid(2);
    } else if (bytes.startsWith("\xEF\xBB\xBF")) {
        body = bytes.mid(3);
    }
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(body);
    // UTF-16 needs two bytes per unit, so an odd remaining length marks the file as cut, whatever
    // the decoder reports.
    wellFormed = !decoder.hasError()
        && !(encoding != QStringConverter::Utf8 && body.size() % 2 != 0);
    return text;
}

} // namespace

IniFile::IniFile(QString path) : m_path(std::move(path))
{
    QFile file(m_path);
    // A missing file leaves no sections and readOk true, so a later setValue and save create it.
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        m_readOk = false;
        m_error = file.errorString();
        return;
    }
    parse(decode(file.readAll(), m_wellFormed));
}

void IniFile::parse(const QString &text)
{
    // The unnamed section holds the lines before the first header and makes sure last() exists for
    // every line below.
    m_sections.append(Section{});
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // "a=1\r\n" splits into "a=1\r" and an empty last piece; dropping that piece keeps each
        // read and save from adding one more blank line.
        if (i == lines.size() - 1 && line.isEmpty())
            break; // the newline that ends the last line
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            m_sections.append(Section{trimmed.mid(1, trimmed.size() - 2).trimmed(), {}});
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // The key is trimmed but the value is kept as written, so "a = b" gives key "a" and value
        // " b"; a line whose first character is '=' or which opens with ';' stays raw text.
        if (eq > 0 && !trimmed.startsWith(QLatin1Char(';')))
            m_sections.last().lines.append(Line{{}, line.left(eq).trimmed(), line.mid(eq + 1)});
        else
            m_sections.last().lines.append(Line{line, {}, {}});
    }
}

IniFile::Section *IniFile::findSection(const QString &name)
{
    for (Section &s : m_sections)
        if (!s.name.isEmpty() && s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

const IniFile::Section *IniFile::findSection(const QString &name) const
{
    return const_cast<IniFile *>(this)->findSection(name);
}

QString IniFile::value(const QString &section, const QString &key, const QString &fallback) const
{
    if (const Section *s = findSection(section))
        for (const Line &l : s->lines)
            if (!l.key.isEmpty() && l.key.compare(key, Qt::CaseInsensitive) == 0)
                return l.value;
    return fallback;
}

bool IniFile::contains(const QString &section, const QString &key) const
{
    if (const Section *s = findSection(section))
        for (const Line &l : s->lines)
            if (!l.key.isEmpty() && l.key.compare(key, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

void IniFile::setValue(const QString &section, const QString &key, const QString &value)
{
    Section *s = findSection(section);
    if (!s) {
        // A missing file never went through parse, so the unnamed leading section is added first,
        // giving the same shape parse would.
        if (m_sections.isEmpty())
            m_sections.append(Section{});
        m_sections.append(Section{section, {}});
        s = &m_sections.last();
    }
    for (Line &l : s->lines)
        if (!l.key.isEmpty() && l.key.compare(key, Qt::CaseInsensitive) == 0) {
            l.value = value;
            return;
        }
    // New keys go after the section's last key, before trailing blank lines.
    qsizetype at = s->lines.size();
    // With the lines "a=1", "" and "", the new key goes in at index 1, keeping the blank lines
    // that part this section from the next; a comment line stops the walk.
    while (at > 0 && s->lines[at - 1].key.isEmpty() && s->lines[at - 1].text.trimmed().isEmpty())
        --at;
    s->lines.insert(at, Line{{}, key, value});
}

void IniFile::removeSection(const QString &section)
{
    m_sections.removeIf([&](const Section &s) {
        return !s.name.isEmpty() && s.name.compare(section, Qt::CaseInsensitive) == 0;
    });
}

QStringList IniFile::sections() const
{
    QStringList names;
    for (const Section &s : m_sections)
        if (!s.name.isEmpty())
            names.append(s.name);
    return names;
}

QStringList IniFile::keys(const QString &section) const
{
    QStringList names;
    if (const Section *s = findSection(section))
        for (const Line &l : s->lines)
            if (!l.key.isEmpty())
                names.append(l.key);
    return names;
}

bool IniFile::save(Encoding encoding)
{
    QString text;
    for (const Section &s : m_sections) {
        if (!s.name.isEmpty())
            text += QLatin1Char('[') + s.name + QLatin1String("]\r\n");
        for (const Line &l : s.lines)
            text += (l.key.isEmpty() ? l.text : l.key + QLatin1Char('=') + l.value) + QLatin1String("\r\n");
    }
    QByteArray bytes;
    if (encoding == Encoding::Utf16LE) {
        bytes = QByteArray("\xFF\xFE", 2);
        auto encoder = QStringEncoder(QStringConverter::Utf16LE);
        bytes += QByteArray(encoder.encode(text));
    } else {
        // UTF-8 is written without a byte-order mark, even when the file was read with one.
        bytes = text.toUtf8();
    }
    // Settings can hold secrets (a remembered login, mail passwords): the owner alone reads them.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(bytes) != bytes.size() || !commitWhole(file)) {
        m_error = file.errorString();
        return false;
    }
    m_error.clear();
    return true;
}

} // namespace tarvelo::util
