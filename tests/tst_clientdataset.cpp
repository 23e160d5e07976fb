/*
 * Exercises ClientDataSet, the in-memory data set that reads and writes XML data packets. It
 * covers field definitions, typed row values, text escaping, the change log with its merge and
 * cancel, index order, filters, locating, inserting before the current row, definitions copied
 * from a Query, master sources and the script interface. Most tests build a data set in code or
 * from a packet, take XMLData(), load that into a second ClientDataSet and compare fields, values
 * or the text itself, so the writer and the reader are checked against each other. The two packet
 * constants are fixed inputs, and the helpers in the anonymous namespace move the cursor, build
 * definitions and snapshot the current row. Bad input is expected to throw DataPacketError or
 * DataSetError and leave the data set as it was.
 */
#include "platform/component/ClassKind.h"
#include "platform/dataset/ClassNames.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataPacket.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Database.h"
#include "platform/dataset/Errors.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/Query.h"
#include "platform/util/WallClock.h"

#include <QJSEngine>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace tarvelo::dataset;
using namespace Qt::StringLiterals;

namespace {

// A packet as the platform's own writer gives it: wide strings with their width in bytes, a text
// memo, times without milliseconds, the packet's parameters as attributes and as PARAM tags,
// per-field PARAM tags, a change-log parameter and an unchanged, a modified and an inserted row.
const QString kReferencePacket = uR"(<?xml version="1.0" standalone="yes"?>
<DATAPACKET Version="2.0">
 <METADATA>
  <FIELDS>
   <FIELD attrname="Concepto" fieldtype="string.uni" WIDTH="80">
    <PARAM Name="obrentaConceptoLabel" Value="Concepto del gasto" Type="string"/>
   </FIELD>
   <FIELD attrname="Notas" fieldtype="bin.hex" SUBTYPE="Text" WIDTH="1"/>
   <FIELD attrname="Importe" fieldtype="fixed" DECIMALS="2" WIDTH="12"/>
   <FIELD attrname="Hora" fieldtype="time"/>
   <FIELD attrname="Alta" fieldtype="dateTime"/>
   <FIELD attrname="Unidades" fieldtype="i2" required="true"/>
  </FIELDS>
  <PARAMS LCID="3082" CHANGE_LOG="2 1 8 3 0 4">
   <PARAM Name="obrentaImporteWidth" Value="90"/>
  </PARAMS>
 </METADATA>
 <ROWDATA>
  <ROW Concepto="Taxi &amp; tren" Notas="línea 1&#13;&#10;línea 2" Importe="12.5" Hora="09:30:00" Alta="20210503T10:00:00" Unidades="2"/>
  <ROW RowState="1" Concepto="Hotel" Importe="80" Unidades="1"/>
  <ROW RowState="8" Importe="95.25"/>
  <ROW RowState="4" Concepto="Cena" Unidades="3"/>
 </ROWDATA>
</DATAPACKET>
)"_s;

// A nested-table template: no rows, column parameters in PARAM tags.
const QString kTemplate = uR"(<?xml version="1.0" standalone="yes"?><DATAPACKET Version="2.0"><METADATA><FIELDS><FIELD attrname="Nombre" fieldtype="string" WIDTH="50"/><FIELD attrname="Cantidad" fieldtype="i4"/></FIELDS><PARAMS><PARAM Name="obrentaNombreLabel" Value="Nombre completo"/><PARAM Name="obrentaNombreWidth" Value="200"/><PARAM Name="obrentaCantidadVisible" Value="FALSE"/></PARAMS></METADATA><ROWDATA></ROWDATA></DATAPACKET>)"_s;

// Reads one field across every row the cursor can reach, from First() to Eof(), so the result
// follows the current index and filter. It leaves the cursor past the last row, so a caller that
// needs a row must position again.
QStringList column(DataSet &ds, const QString &field)
{
    QStringList out;
    ds.First();
    while (!ds.Eof()) {
        out.append(ds.FieldByName(field)->AsString());
        ds.Next();
    }
    return out;
}

// Builds one field definition. A null className leaves the definition's class name unset, so the
// data set picks the class from the kind, as the TStringField and TAutoIncField checks in
// everyKindRoundTrips show.
FieldDef def(const QString &name, FieldKind kind, int size = 0, const char *className = nullptr)
{
    FieldDef d;
    d.name = name;
    d.kind = kind;
    d.size = size;
    if (className)
        d.className = QString::fromLatin1(className);
    return d;
}

// Every field kind, the wide text classes included.
FieldDefs everyKind()
{
    // The two wide entries differ from their neighbours only by class name, and that is what makes
    // the writer emit string.uni and the WideText subtype.
    return {def(u"Texto"_s, FieldKind::String, 40),
            def(u"TextoAncho"_s, FieldKind::String, 60, classnames::WideStringField),
            def(u"Memo"_s, FieldKind::Memo),
            def(u"MemoAncho"_s, FieldKind::Memo, 0, classnames::WideMemoField),
            def(u"Importe"_s, FieldKind::Float),
            def(u"Hecho"_s, FieldKind::Boolean),
            def(u"Dia"_s, FieldKind::Date),
            def(u"Hora"_s, FieldKind::Time),
            def(u"Momento"_s, FieldKind::DateTime),
            def(u"Imagen"_s, FieldKind::Blob),
            def(u"Entero"_s, FieldKind::Integer),
            def(u"Grande"_s, FieldKind::LargeInt),
            def(u"Id"_s, FieldKind::AutoInc)};
}

// Snapshots the current row as one Value() per field, in field order, so two data sets with the
// same definitions can be compared row by row with one QCOMPARE.
QVariantList currentValues(const DataSet &ds)
{
    QVariantList out;
    for (const Field *field : ds.fields())
        out.append(field->Value());
    return out;
}

} // namespace

