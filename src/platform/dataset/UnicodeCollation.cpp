#include "platform/dataset/UnicodeCollation.h"

#include <QCollator>
#include <QLocale>

#include <sqlite3.h>

namespace tarvelo::dataset {

namespace {

// QCollator is not to be shared between threads; each thread keeps its own per case mode and
// follows changes of the default locale.
QCollator &collatorFor(bool caseSensitive)
{
    thread_local QCollator sensitive;
    thread_local QCollator insensitive;
    QCollator &collator = caseSensitive ? sensitive : insensitive;
    // The C locale would compare code points; people still read it as English.
    QLocale current;
    if (current.language() == QLocale::C)
        current = QLocale(QLocale::English, QLocale::UnitedStates);
    const Qt::CaseSensitivity mode = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    if (collator.locale() != current || collator.caseSensitivity() != mode) {
        collator.setLocale(current);
        collator.setCaseSensitivity(mode);
    }
    return collator;
}

int compare(void *caseSensitive, int lengthA, const void *a, int lengthB, const void *b)
{
    const QString textA = QString::fromUtf8(static_cast<const char *>(a), lengthA);
    const QString textB = QString::fromUtf8(static_cast<const char *>(b), lengthB);
    const int result = collatorFor(caseSensitive != nullptr).compare(textA, textB);
    if (result != 0 || !caseSensitive)
        return result;
    // Different texts the collator holds equal still need one fixed order.
    return textA.compare(textB);
}

int kCaseSensitive = 1;

} // namespace

QString unicodeCollation()
{
    return QStringLiteral("UNICODE");
}

QString unicodeNoCaseCollation()
{
    return QStringLiteral("UNICODE_NOCASE");
}

void installUnicodeCollations(sqlite3 *db)
{
    sqlite3_create_collation_v2(db, "UNICODE", SQLITE_UTF8, &kCaseSensitive, compare, nullptr);
    sqlite3_create_collation_v2(db, "UNICODE_NOCASE", SQLITE_UTF8, nullptr, compare, nullptr);
}

} // namespace tarvelo::dataset
