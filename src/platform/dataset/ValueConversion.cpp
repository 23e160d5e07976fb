/*
 * Converts field values between four forms: text as users type and read it, a canonical QVariant
 * for each FieldKind, values stored in SQLite, and values handed to a script engine. normalise()
 * brings any incoming QVariant to its kind's canonical type and sends strings to fromText();
 * toText() formats canonical values for display. toStorage() writes dates and times as fixed-width
 * text and booleans as 0/1. fromStorage() reads a sqlite3_value back, accepting that text or a day
 * number counted from kDayZero through toDays() and fromDays(). User text that cannot be read
 * throws DataSetError, while stored values that cannot be read become null.
 */
#include "platform/dataset/ValueConversion.h"

#include "platform/dataset/Errors.h"
#include "platform/util/WallClock.h"

#include <QByteArray>
#include <QDate>
#include <QTime>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <sqlite3.h>

namespace tarvelo::dataset::values {

using util::wallClock;

namespace {

// Day 0 of the numeric date-times: 1899-12-31 is day 1, so 1900-01-01 00:00 is 2.0.
const QDate kDayZero(1899, 12, 30);
constexpr qint64 kMsPerDay = 86'400'000;

// The default locale with grouping turned off: numbers are written without group separators, and
// text containing them is rejected rather than read as a larger number.
QLocale numberLocale()
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return locale;
}

[[noreturn]] void conversionFailed(const QString &text, const char *what)
{
    throw DataSetError(QStringLiteral("'%1' is not a valid %2").arg(text, QLatin1String(what)));
}

// Reads up to `maxDigits` digits at `pos`; returns -1 when there is none.
int readNumber(QStringView text, qsizetype &pos, int maxDigits)
{
    int value = 0;
    int digits = 0;
    while (pos < text.size() && digits < maxDigits && text[pos].isDigit()) {
        value = value * 10 + text[pos].digitValue();
        ++pos;
        ++digits;
    }
    return digits == 0 ? -1 : value;
}

// Fails unless exactly `count` digits were read; `pos` still moves past whatever was read. A
// minute of "5" in "7:5" gives -1.
int readExactDigits(QStringView text, qsizetype &pos, int count)
{
    const qsizetype start = pos;
    const int value = readNumber(text, pos, count);
    return pos - start == count ? value : -1;
}

// "HH:mm[:ss[.fraction]]" starting at `pos`; fills `time`. False when malformed.
bool parseTimePart(QStringView text, qsizetype &pos, QTime &time)
{
    const int hour = readNumber(text, pos, 2);
    if (hour < 0 || pos >= text.size() || text[pos] != u':')
        return false;
    ++pos;
    const int minute = readExactDigits(text, pos, 2);
    if (minute < 0)
        return false;
    int second = 0;
    int ms = 0;
    if (pos < text.size() && text[pos] == u':') {
        ++pos;
        second = readExactDigits(text, pos, 2);
        if (second < 0)
            return false;
        if (pos < text.size() && (text[pos] == u'.' || text[pos] == u',')) {
            ++pos;
            int digits = 0;
            while (pos < text.size() && text[pos].isDigit()) {
                if (digits < 3)
                    ms = ms * 10 + text[pos].digitValue();
                ++digits;
                ++pos;
            }
            if (digits == 0)
                return false;
            for (int d = digits; d < 3; ++d)
                ms *= 10;
        }
    }
    time = QTime(hour, minute, second, ms);
    return time.isValid();
}

// Accepts an empty rest, "Z" or "z", or a sign followed only by digits and colons. The offset is
// checked for its shape only, and callers build the time from the digits before it.
bool onlyZoneLeft(QStringView rest)
{
    rest = rest.trimmed();
    if (rest.isEmpty() || rest == u"Z" || rest == u"z")
        return true;
    if (rest[0] != u'+' && rest[0] != u'-')
        return false;
    for (qsizetype i = 1; i < rest.size(); ++i)
        if (!rest[i].isDigit() && rest[i] != u':')
            return false;
    return true;
}

// The year needs exactly four digits; month and day take one or two, so "2021-3-5" is accepted.
// QDate rejects impossible dates such as 2021-02-30.
bool parseIsoDate(QStringView text, qsizetype &pos, QDate &date)
{
    const int year = readExactDigits(text, pos, 4);
    if (year < 0 || pos >= text.size() || text[pos] != u'-')
        return false;
    ++pos;
    const int month = readNumber(text, pos, 2);
    if (month < 0 || pos >= text.size() || text[pos] != u'-')
        return false;
    ++pos;
    const int day = readNumber(text, pos, 2);
    if (day < 0)
        return false;
    date = QDate(year, month, day);
    return date.isValid();
}

// The order of day, month and year in a date format, e.g. "dMy" for "dd/MM/yyyy".
QString fieldOrder(const QString &format)
{
    QString order;
    for (QChar c : format) {
        if ((c == u'd' || c == u'M' || c == u'y') && !order.contains(c))
            order.append(c);
    }
    return order.size() == 3 ? order : QStringLiteral("dMy");
}

// Only a year typed with one or two digits is widened: "21" becomes 2021 and "95" becomes 1995,
// while "021" stays 21.
int expandYear(int year, int digits)
{
    return digits > 2 ? year : fullYearOfShortYear(year);
}

// A date in the locale's short form ("3/5/2021", "03/05/21", "3-5-2021"), optionally followed by
// a time. Separators between the numbers may be any non-digit characters but blanks.
bool parseLocaleDateTime(QStringView text, QDate &date, QTime &time, bool &hasTime)
{
    const QString order = fieldOrder(shortDateFormat());
    int parts[3] = {-1, -1, -1};
    int yearDigits = 4;
    qsizetype pos = 0;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (pos >= text.size() || text[pos].isDigit() || text[pos].isSpace())
                return false;
            ++pos;
        }
        const qsizetype start = pos;
        parts[i] = readNumber(text, pos, order[i] == u'y' ? 4 : 2);
        if (parts[i] < 0)
            return false;
        if (order[i] == u'y')
            yearDigits = int(pos - start);
    }
    int day = 0, month = 0, year = 0;
    for (int i = 0; i < 3; ++i) {
        if (order[i] == u'd')
            day = parts[i];
        else if (order[i] == u'M')
            month = parts[i];
        else
            year = expandYear(parts[i], yearDigits);
    }
    date = QDate(year, month, day);
    if (!date.isValid())
        return false;
    hasTime = false;
    while (pos < text.size() && text[pos].isSpace())
        ++pos;
    if (pos == text.size())
        return true;
    if (!parseTimePart(text, pos, time))
        return false;
    hasTime = true;
    // Only blanks may follow the time; unlike the ISO form, no zone is allowed here.
    return text.mid(pos).trimmed().isEmpty();
}

