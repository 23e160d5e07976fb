#pragma once

#include "platform/cloud/CloudRow.h"

#include <QDateTime>
#include <QString>

namespace tarvelo::dataset { class Field; }

// How local fields become entity properties and back, as every machine of an account writes and
// reads them. The field's kind is told by its exact class name, so that a subclass (a time-stamp
// or currency field) is written as an untyped string.
namespace tarvelo::data::entitymapping {

// The property type names the mapping writes and recognises.
inline constexpr char kDateTimeType[] = "Edm.DateTime";
inline constexpr char kDoubleType[] = "Edm.Double";
inline constexpr char kBooleanType[] = "Edm.Boolean";
inline constexpr char kBinaryType[] = "Edm.Binary";

// The text written for a null date (day zero of the system's date numbers).
inline constexpr char kNullDateText[] = "1899-12-30T00:00:00.000Z";

// The property `field` becomes in a save: its name, its type and text by the field's class.
cloud::CloudColumn columnFromField(const dataset::Field &field);

// Puts a pulled property into `field` (which must be in edit or insert state) by the property's
// type. Throws DataSetError when the text does not fit (a number that cannot be read even with
// "." taken as the decimal comma, a date that is no ISO date).
void applyColumn(dataset::Field &field, const cloud::CloudColumn &column);

// The service's timestamp text lengthened to 28 characters by zeros before its last character,
// so that timestamps compare as text ("…:09.08Z" → "…:09.0800000Z"; "…:09Z" → "…:09.0000000Z").
QString lengthenTimestamp(QString text);

// The Edm.Double text of a number's local text: the first "," becomes "."; ".0" is appended when
// there is neither a "." nor an exponent ("12,5" → "12.5", "3" → "3.0", "" → ".0", "1E-05" stays).
QString doubleTextFromLocal(QString localText);

// Reads an Edm.Double text with the default locale's number format, then again with the first "."
// replaced by ","; false when neither reads.
bool readDoubleText(const QString &text, double &value);

// The Edm.DateTime text of a date-time's parts (yyyy-mm-ddThh:nn:ss.zzzZ, no time-zone change);
// kNullDateText for an invalid one.
QString dateTimeText(const QDateTime &value);

// The date-time of a pulled Edm.DateTime text: everything from a first ".999" on becomes ".999Z",
// the parts are read as they stand; day zero (1899-12-30 00:00) gives an invalid QDateTime
// (null). Throws DataSetError when the text is no ISO date-time.
QDateTime dateTimeFromText(const QString &text);

// A row key for `now`: 9999 − year (unpadded), then 12 − month, 31 − day, 23 − hour,
// 59 − minute, 59 − second (two digits each), 999 − millisecond (three), "-" and the GUID.
QString rowKeyFor(const QDateTime &now, const QString &guid);

} // namespace tarvelo::data::entitymapping