// Each private slot is one test. A pair named X_data and X is table-driven: the first adds rows
// with QTest::newRow and the second reads one row per run through QFETCH.
class TestClientDataSet : public QObject {
    Q_OBJECT

private slots:
    void everyKindRoundTrips();
    void textIsEscaped_data();
    void textIsEscaped();
    void controlCharactersAreDropped();
    void readsThePlatformsPacket();
    void templateWithoutRows();
    void malformedPacketsAreRefused_data();
    void malformedPacketsAreRefused();
    void changeLogSurvivesSaveAndMerges();
    void cancelUpdatesRestoresTheData();
    void closeDropsTheData();
    void filterOrderingAndInsertPosition();
    void editBufferFromAQuery();
    void parameterDataSetMadeInCode();
    void masterSourceReachesTheRecordField();
    void scriptsSeeThePacket();
};

void TestClientDataSet::everyKindRoundTrips()
{
    ClientDataSet source;
    source.setObjectName(u"Source"_s);
    source.setFieldDefinitions(everyKind());
    // CreateDataSet turns the definitions into fields over an empty row set. The class checks next
    // show that AutoInc and plain String get their own classes, while TextoAncho keeps the wide
    // class its definition named.
    source.CreateDataSet();
    QVERIFY(tarvelo::component::isKind(&source, tarvelo::component::Kind::ClientDataSet));
    QCOMPARE(source.FieldByName(u"Id"_s)->className(), u"TAutoIncField"_s);
    QCOMPARE(source.FieldByName(u"Texto"_s)->className(), u"TStringField"_s);
    QCOMPARE(source.FieldByName(u"TextoAncho"_s)->className(), u"TWideStringField"_s);

    // The explicit length of seven keeps the bytes after the leading NUL, which would otherwise
    // end the string. The value also carries markup characters and bytes outside ASCII for the
    // Blob field.
    const QByteArray bytes("\x00\x01\xff<&>\x7f", 7);
    source.Append();
    source.FieldByName(u"Texto"_s)->setAsString(u"Año nuevo"_s);
    source.FieldByName(u"TextoAncho"_s)->setAsString(u"Ελληνικά 😀"_s);
    source.FieldByName(u"Memo"_s)->setAsString(u"uno\r\ndos\tTres"_s);
    source.FieldByName(u"MemoAncho"_s)->setAsString(u"ñandú\nsegunda línea"_s);
    source.FieldByName(u"Importe"_s)->setValue(-1234.5678901234);
    source.FieldByName(u"Hecho"_s)->setAsBoolean(true);
    source.FieldByName(u"Dia"_s)->setValue(QDate(2021, 5, 3));
    // The 125 milliseconds must survive. The packet writes them straight after the seconds, as
    // Hora="23:59:58125" below.
    source.FieldByName(u"Hora"_s)->setValue(QTime(23, 59, 58, 125));
    source.FieldByName(u"Momento"_s)->setValue(tarvelo::util::wallClock(QDate(1999, 12, 31), QTime(7, 8, 9, 10)));
    source.FieldByName(u"Imagen"_s)->setAsBytes(bytes);
    source.FieldByName(u"Entero"_s)->setAsInteger(-42);
    // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly, so the round trip passes
    // only if LargeInt values stay integers the whole way.
    source.FieldByName(u"Grande"_s)->setAsInteger(9007199254740993LL);
    source.Post();
    source.Append(); // every field null but the auto-increment one
    source.Post();
    // Nothing set Id, yet it counted 1 for the first row and 2 for this one.
    QCOMPARE(source.FieldByName(u"Id"_s)->AsInteger(), 2);
    // Merging empties the change log, so the packet carries plain rows without RowState
    // attributes, which the expected pieces rely on.
    source.MergeChangeLog();

    const QString packet = source.XMLData();
    QVERIFY(packet.startsWith(u"<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\">"_s));
    // WIDTH for the wide string is 120 for a size of 60, two bytes per character, while the plain
    // string keeps 40. The last piece, <ROW Id="2"/>, shows that null fields are left out of a row
    // rather than written empty.
    for (const QString &piece :
         {u"<FIELD attrname=\"Texto\" fieldtype=\"string\" WIDTH=\"40\"/>"_s,
          u"<FIELD attrname=\"TextoAncho\" fieldtype=\"string.uni\" WIDTH=\"120\"/>"_s,
          u"<FIELD attrname=\"Memo\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"/>"_s,
          u"<FIELD attrname=\"MemoAncho\" fieldtype=\"bin.hex\" SUBTYPE=\"WideText\"/>"_s,
          u"<FIELD attrname=\"Imagen\" fieldtype=\"bin.hex\" SUBTYPE=\"Binary\"/>"_s,
          u"<FIELD attrname=\"Id\" fieldtype=\"i4\" SUBTYPE=\"Autoinc\"/>"_s,
          u"Hecho=\"TRUE\""_s, u"Dia=\"20210503\""_s, u"Hora=\"23:59:58125\""_s,
          u"Momento=\"19991231T07:08:09010\""_s, u"Grande=\"9007199254740993\""_s,
          u"<ROW Id=\"2\"/>"_s})
        QVERIFY2(packet.contains(piece), qPrintable(piece + u" missing from "_s + packet));

    ClientDataSet copy;
    copy.setXMLData(packet);
    QCOMPARE(copy.FieldCount(), source.FieldCount());
    // Definitions must come back with the same name, kind, size and class, so the reader must
    // halve WIDTH 120 back to size 60.
    for (int i = 0; i < source.FieldCount(); ++i) {
        const Field *a = source.Fields(i);
        const Field *b = copy.Fields(i);
        QCOMPARE(b->FieldName(), a->FieldName());
        QCOMPARE(b->kind(), a->kind());
        QCOMPARE(b->Size(), a->Size());
        QCOMPARE(b->className(), a->className());
    }
    QCOMPARE(copy.RecordCount(), 2);
    source.First();
    copy.First();
    QCOMPARE(currentValues(copy), currentValues(source));
    QCOMPARE(copy.FieldByName(u"Imagen"_s)->AsBytes(), bytes);
    source.Next();
    copy.Next();
    QCOMPARE(currentValues(copy), currentValues(source));
    QVERIFY(copy.FieldByName(u"Texto"_s)->IsNull());
    // Writing the copy must give the very same text, so one read and write changes nothing in the
    // packet.
    QCOMPARE(copy.XMLData(), packet);
}

