/*
 * Makes a field a thin view onto its data set's current record. Every read goes through
 * canonical(), which asks the data set for the value at m_index, and every write goes through
 * write(), which hands a canonical value to the data set. Setters convert the given value to the
 * field's kind first. Typed getters convert the stored value to the getter's kind and give a fixed
 * default for null. The script-facing wrappers run the same accessors inside script::call.
 */
#include "platform/dataset/Field.h"

#include "platform/dataset/DataSet.h"
#include "platform/dataset/ScriptCall.h"
#include "platform/dataset/ValueConversion.h"
#include "platform/util/WallClock.h"

namespace tarvelo::dataset {

Field::Field(DataSet *dataSet, const FieldDef &def)
    : FieldScripting(dataSet), m_dataSet(dataSet), m_def(def)
{
    setObjectName(def.name);
}

QString Field::className() const
{
    // An explicit class name in the definition wins; otherwise the data set names the kind.
    return m_def.className.isEmpty() ? m_dataSet->fieldClassName(m_def.kind) : m_def.className;
}

QObject *Field::dataSetObject() const
{
    return m_dataSet;
}

QVariant Field::canonical() const
{
    return m_dataSet->canonicalValue(m_index);
}

void Field::write(const QVariant &canonical)
{
    m_dataSet->setFieldValue(this, canonical);
}

QVariant Field::Value() const
{
    return canonical();
}

void Field::setValue(const QVariant &value)
{
    // The value is converted to the field's own kind first, so one that does not convert throws
    // before anything reaches the data set.
    write(values::normalise(m_def.kind, value));
}

bool Field::IsNull() const
{
    return !canonical().isValid();
}

void Field::Clear()
{
    write({});
}

QString Field::AsString() const
{
    return values::toText(m_def.kind, canonical());
}

void Field::setAsString(const QString &text)
{
    write(values::fromText(m_def.kind, text));
}

double Field::AsFloat() const
{
    const QVariant value = canonical();
    // Null is checked before conversion, so a null field reads as 0.0 without going through
    // normalise.
    if (!value.isValid())
        return 0.0;
    return values::normalise(FieldKind::Float, value).toDouble();
}

void Field::setAsFloat(double value)
{
    write(values::normalise(m_def.kind, value));
}

int Field::AsInteger() const
{
    // Reads through the 64-bit getter and then narrows to int, so the null and conversion rules
    // are the same as AsLargeInt's.
    return int(AsLargeInt());
}

qlonglong Field::AsLargeInt() const
{
    const QVariant value = canonical();
    if (!value.isValid())
        return 0;
    return values::normalise(FieldKind::LargeInt, value).toLongLong();
}

void Field::setAsInteger(qlonglong value)
{
    write(values::normalise(m_def.kind, value));
}

bool Field::AsBoolean() const
{
    const QVariant value = canonical();
    if (!value.isValid())
        return false;
    return values::normalise(FieldKind::Boolean, value).toBool();
}

void Field::setAsBoolean(bool value)
{
    write(values::normalise(m_def.kind, value));
}

QDateTime Field::AsDateTime() const
{
    const QVariant value = canonical();
    if (!value.isValid())
        return {};
    // A Time field holds only a QTime, so it is placed on the fixed date 1899-12-30 to form a
    // date-time.
    if (m_def.kind == FieldKind::Time)
        return util::wallClock(QDate(1899, 12, 30), value.toTime());
    return values::normalise(FieldKind::DateTime, value).toDateTime();
}

void Field::setAsDateTime(const QDateTime &value)
{
    // An invalid date-time clears the field to null instead of being converted.
    write(value.isValid() ? values::normalise(m_def.kind, value) : QVariant());
}

QByteArray Field::AsBytes() const
{
    const QVariant value = canonical();
    // A blob, or a null of any kind, hands out its bytes directly, so a null gives an empty array;
    // other kinds go through their text form.
    if (m_def.kind == FieldKind::Blob || !value.isValid())
        return value.toByteArray();
    return AsString().toUtf8();
}

void Field::setAsBytes(const QByteArray &value)
{
    write(values::normalise(m_def.kind, value));
}

int Field::DisplayWidth() const
{
    if (m_displayWidth > 0)
        return m_displayWidth;
    // The order is the explicit width, then the definition's size, then 10, so an NVARCHAR(40)
    // field with no width set reports 40.
    return m_def.size > 0 ? m_def.size : 10;
}

// ---------------------------------------------------------------------------------------------
// Script-facing names

void Field::scriptSetValue(const QVariant &value)
{
    // Each script-facing accessor runs inside script::call, which turns errors into script errors;
    // the accessor it wraps is unchanged.
    script::call(this, [&] { setValue(value); });
}

void Field::scriptSetAsString(const QString &text)
{
    script::call(this, [&] { setAsString(text); });
}

double Field::scriptAsFloat() const
{
    return script::call(this, [this] { return AsFloat(); });
}

void Field::scriptSetAsFloat(double value)
{
    script::call(this, [&] { setAsFloat(value); });
}

qlonglong Field::scriptAsInteger() const
{
    return script::call(this, [this] { return AsLargeInt(); });
}

void Field::scriptSetAsInteger(qlonglong value)
{
    script::call(this, [&] { setAsInteger(value); });
}

bool Field::scriptAsBoolean() const
{
    return script::call(this, [this] { return AsBoolean(); });
}

void Field::scriptSetAsBoolean(bool value)
{
    script::call(this, [&] { setAsBoolean(value); });
}

QVariant Field::scriptValue() const
{
    // toScript gives the canonical value the form scripts receive, where a DateTime becomes a Date
    // with the same figures.
    return values::toScript(Value());
}

QDateTime Field::scriptAsDateTime() const
{
    return script::call(this, [this] { return util::scriptDateTime(AsDateTime()); });
}

void Field::scriptSetAsDateTime(const QDateTime &value)
{
    script::call(this, [&] { setAsDateTime(value); });
}

} // namespace tarvelo::dataset