// ISO comes first, so "2021-05-03" is never read in the locale's field order. Text without a time
// becomes midnight, and text that fits neither form throws.
QDateTime dateTimeFromText(const QString &text)
{
    const QStringView trimmed = QStringView(text).trimmed();
    QDateTime iso = parseDateTimeText(trimmed);
    if (iso.isValid())
        return iso;
    QDate date;
    QTime time(0, 0);
    bool hasTime = false;
    if (parseLocaleDateTime(trimmed, date, time, hasTime))
        return wallClock(date, hasTime ? time : QTime(0, 0));
    conversionFailed(text, "date and time");
}

// A bare time, with an optional zone, is tried first; otherwise the time of a full ISO date-time
// is used, and an ISO date alone gives midnight.
QTime timeFromText(const QString &text)
{
    const QStringView trimmed = QStringView(text).trimmed();
    qsizetype pos = 0;
    QTime time;
    if (parseTimePart(trimmed, pos, time) && onlyZoneLeft(trimmed.mid(pos)))
        return time;
    const QDateTime full = parseDateTimeText(trimmed);
    if (full.isValid())
        return full.time();
    conversionFailed(text, "time");
}

// Any non-empty prefix of "False" or "True", in any case, is accepted: "f", "FA" and "tr" all
// count. On failure `value` is left untouched.
bool boolFromText(const QString &text, bool &value)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    if (QStringLiteral("False").startsWith(trimmed, Qt::CaseInsensitive)) {
        value = false;
        return true;
    }
    if (QStringLiteral("True").startsWith(trimmed, Qt::CaseInsensitive)) {
        value = true;
        return true;
    }
    return false;
}

qlonglong roundToInteger(double value)
{
    // Halves go to the even neighbour, as the system's Round does.
    return qlonglong(std::nearbyint(value));
}

// Seconds always appear and milliseconds are dropped.
QString timeText(const QTime &time)
{
    return time.toString(QStringLiteral("HH:mm:ss"));
}

