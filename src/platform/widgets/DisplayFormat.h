#pragma once

#include "platform/dataset/FieldKind.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QVariant>

// Display formats as the system writes them: the desktop platform's format strings for numbers
// and dates, shown with the separators and names of the default QLocale (Spanish in the program).
// A format is used while a value is shown, never while it is typed.
namespace tarvelo::widgets::displayformat {

// A number through a number format such as "#,##0.00 €;;\"\"" or "#0.## %":
//  - up to three sections separated by ";" for positive, negative and zero values. An empty or
//    missing negative section uses the first one with a leading "-"; an empty or missing zero
//    section uses the first one. A value that rounds to zero at the section's decimals takes the
//    zero section (so `""` as third section shows zero as empty text);
//  - "0" is a digit that is always shown, "#" one shown only when significant; the first "." is
//    the decimal separator, any "," asks for thousands separators; "E+00"/"E-00" scientific;
//  - text in double or single quotes, and every other character ("€", "%", blanks), is copied
//    as it stands ("%" does not multiply by 100);
//  - digits are rounded half away from zero from the value's 15 significant digits.
// An empty format, or an empty first section, gives the plain number text (up to 15 significant
// digits, no thousands separators).
QString formatFloat(const QString &format, double value, const QLocale &locale = QLocale());

// A date and time through a date format such as "dd/mm/yyyy" or "hh:nn":
// d dd ddd dddd (day, two digits, short and long weekday name), ddddd dddddd (short and long
// date), m mm mmm mmmm (month; right after an h or hh it is the minute), yy yyyy, h hh, n nn
// (minute), s ss, z zzz, t tt (short and long time), c (short date and long time, the time left
// out at midnight), am/pm and a/p (12-hour clock), "/" the date separator, ":" the time
// separator, quoted text as it stands. Letters are read without regard to case.
QString formatDateTime(const QString &format, const QDateTime &value, const QLocale &locale = QLocale());

// A field value as shown with `format`: numbers through formatFloat, dates and times through
// formatDateTime, a Boolean through "true text;false text" when the format has a ";". An empty
// format gives the value's plain text (as the field's AsString). Null shows as empty text.
QString formatValue(const QString &format, const QVariant &value, dataset::FieldKind kind,
                    const QLocale &locale = QLocale());

} // namespace tarvelo::widgets::displayformat