// Each row is text that escaping could change: markup and quotes, raw line breaks and tabs, blanks
// at the ends, text that already looks like entities, characters beyond the basic plane, and an
// empty string that must not come back as null.
void TestClientDataSet::textIsEscaped_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("markup") << u"a < b && c > \"d\" 'e'"_s;
    QTest::newRow("line breaks and tabs") << u"uno\r\ndos\nTres\tcuatro\r"_s;
    QTest::newRow("edge blanks") << u"  dos espacios  "_s;
    QTest::newRow("entities as text") << u"&amp; &#10; &lt;"_s;
    QTest::newRow("outside ASCII") << u"España € 😀 ÑANDÚ"_s;
    QTest::newRow("empty, not null") << QString(u""_s);

}

void TestClientDataSet::textIsEscaped()
{
    QFETCH(QString, text);
    ClientDataSet ds;
    ds.addFieldDefinition(u"Texto"_s, FieldKind::String, 100);
    ds.addFieldDefinition(u"Notas"_s, FieldKind::Memo);
    ds.CreateDataSet();
    ds.Append();
    ds.FieldByName(u"Texto"_s)->setAsString(text);
    // The same text goes into a String field and a Memo field, so both kinds are escaped and read
    // back the same way.
    ds.FieldByName(u"Notas"_s)->setAsString(text);
    ds.Post();
    const QString packet = ds.XMLData();
    // Raw line breaks inside an attribute would read back as blanks.
    QVERIFY(!packet.contains(u'\n') && !packet.contains(u'\r') && !packet.contains(u'\t'));

    ClientDataSet copy;
    copy.setXMLData(packet);
    QCOMPARE(copy.RecordCount(), 1);
    // This check is for the empty row: after the reload, an empty string must stay distinct from
    // null.
    QVERIFY(!copy.FieldByName(u"Texto"_s)->IsNull());
    QCOMPARE(copy.FieldByName(u"Texto"_s)->AsString(), text);
    QCOMPARE(copy.FieldByName(u"Notas"_s)->AsString(), text);
}

void TestClientDataSet::controlCharactersAreDropped()
{
    // XML cannot carry them; the rest of the text and the rows after it must survive.
    ClientDataSet ds;
    ds.addFieldDefinition(u"Texto"_s, FieldKind::String, 100);
    ds.CreateDataSet();
    for (const QString &text : {u"a\u0001b\u001fc"_s, u"después"_s}) {
        ds.Append();
        ds.FieldByName(u"Texto"_s)->setAsString(text);
        ds.Post();
    }
    ClientDataSet copy;
    copy.setXMLData(ds.XMLData());
    QCOMPARE(column(copy, u"Texto"_s), (QStringList{u"abc"_s, u"después"_s}));
}

void TestClientDataSet::readsThePlatformsPacket()
{
    ClientDataSet ds;
    ds.setXMLData(kReferencePacket);
    // Six FIELD tags give six fields.
    QCOMPARE(ds.FieldCount(), 6);
    QCOMPARE(ds.FieldByName(u"Concepto"_s)->kind(), FieldKind::String);
    // WIDTH 80 on a string.uni field counts bytes, so the size read back is 40 characters and the
    // class is the wide one.
    QCOMPARE(ds.FieldByName(u"Concepto"_s)->Size(), 40);
    QCOMPARE(ds.FieldByName(u"Concepto"_s)->className(), u"TWideStringField"_s);
    QCOMPARE(ds.FieldByName(u"Notas"_s)->kind(), FieldKind::Memo);
    QCOMPARE(ds.FieldByName(u"Importe"_s)->kind(), FieldKind::Float);
    QCOMPARE(ds.FieldByName(u"Unidades"_s)->kind(), FieldKind::Integer);
    QVERIFY(ds.FieldByName(u"Unidades"_s)->Required());

    // Four ROW tags give three records. The RowState 1 row and the RowState 8 row after it
    // describe one record, its original and its changes. ChangeCount is 2: that modification and
    // the RowState 4 insert.
    QCOMPARE(ds.RecordCount(), 3);
    QCOMPARE(ds.ChangeCount(), 2);
    ds.First();
    QCOMPARE(ds.FieldByName(u"Concepto"_s)->AsString(), u"Taxi & tren"_s);
    QCOMPARE(ds.FieldByName(u"Notas"_s)->AsString(), u"línea 1\r\nlínea 2"_s);
    QCOMPARE(ds.FieldByName(u"Importe"_s)->AsFloat(), 12.5);
    // Hora has no milliseconds in the packet, so it compares equal to 09:30 exactly.
    QCOMPARE(ds.FieldByName(u"Hora"_s)->Value().toTime(), QTime(9, 30));
    QCOMPARE(ds.FieldByName(u"Alta"_s)->AsDateTime(), tarvelo::util::wallClock(QDate(2021, 5, 3), QTime(10, 0)));
    ds.Next();
    // The modified row keeps the original's fields it does not carry.
    QCOMPARE(ds.FieldByName(u"Concepto"_s)->AsString(), u"Hotel"_s);
    QCOMPARE(ds.FieldByName(u"Importe"_s)->AsFloat(), 95.25);
    QCOMPARE(ds.FieldByName(u"Unidades"_s)->AsInteger(), 1);
    ds.Next();
    QCOMPARE(ds.FieldByName(u"Concepto"_s)->AsString(), u"Cena"_s);

    // LCID comes from the PARAMS attribute and obrentaImporteWidth from a PARAM tag. The field's
    // own PARAM is found through the same lookup, with the name matched regardless of case.
    // CHANGE_LOG is held back and reads as empty.
    QCOMPARE(ds.GetOptionalParam(u"LCID"_s), u"3082"_s);
    QCOMPARE(ds.GetOptionalParam(u"obrentaImporteWidth"_s), u"90"_s);
    QCOMPARE(ds.GetOptionalParam(u"OBRENTAConceptoLabel"_s), u"Concepto del gasto"_s);
    QCOMPARE(ds.GetOptionalParam(u"CHANGE_LOG"_s), QString());
    // fieldParams keeps the Concepto PARAM under its field: one entry.
    QCOMPARE(ds.fieldParams(u"Concepto"_s).size(), 1);

    // Written back: parameters of both kinds, the field's other attributes and the change log.
    const QString packet = ds.XMLData();
    // In the output DECIMALS follows WIDTH, although the input had them the other way round, so
    // the writer puts these attributes in its own order.
    for (const QString &piece :
         {u"<FIELD attrname=\"Concepto\" fieldtype=\"string.uni\" WIDTH=\"80\"><PARAM Name=\"obrentaConceptoLabel\" Value=\"Concepto del gasto\" Type=\"string\"/></FIELD>"_s,
          u"<FIELD attrname=\"Importe\" fieldtype=\"fixed\" WIDTH=\"12\" DECIMALS=\"2\"/>"_s,
          u"<FIELD attrname=\"Unidades\" fieldtype=\"i2\" required=\"true\"/>"_s,
          u"<PARAMS LCID=\"3082\"><PARAM Name=\"obrentaImporteWidth\" Value=\"90\"/></PARAMS>"_s,
          u"<ROW RowState=\"1\" Concepto=\"Hotel\" Importe=\"80\" Unidades=\"1\"/><ROW RowState=\"8\" Importe=\"95.25\"/>"_s,
          u"<ROW RowState=\"4\" Concepto=\"Cena\" Unidades=\"3\"/>"_s,
          u"Notas=\"línea 1&#13;&#10;línea 2\""_s})
        QVERIFY2(packet.contains(piece), qPrintable(piece + u" missing from "_s + packet));
    // The change log is written as RowState rows, not from the CHANGE_LOG attribute that was read
    // in.
    QVERIFY(!packet.contains(u"CHANGE_LOG"_s));
    ClientDataSet again;
    again.setXMLData(packet);
    // A second reload must produce the same text, so this packet no longer changes under read and
    // write.
    QCOMPARE(again.XMLData(), packet);
}

