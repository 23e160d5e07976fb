/*
 * Reads and writes the XML data packet declared in DataPacket.h. Reading runs a streaming Reader
 * over the text. METADATA builds the packet's fields, each FIELD type mapped to a FieldKind by
 * kindOf, together with its parameters. ROWDATA then turns each ROW's attributes into canonical
 * values with readValue, finding fields by their exact attrname, which is why METADATA has to come
 * first. Writing walks the same structures the other way: writeValue turns values into attribute
 * text and xmlText removes characters XML cannot carry. Every reading failure is raised as
 * DataPacketError through fail.
 */
#include "platform/dataset/DataPacket.h"

#include "platform/dataset/ClassNames.h"
#include "platform/dataset/ValueConversion.h"
#include "platform/util/WallClock.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace tarvelo::dataset {

namespace {

using namespace Qt::StringLiterals;

// Every reading error leaves through here, so all messages share one prefix; it never returns,
// which lets callers such as kindOf end without a return statement.
[[noreturn]] void fail(const QString &message)
{
    throw DataPacketError(u"Invalid XML data packet: "_s + message);
}

// string.uni is the one type whose WIDTH counts bytes, two per character, so readField halves it
// and write() doubles it.
bool isWideStringType(const QString &fieldType)
{
    return fieldType.compare(u"string.uni"_s, Qt::CaseInsensitive) == 0;
}

// The kind a FIELD reads as, or fails for a type this data set cannot hold.
FieldKind kindOf(const QString &name, const QString &fieldType, const QString &subtype)
{
    const QString type = fieldType.toLower();
    const QString sub = subtype.toLower();
    if (type == u"string" || type == u"string.uni")
        return FieldKind::String;
    if (type == u"bin.hex")
        return sub == u"text" || sub == u"widetext" ? FieldKind::Memo : FieldKind::Blob;
    if (type == u"bytes" || type == u"varbytes")
        return FieldKind::Blob;
    if (type == u"boolean")
        return FieldKind::Boolean;
    if (type == u"date")
        return FieldKind::Date;
    if (type == u"time")
        return FieldKind::Time;
    if (type == u"datetime" || type == u"sqldatetime")
        return FieldKind::DateTime;
    // This test comes before the plain integer types, so an i4 with SUBTYPE autoinc becomes
    // AutoInc rather than Integer.
    if (type == u"i4" && sub == u"autoinc")
        return FieldKind::AutoInc;
    if (type == u"i1" || type == u"i2" || type == u"i4" || type == u"ui1" || type == u"ui2"
        || type == u"ui4")
        return FieldKind::Integer;
    if (type == u"i8")
        return FieldKind::LargeInt;
    if (type == u"r4" || type == u"r8" || type == u"fixed" || type == u"fixedfmt")
        return FieldKind::Float;
    // A missing type and an unknown one give different messages, but both end the read.
    if (type.isEmpty())
        fail(u"field '%1' has no fieldtype"_s.arg(name));
    fail(u"field '%1' has the unsupported fieldtype '%2'"_s.arg(name, fieldType));
}

// Only the wide string type and the WideText subtype name a class here; every other field gets an
// empty class name.
QString classNameOf(const QString &fieldType, const QString &subtype)
{
    if (isWideStringType(fieldType))
        return QString::fromLatin1(classnames::WideStringField);
    if (subtype.compare(u"WideText"_s, Qt::CaseInsensitive) == 0)
        return QString::fromLatin1(classnames::WideMemoField);
    return {};
}

// --- values

QTime readTime(QStringView text, bool *ok)
{
    // "hh:nn:sszzz" as written; "hh:nn:ss", "hhnnss" and "hh:nn:ss.zzz" as other writers give.
    QString digits;
    // Only digits count, so separators make no difference: "12:30:05.250" and "123005250" both
    // give nine digits and the same time.
    for (QChar c : text)
        if (c.isDigit())
            digits.append(c);
    *ok = false;
    // Four digits are hours and minutes, six add seconds, and nine add milliseconds. Any other
    // count fails; "1:30", for example, gives three digits.
    if (digits.size() != 4 && digits.size() != 6 && digits.size() != 9)
        return {};
    const int h = digits.mid(0, 2).toInt();
    const int m = digits.mid(2, 2).toInt();
    const int s = digits.size() >= 6 ? digits.mid(4, 2).toInt() : 0;
    const int ms = digits.size() == 9 ? digits.mid(6, 3).toInt() : 0;
    const QTime time(h, m, s, ms);
    *ok = time.isValid();
    return time;
}

QDate readDate(QStringView text, bool *ok)
{
    // "yyyymmdd"; "yyyy-mm-dd" too.
    QString digits;
    // Dashes are dropped and every other non-digit becomes an 'x'. A stray character therefore
    // still counts toward the eight, and the yyyyMMdd pattern then refuses it instead of silently
    // skipping it.
    for (QChar c : text)
        if (c.isDigit())
            digits.append(c);
        else if (c != u'-')
            digits.append(u'x');
    // Only exactly eight characters are tried, and QDate::fromString also refuses impossible
    // values such as a thirteenth month.
    const QDate date = digits.size() == 8 ? QDate::fromString(digits, u"yyyyMMdd"_s) : QDate();
    *ok = date.isValid();
    return date;
}

// Turns one ROW attribute into the field's canonical value. Text its kind cannot read ends the
// read with a message naming the field, the text and the packet's type. A String value is returned
// exactly as given, surrounding spaces included.
QVariant readValue(const PacketField &field, const QString &text)
{
    const FieldKind kind = field.def.kind;
    bool ok = true;
    QVariant value;
    switch (kind) {
    case FieldKind::String:
        return text;
    case FieldKind::Memo:
        // WideText is first tried as base64 of UTF-16LE. The text is kept as written instead of
        // failing if it is not strict base64, contains a space, decodes to an odd number of bytes,
        // or is not valid UTF-16.
        if (field.subtype.compare(u"WideText"_s, Qt::CaseInsensitive) == 0) {
            const auto decoded = QByteArray::fromBase64Encoding(
                text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (decoded && decoded.decoded.size() % 2 == 0 && !text.contains(u' ')) {
                QStringDecoder utf16(QStringDecoder::Utf16LE);
                QString decodedText = utf16(*decoded);
                if (!utf16.hasError())
                    return decodedText;
            }
        }
        return text;
    case FieldKind::Blob: {
        const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        ok = bool(decoded);
        if (ok)
            value = *decoded;
        break;
    }
    case FieldKind::Boolean: {
        const QString t = text.trimmed().toLower();
        ok = t == u"true" || t == u"false" || t == u"1" || t == u"0";
        value = t == u"true" || t == u"1";
        break;
    }
    case FieldKind::Integer:
    case FieldKind::LargeInt:
    case FieldKind::AutoInc:
        // Every integer kind reads into a 64-bit value after trimming, so text such as "12.0"
        // fails.
        value = text.trimmed().toLongLong(&ok);
        break;
    case FieldKind::Float:
        value = text.trimmed().toDouble(&ok);
        break;
    case FieldKind::Date:
        value = readDate(text, &ok);
        break;
    case FieldKind::Time:
        value = readTime(text, &ok);
        break;
    case FieldKind::DateTime: {
        // Without a 'T' the whole text is a date and the time is midnight. With one, the date part
        // must read before the time is tried, and ok carries the failure of either part.
        const qsizetype t = text.indexOf(u'T');
        const QDate date = readDate(QStringView(text).left(t < 0 ? text.size() : t), &ok);
        QTime time(0, 0);
        if (ok && t >= 0)
            time = readTime(QStringView(text).mid(t + 1), &ok);
        if (ok)
            value = util::wallClock(date, time);
        break;
    }
    }
    if (!ok)
        fail(u"field '%1': '%2' is not a %3 value"_s.arg(field.def.name, text, field.fieldType));
    return value;
}

// The inverse of readValue, producing the forms laid out in DataPacket.h. For example, a time of
// 9:05:03 and 7 ms is written as "09:05:03007", with no separator before the milliseconds, and a
// date-time joins its date and time with 'T'.
QString writeValue(const PacketField &field, const QVariant &value)
{
    switch (field.def.kind) {
    case FieldKind::String:
        return value.toString();
    case FieldKind::Memo:
        if (field.subtype.compare(u"WideText"_s, Qt::CaseInsensitive) == 0) {
            QStringEncoder utf16(QStringEncoder::Utf16LE);
            const QByteArray bytes = utf16(value.toString());
            return QString::fromLatin1(bytes.toBase64());
        }
        return value.toString();
    case FieldKind::Blob:
        return QString::fromLatin1(value.toByteArray().toBase64());
    case FieldKind::Boolean:
        return value.toBool() ? u"TRUE"_s : u"FALSE"_s;
    case FieldKind::Integer:
    case FieldKind::LargeInt:
    case FieldKind::AutoInc:
        return QString::number(value.toLongLong());
    case FieldKind::Float:
        // FloatingPointShortest gives the fewest digits that read back to the same double, so 0.1
        // is written as "0.1".
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case FieldKind::Date:
        return value.toDate().toString(u"yyyyMMdd"_s);
    case FieldKind::Time:
        return value.toTime().toString(u"HH:mm:sszzz"_s);
    case FieldKind::DateTime: {
        const QDateTime dt = value.toDateTime();
        return dt.date().toString(u"yyyyMMdd"_s) + u'T' + dt.time().toString(u"HH:mm:sszzz"_s);
    }
    }
    // A fallback for a kind that matches none of the cases above.
    return value.toString();
}

// XML 1.0 cannot carry most control characters, not even as references; the stream writer would
// stop at one and leave a packet cut short. They are dropped (they show as nothing anyway).
QString xmlText(const QString &text)
{
    // Accepts tab, line feed, carriage return and the XML 1.0 character ranges. Lone surrogates
    // fall outside them, while toUcs4 has already combined valid pairs into code points above
    // 0xFFFF.
    auto allowed = [](char32_t c) {
        return c == u'\t' || c == u'\n' || c == u'\r' || (c >= 0x20 && c < 0xD800)
            || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
    };
    // A first pass checks whether anything has to go, so the usual case returns the string as
    // given.
    bool clean = true;
    for (char32_t c : text.toUcs4())
        clean = clean && allowed(c);
    if (clean)
        return text;
    // For "a", U+0001, "b", only U+0001 is dropped, which gives "ab".
    QList<uint> kept;
    for (char32_t c : text.toUcs4())
        if (allowed(c))
            kept.append(c);
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(kept.constData()), kept.size());
}

// --- reading

class Reader {
public:
    // QXmlStreamReader parses the string it is handed, so the Reader keeps the text itself; one
    // Reader reads one packet.
    explicit Reader(QStringView text) : m_xml(text.toString()) {}