// Uses the normalised locale format: two-digit day and month, four-digit year.
QString dateText(const QDate &date)
{
    return date.toString(shortDateFormat());
}

// Zero-pads on the left and never truncates: 7 at width 3 gives "007", and 2021 at width 2 stays
// "2021". Ten characters hold every digit of a non-negative int.
void appendPadded(QString &out, int value, int width)
{
    if (value < 0) {
        const QString digits = QString::number(value);
        for (qsizetype i = digits.size(); i < width; ++i)
            out.append(u'0');
        out.append(digits);
        return;
    }
    // Digits written in place: storage texts are made for every date of every row written.
    char16_t digits[10];
    int count = 0;
    do {
        digits[count++] = char16_t(u'0' + value % 10);
        value /= 10;
    } while (value > 0);
    for (int i = count; i < width; ++i)
        out.append(u'0');
    while (count > 0)
        out.append(QChar(digits[--count]));
}

// Gives "yyyy-MM-dd", e.g. "2021-05-03".
void appendDateStorage(QString &out, const QDate &date)
{
    appendPadded(out, date.year(), 4);
    out.append(u'-');
    appendPadded(out, date.month(), 2);
    out.append(u'-');
    appendPadded(out, date.day(), 2);
}

// Gives "HH:mm:ss.zzz", e.g. "14:30:05.250"; milliseconds are always written.
void appendTimeStorage(QString &out, const QTime &time)
{
    appendPadded(out, time.hour(), 2);
    out.append(u':');
    appendPadded(out, time.minute(), 2);
    out.append(u':');
    appendPadded(out, time.second(), 2);
    out.append(u'.');
    appendPadded(out, time.msec(), 3);
}

// The reserved 10 (and 12 below) are the exact lengths of the texts built.
QString dateStorageText(const QDate &date)
{
    QString out;
    out.reserve(10);
    appendDateStorage(out, date);
    return out;
}

QString timeStorageText(const QTime &time)
{
    QString out;
    out.reserve(12);
    appendTimeStorage(out, time);
    return out;
}

// The text is requested before its length, so the length is that of the UTF-8 form just produced.
// Passing the length also keeps text past an embedded NUL.
QString textOfValue(sqlite3_value *value)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
    return QString::fromUtf8(text, sqlite3_value_bytes(value));
}

// A stored date, time or date-time read as `kind`: a day number, or text as the program writes
// it. Short ASCII text (every stored date) is read in place, without a heap copy.
QVariant dateTimeFromStorage(FieldKind kind, int type, sqlite3_value *value)
{
    QDateTime dateTime;
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
        dateTime = fromDays(sqlite3_value_double(value));
    } else {
        const auto *bytes = reinterpret_cast<const char *>(sqlite3_value_text(value));
        const int size = sqlite3_value_bytes(value);
        constexpr int kInPlace = 40; // longer than any date-time the program writes
        QVarLengthArray<char16_t, kInPlace> wide;
        QString heap;
        QStringView text;
        // Widening bytes one to one into char16_t is exact only for ASCII, hence the check; other
        // text is decoded from UTF-8.
        if (size <= kInPlace && std::all_of(bytes, bytes + size, [](char c) { return uchar(c) < 0x80; })) {
            wide.resize(size);
            std::copy(bytes, bytes + size, wide.begin());
            text = QStringView(wide.constData(), size);
        } else {
            heap = QString::fromUtf8(bytes, size);
            text = heap;
        }
        dateTime = parseDateTimeText(text);
        // A Time field stores only "HH:mm:ss.zzz", which is not a date-time, hence the second
        // attempt.
        if (!dateTime.isValid() && kind == FieldKind::Time) {
            qsizetype pos = 0;
            QTime time;
            if (parseTimePart(text.trimmed(), pos, time))
                return time;
        }
    }
    if (!dateTime.isValid())
        return {};
    if (kind == FieldKind::Date)
        return dateTime.date();
    if (kind == FieldKind::Time)
        return dateTime.time();
    return dateTime;
}

} // namespace

// Years 0 to 29 land in the 2000s and 30 to 99 in the 1900s: 29 gives 2029 and 30 gives 1930.
int fullYearOfShortYear(int shortYear)
{
    return shortYear < 30 ? 2000 + shortYear : 1900 + shortYear;
}