void TestClientDataSet::templateWithoutRows()
{
    ClientDataSet ds;
    ds.setObjectName(u"CONTACTOSGastosCDS"_s);
    ds.setXMLData(kTemplate);
    // Loading a packet activates the data set even when ROWDATA is empty.
    QVERIFY(ds.Active());
    QVERIFY(ds.IsEmpty());
    QCOMPARE(ds.FieldCount(), 2);
    QCOMPARE(ds.GetOptionalParam(u"obrentaNombreLabel"_s), u"Nombre completo"_s);
    QCOMPARE(ds.GetOptionalParam(u"obrentaNombreWidth"_s), u"200"_s);
    QCOMPARE(ds.GetOptionalParam(u"obrentaCantidadVisible"_s), u"FALSE"_s);
    QCOMPARE(ds.GetOptionalParam(u"obrentaCantidadLabel"_s), QString());

    // The record form keeps the template without its parameter tags and loads that again.
    QString bare = kTemplate;
    // The pattern removes every PARAM tag whose name starts with obrenta, in any case, and leaves
    // an empty PARAMS element.
    bare.remove(QRegularExpression(u"<PARAM Name=\"obrenta[^>]+>"_s,
                                   QRegularExpression::CaseInsensitiveOption));
    ds.setXMLData(bare);
    // A new packet replaces the parameters too, and nothing carries over from the earlier load.
    QCOMPARE(ds.GetOptionalParam(u"obrentaNombreLabel"_s), QString());
    QCOMPARE(ds.FieldCount(), 2);
    // An empty row set is written as an open tag and a close tag, not as a self-closing element.
    QVERIFY(ds.XMLData().contains(u"<ROWDATA></ROWDATA>"_s));

    ds.Append();
    ds.FieldByName(u"Nombre"_s)->setAsString(u"Ana"_s);
    ds.FieldByName(u"Cantidad"_s)->setAsInteger(3);
    ds.Post();
    ds.MergeChangeLog();
    ClientDataSet stored;
    stored.setXMLData(ds.XMLData());
    QCOMPARE(column(stored, u"Nombre"_s), QStringList{u"Ana"_s});
    // The data set was merged before saving, so the stored packet carries no pending changes.
    QCOMPARE(stored.ChangeCount(), 0);
}

void TestClientDataSet::malformedPacketsAreRefused_data()
{
    QTest::addColumn<QString>("packet");
    QTest::addColumn<QString>("message");
    // head, field and tail are pieces of a valid packet. Each row breaks one rule and keeps the
    // rest well formed, and message holds the part the error text must contain.
    const QString head = u"<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"_s;
    const QString field = u"<FIELD attrname=\"N\" fieldtype=\"i4\"/>"_s;
    const QString tail = u"</FIELDS><PARAMS/></METADATA><ROWDATA>"_s;
    QTest::newRow("empty") << QString() << u"empty"_s;
    QTest::newRow("not XML") << u"Nombre;Apellidos"_s << u"line 1"_s;
    QTest::newRow("cut short") << head + field + tail + u"<ROW N=\"1\"/>"_s << u"line 1"_s;
    QTest::newRow("bad nesting") << head + field + u"</METADATA>"_s << u"line 1"_s;
    QTest::newRow("another root") << u"<ROWDATA/>"_s << u"not DATAPACKET"_s;
    QTest::newRow("no metadata") << u"<DATAPACKET><ROWDATA/></DATAPACKET>"_s << u"before METADATA"_s;
    QTest::newRow("no fields") << u"<DATAPACKET><METADATA/></DATAPACKET>"_s << u"no FIELDS"_s;
    QTest::newRow("no field name") << head + u"<FIELD fieldtype=\"i4\"/>"_s + tail + u"</ROWDATA></DATAPACKET>"_s
                                   << u"without attrname"_s;
    QTest::newRow("nested data set") << head + u"<FIELD attrname=\"D\" fieldtype=\"nested\"/>"_s + tail
                                            + u"</ROWDATA></DATAPACKET>"_s
                                     << u"unsupported fieldtype 'nested'"_s;
    // N and n count as the same name, so the second definition is refused.
    QTest::newRow("same name twice") << head + field + u"<FIELD attrname=\"n\" fieldtype=\"string\"/>"_s
                                            + tail + u"</ROWDATA></DATAPACKET>"_s
                                     << u"defined twice"_s;
    QTest::newRow("no number") << head + field + tail + u"<ROW N=\"doce\"/></ROWDATA></DATAPACKET>"_s
                               << u"field 'N': 'doce' is not a i4 value"_s;
    // 20211345 has month 13, so the date cannot be parsed.
    QTest::newRow("no date") << head + u"<FIELD attrname=\"F\" fieldtype=\"date\"/>"_s + tail
                                    + u"<ROW F=\"20211345\"/></ROWDATA></DATAPACKET>"_s
                             << u"is not a date value"_s;
    // '%%%' cannot be read as the content of a bin.hex Binary field, so the row is refused.
    QTest::newRow("no base64") << head + u"<FIELD attrname=\"B\" fieldtype=\"bin.hex\" SUBTYPE=\"Binary\"/>"_s
                                      + tail + u"<ROW B=\"%%%\"/></ROWDATA></DATAPACKET>"_s
                               << u"is not a bin.hex value"_s;
}