    // Children of DATAPACKET other than METADATA and ROWDATA are skipped. A ROWDATA before any
    // METADATA fails, because its attributes could not be matched to fields.
    DataPacket read()
    {
        if (!m_xml.readNextStartElement())
            xmlFail(u"no DATAPACKET element"_s);
        if (m_xml.name() != u"DATAPACKET")
            fail(u"the root element is '%1', not DATAPACKET"_s.arg(m_xml.name()));
        bool metadata = false;
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() == u"METADATA") {
                readMetadata();
                metadata = true;
            } else if (m_xml.name() == u"ROWDATA") {
                if (!metadata)
                    fail(u"ROWDATA comes before METADATA"_s);
                readRows();
            } else {
                m_xml.skipCurrentElement();
            }
        }
        // Anything after the root, or an error inside it.
        while (!m_xml.atEnd())
            m_xml.readNext();
        if (m_xml.hasError())
            xmlFail(m_xml.errorString());
        if (!metadata)
            fail(u"no METADATA element"_s);
        // A METADATA without FIELDS is refused, although an empty FIELDS element is accepted and
        // gives a packet with no fields.
        if (!m_fieldsSeen)
            fail(u"no FIELDS element"_s);
        return std::move(m_packet);
    }

private:
    // Prefers the parser's own error together with its position, and uses the given message only
    // when the stream has reported no error.
    [[noreturn]] void xmlFail(const QString &message)
    {
        if (m_xml.hasError())
            fail(u"%1 (line %2, column %3)"_s.arg(m_xml.errorString())
                     .arg(m_xml.lineNumber())
                     .arg(m_xml.columnNumber()));
        fail(message);
    }

    // readNextStartElement also returns false on a parse error, so each loop over children ends
    // here to tell an error from a normal end of the element.
    void checkXml()
    {
        if (m_xml.hasError())
            xmlFail(m_xml.errorString());
    }

    // Attribute names match whatever their case. Any other attribute, and any child of the PARAM,
    // is dropped by skipCurrentElement.
    PacketParam readParamElement()
    {
        PacketParam param;
        param.element = true;
        const QXmlStreamAttributes attributes = m_xml.attributes();
        for (const QXmlStreamAttribute &a : attributes) {
            if (a.name().compare(u"Name"_s, Qt::CaseInsensitive) == 0)
                param.name = a.value().toString();
            else if (a.name().compare(u"Value"_s, Qt::CaseInsensitive) == 0)
                param.value = a.value().toString();
            else if (a.name().compare(u"Type"_s, Qt::CaseInsensitive) == 0)
                param.type = a.value().toString();
        }
        if (param.name.isEmpty())
            fail(u"a PARAM without a Name (line %1)"_s.arg(m_xml.lineNumber()));
        m_xml.skipCurrentElement();
        return param;
    }

    void readMetadata()
    {
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() == u"FIELDS") {
                m_fieldsSeen = true;
                while (m_xml.readNextStartElement()) {
                    if (m_xml.name() == u"FIELD")
                        readField();
                    else
                        m_xml.skipCurrentElement();
                }
            } else if (m_xml.name() == u"PARAMS") {
                // PARAMS attributes become params with element false, in attribute order and ahead
                // of the PARAM children, which is the order write() puts them back in.
                for (const QXmlStreamAttribute &a : m_xml.attributes()) {
                    const QString name = a.name().toString();
                    if (name == u"CHANGE_LOG" || name == u"DATASET_DELTA")
                        continue;
                    m_packet.params.append({name, a.value().toString(), {}, false});
                }
                while (m_xml.readNextStartElement()) {
                    if (m_xml.name() == u"PARAM")
                        m_packet.params.append(readParamElement());
                    else
                        m_xml.skipCurrentElement();
                }
            } else {
                m_xml.skipCurrentElement();
            }
        }
        checkXml();
    }

    // Known attributes are matched by exact name and case. Any other attribute is kept as written,
    // in order, so write() can give it back.
    void readField()
    {
        PacketField field;
        QString width;
        for (const QXmlStreamAttribute &a : m_xml.attributes()) {
            const QString name = a.name().toString();
            const QString value = a.value().toString();
            if (name == u"attrname")
                field.def.name = value;
            else if (name == u"fieldtype")
                field.fieldType = value;
            else if (name == u"SUBTYPE")
                field.subtype = value;
            else if (name == u"WIDTH")
                width = value;
            else if (name == u"required")
                field.def.required = value.compare(u"true"_s, Qt::CaseInsensitive) == 0;
            else
                field.attributes.append({name, value});
        }
        if (field.def.name.isEmpty())
            fail(u"a FIELD without attrname (line %1)"_s.arg(m_xml.lineNumber()));
        // The check ignores case, so a second field whose name differs only in case is refused as
        // well.
        for (const PacketField &other : std::as_const(m_packet.fields))
            if (other.def.name.compare(field.def.name, Qt::CaseInsensitive) == 0)
                fail(u"the field '%1' is defined twice"_s.arg(field.def.name));
        field.def.kind = kindOf(field.def.name, field.fieldType, field.subtype);
        field.def.className = classNameOf(field.fieldType, field.subtype);
        if (!width.isEmpty()) {
            bool ok = false;
            const int n = width.toInt(&ok);
            if (!ok || n < 0)
                fail(u"field '%1': WIDTH '%2' is not a number"_s.arg(field.def.name, width));
            // WIDTH="80" on a string.uni field gives a size of 40 characters.
            field.def.size = isWideStringType(field.fieldType) ? n / 2 : n;
        }
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() == u"PARAM")
                field.params.append(readParamElement());
            else
                m_xml.skipCurrentElement();
        }
        // Fields are appended in document order, and that order is the index of each field's value
        // in every row.
        m_packet.fields.append(std::move(field));
    }

    void readRows()
    {
        // Row attributes map to field positions by exact, case-sensitive name, unlike the
        // case-blind duplicate check in readField.
        QHash<QString, int> byName;
        for (int i = 0; i < m_packet.fields.size(); ++i)
            byName.insert(m_packet.fields.at(i).def.name, i);
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() != u"ROW") {
                m_xml.skipCurrentElement();
                continue;
            }
            PacketRow row;
            // Every row has one slot per field, and a field that is absent from the row stays an
            // invalid QVariant, which is null.
            row.values.resize(m_packet.fields.size());
            QList<bool> present(m_packet.fields.size(), false);
            for (const QXmlStreamAttribute &a : m_xml.attributes()) {
                const QString name = a.name().toString();
                if (name == u"RowState") {
                    bool ok = false;
                    row.rowState = a.value().toInt(&ok);
                    if (!ok)
                        fail(u"RowState '%1' is not a number"_s.arg(a.value()));
                    continue;
                }
                const int index = byName.value(name, -1);
                if (index < 0)
                    continue; // an attribute of no field (another writer's bookkeeping)
                row.values[index] = readValue(m_packet.fields.at(index), a.value().toString());
                present[index] = true;
            }
            // With fields A and B, a row RowState="1" A="1" B="2" followed by RowState="8" B="5"
            // gives the second row A=1 and B=5. The state is tested as a bit, and only the row
            // directly before is consulted.
            if ((row.rowState & datapacket::RowModified) && !m_packet.rows.isEmpty()
                && m_packet.rows.constLast().rowState == datapacket::RowOriginal) {
                const QVariantList &original = m_packet.rows.constLast().values;
                for (int i = 0; i < present.size(); ++i)
                    if (!present.at(i))
                        row.values[i] = original.at(i);
            }
            // The attributes carry the whole row, so any content inside ROW is skipped.
            m_xml.skipCurrentElement();
            m_packet.rows.append(std::move(row));
        }
        checkXml();
    }

    QXmlStreamReader m_xml;
    DataPacket m_packet;
    bool m_fieldsSeen = false;
};

