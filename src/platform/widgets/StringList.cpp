/*
 * Holds lines of text and converts them to and from one string with CR LF line ends.
 */
#include "StringList.h"

#include <QRegularExpression>

namespace tarvelo::widgets {

StringList::StringList(QObject *parent) : QObject(parent) {}

StringList::StringList(QStringList lines, QObject *parent) : QObject(parent), m_lines(std::move(lines)) {}

QString StringList::text() const
{
    QString out;
    for (const QString &line : m_lines)
        out += line + QLatin1String("\r\n");
    return out;
}

void StringList::setText(const QString &text)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    m_lines = text.split(breaks);
    // Example: "a\r\nb\r\n" splits into "a", "b" and "", and the trailing empty entry is dropped,
    // so text() gives back the same string. An empty text gives no lines.
    if (!m_lines.isEmpty() && m_lines.last().isEmpty())
        m_lines.removeLast();
}

} // namespace tarvelo::widgets