void TestClientDataSet::malformedPacketsAreRefused()
{
    QFETCH(QString, packet);
    QFETCH(QString, message);
    ClientDataSet ds;
    // The data set starts loaded with a template and one row. The checks after the catch then show
    // that a refused packet leaves the rows and parameters untouched.
    ds.setXMLData(kTemplate);
    ds.Append();
    ds.FieldByName(u"Nombre"_s)->setAsString(u"kept"_s);
    ds.Post();
    try {
        ds.setXMLData(packet);
        QFAIL("a bad packet was accepted");
    } catch (const DataPacketError &error) {
        // Every message shares this prefix, followed by the detail matched next.
        QVERIFY2(error.message().startsWith(u"Invalid XML data packet: "_s), qPrintable(error.message()));
        QVERIFY2(error.message().contains(message), qPrintable(error.message()));
    }
    // The data set is as it was.
    QVERIFY(ds.Active());
    QCOMPARE(column(ds, u"Nombre"_s), QStringList{u"kept"_s});
    QCOMPARE(ds.GetOptionalParam(u"obrentaNombreLabel"_s), u"Nombre completo"_s);
}

void TestClientDataSet::changeLogSurvivesSaveAndMerges()
{
    ClientDataSet ds;
    ds.addFieldDefinition(u"Nombre"_s, FieldKind::String, 20);
    ds.addFieldDefinition(u"Importe"_s, FieldKind::Float);
    ds.CreateDataSet();
    for (const auto &[nombre, importe] : {std::pair{u"uno"_s, 1.0}, {u"dos"_s, 2.0}, {u"tres"_s, 3.0}}) {
        ds.Append();
        ds.FieldByName(u"Nombre"_s)->setAsString(nombre);
        ds.FieldByName(u"Importe"_s)->setAsFloat(importe);
        ds.Post();
    }
    // Merging here makes the three rows the original data, so only the later changes count.
    ds.MergeChangeLog();
    QCOMPARE(ds.ChangeCount(), 0);

    QVERIFY(ds.Locate(u"Nombre"_s, u"uno"_s));
    ds.Edit();
    ds.FieldByName(u"Importe"_s)->setAsFloat(10);
    ds.Post();
    QVERIFY(ds.Locate(u"Nombre"_s, u"dos"_s));
    ds.Delete();
    QVERIFY(ds.Locate(u"Nombre"_s, u"tres"_s));
    ds.Edit();
    ds.FieldByName(u"Importe"_s)->Clear(); // a value cleared to null
    ds.Post();
    ds.Append();
    ds.FieldByName(u"Nombre"_s)->setAsString(u"cuatro"_s);
    ds.Post();
    // Four changes: the edit of uno, the delete of dos, the edit of tres and the insert of cuatro.
    QCOMPARE(ds.ChangeCount(), 4);

    const QString logged = ds.XMLData();
    // A modified row is written as its full original with RowState 1, then a RowState 8 row with
    // only the changed fields. The deleted row keeps its values with RowState 2, and the insert
    // carries RowState 4 and only its non-null fields.
    QVERIFY(logged.contains(u"<ROW RowState=\"1\" Nombre=\"uno\" Importe=\"1\"/><ROW RowState=\"8\" Importe=\"10\"/>"_s));
    QVERIFY(logged.contains(u"<ROW RowState=\"2\" Nombre=\"dos\" Importe=\"2\"/>"_s));
    QVERIFY(logged.contains(u"<ROW RowState=\"4\" Nombre=\"cuatro\"/>"_s));

    ClientDataSet reloaded;
    reloaded.setXMLData(logged);
    // The cleared value travels as a delete and an insert, one change more.
    QCOMPARE(reloaded.ChangeCount(), 5);
    QCOMPARE(column(reloaded, u"Nombre"_s), (QStringList{u"uno"_s, u"tres"_s, u"cuatro"_s}));
    // column() rewinds on its own, so this second pass sees all three rows. The null Importe of
    // tres and cuatro reads as an empty string.
    QCOMPARE(column(reloaded, u"Importe"_s), (QStringList{u"10"_s, QString(), QString()}));

    reloaded.MergeChangeLog();
    QCOMPARE(reloaded.ChangeCount(), 0);
    const QString merged = reloaded.XMLData();
    // Merging rewrites the rows as plain data: no RowState is left, and the deleted dos is gone
    // for good.
    QVERIFY(!merged.contains(u"RowState"_s));
    QVERIFY(!merged.contains(u"dos"_s));
    ClientDataSet fromMerged;
    fromMerged.setXMLData(merged);
    QCOMPARE(column(fromMerged, u"Nombre"_s), (QStringList{u"uno"_s, u"tres"_s, u"cuatro"_s}));
    QVERIFY(fromMerged.Locate(u"Nombre"_s, u"tres"_s));
    QVERIFY(fromMerged.FieldByName(u"Importe"_s)->IsNull());

    // Merging posts a pending edit first.
    fromMerged.Edit();
    fromMerged.FieldByName(u"Importe"_s)->setAsFloat(7);
    fromMerged.MergeChangeLog();
    // The state is back to Browse, and the value 7 sits in a plain row of the merged packet.
    QCOMPARE(fromMerged.State(), DataSet::DataSetState::Browse);
    QVERIFY(fromMerged.XMLData().contains(u"<ROW Nombre=\"tres\" Importe=\"7\"/>"_s));
}