// --- writing

void writeParam(QXmlStreamWriter &xml, const PacketParam &param)
{
    // Name and Value pass through xmlText, while Type is written as stored and only when it is not
    // empty.
    xml.writeEmptyElement(u"PARAM"_s);
    xml.writeAttribute(u"Name"_s, xmlText(param.name));
    xml.writeAttribute(u"Value"_s, xmlText(param.value));
    if (!param.type.isEmpty())
        xml.writeAttribute(u"Type"_s, param.type);
}

} // namespace

// Works in the reverse direction of kindOf and classNameOf for fields built in code. Only the two
// wide class names make a field wide. Float always becomes r8 and Integer always becomes i4.
PacketField packetFieldFor(const FieldDef &def)
{
    PacketField field;
    field.def = def;
    const bool wide = def.className == QLatin1String(classnames::WideStringField)
        || def.className == QLatin1String(classnames::WideMemoField);
    switch (def.kind) {
    case FieldKind::String:
        field.fieldType = wide ? u"string.uni"_s : u"string"_s;
        break;
    case FieldKind::Memo:
        field.fieldType = u"bin.hex"_s;
        field.subtype = wide ? u"WideText"_s : u"Text"_s;
        break;
    case FieldKind::Blob:
        field.fieldType = u"bin.hex"_s;
        field.subtype = u"Binary"_s;
        break;
    case FieldKind::Float:
        field.fieldType = u"r8"_s;
        break;
    case FieldKind::Boolean:
        field.fieldType = u"boolean"_s;
        break;
    case FieldKind::Date:
        field.fieldType = u"date"_s;
        break;
    case FieldKind::Time:
        field.fieldType = u"time"_s;
        break;
    case FieldKind::DateTime:
        field.fieldType = u"dateTime"_s;
        break;
    case FieldKind::Integer:
        field.fieldType = u"i4"_s;
        break;
    case FieldKind::LargeInt:
        field.fieldType = u"i8"_s;
        break;
    case FieldKind::AutoInc:
        field.fieldType = u"i4"_s;
        field.subtype = u"Autoinc"_s;
        break;
    }
    return field;
}

