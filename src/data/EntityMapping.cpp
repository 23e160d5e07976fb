#include "EntityMapping.h"

#include "platform/dataset/ClassNames.h"
#include "platform/dataset/Errors.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/ValueConversion.h"
#include "platform/util/WallClock.h"

#include <QLocale>

#include <charconv>

namespace tarvelo::data::entitymapping {

namespace classnames = dataset::classnames;
using cloud::CloudColumn;
using dataset::Field;

namespace {

bool isClass(const QString &className, const char *name)
{
    return className == QLatin1String(name);
}

QDateTime dayZero()
{
    return util::wallClock(QDate(1899, 12, 30));
}

// The default locale reads numbers; group separators are refused so that "12.5" is not read as
// 125 where "." groups thousands.
QLocale numberReader()
{
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::RejectGroupSeparator);
    return locale;
}

// Whether `text` is a number as the service writes it: "-"?, digits, optionally "." and digits,
// optionally an exponent ("12.5", "-3.0", "1.5E-05").
bool isServiceNumber(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto digits = [&] {
        const qsizetype from = i;
        while (i < n && text[i] >= u'0' && text[i] <= u'9')
            ++i;
        return i > from;
    };
    if (i < n && text[i] == u'-')
        ++i;
    if (!digits())
        return false;
    if (i < n && text[i] == u'.') {
        ++i;
        if (!digits())
            return false;
    }
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-'))
            ++i;
        if (!digits())
            return false;
    }
    return i == n;
}

// Reads such a number directly. Where the decimal separator is "." or ",", the two readings of
// readDoubleText give exactly this value for it, so this only saves the time a pull spends in
// the locale's number parser.
bool readServiceNumber(const QString &text, double &value)
{
    if (text.size() > 64 || !isServiceNumber(text))
        return false;
    const QString point = QLocale().decimalPoint();
    if (point != QLatin1String(".") && point != QLatin1String(","))
        return false;
    const QByteArray latin = text.toLatin1();
    const auto [end, error] = std::from_chars(latin.constData(), latin.constData() + latin.size(), value);
    return error == std::errc() && end == latin.constData() + latin.size();
}

} // namespace

QString lengthenTimestamp(QString text)
{
    // The service drops a fraction of all zeros with its point ("…:09Z"); zeros alone would make
    // that "…:0900000000Z", which sorts after the rest of its second and is no date-time for a
    // filter, so the point comes back first.
    if (text.size() == 20 && text.at(10) == u'T' && text.at(19) == u'Z')
        text.insert(19, u'.');
    while (text.size() < 28)
        text.insert(qMax<qsizetype>(0, text.size() - 1), u'0');
    return text;
}

QString doubleTextFromLocal(QString localText)
{
    const qsizetype comma = localText.indexOf(u',');
    if (comma >= 0)
        localText[comma] = u'.';
    // A number shown in exponent form ("1E-05") is complete as it is: ".0" after its exponent
    // would make it no number at all, and the service refuses such a property.
    if (!localText.contains(u'.') && !localText.contains(u'e', Qt::CaseInsensitive))
        localText += QStringLiteral(".0");
    return localText;
}

bool readDoubleText(const QString &text, double &value)
{
    if (readServiceNumber(text, value))
        return true;
    const QLocale locale = numberReader();
    bool ok = false;
    value = locale.toDouble(text, &ok);
    if (ok)
        return true;
    QString retry = text;
    const qsizetype point = retry.indexOf(u'.');
    if (point < 0)
        return false;
    retry[point] = u',';
    value = locale.toDouble(retry, &ok);
    return ok;
}

QString dateTimeText(const QDateTime &value)
{
    if (!value.isValid())
        return QString::fromLatin1(kNullDateText);
    const QDate d = value.date();
    const QTime t = value.time();
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", d.year(), d.month(), d.day(), t.hour(),
                             t.minute(), t.second(), t.msec());
}

QDateTime dateTimeFromText(const QString &text)
{
    QString iso = text;
    // Seven nines would read as the next millisecond elsewhere; keep them in this one.
    const qsizetype nines = iso.indexOf(QLatin1String(".999"));
    if (nines >= 0)
        iso = iso.left(nines) + QStringLiteral(".999Z");
    const QDateTime value = dataset::values::parseDateTimeText(iso);
    if (!value.isValid())
        throw dataset::DataSetError(QStringLiteral("'%1' is not a valid date and time").arg(text));
    if (value == dayZero())
        return {};
    return value;
}

CloudColumn columnFromField(const Field &field)
{
    const QString className = field.className();
    CloudColumn column;
    column.name = field.FieldName();
    if (isClass(className, classnames::DateTimeField) || isClass(className, classnames::DateField)) {
        column.type = QString::fromLatin1(kDateTimeType);
        column.value = dateTimeText(field.IsNull() ? QDateTime() : field.AsDateTime());
    } else if (isClass(className, classnames::FloatField)) {
        // An empty number has no Edm.Double form (".0" would come back as 0): it travels as
        // empty text, as other empty values do, which every machine reads back as empty.
        if (!field.IsNull()) {
            column.type = QString::fromLatin1(kDoubleType);
            column.value = doubleTextFromLocal(field.AsString());
        }
    } else if (isClass(className, classnames::BooleanField)) {
        column.type = QString::fromLatin1(kBooleanType);
        column.value = field.IsNull() ? QStringLiteral("False") : field.AsString();
    } else if (isClass(className, classnames::BlobField)) {
        column.type = QString::fromLatin1(kBinaryType);
        column.value = QString::fromLatin1(field.AsBytes().toBase64());
    } else {
        column.value = field.AsString();
    }
    return column;
}

void applyColumn(Field &field, const CloudColumn &column)
{
    if (column.type == QLatin1String(kDateTimeType)) {
        const QDateTime value = dateTimeFromText(column.value);
        if (value.isValid())
            field.setAsDateTime(value);
        else
            field.Clear();
    } else if (column.type == QLatin1String(kDoubleType)) {
        double value = 0;
        if (!readDoubleText(column.value, value))
            throw dataset::DataSetError(QStringLiteral("'%1' is not a valid floating point value").arg(column.value));
        field.setAsFloat(value);
    } else if (column.type == QLatin1String(kBinaryType)) {
        field.setAsBytes(QByteArray::fromBase64(column.value.toLatin1()));
    } else {
        // Booleans too: "true"/"false" are read as the field reads text.
        field.setAsString(column.value);
    }
}

QString rowKeyFor(const QDateTime &now, const QString &guid)
{
    const QDate d = now.date();
    const QTime t = now.time();
    return QString::number(9999 - d.year())
        + QString::asprintf("%02d%02d%02d%02d%02d%03d", 12 - d.month(), 31 - d.day(), 23 - t.hour(),
                            59 - t.minute(), 59 - t.second(), 999 - t.msec())
        + u'-' + guid;
}

} // namespace tarvelo::data::entitymapping