void TestClientDataSet::cancelUpdatesRestoresTheData()
{
    ClientDataSet ds;
    ds.setXMLData(kReferencePacket);
    // Merged first, so the baseline has no change log and CancelUpdates has exactly the three
    // changes below to undo.
    ds.MergeChangeLog();
    const QString before = ds.XMLData();
    ds.First();
    ds.Edit();
    ds.FieldByName(u"Concepto"_s)->setAsString(u"otro"_s);
    ds.Post();
    ds.Last();
    // Deletes the last row, Cena.
    ds.Delete();
    ds.Append();
    ds.FieldByName(u"Unidades"_s)->setAsInteger(9);
    ds.Post();
    QCOMPARE(ds.ChangeCount(), 3);
    // One call undoes the edit, the delete and the insert. The row count and the packet text must
    // then match the merged baseline exactly.
    ds.CancelUpdates();
    QCOMPARE(ds.ChangeCount(), 0);
    QCOMPARE(ds.RecordCount(), 3);
    QCOMPARE(ds.XMLData(), before);
}

void TestClientDataSet::closeDropsTheData()
{
    ClientDataSet ds;
    ds.setObjectName(u"ClientDataSetMaster"_s);
    ds.addFieldDefinition(u"Nombre"_s, FieldKind::String, 20);
    try {
        // Definitions alone are not enough to open, and the error message begins with the object
        // name.
        ds.Open();
        QFAIL("opened without data");
    } catch (const DataSetError &error) {
        QCOMPARE(error.message(), u"ClientDataSetMaster: Missing data provider or data packet"_s);
    }
    ds.CreateDataSet();
    ds.Append();
    ds.FieldByName(u"Nombre"_s)->setAsString(u"x"_s);
    ds.Post();
    // Definitions cannot change while the data set is active.
    QVERIFY_THROWS_EXCEPTION(DataSetError, ds.addFieldDefinition(u"Otro"_s, FieldKind::Integer));
    ds.Close();
    // Close drops the rows, so XMLData is empty and Open fails again. The definitions stay,
    // though, so CreateDataSet rebuilds the same fields.
    QCOMPARE(ds.XMLData(), QString());
    QVERIFY_THROWS_EXCEPTION(DataSetError, ds.Open());
    ds.CreateDataSet(); // same definitions, no rows
    QVERIFY(ds.IsEmpty());
    QCOMPARE(ds.FieldByName(u"Nombre"_s)->Size(), 20);

    ClientDataSet none;
    // With no definitions at all, both CreateDataSet and EmptyDataSet are refused.
    QVERIFY_THROWS_EXCEPTION(DataSetError, none.CreateDataSet());
    QVERIFY_THROWS_EXCEPTION(DataSetError, none.EmptyDataSet());
}

void TestClientDataSet::filterOrderingAndInsertPosition()
{
    ClientDataSet ds;
    ds.addFieldDefinition(u"Nombre"_s, FieldKind::String, 20);
    ds.addFieldDefinition(u"Importe"_s, FieldKind::Float);
    ds.addFieldDefinition(u"Hecho"_s, FieldKind::Boolean);
    ds.CreateDataSet();
    const QList<std::tuple<QString, double, bool>> rows{
        {u"ñandú"_s, 3, true}, {u"Zorro"_s, 1, false}, {u"abeja"_s, 2, false}};
    for (const auto &[nombre, importe, hecho] : rows) {
        ds.Append();
        ds.FieldByName(u"Nombre"_s)->setAsString(nombre);
        ds.FieldByName(u"Importe"_s)->setAsFloat(importe);
        ds.FieldByName(u"Hecho"_s)->setAsBoolean(hecho);
        ds.Post();
    }
    ds.setIndexFieldNames(u"Nombre"_s);
    // The order abeja, ñandú, Zorro rules out plain code-point order, which would put Zorro first
    // and ñandú last. The index ignores case and places ñ between a and z.
    QCOMPARE(column(ds, u"Nombre"_s), (QStringList{u"abeja"_s, u"ñandú"_s, u"Zorro"_s}));
    // The :D suffix sorts descending: 3, 2, 1.
    ds.setIndexFieldNames(u"Importe:D"_s);
    QCOMPARE(column(ds, u"Importe"_s), (QStringList{u"3"_s, u"2"_s, u"1"_s}));
    // Only Zorro has Hecho false and an o. It contains only lowercase o, so the uppercase O in the
    // pattern shows that LIKE ignores case here.
    ds.setFilter(u"Hecho = false AND Nombre LIKE '%O%'"_s);
    ds.setFiltered(true);
    QCOMPARE(column(ds, u"Nombre"_s), QStringList{u"Zorro"_s});
    // A filter that is not one expression is refused. The filter already in effect stays, so one
    // record still shows.
    QVERIFY_THROWS_EXCEPTION(DataSetError, ds.setFilter(u"1); DELETE FROM cds; SELECT (1"_s));
    QCOMPARE(ds.RecordCount(), 1);
    ds.setFiltered(false);
    ds.setIndexFieldNames(QString());
    // With no index and no filter, the rows come back in the order they were appended.
    QCOMPARE(column(ds, u"Nombre"_s), (QStringList{u"ñandú"_s, u"Zorro"_s, u"abeja"_s}));
    QVERIFY(ds.Locate(u"Nombre"_s, u"ZORRO"_s, DataSet::CaseInsensitive));
    // Several fields are named with semicolons and matched against a list of values in the same
    // order.
    QVERIFY(ds.Locate(u"Nombre;Importe"_s, QVariantList{u"abeja"_s, 2}));

    // Insert goes before the current row, in the data and in the packet.
    ds.setRecNo(2);
    ds.Insert();
    ds.FieldByName(u"Nombre"_s)->setAsString(u"medio"_s);
    ds.Post();
    ds.MergeChangeLog();
    ClientDataSet copy;
    copy.setXMLData(ds.XMLData());
    QCOMPARE(column(copy, u"Nombre"_s), (QStringList{u"ñandú"_s, u"medio"_s, u"Zorro"_s, u"abeja"_s}));
}