namespace datapacket {

DataPacket read(QStringView text)
{
    // Blank or whitespace-only text fails with its own message before any parsing starts.
    if (text.trimmed().isEmpty())
        fail(u"the text is empty"_s);
    return Reader(text).read();
}

QString write(const DataPacket &packet)
{
    // The declaration is written into the string by hand, and the stream writer appends everything
    // after it.
    QString out = u"<?xml version=\"1.0\" standalone=\"yes\"?>"_s;
    QXmlStreamWriter xml(&out);
    xml.writeStartElement(u"DATAPACKET"_s);
    xml.writeAttribute(u"Version"_s, u"2.0"_s);
    xml.writeStartElement(u"METADATA"_s);
    xml.writeStartElement(u"FIELDS"_s);
    for (const PacketField &field : packet.fields) {
        // A FIELD with PARAM children needs a start tag and an end tag. Without them it is an
        // empty element, closed by the writer when the next element begins.
        if (field.params.isEmpty())
            xml.writeEmptyElement(u"FIELD"_s);
        else
            xml.writeStartElement(u"FIELD"_s);
        xml.writeAttribute(u"attrname"_s, field.def.name);
        xml.writeAttribute(u"fieldtype"_s, field.fieldType);
        if (!field.subtype.isEmpty())
            xml.writeAttribute(u"SUBTYPE"_s, field.subtype);
        // A size of 0 writes no WIDTH. A string.uni field of size 40 writes WIDTH="80".
        if (field.def.size > 0)
            xml.writeAttribute(u"WIDTH"_s,
                               QString::number(isWideStringType(field.fieldType) ? field.def.size * 2
                                                                                  : field.def.size));
        if (field.def.required)
            xml.writeAttribute(u"required"_s, u"true"_s);
        for (const auto &[name, value] : field.attributes)
            xml.writeAttribute(name, xmlText(value));
        if (!field.params.isEmpty()) {
            for (const PacketParam &param : field.params)
                writeParam(xml, param);
            xml.writeEndElement();
        }
    }
    xml.writeEndElement(); // FIELDS
    // PARAMS is always written. Its attributes must come before any child element, so attribute
    // params are written first and PARAM tags after them, empty or not.
    bool hasElements = false;
    for (const PacketParam &param : packet.params)
        hasElements = hasElements || param.element;
    if (hasElements)
        xml.writeStartElement(u"PARAMS"_s);
    else
        xml.writeEmptyElement(u"PARAMS"_s);
    for (const PacketParam &param : packet.params)
        if (!param.element)
            xml.writeAttribute(param.name, xmlText(param.value));
    if (hasElements) {
        for (const PacketParam &param : packet.params)
            if (param.element)
                writeParam(xml, param);
        xml.writeEndElement();
    }
    xml.writeEndElement(); // METADATA
    xml.writeStartElement(u"ROWDATA"_s);
    xml.writeCharacters(QString()); // an empty ROWDATA as an open and a close tag
    for (const PacketRow &row : packet.rows) {
        xml.writeEmptyElement(u"ROW"_s);
        if (row.rowState != 0)
            xml.writeAttribute(u"RowState"_s, QString::number(row.rowState));
        // Stops at whichever is shorter, the fields or the values, so surplus values are not
        // written. Invalid values are left out, and they read back as null.
        for (int i = 0; i < packet.fields.size() && i < row.values.size(); ++i) {
            const QVariant &value = row.values.at(i);
            if (value.isValid())
                xml.writeAttribute(packet.fields.at(i).def.name,
                                   xmlText(writeValue(packet.fields.at(i), value)));
        }
    }
    xml.writeEndElement(); // ROWDATA
    xml.writeEndElement(); // DATAPACKET
    // QXmlStreamWriter records an error rather than throwing, so one check at the end covers the
    // whole packet.
    if (xml.hasError())
        throw DataPacketError(u"Cannot write the XML data packet (a field or parameter name that "
                              "XML cannot hold?)"_s);
    return out;
}

} // namespace datapacket

} // namespace tarvelo::dataset
