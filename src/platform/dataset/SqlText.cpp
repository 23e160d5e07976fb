/*
 * Helpers for scanning SQL text without parsing it, and for deciding when a name needs quoting. A
 * caller checks opensQuote or commentEnd at a position, then jumps to quotedEnd or to the returned
 * comment end before it looks any further.
 */
#include "platform/dataset/SqlText.h"

#include "platform/dataset/Database.h"

#include <QRegularExpression>

#include <sqlite3.h>

namespace tarvelo::dataset::sqltext {

bool opensQuote(QChar c)
{
    return c == u'\'' || c == u'"' || c == u'`' || c == u'[';
}

QChar closingQuote(QChar open)
{
    return open == u'[' ? QChar(u']') : open;
}

qsizetype quotedEnd(const QString &sql, qsizetype i)
{
    const QChar close = closingQuote(sql[i]);
    const qsizetype n = sql.size();
    for (++i; i < n; ++i) {
        if (sql[i] != close)
            continue;
        // In 'it''s' the quotes at 3 and 4 are passed over as one, and the quote at 6 ends the
        // run, so the result is 7. Brackets have no doubled form, so the first ] always ends the
        // run.
        if (close != u']' && i + 1 < n && sql[i + 1] == close) {
            ++i;
            continue;
        }
        return i + 1;
    }
    return n;
}

qsizetype commentEnd(const QString &sql, qsizetype i)
{
    const qsizetype n = sql.size();
    if (i + 1 >= n)
        return i;
    if (sql[i] == u'-' && sql[i + 1] == u'-') {
        const qsizetype lineEnd = sql.indexOf(u'\n', i + 2);
        return lineEnd < 0 ? n : lineEnd;
    }
    if (sql[i] == u'/' && sql[i + 1] == u'*') {
        const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
        return end < 0 ? n : end + 2;
    }
    return i;
}

bool isPlainName(const QString &name)
{
    static const QRegularExpression plain(QRegularExpression::anchoredPattern(QStringLiteral("[\\p{L}_][\\p{L}\\p{N}_]*")));
    if (!plain.match(name).hasMatch())
        return false;
    const QByteArray utf8 = name.toUtf8();
    // A name that fits the pattern is still quoted when SQLite knows it as a keyword, such as
    // ORDER.
    return sqlite3_keyword_check(utf8.constData(), int(utf8.size())) == 0;
}

QString nameInSql(const QString &name)
{
    return isPlainName(name) ? name : Database::quoteIdentifier(name);
}

} // namespace tarvelo::dataset::sqltext