// Widens every field so that typed dates read back in one fixed shape: "M/d/yy" becomes
// "MM/dd/yyyy", and runs of other characters are copied as they are. Formats with month or weekday
// names cannot be typed as numbers, so they are replaced with "dd/MM/yyyy".
QString shortDateFormat(const QLocale &locale)
{
    QString format = locale.dateFormat(QLocale::ShortFormat);
    if (format.contains(QLatin1String("MMM")) || format.contains(QLatin1String("ddd")))
        return QStringLiteral("dd/MM/yyyy");
    // One pass over the runs of each pattern letter: two-digit day and month, four-digit year.
    QString result;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        qsizetype run = 1;
        while (i + run < format.size() && format.at(i + run) == c)
            ++run;
        if (c == u'd' || c == u'M')
            result.append(QString(2, c));
        else if (c == u'y')
            result.append(QStringLiteral("yyyy"));
        else
            result.append(format.mid(i, run));
        i += run;
    }
    return result;
}

// Whole days since kDayZero plus the time as a fraction of a day. Before day zero the fraction is
// subtracted: 1899-12-29 06:00 is -1 - 0.25 = -1.25.
double toDays(const QDateTime &value)
{
    const qint64 days = kDayZero.daysTo(value.date());
    const double fraction = double(value.time().msecsSinceStartOfDay()) / double(kMsPerDay);
    // The system's date-time numbers below zero carry the time as a positive fraction.
    return days >= 0 ? double(days) + fraction : double(days) - fraction;
}