void TestClientDataSet::editBufferFromAQuery()
{
    Database db;
    // CONTACTOS gives one column of each mapped type; CONTADOR checks the auto-increment mapping
    // on its own.
    db.exec(u"CREATE TABLE CONTACTOS(RowKey NVARCHAR(255), Nombre NVARCHAR(100), Notas MEMO, "
            "Importe FLOAT, Alta DATETIME, PRIMARY KEY(RowKey))"_s);
    db.exec(u"CREATE TABLE CONTADOR(Id INTEGER PRIMARY KEY AUTOINCREMENT, Nombre NVARCHAR(10))"_s);
    Query queryMaster(&db);
    queryMaster.setSQL(u"SELECT * FROM CONTACTOS"_s);
    queryMaster.Open();

    ClientDataSet buffer;
    buffer.setObjectName(u"ClientDataSetMaster"_s);
    // The query's columns become definitions: NVARCHAR(100) becomes a wide string of size 100 and
    // MEMO a wide memo.
    buffer.copyFieldDefinitions(queryMaster);
    buffer.CreateDataSet();
    QVERIFY(buffer.IsEmpty());
    QCOMPARE(buffer.FieldCount(), 5);
    QCOMPARE(buffer.FieldByName(u"Nombre"_s)->className(), u"TWideStringField"_s);
    QCOMPARE(buffer.FieldByName(u"Nombre"_s)->Size(), 100);
    QCOMPARE(buffer.FieldByName(u"Notas"_s)->className(), u"TWideMemoField"_s);
    QCOMPARE(buffer.FieldByName(u"Alta"_s)->kind(), FieldKind::DateTime);

    Query counter(&db);
    counter.setSQL(u"SELECT * FROM CONTADOR"_s);
    counter.Open();
    ClientDataSet counterBuffer;
    counterBuffer.copyFieldDefinitions(counter);
    // The copied definition for the AUTOINCREMENT column has no class name, yet CreateDataSet
    // still yields TAutoIncField, so the class follows the kind.
    QCOMPARE(counterBuffer.fieldDefinitions().first().className, QString());
    counterBuffer.CreateDataSet();
    QCOMPARE(counterBuffer.FieldByName(u"Id"_s)->className(), u"TAutoIncField"_s);

    DataSource dataSourceMaster;
    dataSourceMaster.setDataSet(&buffer);
    QList<QString> changes;
    // The data source reports changes per field. A null field, recorded here as "*", stands for
    // the whole record.
    connect(&dataSourceMaster, &DataSource::dataChange, this,
            [&](Field *field) { changes.append(field ? field->FieldName() : u"*"_s); });
    // The handler runs inside Append, so the key is filled before the test touches any field.
    connect(&buffer, &DataSet::newRecord, this,
            [](DataSet *ds) { ds->FieldByName(u"RowKey"_s)->setAsString(u"nuevo"_s); });

    // An insert: the new-record handler fills the key, the edited field reports itself.
    buffer.Append();
    QCOMPARE(buffer.FieldByName(u"RowKey"_s)->AsString(), u"nuevo"_s);
    changes.clear();
    buffer.FieldByName(u"Nombre"_s)->setAsString(u"Ana"_s);
    // Setting one field emits one dataChange naming just that field.
    QCOMPARE(changes, QList<QString>{u"Nombre"_s});
    buffer.Post();
    QCOMPARE(buffer.RecordCount(), 1);

    // An update of the one row; Cancel goes back to it.
    buffer.Edit();
    changes.clear();
    buffer.FieldByName(u"Importe"_s)->setAsFloat(12.5);
    QCOMPARE(changes, QList<QString>{u"Importe"_s});
    // Cancel drops the edit buffer, so Importe is null again.
    buffer.Cancel();
    QVERIFY(buffer.FieldByName(u"Importe"_s)->IsNull());
    buffer.Edit();
    buffer.FieldByName(u"Alta"_s)->setValue(tarvelo::util::wallClock(QDate(2024, 2, 29), QTime(18, 0)));
    buffer.Post();
    QCOMPARE(buffer.RecordCount(), 1);

    // The next action starts from an empty buffer.
    changes.clear();
    // The data set stays open but loses every row and its change log, and the data source reports
    // a whole-record change.
    buffer.EmptyDataSet();
    QVERIFY(buffer.Active());
    QVERIFY(buffer.IsEmpty());
    QCOMPARE(buffer.ChangeCount(), 0);
    QVERIFY(changes.contains(u"*"_s));
    buffer.Edit(); // on an empty data set: an insert
    QCOMPARE(buffer.State(), DataSet::DataSetState::Insert);
    buffer.Cancel();
}

