/*
 * Splits a settings text into its entries once, when constructed, so value() only scans the stored
 * entries in order.
 */
#include "NameValueList.h"

NameValueList::NameValueList(const QString &text)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        QString entry;
        if (text[i] == u'"') {
            ++i;
            while (i < n) {
                if (text[i] == u'"') {
                    // A doubled quote writes one quote, so "a""b" gives a"b.
                    if (i + 1 < n && text[i + 1] == u'"') {
                        entry.append(u'"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                entry.append(text[i++]);
            }
        } else {
            const qsizetype start = i;
            while (i < n && text[i] != u',')
                ++i;
            entry = text.mid(start, i - start);
        }
        m_entries.append(entry);
        // Text after a closing quote that is not a comma starts the next entry on the next pass,
        // so "a"b gives entries a and b.
        if (i < n && text[i] == u',') {
            ++i;
            // A trailing comma, as in a, gives entries a and an empty one.
            if (i == n)
                m_entries.append(QString());
        }
    }
}

QString NameValueList::value(const QString &name) const
{
    for (const QString &entry : m_entries) {
        const qsizetype eq = entry.indexOf(u'=');
        // The first match wins, and an entry without "=" never matches.
        if (eq >= 0 && entry.left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return entry.mid(eq + 1);
    }
    return QString();
}
