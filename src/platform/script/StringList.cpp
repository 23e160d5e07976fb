/*
 * Keeps the lines of a TStringList in a QStringList and gives scripts indexed access, whole-text
 * and comma-text views, and Name=Value lookup. Members that take an index check it with
 * checkIndex, which throws std::out_of_range; those run inside guardScriptCall, so from a script
 * the throw becomes a script error and the call returns a default value (an empty string for
 * Strings).
 */
#include "platform/script/StringList.h"

#include "platform/script/ScriptGuard.h"

#include <QRegularExpression>

#include <stdexcept>

namespace tarvelo::script {

StringList::StringList(QObject *owner) : QObject(owner) {}

StringList::StringList(const QStringList &lines, QObject *owner) : QObject(owner), m_lines(lines) {}

QString StringList::Text() const
{
    QString text;
    // Every line, the last one too, ends with CR LF; an empty list gives an empty text.
    for (const QString &line : m_lines)
        text += line + QLatin1String("\r\n");
    return text;
}

void StringList::setText(const QString &text)
{
    // CR LF is tried before its parts, so it counts as one break, not two.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    m_lines = text.split(lineBreak);
    // Only one trailing empty piece is dropped: "a\r\nb\r\n" gives two lines, "a\n\n" gives "a"
    // and an empty line, and "" gives an empty list.
    if (!m_lines.isEmpty() && m_lines.last().isEmpty())
        m_lines.removeLast();
}

QString StringList::CommaText() const
{
    QStringList items;
    for (const QString &line : m_lines) {
        // Empty lines and lines holding a comma, space or double quote are quoted, with inner
        // quotes doubled: a"b becomes "a""b", and the lines x and "a b" give x,"a b".
        const bool quote = line.isEmpty() || line.contains(QLatin1Char(',')) || line.contains(QLatin1Char(' '))
                           || line.contains(QLatin1Char('"'));
        items << (quote ? QLatin1Char('"') + QString(line).replace(QLatin1String("\""), QLatin1String("\"\""))
                              + QLatin1Char('"')
                        : line);
    }
    return items.join(QLatin1Char(','));
}

int StringList::Add(const QString &line)
{
    m_lines.append(line);
    // The index of the line just appended.
    return int(m_lines.size()) - 1;
}

void StringList::Insert(int index, const QString &line)
{
    guardScriptCall(this, [&] {
        // The limit is Count+1, so index Count appends at the end.
        checkIndex(index, Count() + 1);
        m_lines.insert(index, line);
    });
}

void StringList::Delete(int index)
{
    guardScriptCall(this, [&] {
        checkIndex(index, Count());
        m_lines.removeAt(index);
    });
}

void StringList::Clear()
{
    m_lines.clear();
}

QString StringList::Strings(int index) const
{
    return guardScriptCall(this, [&] {
        checkIndex(index, Count());
        return m_lines.at(index);
    });
}

void StringList::Put(int index, const QString &line)
{
    guardScriptCall(this, [&] {
        checkIndex(index, Count());
        m_lines[index] = line;
    });
}

int StringList::IndexOf(const QString &line) const
{
    return int(m_lines.indexOf(line));
}

QString StringList::Values(const QString &name) const
{
    for (const QString &line : m_lines) {
        // Only the first '=' splits, so "Key=a=b" yields "a=b"; lines with no '=' never match.
        const qsizetype at = line.indexOf(QLatin1Char('='));
        if (at >= 0 && line.left(at).compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(at + 1);
    }
    return QString();
}

QString StringList::Names(int index) const
{
    // Goes through Strings, so an index out of range raises its error before the split.
    const QString line = Strings(index);
    const qsizetype at = line.indexOf(QLatin1Char('='));
    return at >= 0 ? line.left(at) : QString();
}

void StringList::checkIndex(int index, int limit) const
{
    if (index < 0 || index >= limit)
        throw std::out_of_range(
            QStringLiteral("Índice de lista fuera de límites (%1)").arg(index).toStdString());
}

} // namespace tarvelo::script