void TestClientDataSet::parameterDataSetMadeInCode()
{
    ClientDataSet params;
    params.setObjectName(u"ClientDataSetParams"_s);
    // Each value field has a LABEL string beside it, filled in after the first post.
    params.addFieldDefinition(u"Cliente"_s, FieldKind::String, 255);
    params.addFieldDefinition(u"ClienteLABEL"_s, FieldKind::String, 255);
    params.addFieldDefinition(u"Desde"_s, FieldKind::Date);
    params.addFieldDefinition(u"DesdeLABEL"_s, FieldKind::String, 255);
    params.addFieldDefinition(u"Pagado"_s, FieldKind::Boolean);
    params.addFieldDefinition(u"PagadoLABEL"_s, FieldKind::String, 255);
    // Names that differ only in case clash. The lambda is called right away, so the macro catches
    // an exception thrown anywhere in the build.
    QVERIFY_THROWS_EXCEPTION(DataSetError,
                             [&] {
                                 ClientDataSet twice;
                                 twice.addFieldDefinition(u"A"_s, FieldKind::Integer);
                                 twice.addFieldDefinition(u"a"_s, FieldKind::String);
                                 twice.CreateDataSet();
                             }());
    params.CreateDataSet();
    params.Append();
    // Only the year depends on the clock, and the checks compare the label with the field's own
    // text, so they hold in any year.
    params.FieldByName(u"Desde"_s)->setValue(QDate(QDate::currentDate().year(), 7, 1));
    params.FieldByName(u"Pagado"_s)->setAsBoolean(false);
    params.Post();
    params.Edit();
    // The second edit copies the date's text into its label and must still leave one record.
    params.FieldByName(u"DesdeLABEL"_s)->setAsString(params.FieldByName(u"Desde"_s)->AsString());
    params.Post();
    QCOMPARE(params.RecordCount(), 1);
    QCOMPARE(params.FieldByName(u"Desde"_s)->className(), u"TDateField"_s);
    // A Boolean false reads as "False" through AsString.
    QCOMPARE(params.FieldByName(u"Pagado"_s)->AsString(), u"False"_s);
    QVERIFY(params.FieldByName(u"Cliente"_s)->IsNull());
    QCOMPARE(params.FieldByName(u"DesdeLABEL"_s)->AsString(), params.FieldByName(u"Desde"_s)->AsString());

    // The same data set saved to a file and read back.
    QTemporaryDir dir;
    const QString file = dir.filePath(u"params.xml"_s);
    // The file lives in a temporary directory that is removed when dir goes out of scope. Loading
    // it must give the same packet, and loading a missing file throws DataSetError.
    params.SaveToFile(file);
    ClientDataSet fromFile;
    fromFile.LoadFromFile(file);
    QCOMPARE(fromFile.XMLData(), params.XMLData());
    QVERIFY_THROWS_EXCEPTION(DataSetError, fromFile.LoadFromFile(dir.filePath(u"missing.xml"_s)));
}

void TestClientDataSet::masterSourceReachesTheRecordField()
{
    ClientDataSet record;
    record.addFieldDefinition(u"RowKey"_s, FieldKind::String, 255);
    record.addFieldDefinition(u"Gastos"_s, FieldKind::Memo);
    record.CreateDataSet();
    DataSource dataSourceMaster;

    ClientDataSet nested;
    nested.setMasterSource(&dataSourceMaster);
    QVERIFY(!nested.masterField(u"Gastos"_s)); // no data set behind it yet
    dataSourceMaster.setDataSet(&record);
    // The field name matches regardless of case, and an unknown name gives null.
    Field *gastos = nested.masterField(u"gastos"_s);
    QVERIFY(gastos);
    QVERIFY(!nested.masterField(u"Nada"_s));
    // MasterSource is also reachable as a Qt property and holds the same DataSource.
    QCOMPARE(nested.property("MasterSource").value<QObject *>(), static_cast<QObject *>(&dataSourceMaster));

    // Load from the record field (empty: the template), store back after merging.
    record.Append();
    // An empty record field loads the template; otherwise the packet stored there is loaded.
    nested.setXMLData(gastos->AsString().isEmpty() ? kTemplate : gastos->AsString());
    nested.Append();
    nested.FieldByName(u"Nombre"_s)->setAsString(u"Peaje"_s);
    nested.Post();
    nested.MergeChangeLog();
    // An empty nested set would store a null string instead of a packet. Here it holds Peaje, so
    // the merged packet is stored.
    gastos->setAsString(nested.IsEmpty() ? QString() : nested.XMLData());
    record.Post();
    ClientDataSet shown;
    shown.setXMLData(record.FieldByName(u"Gastos"_s)->AsString());
    // shown reads the packet back out of the record field, which proves the store went through.
    QCOMPARE(column(shown, u"Nombre"_s), QStringList{u"Peaje"_s});
}

void TestClientDataSet::scriptsSeeThePacket()
{
    ClientDataSet ds;
    ds.setObjectName(u"ListaCDS"_s);
    QJSEngine engine;
    // newQObject exposes the data set's properties and invokable methods to the script under the
    // name Lista.
    engine.globalObject().setProperty(u"Lista"_s, engine.newQObject(&ds));
    // CppOwnership stops the engine's garbage collector from deleting ds, which lives on the
    // stack.
    QJSEngine::setObjectOwnership(&ds, QJSEngine::CppOwnership);
    engine.globalObject().setProperty(u"packet"_s, kTemplate);

    // The script's value is its last expression, the joined list: class name, record count and
    // change count, then whether the broken packet threw, then the record count after it.
    const QJSValue result = engine.evaluate(
        u"Lista.XMLData = packet;"
        "Lista.Append(); Lista.FieldByName('Nombre').AsString = 'Luis'; Lista.Post();"
        "var out = [Lista.ClassName(), Lista.RecordCount, Lista.ChangeCount];"
        "try { Lista.XMLData = '<roto'; out.push('no error'); } catch (e) { out.push('error'); }"
        "out.push(Lista.RecordCount);"
        "out.join(',');"_s);
    QVERIFY2(!result.isError(), qPrintable(result.toString()));
    // The bad packet surfaces as a script error that can be caught, and the one row stays.
    QCOMPARE(result.toString(), u"TClientDataSet,1,1,error,1"_s);
}

// QTEST_MAIN provides main, which runs every private slot of TestClientDataSet in turn. The moc
// include below is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestClientDataSet)
#include "tst_clientdataset.moc"
