#include "platform/dataset/UnicodeCollation.h"

#include <QLocale>

#include <memory>

#include <sqlite3.h>
#include <unicode/ucol.h>

namespace tarvelo::dataset {

namespace {

struct CollatorCloser {
    void operator()(UCollator *collator) const { ucol_close(collator); }
};

// One ICU collator per thread and case mode, opened for the default QLocale and reopened when it
// changes. It is set up as QCollator sets up its own (normalisation on, tertiary strength, or
// secondary to ignore case), so the order is the one Qt's own sorting shows; comparing the UTF-8
// bytes SQLite hands over needs no conversion and no allocation, which matters when a sort of
// tens of thousands of rows calls it a million times.
class Collator
{
public:
    explicit Collator(bool caseSensitive) : m_caseSensitive(caseSensitive) {}

    const UCollator *current()
    {
        QLocale locale;
        // The C locale would compare code points; people still read it as English.
        if (locale.language() == QLocale::C)
            locale = QLocale(QLocale::English, QLocale::UnitedStates);
        if (!m_opened || locale != m_locale) {
            open(locale);
            m_locale = locale;
            m_opened = true;
        }
        return m_collator.get();
    }

private:
    void open(const QLocale &locale)
    {
        UErrorCode status = U_ZERO_ERROR;
        const QByteArray name = locale.bcp47Name().replace(u'-', u'_').toLatin1();
        m_collator.reset(ucol_open(name.constData(), &status));
        if (U_FAILURE(status)) {
            m_collator.reset();
            return;
        }
        ucol_setAttribute(m_collator.get(), UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
        ucol_setAttribute(m_collator.get(), UCOL_STRENGTH,
                          m_caseSensitive ? UCOL_DEFAULT_STRENGTH : UCOL_SECONDARY, &status);
        ucol_setAttribute(m_collator.get(), UCOL_NUMERIC_COLLATION, UCOL_OFF, &status);
        ucol_setAttribute(m_collator.get(), UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
    }

    bool m_caseSensitive;
    bool m_opened = false;
    QLocale m_locale;
    std::unique_ptr<UCollator, CollatorCloser> m_collator;
};

// A collator is not to be shared between threads.
const UCollator *collatorFor(bool caseSensitive)
{
    thread_local Collator sensitive(true);
    thread_local Collator insensitive(false);
    return (caseSensitive ? sensitive : insensitive).current();
}

QString textOf(int length, const void *bytes)
{
    return QString::fromUtf8(static_cast<const char *>(bytes), length);
}

int compareCollated(bool caseSensitive, int lengthA, const void *a, int lengthB, const void *b)
{
    // An empty text comes first even where the collator would hold it equal to an ignorable one.
    if (lengthA == 0)
        return lengthB == 0 ? 0 : -1;
    if (lengthB == 0)
        return 1;
    const UCollator *collator = collatorFor(caseSensitive);
    if (!collator)
        return textOf(lengthA, a).compare(textOf(lengthB, b),
                                          caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
    UErrorCode status = U_ZERO_ERROR;
    return ucol_strcollUTF8(collator, static_cast<const char *>(a), lengthA,
                            static_cast<const char *>(b), lengthB, &status);
}

int compare(void *caseSensitive, int lengthA, const void *a, int lengthB, const void *b)
{
    const int result = compareCollated(caseSensitive != nullptr, lengthA, a, lengthB, b);
    if (result != 0 || !caseSensitive)
        return result;
    // Different texts the collator holds equal still need one fixed order.
    return textOf(lengthA, a).compare(textOf(lengthB, b));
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