// The inverse of toDays(): -1.25 splits into day -1 and fraction 0.25, giving 1899-12-29 06:00.
// Rounding to milliseconds can reach a full day: 0.9999999999 gives 86,400,000 ms, which becomes
// 00:00 of the next day, or of the previous day for negative numbers.
QDateTime fromDays(double days)
{
    const double whole = std::trunc(days);
    const double fraction = std::fabs(days - whole);
    qint64 ms = qint64(std::llround(fraction * double(kMsPerDay)));
    qint64 dayCount = qint64(whole);
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        dayCount += days >= 0 ? 1 : -1;
    }
    return wallClock(kDayZero.addDays(dayCount), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

// "yyyy-MM-dd HH:mm:ss.zzz", 23 characters, which parseDateTimeText() reads back.
QString dateTimeStorageText(const QDateTime &value)
{
    QString out;
    out.reserve(23);
    appendDateStorage(out, value.date());
    out.append(u' ');
    appendTimeStorage(out, value.time());
    return out;
}

// Returns an invalid QDateTime instead of throwing, so callers can try other forms. Accepts a date
// alone (midnight), a date followed by a zone, or a date, then ' ', 'T' or 't', a time and an
// optional zone: "2021-05-03T14:30Z" gives 14:30.
QDateTime parseDateTimeText(QStringView text)
{
    text = text.trimmed();
    qsizetype pos = 0;
    QDate date;
    if (!parseIsoDate(text, pos, date))
        return {};
    if (pos == text.size())
        return wallClock(date, QTime(0, 0));
    if (text[pos] != u' ' && text[pos] != u'T' && text[pos] != u't')
        return onlyZoneLeft(text.mid(pos)) ? wallClock(date, QTime(0, 0)) : QDateTime();
    ++pos;
    QTime time;
    if (!parseTimePart(text, pos, time) || !onlyZoneLeft(text.mid(pos)))
        return {};
    return wallClock(date, time);
}

// Null and invalid values become null. A QString goes through fromText() whatever the kind, so
// text input can throw; other types are converted below according to the kind.
QVariant normalise(FieldKind kind, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    const int type = value.typeId();
    if (type == QMetaType::QString)
        return fromText(kind, value.toString());
    switch (kind) {
    case FieldKind::String:
    case FieldKind::Memo:
        switch (type) {
        case QMetaType::Bool:
            return toText(FieldKind::Boolean, value);
        case QMetaType::Double:
        case QMetaType::Float:
            return toText(FieldKind::Float, value.toDouble());
        case QMetaType::QDateTime:
            // The date-time is normalised to a wall-clock value first, so the displayed text
            // matches what would be stored.
            return toText(FieldKind::DateTime, normalise(FieldKind::DateTime, value));
        case QMetaType::QDate:
            return toText(FieldKind::Date, value);
        case QMetaType::QTime:
            return toText(FieldKind::Time, value);
        case QMetaType::QByteArray:
            return QString::fromUtf8(value.toByteArray());
        default:
            return value.toString();
        }
    case FieldKind::Float:
        // Dates become day numbers, as toDays() counts them.
        if (type == QMetaType::QDateTime)
            return toDays(value.toDateTime());
        if (type == QMetaType::QDate)
            return toDays(wallClock(value.toDate(), QTime(0, 0)));
        if (type == QMetaType::QByteArray)
            return fromText(kind, QString::fromUtf8(value.toByteArray()));
        return value.toDouble();
    case FieldKind::Boolean:
        if (type == QMetaType::Double || type == QMetaType::Float)
            return value.toDouble() != 0.0;
        return value.toBool();
    case FieldKind::Date:
        if (type == QMetaType::QDateTime)
            return value.toDateTime().date();
        if (type == QMetaType::QDate)
            return value;
        // Int and LongLong count as day numbers for Date and DateTime, but for Time only a Double
        // does; other types are read through their text.
        if (type == QMetaType::Double || type == QMetaType::Int || type == QMetaType::LongLong)
            return fromDays(value.toDouble()).date();
        return fromText(kind, value.toString());
    case FieldKind::Time:
        if (type == QMetaType::QDateTime)
            return value.toDateTime().time();
        if (type == QMetaType::QTime)
            return value;
        if (type == QMetaType::Double)
            return fromDays(value.toDouble()).time();
        return fromText(kind, value.toString());
    case FieldKind::DateTime:
        if (type == QMetaType::QDateTime) {
            // An invalid result becomes null.
            const QDateTime dt = util::wallClockOf(value.toDateTime());
            return dt.isValid() ? QVariant(dt) : QVariant();
        }
        if (type == QMetaType::QDate)
            return wallClock(value.toDate(), QTime(0, 0));
        if (type == QMetaType::Double || type == QMetaType::Int || type == QMetaType::LongLong)
            return fromDays(value.toDouble());
        return fromText(kind, value.toString());
    case FieldKind::Blob:
        return value.toByteArray();
    case FieldKind::Integer:
    case FieldKind::LargeInt:
    case FieldKind::AutoInc:
        // Doubles round half to even, so 2.5 becomes 2; booleans become 0 or 1. Any other value
        // that does not convert to a whole number throws.
        if (type == QMetaType::Double || type == QMetaType::Float)
            return roundToInteger(value.toDouble());
        if (type == QMetaType::Bool)
            return qlonglong(value.toBool() ? 1 : 0);
        {
            bool ok = false;
            const qlonglong n = value.toLongLong(&ok);
            if (!ok)
                conversionFailed(value.toString(), "integer value");
            return n;
        }
    }
    return value;
}

// Invalid values give an empty string. A date-time at exactly midnight shows only its date, so a
// date-time typed as a date reads back unchanged.
QString toText(FieldKind kind, const QVariant &canonical)
{
    if (!canonical.isValid())
        return {};
    switch (kind) {
    case FieldKind::String:
    case FieldKind::Memo:
        return canonical.toString();
    case FieldKind::Float:
        // Up to 15 significant digits in the locale, without grouping: 1234.5 shows as "1234,5"
        // where the comma is the decimal separator.
        return numberLocale().toString(canonical.toDouble(), 'g', 15);
    case FieldKind::Boolean:
        return canonical.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldKind::Date:
        return dateText(canonical.toDate());
    case FieldKind::Time:
        return timeText(canonical.toTime());
    case FieldKind::DateTime: {
        const QDateTime dt = canonical.toDateTime();
        if (dt.time() == QTime(0, 0))
            return dateText(dt.date());
        return dateText(dt.date()) + u' ' + timeText(dt.time());
    }
    case FieldKind::Blob:
        return QString::fromUtf8(canonical.toByteArray());
    case FieldKind::Integer:
    case FieldKind::LargeInt:
    case FieldKind::AutoInc:
        return QString::number(canonical.toLongLong());
    }
    return canonical.toString();
}

// Text kinds keep the text as it is, even when blank, and Blob takes its UTF-8 bytes. For any
// other kind, blank text means null rather than an error. Integers are read as plain digits with
// an optional sign, not in the locale.
QVariant fromText(FieldKind kind, const QString &text)
{
    if (isTextKind(kind))
        return text;
    if (kind == FieldKind::Blob)
        return text.toUtf8();
    if (text.trimmed().isEmpty())
        return {};
    switch (kind) {
    case FieldKind::Float: {
        bool ok = false;
        const double value = numberLocale().toDouble(text.trimmed(), &ok);
        if (!ok)
            conversionFailed(text, "floating point value");
        return value;
    }
    case FieldKind::Boolean: {
        bool value = false;
        if (!boolFromText(text, value))
            conversionFailed(text, "boolean value");
        return value;
    }
    case FieldKind::Date:
        // Any time typed after the date is dropped.
        return dateTimeFromText(text).date();
    case FieldKind::Time:
        return timeFromText(text);
    case FieldKind::DateTime:
        return dateTimeFromText(text);
    case FieldKind::Integer:
    case FieldKind::LargeInt:
    case FieldKind::AutoInc: {
        bool ok = false;
        const qlonglong value = text.trimmed().toLongLong(&ok);
        if (!ok)
            conversionFailed(text, "integer value");
        return value;
    }
    default:
        return text;
    }
}

// Dates and times become fixed-width text, so for four-digit years text order matches time order.
// Booleans become 0 or 1, and other kinds are stored as they are.
QVariant toStorage(FieldKind kind, const QVariant &canonical)
{
    if (!canonical.isValid())
        return {};
    switch (kind) {
    case FieldKind::DateTime:
        return dateTimeStorageText(canonical.toDateTime());
    case FieldKind::Date:
        return dateStorageText(canonical.toDate());
    case FieldKind::Time:
        return timeStorageText(canonical.toTime());
    case FieldKind::Boolean:
        return qlonglong(canonical.toBool() ? 1 : 0);
    default:
        return canonical;
    }
}

// More lenient than fromText(): stored text that does not fit a number kind becomes null instead
// of throwing, and number text is read with '.' as decimal separator rather than in the locale.
QVariant fromStorage(FieldKind kind, sqlite3_value *value)
{
    const int type = sqlite3_value_type(value);
    if (type == SQLITE_NULL)
        return {};
    switch (kind) {
    case FieldKind::String:
    case FieldKind::Memo:
        // A REAL is written with 15 significant digits; every other type is read as its text.
        if (type == SQLITE_FLOAT)
            return QString::number(sqlite3_value_double(value), 'g', 15);
        return textOfValue(value);
    case FieldKind::Float:
        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
            return sqlite3_value_double(value);
        {
            bool ok = false;
            const double number = textOfValue(value).trimmed().toDouble(&ok);
            return ok ? QVariant(number) : QVariant();
        }
    case FieldKind::Boolean:
        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
            return sqlite3_value_double(value) != 0.0;
        {
            const QString text = textOfValue(value).trimmed();
            bool flag = false;
            // Words come first ("True" and its prefixes), then numeric text such as "1" or "0.0".
            if (boolFromText(text, flag))
                return flag;
            bool ok = false;
            const double number = text.toDouble(&ok);
            return ok ? QVariant(number != 0.0) : QVariant();
        }
    case FieldKind::Date:
    case FieldKind::Time:
    case FieldKind::DateTime:
        return dateTimeFromStorage(kind, type, value);
    case FieldKind::Blob: {
        const void *data = sqlite3_value_blob(value);
        return QByteArray(static_cast<const char *>(data), sqlite3_value_bytes(value));
    }
    case FieldKind::Integer:
    case FieldKind::LargeInt:
    case FieldKind::AutoInc:
        // A REAL rounds half to even, so 2.5 gives 2.
        if (type == SQLITE_INTEGER)
            return qlonglong(sqlite3_value_int64(value));
        if (type == SQLITE_FLOAT)
            return roundToInteger(sqlite3_value_double(value));
        {
            bool ok = false;
            const qlonglong number = textOfValue(value).trimmed().toLongLong(&ok);
            return ok ? QVariant(number) : QVariant();
        }
    }
    return {};
}

QVariant toScript(const QVariant &value)
{
    if (value.typeId() == QMetaType::QDateTime)
        return util::scriptDateTime(value.toDateTime());
    // The script engine would make a date the midnight of UTC, the day before west of it.
    if (value.typeId() == QMetaType::QDate)
        return util::scriptDateTime(wallClock(value.toDate()));
    // Lists are converted item by item, so dates nested inside them are converted too.
    if (value.typeId() == QMetaType::QVariantList) {
        QVariantList list = value.toList();
        for (QVariant &item : list)
            item = toScript(item);
        return list;
    }
    return value;
}

} // namespace tarvelo::dataset::values
