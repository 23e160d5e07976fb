// Building and reading back the filter texts of the list forms' filter panel.

#include "ListFilterText.h"

#include "platform/dataset/SqlText.h"

#include <QRegularExpression>

#include <utility>

using tarvelo::dataset::FieldKind;

namespace tarvelo::forms::listfilter {

bool isSystemField(const QString &name)
{
    return name.compare(QLatin1String("PartitionKey"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("RowKey"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("Timestamp"), Qt::CaseInsensitive) == 0;
}

bool isQuotedKind(FieldKind kind)
{
    switch (kind) {
    case FieldKind::String:
    case FieldKind::Memo:
    case FieldKind::Date:
    case FieldKind::DateTime:
        return true;
    default:
        return false;
    }
}

QString booleanValue(const QString &typed)
{
    // Only A to Z are lowered, so "Í" stays as typed; "sisísÍ" holds both forms of "sí".
    QString value = typed;
    for (QChar &c : value)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    if (value.isEmpty())
        return value;
    if (QStringLiteral("sisísÍ").contains(value))
        value = QStringLiteral("1");
    if (QStringLiteral("no").contains(value))
        value = QStringLiteral("0");
    return value;
}

namespace {

// A number as the database reads it, or the keywords true and false.
bool isPlainLiteral(const QString &value)
{
    static const QRegularExpression literal(
        QStringLiteral("^(?:[+-]?(?:\\d+(?:\\.\\d*)?|\\.\\d+)(?:[eE][+-]?\\d+)?|true|false)$"),
        QRegularExpression::CaseInsensitiveOption);
    return literal.match(value).hasMatch();
}

} // namespace

QString filterText(const QString &field, const QString &symbol, const QString &value, FieldKind kind)
{
    // A column added through the account's schema may bear any name, SQL included.
    const QString name = tarvelo::dataset::sqltext::nameInSql(field);
    QString text = value;
    if (symbol.contains(QLatin1String(" LIKE")))
        text = QLatin1Char('%') + text + QLatin1Char('%');
    const bool quoted = isQuotedKind(kind) || !isPlainLiteral(text);
    if (!quoted)
        return name + symbol + text;
    text.replace(QLatin1Char('\''), QLatin1String("''"));
    return name + symbol + QLatin1Char('\'') + text + QLatin1Char('\'');
}

namespace {

// The last of `names` that occurs anywhere in `text` (letter case counts); -1 when none does.
int lastOccurring(const QString &text, const QStringList &names)
{
    int found = -1;
    for (int i = 0; i < names.size(); ++i)
        if (!names.at(i).isEmpty() && text.contains(names.at(i)))
            found = i;
    return found;
}

// The text between an opening quote at 0 and its closing quote, doubled quotes made single; an
// unclosed quote runs to the end.
QString unquoted(const QString &text)
{
    QString value;
    for (qsizetype i = 1; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\'') {
            if (i + 1 < text.size() && text.at(i + 1) == u'\'') {
                value += c;
                ++i;
                continue;
            }
            break;
        }
        value += c;
    }
    return value;
}

// The name a filter text starts with when it starts with a quoted one ("a ""b"""), and the
// length of that name as written; an empty name and 0 when it does not.
std::pair<QString, qsizetype> leadingQuotedName(const QString &filter)
{
    if (!filter.startsWith(u'"'))
        return {};
    QString name;
    for (qsizetype i = 1; i < filter.size(); ++i) {
        if (filter.at(i) != u'"') {
            name += filter.at(i);
            continue;
        }
        if (i + 1 < filter.size() && filter.at(i + 1) == u'"') {
            name += u'"';
            ++i;
            continue;
        }
        return {name, i + 1};
    }
    return {};
}

} // namespace

ReadBack readBack(const QString &filter, const QStringList &fields, const QStringList &symbols, int currentSymbol)
{
    ReadBack result;
    // A quoted name is the field itself, and the operator and value follow it: the name may hold
    // other fields' names and the operators' symbols.
    const auto [quotedName, nameLength] = leadingQuotedName(filter);
    const QString condition = nameLength > 0 ? filter.mid(nameLength) : filter;
    result.field = nameLength > 0 ? int(fields.indexOf(quotedName)) : lastOccurring(filter, fields);
    result.symbol = lastOccurring(condition, symbols);
    const QString symbol = symbols.value(result.symbol >= 0 ? result.symbol : currentSymbol);
    const qsizetype at = symbol.isEmpty() ? -1 : condition.indexOf(symbol);
    if (at >= 0) {
        const QString rest = condition.mid(at + symbol.size());
        result.value = rest.startsWith(u'\'') ? unquoted(rest) : rest;
    }
    if (condition.contains(QLatin1String(" LIKE")))
        result.value.remove(u'%');
    return result;
}

} // namespace tarvelo::forms::listfilter
