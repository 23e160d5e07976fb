#pragma once

#include "platform/dataset/FieldKind.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QVariant>

struct sqlite3_value;

// Conversions between a field's kind and the three forms its value takes:
//
//  - the value a field keeps (canonical): QString (String, Memo), double (Float), bool (Boolean),
//    QDate (Date), QTime (Time), a wall-clock QDateTime (DateTime, util/WallClock.h), QByteArray
//    (Blob), qlonglong (Integer, LargeInt, AutoInc); null is an invalid QVariant. Date-times keep
//    their figures exactly: no time-zone conversion anywhere. A QDateTime given in any time spec
//    is read by its figures.
//  - its text, as the system's AsString reads and writes it, in the default QLocale:
//      Float: shortest text with up to 15 significant digits, the locale's decimal separator and no
//        group separator ("12,5" in Spain); reading rejects group separators, so "12.5" fails in
//        Spain as it should, and callers can try again with the other separator.
//      Boolean: "True" / "False"; reading accepts any prefix of either, without regard to case.
//      Date: the locale's short date with two-digit day and month and a four-digit year
//        ("dd/MM/yyyy" in Spain; a locale whose short date spells the month gives "dd/MM/yyyy").
//        Reading takes a year of one or two digits as fullYearOfShortYear does.
//      DateTime: that date, a blank and "HH:mm:ss"; the time is left out at exactly midnight.
//        Reading accepts the date alone, a time "H:mm", "H:mm:ss" or "H:mm:ss.zzz" after it, and
//        the storage form below (with "T" and a final "Z" or offset, which is ignored).
//      Time: "HH:mm:ss". Blob: its bytes as UTF-8. Integers: decimal.
//    Reading empty text gives null for every kind but String and Memo.
//  - its storage in the local database:
//      DateTime: text "yyyy-MM-dd HH:mm:ss.zzz" (sorts as text, keeps milliseconds);
//      Date: text "yyyy-MM-dd"; Time: text "HH:mm:ss.zzz"; Boolean: integer 0/1; Float: real;
//      Blob: blob; integers: integer; String/Memo: text.
//    Reading is lenient: a stored value of another storage class is converted when it can be
//    (text "True" in a BIT column, an integer in a text column), else it reads as null.
namespace tarvelo::dataset::values {

// The value `value` as the canonical value of `kind`. Throws DataSetError when it does not
// convert (text that is no number for a Float field, for instance).
QVariant normalise(FieldKind kind, const QVariant &value);

// AsString of a canonical value ("" for null).
QString toText(FieldKind kind, const QVariant &canonical);

// The canonical value of AsString := text. Throws DataSetError when the text does not convert.
QVariant fromText(FieldKind kind, const QString &text);

// A canonical value as it is bound into a statement (QString, double, qlonglong, QByteArray or
// null).
QVariant toStorage(FieldKind kind, const QVariant &canonical);

// A stored value (a column of a result row, sqlite3_column_value), read as `kind`.
QVariant fromStorage(FieldKind kind, sqlite3_value *value);

// A value as a script receives it: a wall-clock date-time or a date (also inside a list) becomes
// the local-time QDateTime that a script's Date shows with the same figures; anything else
// unchanged.
QVariant toScript(const QVariant &value);

// Date-time storage text and its parser (also used for text that came from elsewhere in ISO
// form). parseDateTimeText accepts "yyyy-MM-dd", then optionally " " or "T", "HH:mm",
// optionally ":ss" and a fraction of any length (cut to milliseconds), then an optional "Z" or
// offset, which is ignored. Returns an invalid QDateTime when the text is not of that form.
QString dateTimeStorageText(const QDateTime &value);
QDateTime parseDateTimeText(QStringView text);

// The short date format described above, for `locale`.
QString shortDateFormat(const QLocale &locale = QLocale());

// The year a user means by a year of one or two digits, as the desktop reads it: 1930 to 2029
// (85 is 1985, 24 is 2024, 30 is 1930).
int fullYearOfShortYear(int shortYear);

// Days since 1899-12-30 00:00 (the system's date-time number) and back.
double toDays(const QDateTime &value);
QDateTime fromDays(double days);

} // namespace tarvelo::dataset::values
