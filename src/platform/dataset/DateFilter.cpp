// Filter texts keep the value as the user typed it (Fecha='01/02/2000'), while the local
// database stores date-times as ISO text with a time of day: compared as text they never match.

#include "platform/dataset/DateFilter.h"

#include "platform/dataset/Errors.h"
#include "platform/dataset/FieldKind.h"
#include "platform/dataset/SqlText.h"
#include "platform/dataset/ValueConversion.h"

#include <QDateTime>
#include <QList>

namespace tarvelo::dataset {

namespace {

// These are only the four kinds the rewrite needs: an identifier (bare or quoted), a single-quoted
// literal, a comparison operator, and everything else.
enum class TokenKind { Name, Text, Comparison, Other };

struct Token {
    TokenKind kind;
    qsizetype start;
    qsizetype end; // one past the last character
};

bool isNameStart(QChar c)
{
    // Any character above ASCII counts as a letter here, so accented names such as Año come out as
    // one name.
    return c.isLetter() || c == u'_' || c.unicode() >= 0x80;
}

bool isNamePart(QChar c)
{
    return isNameStart(c) || c.isDigit() || c == u'$';
}

// Splits the filter into spans and skips white space and comments. Digits and punctuation each
// become a one-character Other token, and those never match the name-operator-text pattern.
QList<Token> tokens(const QString &sql)
{
    QList<Token> list;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c.isSpace()) {
            ++i;
        } else if (const qsizetype afterComment = sqltext::commentEnd(sql, i); afterComment != i) {
            i = afterComment;
        } else if (sqltext::opensQuote(c)) {
            const qsizetype end = sqltext::quotedEnd(sql, i);
            // A single quote opens a text literal, and any other opening quote is taken as a
            // quoted name.
            list.append({c == u'\'' ? TokenKind::Text : TokenKind::Name, i, end});
            i = end;
        } else if (isNameStart(c)) {
            qsizetype end = i + 1;
            while (end < n && isNamePart(sql[end]))
                ++end;
            list.append({TokenKind::Name, i, end});
            i = end;
        } else if (c == u'=' || c == u'<' || c == u'>' || c == u'!') {
            qsizetype end = i + 1;
            if (end < n && (sql[end] == u'=' || (c == u'<' && sql[end] == u'>')))
                ++end;
            // The two-character operators are ==, <=, >=, != and <>, so a<>'x' gives Name,
            // Comparison, Text. A lone ! is no comparison and cannot start a rewrite.
            list.append({c == u'!' && end == i + 1 ? TokenKind::Other : TokenKind::Comparison, i, end});
            i = end;
        } else {
            list.append({TokenKind::Other, i, i + 1});
            ++i;
        }
    }
    return list;
}

QString unquotedName(const QString &name)
{
    if (name.isEmpty())
        return name;
    const QChar open = name.front();
    if (open != u'"' && open != u'`' && open != u'[')
        return name;
    const QChar close = sqltext::closingQuote(open);
    // A missing closing quote drops only the opening one. Doubled closers collapse, so "a""b"
    // becomes a"b, but brackets have no escape and stay as they are.
    QString inner = name.mid(1, name.size() - (name.endsWith(close) ? 2 : 1));
    if (close != u']')
        inner.replace(QString(2, close), QString(close));
    return inner;
}

QString unquotedText(const QString &literal)
{
    // Strips the surrounding quotes and undoubles the inner ones: 'O''Brien' gives O'Brien, and a
    // lone unterminated quote gives an empty text.
    QString inner = literal.mid(1, literal.size() - (literal.size() > 1 && literal.endsWith(u'\'') ? 2 : 1));
    return inner.replace(QLatin1String("''"), QLatin1String("'"));
}

// The comparison of `name` with the day or moment that `typed` reads as; empty when it is no date.
QString dateComparison(const QString &name, const QString &comparison, const QString &typed)
{
    QDateTime moment;
    try {
        // A text that fails to convert throws DataSetError. That counts as no date, and the
        // comparison stays as written.
        moment = values::fromText(FieldKind::DateTime, typed).toDateTime();
    } catch (const DataSetError &) {
        return QString();
    }
    if (!moment.isValid())
        return QString();
    // Without a colon the text is a day: Fecha='2000-02-01' becomes date(Fecha) = '2000-02-01', so
    // a row with any time of day on that date matches.
    if (!typed.contains(u':'))
        return QStringLiteral("date(%1) %2 '%3'")
            .arg(name, comparison, moment.date().toString(QStringLiteral("yyyy-MM-dd")));
    // With a time, both sides are put in the same millisecond text form, so comparing them as text
    // orders them as moments.
    return QStringLiteral("strftime('%Y-%m-%d %H:%M:%f', %1) %2 '%3'")
        .arg(name, comparison, moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
}

} // namespace

QString dateAwareFilter(const QString &filter, const std::function<bool(const QString &field)> &isDateField)
{
    const QList<Token> list = tokens(filter);
    QString result = filter;
    // From the end, so that earlier positions stay valid.
    for (qsizetype t = list.size() - 3; t >= 0; --t) {
        const Token &name = list[t];
        const Token &comparison = list[t + 1];
        const Token &value = list[t + 2];
        // Only the order name, operator, literal is handled, so '2000-02-01' = Fecha stays as
        // written.
        if (name.kind != TokenKind::Name || comparison.kind != TokenKind::Comparison || value.kind != TokenKind::Text)
            continue;
        // A qualified name (T.Fecha) is not one of the row's fields.
        if (t > 0 && list[t - 1].kind == TokenKind::Other && filter[list[t - 1].start] == u'.')
            continue;
        const QString nameText = filter.mid(name.start, name.end - name.start);
        // The callback gets the name without its quotes, while the SQL keeps the name as written.
        if (!isDateField(unquotedName(nameText)))
            continue;
        const QString rewritten = dateComparison(
            nameText, filter.mid(comparison.start, comparison.end - comparison.start),
            unquotedText(filter.mid(value.start, value.end - value.start)));
        if (!rewritten.isEmpty())
            result.replace(name.start, value.end - name.start, rewritten);
    }
    return result;
}

} // namespace tarvelo::dataset
