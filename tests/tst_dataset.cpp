/*
 * A Qt Test suite that runs the dataset layer against a database and checks both what it writes
 * and what it reads back. It covers field kinds taken from declared column types, cursor and edit
 * states, locate, filter and index ordering, the collations, and data-source notifications. It
 * also covers date-time and locale conversions, queries that write back to one base table,
 * savepoints, backup, a worker thread appending while the main thread reads, and script access
 * through QJSEngine. Each test builds its own Database, usually filled by fillEventos with three
 * rows. It then opens a TableObject or Query on it and compares the data set's view with SQL run
 * directly through db.scalar. Data-driven tests pair a _data slot that adds rows with the slot of
 * the same name that fetches them.
 */
#include "platform/component/ClassKind.h"
#include "platform/dataset/ClassNames.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Database.h"
#include "platform/dataset/DatabaseBackup.h"
#include "platform/dataset/Errors.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/Query.h"
#include "platform/dataset/Savepoint.h"
#include "platform/dataset/TableObject.h"
#include "platform/util/WallClock.h"

#include <QCollator>
#include <QFile>
#include <QJSEngine>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>
#include <QtTest>

#include <atomic>
#include <exception>
#include <memory>

using namespace tarvelo::dataset;

namespace {

// The shape of a synchronised local table, created the way the schema step creates them.
const QString kEventosDdl = QStringLiteral(
    "CREATE TABLE EVENTOS(\r\n"
    "PartitionKey NVARCHAR(255),\r\n"
    "RowKey NVARCHAR(255),\r\n"
    "Timestamp NVARCHAR(30),\r\n"
    "Nombre NVARCHAR(255),\r\n"
    "Notas MEMO,\r\n"
    "Importe FLOAT,\r\n"
    "Realizado BIT,\r\n"
    "Fecha DATETIME,\r\n"
    "Imagen BLOB,\r\n"
    "PRIMARY KEY(`ROWKEY`))\r\n");

// Inserts one row with PartitionKey fixed to 'p', using bound parameters so accented names reach
// the database unchanged. The boolean goes in as 1 or 0. An empty fecha binds a null QVariant, so
// Fecha is stored as NULL rather than as an empty text.
void addEvento(Database &db, const QString &rowKey, const QString &nombre, double importe,
               bool realizado, const QString &fecha = {})
{
    db.execute(QStringLiteral("INSERT INTO EVENTOS (PartitionKey, RowKey, Nombre, Importe, "
                              "Realizado, Fecha) VALUES ('p', ?, ?, ?, ?, ?)"),
               {rowKey, nombre, importe, realizado ? 1 : 0,
                fecha.isEmpty() ? QVariant() : QVariant(fecha)});
}

// Three rows that cover the cases of the filter, ordering and locate tests.
void fillEventos(Database &db)
{
    // Every caller passes a fresh Database, so this CREATE TABLE never meets an existing EVENTOS.
    db.exec(kEventosDdl);
    // The rows differ on purpose. k1 is 'España' with a lower-case ñ, k2 is all capitals with Ñ
    // and Ú, and k3 is plain lower-case ASCII. Importe is 10.5, 3 and -1, and only k2 has
    // Realizado true. The dates run against key order: k2 (05-01 with milliseconds) first, then k3
    // at midnight on 05-02, then k1 on 05-03.
    addEvento(db, QStringLiteral("k1"), QStringLiteral("España"), 10.5, false,
              QStringLiteral("2021-05-03 10:00:00.000"));
    addEvento(db, QStringLiteral("k2"), QStringLiteral("ÑANDÚ"), 3, true,
              QStringLiteral("2021-05-01 09:30:00.250"));
    addEvento(db, QStringLiteral("k3"), QStringLiteral("alpha"), -1, false,
              QStringLiteral("2021-05-02 00:00:00.000"));
}

// Walks from First to Eof and collects one field's text per row, in whatever order and subset the
// data set currently presents. It leaves the cursor at Eof, so a caller that needs a row
// afterwards must move again.
QStringList columnValues(DataSet &ds, const QString &field)
{
    QStringList out;
    ds.First();
    while (!ds.Eof()) {
        out.append(ds.FieldByName(field)->AsString());
        ds.Next();
    }
    return out;
}

// Makes a locale the default for the object's lifetime and puts the previous default back in the
// destructor. Because a failing QCOMPARE returns early from the test, the destructor still runs
// and later tests see the original locale.
class LocaleGuard {
public:
    // m_saved is initialised from QLocale() before the body calls setDefault, so it holds the old
    // default rather than the new one.
    explicit LocaleGuard(const QLocale &locale) : m_saved(QLocale()) { QLocale::setDefault(locale); }
    ~LocaleGuard() { QLocale::setDefault(m_saved); }

private:
    QLocale m_saved;
};

// A subclass must not pass the exact class test of its base.
class DerivedTable : public TableObject {
    Q_OBJECT
public:
    using TableObject::TableObject;
};

} // namespace

// QtTest runs each private slot as one test case. A slot ending in _data supplies the rows for the
// slot with the same name without that suffix.
class TestDataSet : public QObject {
    Q_OBJECT

private slots:
    void fieldKindsFollowDeclaredTypes_data();
    void fieldKindsFollowDeclaredTypes();
    void classNamesAreExact();
    void appendPostWritesThroughAndSurvivesReopen();
    void editCancelRestoresAndEditPostWritesOnlyChanges();
    void deleteRemovesRowAndMovesToNext();
    void cursorFollowsEofAndBof();
    void locate_data();
    void locate();
    void locateByKeyStaysRightWhileRowsChange();
    void filter_data();
    void filter();
    void likeIgnoresCaseAndAccents_data();
    void likeIgnoresCaseAndAccents();
    void filterIsOneExpressionOnly();
    void ordering_data();
    void ordering();
    void collationsOrderAsQtCollatorDoes();
    void disableControlsSuppressesAndEnableNotifiesOnce();
    void dataSourceNotifiesChangedField();
    void beforePostAbortLeavesEverythingAsItWas();
    void newRecordFillsDefaults();
    void fieldsSurviveReopen();
    void dateTimeWithMillisecondsAndNullDateRoundTrip();
    void dateTimeFiguresInEveryZone_data();
    void dateTimeFiguresInEveryZone();
    void storedValuesReadAsTheirKind_data();
    void storedValuesReadAsTheirKind();
    void textConversionsFollowLocale();
    void memoTextStaysText();
    void queryWritesThroughToItsBaseTable();
    void queryOverJoinIsReadOnly();
    void queryParametersAndExecSql();
    void updateOfRowDeletedElsewhere();
    void refreshKeepsCurrentRow();
    void tableWithoutPrimaryKeyWritesByRowId();
    void savepointRollsBackUnlessReleased();
    void backupToFileAndRestore();
    void workerAppendsWhileMainThreadReads();
    void scriptsUseTheSystemNames();
    void scriptErrorsStayInTheScript();
};

// Pairs each declared column type with the kind, the exact class-name string and the Size the
// field must report. Only a string type with a length in parentheses sets Size. The type word may
// be written in any case, and a word the table does not know falls back to a string field of size
// 0.
void TestDataSet::fieldKindsFollowDeclaredTypes_data()
{
    QTest::addColumn<QString>("declared");
    QTest::addColumn<FieldKind>("kind");
    QTest::addColumn<QString>("className");
    QTest::addColumn<int>("size");

    QTest::newRow("NVARCHAR(255)") << "NVARCHAR(255)" << FieldKind::String << "TWideStringField" << 255;
    QTest::newRow("nvarchar(30)") << "nvarchar(30)" << FieldKind::String << "TWideStringField" << 30;
    QTest::newRow("MEMO") << "MEMO" << FieldKind::Memo << "TWideMemoField" << 0;
    QTest::newRow("memo") << "memo" << FieldKind::Memo << "TWideMemoField" << 0;
    QTest::newRow("FLOAT") << "FLOAT" << FieldKind::Float << "TFloatField" << 0;
    QTest::newRow("Float") << "Float" << FieldKind::Float << "TFloatField" << 0;
    QTest::newRow("BIT") << "BIT" << FieldKind::Boolean << "TBooleanField" << 0;
    QTest::newRow("bit") << "bit" << FieldKind::Boolean << "TBooleanField" << 0;
    QTest::newRow("DATETIME") << "DATETIME" << FieldKind::DateTime << "TDateTimeField" << 0;
    QTest::newRow("datetime") << "datetime" << FieldKind::DateTime << "TDateTimeField" << 0;
    QTest::newRow("DATE") << "DATE" << FieldKind::Date << "TDateField" << 0;
    QTest::newRow("TIME") << "TIME" << FieldKind::Time << "TTimeField" << 0;
    QTest::newRow("BLOB") << "BLOB" << FieldKind::Blob << "TBlobField" << 0;
    QTest::newRow("blob") << "blob" << FieldKind::Blob << "TBlobField" << 0;
    QTest::newRow("INTEGER") << "INTEGER" << FieldKind::Integer << "TIntegerField" << 0;
    QTest::newRow("BIGINT") << "BIGINT" << FieldKind::LargeInt << "TLargeintField" << 0;
    QTest::newRow("unknown word") << "WHATEVER" << FieldKind::String << "TWideStringField" << 0;
}

void TestDataSet::fieldKindsFollowDeclaredTypes()
{
    QFETCH(QString, declared);
    QFETCH(FieldKind, kind);
    QFETCH(QString, className);
    QFETCH(int, size);

    Database db;
    // The column is declared as X but looked up below as 'x', so FieldByName must match names
    // regardless of case. RowKey is only there as the primary key; X is the one field under test.
    db.exec(QStringLiteral("CREATE TABLE T(RowKey NVARCHAR(255), X %1, PRIMARY KEY(`ROWKEY`))")
                .arg(declared));
    TableObject table(&db);
    table.setTableName(QStringLiteral("T"));
    table.Open();
    const Field *x = table.FieldByName(QStringLiteral("x"));
    QCOMPARE(x->kind(), kind);
    QCOMPARE(x->className(), className);
    QCOMPARE(x->Size(), size);
}

// className returns a fixed string per component class, and the check is by exact class. A
// subclass reports something other than its base's string until registerClassName maps its
// meta-object to a name of its own, and that registration leaves the base's name unchanged.
void TestDataSet::classNamesAreExact()
{
    Database db;
    db.exec(QStringLiteral("CREATE TABLE A(Id INTEGER PRIMARY KEY AUTOINCREMENT, Nombre TEXT)"));
    TableObject table(&db);
    DerivedTable derived(&db);
    Query query(&db);
    DataSource source;
    DatabaseBackup backup;
    QCOMPARE(table.className(), QStringLiteral("TFDTable"));
    QCOMPARE(query.className(), QStringLiteral("TFDQuery"));
    QCOMPARE(source.className(), QStringLiteral("TDataSource"));
    QCOMPARE(db.className(), QStringLiteral("TFDConnection"));
    QCOMPARE(backup.className(), QStringLiteral("TFDSQLiteBackup"));
    // Before registration the subclass must not inherit its base's string.
    QVERIFY(derived.className() != QLatin1String("TFDTable"));

    tarvelo::component::registerClassName(&DerivedTable::staticMetaObject, QStringLiteral("TMyTable"));
    QCOMPARE(derived.className(), QStringLiteral("TMyTable"));
    QCOMPARE(table.className(), QStringLiteral("TFDTable"));

    table.setTableName(QStringLiteral("A"));
    table.Open();
    // An INTEGER PRIMARY KEY AUTOINCREMENT column becomes an auto-increment field, not a plain
    // integer. After Post it holds the value the database assigned, which is 1 for the first row
    // of a new table.
    QCOMPARE(table.FieldByName(QStringLiteral("Id"))->className(), QStringLiteral("TFDAutoIncField"));
    QCOMPARE(table.FieldByName(QStringLiteral("Id"))->kind(), FieldKind::AutoInc);
    table.Append();
    table.FieldByName(QStringLiteral("Nombre"))->setAsString(QStringLiteral("x"));
    table.Post();
    QCOMPARE(table.FieldByName(QStringLiteral("Id"))->AsInteger(), 1);
}

// Append enters Insert state with a fresh buffer, and Post writes the row at once before returning
// to Browse. The typeof check proves each value is stored in the storage class of its kind
// (integer for BIT, real for FLOAT, blob for BLOB) rather than as text. Close and Open then read
// everything back from the table, with the untouched Notas column null.
void TestDataSet::appendPostWritesThroughAndSurvivesReopen()
{
    Database db;
    db.exec(kEventosDdl);
    TableObject eventos(&db);
    eventos.setObjectName(QStringLiteral("Eventos"));
    eventos.setTableName(QStringLiteral("EVENTOS"));
    eventos.Open();
    QVERIFY(eventos.IsEmpty());

    eventos.Append();
    QCOMPARE(eventos.State(), DataSet::DataSetState::Insert);
    eventos.FieldByName(QStringLiteral("RowKey"))->setAsString(QStringLiteral("k1"));
    eventos.FieldByName(QStringLiteral("Nombre"))->setAsString(QStringLiteral("Reunión"));
    eventos.FieldByName(QStringLiteral("Importe"))->setAsFloat(12.25);
    eventos.FieldByName(QStringLiteral("Realizado"))->setAsBoolean(true);
    // The explicit length 3 is needed: built from the literal alone, the byte array would stop at
    // its leading zero byte. A zero and 0xff among the bytes show that no text conversion happens
    // on the way.
    eventos.FieldByName(QStringLiteral("Imagen"))->setAsBytes(QByteArray("\x00\x01\xff", 3));
    eventos.Post();
    QCOMPARE(eventos.State(), DataSet::DataSetState::Browse);
    QCOMPARE(eventos.RecordCount(), 1);
    QCOMPARE(db.scalar(QStringLiteral("SELECT Nombre FROM EVENTOS WHERE RowKey = 'k1'")).toString(),
             QStringLiteral("Reunión"));
    QCOMPARE(db.scalar(QStringLiteral("SELECT typeof(Realizado) || typeof(Importe) || typeof(Imagen) "
                                      "FROM EVENTOS"))
                 .toString(),
             QStringLiteral("integerrealblob"));

    eventos.Close();
    eventos.Open();
    QCOMPARE(eventos.RecordCount(), 1);
    QCOMPARE(eventos.FieldByName(QStringLiteral("Nombre"))->AsString(), QStringLiteral("Reunión"));
    QCOMPARE(eventos.FieldByName(QStringLiteral("Importe"))->AsFloat(), 12.25);
    QCOMPARE(eventos.FieldByName(QStringLiteral("Realizado"))->AsBoolean(), true);
    QCOMPARE(eventos.FieldByName(QStringLiteral("Imagen"))->AsBytes(), QByteArray("\x00\x01\xff", 3));
    QVERIFY(eventos.FieldByName(QStringLiteral("Notas"))->IsNull());
}

// Edit followed by Cancel must drop the buffered change, both in the field and in the row text
// read through textAt, and leave the table untouched. A second Edit and Post must write only
// Nombre, which the external change to Notas surviving it proves, and only on the row with that
// key.
void TestDataSet::editCancelRestoresAndEditPostWritesOnlyChanges()
{
    Database db;
    fillEventos(db);
    TableObject eventos(&db);
    eventos.setTableName(QStringLiteral("EVENTOS"));
    eventos.Open();
    QVERIFY(eventos.Locate(QStringLiteral("RowKey"), QStringLiteral("k2")));
    Field *nombre = eventos.FieldByName(QStringLiteral("Nombre"));

    eventos.Edit();
    nombre->setAsString(QStringLiteral("cambiado"));
    QVERIFY(eventos.Modified());
    // textAt reads the current row's buffer, so during an edit it already shows the value that has
    // not been posted.
    QCOMPARE(eventos.textAt(eventos.currentRow(), nombre->Index()), QStringLiteral("cambiado"));
    eventos.Cancel();
    QCOMPARE(nombre->AsString(), QStringLiteral("ÑANDÚ"));
    QCOMPARE(db.scalar(QStringLiteral("SELECT Nombre FROM EVENTOS WHERE RowKey = 'k2'")).toString(),
             QStringLiteral("ÑANDÚ"));

    // A change made behind the data set's back to a column it does not touch stays: an update
    // writes only the fields that changed.
    db.exec(QStringLiteral("UPDATE EVENTOS SET Notas = 'externa' WHERE RowKey = 'k2'"));
    eventos.Edit();
    nombre->setAsString(QStringLiteral("nuevo"));
    eventos.Post();
    QCOMPARE(db.scalar(QStringLiteral("SELECT Nombre || '/' || Notas FROM EVENTOS WHERE RowKey = 'k2'"))
                 .toString(),
             QStringLiteral("nuevo/externa"));
    // Post targets the row by key, so the other rows keep their names.
    QCOMPARE(db.scalar(QStringLiteral("SELECT Nombre FROM EVENTOS WHERE RowKey = 'k1'")).toString(),
             QStringLiteral("España"));

    // Writing outside edit mode is refused.
    QVERIFY_THROWS_EXCEPTION(DataSetError, nombre->setAsString(QStringLiteral("x")));
    // Moving with a modified buffer posts it.
    eventos.Edit();
    // Next with a modified edit buffer posts it rather than discarding it, and leaves the set in
    // Browse.
    nombre->setAsString(QStringLiteral("posted by Next"));
    eventos.Next();
    QCOMPARE(eventos.State(), DataSet::DataSetState::Browse);
    QCOMPARE(db.scalar(QStringLiteral("SELECT Nombre FROM EVENTOS WHERE RowKey = 'k2'")).toString(),
             QStringLiteral("posted by Next"));
}

// After Delete the cursor sits on the row that followed, or on the new last row when the last row
// was removed. Trace: deleting k1 lands on k2; Last is k3, and deleting it lands on k2; deleting
// k2 empties the set. Deleting the only row sets both Eof and Bof, and Delete on an empty set
// throws DataSetError.
void TestDataSet::deleteRemovesRowAndMovesToNext()
{
    Database db;
    fillEventos(db);
    TableObject eventos(&db);
    eventos.setTableName(QStringLiteral("EVENTOS"));
    eventos.Open();
    eventos.First();
    eventos.Delete();
    QCOMPARE(eventos.RecordCount(), 2);
    QCOMPARE(eventos.FieldByName(QStringLiteral("RowKey"))->AsString(), QStringLiteral("k2"));
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM EVENTOS")).toInt(), 2);
    // The test relies on scalar returning an invalid QVariant when no row matches; that is how the
    // absence of k1 is checked.
    QVERIFY(!db.scalar(QStringLiteral("SELECT 1 FROM EVENTOS WHERE RowKey = 'k1'")).isValid());

    eventos.Last();
    eventos.Delete();
    QCOMPARE(eventos.FieldByName(QStringLiteral("RowKey"))->AsString(), QStringLiteral("k2"));
    eventos.Delete();
    QVERIFY(eventos.IsEmpty());
    QVERIFY(eventos.Eof());
    QVERIFY(eventos.Bof());
    QVERIFY_THROWS_EXCEPTION(DataSetError, eventos.Delete());
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM EVENTOS")).toInt(), 0);
}

// With three rows, opening puts the cursor on row 1 with Bof set. Next at the end keeps RecNo at
// 3, Prior clears Eof and goes to 2, and Prior on the first row sets Bof but stays at 1. RecNo
// counts from 1, and setRecNo(3) lands on k3, the third row in insertion order.
void TestDataSet::cursorFollowsEofAndBof()
{
    Database db;
    fillEventos(db);
    TableObject eventos(&db);
    eventos.setTableName(QStringLiteral("EVENTOS"));
    eventos.Open();
    QVERIFY(eventos.Bof());
    QVERIFY(!eventos.Eof());
    QCOMPARE(eventos.RecNo(), 1);
    // Moving past the end stops on the last row. From row 1 of 3 only two steps are possible, and
    // MoveBy reports the 2 it actually moved.
    QCOMPARE(eventos.MoveBy(5), 2);
    QVERIFY(eventos.Eof());
    eventos.Next();
    QCOMPARE(eventos.RecNo(), 3);
    eventos.Prior();
    QVERIFY(!eventos.Eof());
    QCOMPARE(eventos.RecNo(), 2);
    eventos.First();
    eventos.Prior();
    QVERIFY(eventos.Bof());
    QCOMPARE(eventos.RecNo(), 1);
    eventos.setRecNo(3);
    QCOMPARE(eventos.FieldByName(QStringLiteral("RowKey"))->AsString(), QStringLiteral("k3"));
    QCOMPARE(columnValues(eventos, QStringLiteral("RowKey")),
             QStringList({QStringLiteral("k1"), QStringLiteral("k2"), QStringLiteral("k3")}));
}

// Each row is located starting from the last record, k3, and an empty foundKey means Locate must
// return false. Options are the DataSet flags combined as an int: 0 means exact and
// case-sensitive, CaseInsensitive folds case including Ñ and ñ, and PartialKey matches a prefix.
// Several fields are separated by ';' and take a QVariantList of values in the same order. A null
// QVariant matches a null field.
void TestDataSet::locate_data()
{
    QTest::addColumn<QString>("fields");
    QTest::addColumn<QVariant>("values");
    QTest::addColumn<int>("options");
    QTest::addColumn<QString>("foundKey"); // empty: not found

    const int ci = DataSet::CaseInsensitive;
    const int partial = DataSet::PartialKey;
    QTest::newRow("exact") << "Nombre" << QVariant(QStringLiteral("España")) << 0 << "k1";
    // Exact matching is case-sensitive, so 'españa' differs from 'España' in its first letter and
    // finds nothing.
    QTest::newRow("exact, other case") << "Nombre" << QVariant(QStringLiteral("españa")) << 0 << "";
    QTest::newRow("case-insensitive") << "nombre" << QVariant(QStringLiteral("ESPAÑA")) << ci << "k1";
    QTest::newRow("case-insensitive Ñ") << "Nombre" << QVariant(QStringLiteral("ñandú")) << ci << "k2";
    QTest::newRow("partial") << "Nombre" << QVariant(QStringLiteral("Esp")) << partial << "k1";
    QTest::newRow("partial, case-insensitive")
        << "Nombre" << QVariant(QStringLiteral("AL")) << (partial | ci) << "k3";
    // The text '3' is converted to the float kind of the field before comparing, so it matches
    // k2's Importe of 3.
    QTest::newRow("float from text") << "Importe" << QVariant(QStringLiteral("3")) << 0 << "k2";
    // Realizado false together with Importe -1 holds only for k3. With true instead, no row has
    // both values.
    QTest::newRow("two fields") << "Realizado;Importe" << QVariant(QVariantList{false, -1}) << 0 << "k3";
    QTest::newRow("two fields, no row") << "Realizado;Importe" << QVariant(QVariantList{true, -1}) << 0
                                        << "";
    QTest::newRow("null") << "Notas" << QVariant() << 0 << "k1";
}

void TestDataSet::locate()
{
    QFETCH(QString, fields);
    QFETCH(QVariant, values);
    QFETCH(int, options);
    QFETCH(QString, foundKey);

    Database db;
    fillEventos(db);
    // Every row except k1 gets a note, so the null case has exactly one match.
    db.exec(QStringLiteral("UPDATE EVENTOS SET Notas = 'n' WHERE RowKey <> 'k1'"));
    TableObject eventos(&db);
    eventos.setTableName(QStringLiteral("EVENTOS"));
    eventos.Open();
    // Starting from k3 makes a failed Locate visible: the cursor must stay on the row it was on.
    eventos.Last();
    const bool found = eventos.Locate(fields, values, DataSet::LocateOptions(options));
    QCOMPARE(found, !foundKey.isEmpty());
    QCOMPARE(eventos.FieldByName(QStringLiteral("RowKey"))->AsString(),
             found ? foundKey : QStringLiteral("k3"));
    // Lookup is tried only for single-field rows without options, and it must return the RowKey of
    // the same row Locate found.
    if (!foundKey.isEmpty() && options == 0 && !fields.contains(u';'))
        QCOMPARE(eventos.Lookup(fields, values, QStringLiteral("RowKey")).toString(), foundKey);
}

void TestDataSet::locateByKeyStaysRightWhileRowsChange()
{
    // The pattern of a pull: locate by key, then edit it or append a new row, many times.
    Database db;
    db.exec(kEventosDdl);
    TableObject eventos(&db);
    eventos.setTableName(QStringLiteral("EVENTOS"));
    eventos.Open();
    // i runs from 0 to 49 over 30 keys. k0 to k19 are appended at i = 0 to 19 and edited again at
    // i = 30 to 49, while k20 to k29 are only appended. That leaves 30 rows; k5's last write is i
    // = 35, and k29's only write is i = 29.
    for (int i = 0; i < 50; ++i) {
        const QString key = QStringLiteral("k%1").arg(i % 30);
        if (eventos.Locate(QStringLiteral("RowKey"), key)) {
            eventos.Edit();
        } else {
            eventos.Append();
            eventos.FieldByName(QStringLiteral("RowKey"))->setAsString(key);
        }
        eventos.FieldByName(QStringLiteral("Importe"))->setAsFloat(i);
        eventos.Post();
    }
    QCOMPARE(eventos.RecordCount(), 30);
    QVERIFY(eventos.Locate(QStringLiteral("RowKey"), QStringLiteral("k5")));
    QCOMPARE(eventos.FieldByName(QStringLiteral("Importe"))->AsFloat(), 35.0);
    // After a Delete, the removed key must no longer be found, and a later key must still be found
    // with its own value. This shows that row positions stay consistent after the removal.
    eventos.Delete();
    QVERIFY(!eventos.Locate(QStringLiteral("RowKey"), QStringLiteral("k5")));
    QVERIFY(eventos.Locate(QStringLiteral("RowKey"), QStringLiteral("k29")));
    QCOMPARE(eventos.FieldByName(QStringLiteral("Importe"))->AsFloat(), 29.0);
    eventos.First();
    // Insert on the first row places the new row before it, so the new row becomes RecNo 1 and k0
    // moves to 2.
    eventos.Insert();
    eventos.FieldByName(QStringLiteral("RowKey"))->setAsString(QStringLiteral("new"));
    eventos.Post();
    QCOMPARE(eventos.RecNo(), 1);
    QVERIFY(eventos.Locate(QStringLiteral("RowKey"), QStringLiteral("k0")));
    QCOMPARE(eventos.RecNo(), 2);
    // The count is 30: 30 appended, k5 deleted and 'new' inserted.
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM EVENTOS")).toInt(), 30);
}

// Filter texts paired with the keys expected, in table order, once Filtered is on. Booleans
// compare with false, true or 1, and '--' starts a comment that is ignored. A quoted day-first
// date (short year or ISO also accepted) against the DATETIME column is compared as a date, so '='
// covers the whole day. Text that does not parse as a date, a LIKE, or a text column keeps plain
// text comparison.
void TestDataSet::filter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("keys");

    QTest::newRow("boolean false") << "Realizado = false" << QStringList{"k1", "k3"};
    QTest::newRow("boolean true") << "Realizado = true" << QStringList{"k2"};
    // '%Ñ%' matches the lower-case ñ in España as well as the capital in ÑANDÚ.
    QTest::newRow("like Ñ matches either case") << "Nombre LIKE '%Ñ%'" << QStringList{"k1", "k2"};
    // '%A%' also matches the lower-case a of alpha and of España.
    QTest::newRow("like lower-case ascii") << "Nombre LIKE '%A%'" << QStringList{"k1", "k2", "k3"};
    QTest::newRow("like underscore") << "Nombre LIKE '_spa_a'" << QStringList{"k1"};
    // Both España and ÑANDÚ contain an n with tilde in one case or the other, so only alpha is
    // left.
    QTest::newRow("not like") << "Nombre NOT LIKE '%ñ%'" << QStringList{"k3"};
    QTest::newRow("number") << "Importe >= 3" << QStringList{"k1", "k2"};
    // Here the stored text is compared as text: k2 on 05-01 and k3 at midnight on 05-02 both sort
    // before the .001 value, and k1 on 05-03 does not.
    QTest::newRow("date-time text") << "Fecha < '2021-05-02 00:00:00.001'" << QStringList{"k2", "k3"};
    QTest::newRow("comment at the end") << "Realizado = 1 -- hecho" << QStringList{"k2"};
    // A date typed as the user writes it compares as a date: "=" takes the whole day.
    QTest::newRow("date equal, whole day") << "Fecha='03/05/2021'" << QStringList{"k1"};
    // '1/5/21' means day 1, month 5 of 2021, which is k2's date.
    QTest::newRow("date equal, short year") << "Fecha='1/5/21'" << QStringList{"k2"};
    QTest::newRow("date equal, ISO") << "Fecha = '2021-05-02'" << QStringList{"k3"};
    // '>' leaves out k3, which is stored at midnight of that same day, so only k1 on 05-03
    // remains.
    QTest::newRow("date greater") << "Fecha>'02/05/2021'" << QStringList{"k1"};
    QTest::newRow("date less or equal") << "Fecha<='02/05/2021'" << QStringList{"k2", "k3"};
    // '<>' excludes the whole day, so only k3 drops out.
    QTest::newRow("date other than") << "Fecha<>'02/05/2021'" << QStringList{"k1", "k2"};
    // A time after the date narrows the comparison to that moment; k1 at 10:00 on 05-03 still
    // qualifies.
    QTest::newRow("date with a time") << "Fecha>='03/05/2021 10:00'" << QStringList{"k1"};
    // Double quotes mark a field name, not a string. k2 is on 01/05, and k3 has the negative
    // Importe.
    QTest::newRow("quoted field name") << "\"Fecha\" = '01/05/2021' OR Importe < 0" << QStringList{"k2", "k3"};
    // LIKE keeps to the stored yyyy-MM-dd text, and only k3's text contains '05-02'.
    QTest::newRow("no date stays text") << "Fecha LIKE '%05-02%'" << QStringList{"k3"};
    // A date-looking text against an NVARCHAR column stays text and matches no name.
    QTest::newRow("text field keeps its text") << "Nombre = '02/05/2021'" << QStringList{};
}

void TestDataSet::filter()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, keys);

    Database db;
    fillEventos(db);
    TableObject eventos(&db);
    eventos.setTableName(QStringLiteral("EVENTOS"));
    eventos.Open();
    eventos.setFilter(filter);
    QCOMPARE(eventos.RecordCount(), 3); // a filter applies only when switched on
    // Turning Filtered on applies the text to the open set. Turning it off afterwards brings back
    // all three rows.
    eventos.setFiltered(true);
    QCOMPARE(columnValues(eventos, QStringLiteral("RowKey")), keys);
    eventos.setFiltered(false);
    QCOMPARE(eventos.RecordCount(), 3);
}

// LIKE compares base letters, case and accents aside, on text however it was typed; the rest of
// its syntax stays SQLite's.
void TestDataSet::likeIgnoresCaseAndAccents_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("escape"); // none when empty
    QTest::addColumn<QVariant>("matches");

    // Letters compare on their base form, so ú and ñ in the text match u and n in the pattern; the
    // next row checks the reverse direction.
    QTest::newRow("accent in the text") << "Núñez" << "%nunez%" << "" << QVariant(true);
    QTest::newRow("accent in the pattern") << "Nunez" << "NÚÑ%" << "" << QVariant(true);
    QTest::newRow("capital accented") << "ÓSCAR" << "osc%" << "" << QVariant(true);
    // The e followed by a combining acute accent must equal the precomposed é in 'josé', although
    // the two strings differ in length.
    QTest::newRow("accent typed as a combining mark") << QStringLiteral("Jose\u0301") << "josé" << "" << QVariant(true);
    // Folding accents does not merge different letters: y is not i.
    QTest::newRow("another letter") << "García" << "garcya" << "" << QVariant(false);
    // The syllable in the text must not match a pattern made of its first letter followed by '%'.
    QTest::newRow("a syllable is not its first letter") << QStringLiteral("\uD55C") << QStringLiteral("\u1112%") << ""
                                                          << QVariant(false);
    // Case folding must also work on letters outside the Basic Multilingual Plane, which QString
    // holds as surrogate pairs. The two code points here are expected to be one letter in upper
    // and lower case.
    QTest::newRow("letters beyond the first plane") << QStringLiteral("\U00010400") << QStringLiteral("\U00010428")
                                                    << "" << QVariant(true);
    // '_' takes one letter even when that letter is more than one byte in UTF-8, so 'ñu' counts as
    // two letters for '__'.
    QTest::newRow("underscore takes one accented letter") << "ñu" << "__" << "" << QVariant(true);
    // With '!' as the ESCAPE character, '!%' is a literal percent sign, while the n still folds to
    // match Ñ.
    QTest::newRow("escaped percent") << "50% Ñ" << "50!% n" << "!" << QVariant(true);
    QTest::newRow("escaped percent is no wildcard") << "50x n" << "50!% n" << "!" << QVariant(false);
    // A NULL text makes LIKE yield NULL, which the null expected QVariant stands for.
    QTest::newRow("NULL") << QString() << "%" << "" << QVariant();
}

// Runs LIKE directly in SQL with bound parameters, so the check covers the database's LIKE itself
// rather than a data-set filter. An ESCAPE parameter is added only when the row has one. A null
// expected value requires a null result; otherwise the truth of the result is compared.
void TestDataSet::likeIgnoresCaseAndAccents()
{
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(QString, escape);
    QFETCH(QVariant, matches);
    Database db;
    // text.isNull() separates the NULL row from an empty string and binds a null QVariant for it.
    QVariantList parameters{text.isNull() ? QVariant() : QVariant(text), pattern};
    QString sql = QStringLiteral("SELECT ? LIKE ?");
    if (!escape.isEmpty()) {
        sql += QStringLiteral(" ESCAPE ?");
        parameters << escape;
    }
    const QVariant result = db.scalar(sql, parameters);
    QCOMPARE(result.isNull(), matches.isNull());
    if (!matches.isNull())
        QCOMPARE(result.toBool(), matches.toBool());
}

// A filter is accepted only as a single expression. A text that closes the surrounding expression
// and chains further statements makes Open throw, leaves the query closed and deletes nothing. A
// ';' inside a quoted string does not split anything.
void TestDataSet::filterIsOneExpressionOnly()
{
    Database db;
    fillEventos(db);
    Query query(&db);
    query.setSQL(QStringLiteral("SELECT * FROM EVENTOS"));
    query.setFilter(QStringLiteral("1); DELETE FROM EVENTOS; SELECT (1"));
    query.setFiltered(true);
    QVERIFY_THROWS_EXCEPTION(DataSetError, query.Open());
    QVERIFY(!query.Active());
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM EVENTOS")).toInt(), 3);

    // The semicolon sits inside a string literal, so this filter is one comparison that matches no
    // row.
    query.setFilter(QStringLiteral("Nombre = 'x;y'"));
    query.Open();
    QVERIFY(query.IsEmpty());

    // The SQL text itself: a second statement is refused and never runs; a comment is fine.
    Query plain(&db);
    plain.setSQL(QStringLiteral("SELECT * FROM EVENTOS; DELETE FROM EVENTOS"));
    QVERIFY_THROWS_EXCEPTION(DataSetError, plain.Open());
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM EVENTOS")).toInt(), 3);
    plain.setSQL(QStringLiteral("SELECT * FROM EVENTOS; -- todas"));
    plain.Open();
    QCOMPARE(plain.RecordCount(), 3);
}

// IndexFieldNames lists fields separated by ';', each with an optional suffix: A or none for
// ascending, D for descending, N for ignoring case. The Nombre order expected is alpha, España,
// ÑANDÚ. The binary order in queryWritesThroughToItsBaseTable gives España, alpha, ÑANDÚ instead.
void TestDataSet::ordering_data()
{
    QTest::addColumn<QString>("index");
    QTest::addColumn<QStringList>("keys");

    QTest::newRow("ascending") << "Nombre:A" << QStringList{"k3", "k1", "k2"};
    QTest::newRow("no suffix") << "Nombre" << QStringList{"k3", "k1", "k2"};
    QTest::newRow("descending") << "Nombre:D" << QStringList{"k2", "k1", "k3"};
    QTest::newRow("no case") << "Nombre:N" << QStringList{"k3", "k1", "k2"};
    // Fecha descending gives k1 (05-03), then k3 (05-02), then k2 (05-01).
    QTest::newRow("date-time descending") << "Fecha:D" << QStringList{"k1", "k3", "k2"};
    // Realizado false comes first (k1 and k3), ordered within it by Importe descending, so 10.5
    // comes before -1; k2, which is true, comes last.
    QTest::newRow("two fields") << "Realizado:A;Importe:D" << QStringList{"k1", "k3", "k2"};
    // The case of the field name is ignored. Importe ascending runs -1, 3, 10.5.
    QTest::newRow("field name in other case") << "importe" << QStringList{"k3", "k2", "k1"};
}

void TestDataSet::ordering()
{
    QFETCH(QString, index);
    QFETCH(QStringList, keys);

    Database db;
    fillEventos(db);
    TableObject eventos(&db);
    eventos.setTableName(QStringLiteral("EVENTOS"));
    eventos.setIndexFieldNames(index);
    eventos.Open();
    QCOMPARE(columnValues(eventos, QStringLiteral("RowKey")), keys);

    // The ordering also holds under a filter, and a change of ordering re-reads an open set.
    eventos.setFilter(QStringLiteral("RowKey <> 'zz'"));
    eventos.setFiltered(true);
    QCOMPARE(columnValues(eventos, QStringLiteral("RowKey")), keys);
    eventos.setIndexFieldNames(QStringLiteral("RowKey:D"));
    QCOMPARE(columnValues(eventos, QStringLiteral("RowKey")),
             QStringList({QStringLiteral("k3"), QStringLiteral("k2"), QStringLiteral("k1")}));
    // An unknown field in the index list throws DataSetError.
    QVERIFY_THROWS_EXCEPTION(DataSetError, eventos.setIndexFieldNames(QStringLiteral("Nada:A")));
}

void TestDataSet::collationsOrderAsQtCollatorDoes()
{
    // The collations compare SQLite's UTF-8 bytes directly; every pair must still come out as
    // Qt's collator (what the grids and combos sort with) puts the same texts, in Spanish and in
    // the C locale (read as English), with case ignored or not.
    const QStringList words{QString(), QStringLiteral("a"), QStringLiteral("A"),
                            QStringLiteral("á"), QStringLiteral("Á"), QStringLiteral("Bélgica"),
                            QStringLiteral("Brasil"), QStringLiteral("BÉLGICA"),
                            QStringLiteral("Cáceres"), QStringLiteral("Cuenca"),
                            QStringLiteral("nata"), QStringLiteral("ñandú"), QStringLiteral("Ñandú"),
                            QStringLiteral("oso"), QStringLiteral("12"), QStringLiteral("9"),
                            QStringLiteral("e\u0301"), QStringLiteral("é"), QStringLiteral("Zoë 😀"),
                            QStringLiteral("-x"), QStringLiteral("x y")};
    // Reduces any comparison result to -1, 0 or 1, so QCollator's results and the SQL's can be
    // compared directly.
    const auto sign = [](int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); };
    Database db;
    // Each locale becomes the default in turn. The C locale is paired with an English collator,
    // since it has no collation of its own to compare against.
    for (const QLocale &locale : {QLocale(QLocale::Spanish, QLocale::Spain), QLocale::c()}) {
        LocaleGuard guard(locale);
        QCollator collator(locale.language() == QLocale::C
                               ? QLocale(QLocale::English, QLocale::UnitedStates)
                               : locale);
        for (const bool caseSensitive : {true, false}) {
            collator.setCaseSensitivity(caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
            const QString name = caseSensitive ? QStringLiteral("UNICODE")
                                               : QStringLiteral("UNICODE_NOCASE");
            // ?1 and ?2 are bound to a and b, and coalesce turns the null QString into '' so it
            // compares as empty text. The CASE then yields -1, 0 or 1 under the named collation.
            const QString sql = QStringLiteral("WITH t(a, b) AS (SELECT coalesce(?1, ''), coalesce(?2, '')) "
                                               "SELECT CASE WHEN a = b COLLATE %1 THEN 0 "
                                               "WHEN a < b COLLATE %1 THEN -1 ELSE 1 END FROM t")
                                    .arg(name);
            for (const QString &a : words) {
                for (const QString &b : words) {
                    int expected = sign(collator.compare(a, b));
                    // In case-sensitive mode a collator tie is broken by QString::compare. UNICODE
                    // must therefore order different but collator-equal texts the same way, while
                    // UNICODE_NOCASE keeps such a tie at 0.
                    if (expected == 0 && caseSensitive)
                        expected = sign(a.compare(b));
                    const int got = db.scalar(sql, {a, b}).toInt();
                    if (got != expected)
                        QFAIL(qPrintable(QStringLiteral("%1 %2: '%3' against '%4' gave %5, not %6")
                                             .arg(locale.name(), name, a, b)
                                             .arg(got)
                                             .arg(expected)));
                }
            }
        }
    }
}

// DisableControls nests, so two calls need two EnableControls. While controls are disabled no
// DataSource signal fires, even though the set moves, posts and runs its own afterPost. The final
// Enable emits one dataSetChanged and one dataChange instead of replaying each step, and
// stateChanged stays silent because the state is Browse before and after. An extra EnableControls
// does nothing, and later moves signal normally.
void TestDataSet::disableControlsSuppressesAndEnableNotifiesOnce()
{
    Database db;
    fillEventos(db);
    TableObject eventos(&db);
    eventos.setTableName(QStringLiteral("EVENTOS"));
    eventos.Open();
    DataSource source;
    source.setDataSet(&eventos);
    QSignalSpy changed(&source, &DataSource::dataSetChanged);
    QSignalSpy record(&source, &DataSource::recordChanged);
    QSignalSpy scrolled(&source, &DataSource::scrolled);
    QSignalSpy state(&source, &DataSource::stateChanged);
    QSignalSpy dataChange(&source, &DataSource::dataChange);
    QSignalSpy afterPost(&eventos, &DataSet::afterPost);

    eventos.DisableControls();
    eventos.DisableControls();
    QVERIFY(eventos.ControlsDisabled());
    eventos.Next();
    eventos.Edit();
    eventos.FieldByName(QStringLiteral("Nombre"))->setAsString(QStringLiteral("x"));
    eventos.Post();
    eventos.Append();
    eventos.Cancel();
    eventos.EnableControls();
    // One Enable after two Disables still leaves controls disabled.
    QVERIFY(eventos.ControlsDisabled());
    QCOMPARE(changed.count() + record.count() + scrolled.count() + state.count() + dataChange.count(), 0);
    QCOMPARE(afterPost.count(), 1); // events are not controls: they still run

    eventos.EnableControls();
    QVERIFY(!eventos.ControlsDisabled());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(dataChange.count(), 1);
    QCOMPARE(state.count(), 0); // browse before and after
    QCOMPARE(record.count() + scrolled.count(), 0);

    eventos.EnableControls(); // unbalanced: no effect
    QCOMPARE(changed.count(), 1);
    // With controls back on, Next emits scrolled.
    eventos.Next();
    QCOMPARE(scrolled.count(), 1);
}

// Setting a field emits recordChanged and dataChange, each carrying that Field pointer. While the
// DataSource itself is disabled it drops these signals. Enabling it again emits stateChanged once
// to catch up with the Edit state the set is in. Post then changes the state back to Browse and
// ends with a dataChange whose field is null.
void TestDataSet::dataSourceNotifiesChangedField()
{
    Database db;
    fillEventos(db);
    TableObject eventos(&db);
    eventos.setTableName(QStringLiteral("EVENTOS"));
    eventos.Open();
    DataSource source;
    source.setDataSet(&eventos);
    QSignalSpy dataChange(&source, &DataSource::dataChange);
    QSignalSpy record(&source, &DataSource::recordChanged);
    QSignalSpy state(&source, &DataSource::stateChanged);

    eventos.Edit();
    QCOMPARE(state.count(), 1);
    // Entering Edit may already have emitted these signals; clearing the spies isolates the field
    // change.
    dataChange.clear();
    record.clear();
    Field *importe = eventos.FieldByName(QStringLiteral("Importe"));
    importe->setAsFloat(7);
    QCOMPARE(record.count(), 1);
    QCOMPARE(record.at(0).at(0).value<Field *>(), importe);
    QCOMPARE(dataChange.count(), 1);
    QCOMPARE(dataChange.at(0).at(0).value<Field *>(), importe);

    source.setEnabled(false);
    importe->setAsFloat(8);
    QCOMPARE(record.count(), 1);
    source.setEnabled(true); // catches up: whole set and state
    QCOMPARE(state.count(), 2);
    eventos.Post();
    QCOMPARE(state.count(), 3);
    QVERIFY(dataChange.last().at(0).value<Field *>() == nullptr);
}

void TestDataSet::beforePostAbortLeavesEverythingAsItWas()
{
    Database db;
    fillEventos(db);
    TableObject eventos(&db);
    eventos.setTableName(QStringLiteral("EVENTOS"));
    eventos.Open();
    bool refuse = true;
    // refuse is captured by reference, so the test can switch the refusal off before the second
    // Post. While it is set, Post throws Abort, the set stays in Edit with its buffer, and nothing
    // reaches the table.
    connect(&eventos, &DataSet::beforePost, &eventos, [&refuse](DataSet *) {
        if (refuse)
            throw Abort();
    });
    eventos.Edit();
    eventos.FieldByName(QStringLiteral("Nombre"))->setAsString(QStringLiteral("no"));
    QVERIFY_THROWS_EXCEPTION(Abort, eventos.Post());
    QCOMPARE(eventos.State(), DataSet::DataSetState::Edit);
    QCOMPARE(db.scalar(QStringLiteral("SELECT Nombre FROM EVENTOS WHERE RowKey = 'k1'")).toString(),
             QStringLiteral("España"));
    refuse = false;
    // The same buffered change, kept from the refused attempt, is written now.
    eventos.Post();
    QCOMPARE(db.scalar(QStringLiteral("SELECT Nombre FROM EVENTOS WHERE RowKey = 'k1'")).toString(),
             QStringLiteral("no"));
}

// Values set by a newRecord handler count as defaults, so the new row is not Modified after
// Append. The handler may fill a field that is read-only, while a write from the caller to that
// same field throws. Posting writes the defaults.
void TestDataSet::newRecordFillsDefaults()
{
    Database db;
    db.exec(kEventosDdl);
    TableObject eventos(&db);
    eventos.setTableName(QStringLiteral("EVENTOS"));
    eventos.Open();
    // Read-only is set on the open field before any Append, so it is already in force when the
    // handler runs.
    eventos.FieldByName(QStringLiteral("PartitionKey"))->setReadOnly(true);
    connect(&eventos, &DataSet::newRecord, &eventos, [](DataSet *ds) {
        ds->FieldByName(QStringLiteral("PartitionKey"))->setAsString(QStringLiteral("user@x"));
        ds->FieldByName(QStringLiteral("Realizado"))->setAsBoolean(false);
    });
    eventos.Append();
    QVERIFY(!eventos.Modified()); // defaults alone leave the row unmodified, as the system does
    QCOMPARE(eventos.FieldByName(QStringLiteral("PartitionKey"))->AsString(), QStringLiteral("user@x"));
    QVERIFY_THROWS_EXCEPTION(DataSetError,
                             eventos.FieldByName(QStringLiteral("PartitionKey"))->setAsString(QStringLiteral("y")));
    eventos.FieldByName(QStringLiteral("RowKey"))->setAsString(QStringLiteral("k"));
    eventos.Post();
    // Realizado false is stored as 0, so the concatenation ends in '0'.
    QCOMPARE(db.scalar(QStringLiteral("SELECT PartitionKey || Realizado FROM EVENTOS")).toString(),
             QStringLiteral("user@x0"));
    // An untouched new row is dropped when the cursor moves.
    eventos.Append();
    eventos.First();
    // The Append above had only defaults, so moving to First drops it and the count stays at 1.
    QCOMPARE(eventos.RecordCount(), 1);
}

// A Field object keeps its identity and its display settings across Close and Open. Closing
// empties the field list and nulls the value. Reopening, even with other SQL, binds the same
// pointer again by name (case aside) with Visible and DisplayLabel kept. fieldDefs records the
// table each result column came from.
void TestDataSet::fieldsSurviveReopen()
{
    Database db;
    fillEventos(db);
    Query query(&db);
    // RowKey=NULL is never true in SQL, so the first open has fields but no rows.
    query.setSQL(QStringLiteral("SELECT * FROM EVENTOS WHERE RowKey=NULL "));
    query.Open();
    QVERIFY(query.IsEmpty());
    // One field per EVENTOS column: nine in all.
    QCOMPARE(query.FieldCount(), 9);
    Field *nombre = query.FieldByName(QStringLiteral("Nombre"));
    nombre->setVisible(false);
    nombre->setDisplayLabel(QStringLiteral("Nombre del evento"));
    query.Close();
    QCOMPARE(query.FieldCount(), 0);
    QVERIFY(query.FindField(QStringLiteral("Nombre")) == nullptr);
    QVERIFY(nombre->IsNull());
    query.setSQL(QStringLiteral("SELECT * FROM EVENTOS"));
    query.Open();
    QCOMPARE(query.FieldByName(QStringLiteral("NOMBRE")), nombre);
    QVERIFY(!nombre->Visible());
    QCOMPARE(nombre->DisplayLabel(), QStringLiteral("Nombre del evento"));
    QCOMPARE(nombre->AsString(), QStringLiteral("España"));
    QCOMPARE(query.fieldDefs().at(nombre->Index()).originTable, QStringLiteral("EVENTOS"));
}

// Values are stored directly as SQL literals, bypassing the data set, and Value must read them as
// the declared kind. Date texts may use ISO with a T, a zone mark or padding. A number in a
// DATETIME column is a day count from 1899-12-30, so 36557.5 is noon on 2000-02-01. Text that
// cannot be read as the kind, including a non-ASCII tail, gives a null QVariant, and an INTEGER
// column truncates 2.5 to 2.
void TestDataSet::storedValuesReadAsTheirKind_data()
{
    QTest::addColumn<QString>("declared");
    QTest::addColumn<QString>("stored"); // an SQL literal
    QTest::addColumn<QVariant>("expected");

    const QDate day(2000, 2, 1);
    QTest::newRow("date text") << "DATE" << "'2000-02-01 00:00:00.000'" << QVariant(day);
    QTest::newRow("date, date only") << "DATE" << "'2000-02-01'" << QVariant(day);
    QTest::newRow("date-time with T and zone") << "DATETIME" << "'2000-02-01T10:20:30Z'"
                                               << QVariant(tarvelo::util::wallClock(day, QTime(10, 20, 30)));
    QTest::newRow("date-time, long padded text") << "DATETIME"
                                                 << "'   2000-02-01 10:20:30.500                    '"
                                                 << QVariant(tarvelo::util::wallClock(day, QTime(10, 20, 30, 500)));
    QTest::newRow("date-time as a day number") << "DATETIME" << "36557.5"
                                               << QVariant(tarvelo::util::wallClock(day, QTime(12, 0)));
    QTest::newRow("time text") << "TIME" << "'08:15'" << QVariant(QTime(8, 15));
    QTest::newRow("date, not ASCII") << "DATE" << "'2000-02-01 más'" << QVariant();
    QTest::newRow("date, not a date") << "DATE" << "'mañana'" << QVariant();
    QTest::newRow("text of a number") << "NVARCHAR(20)" << "12.5" << QVariant(QStringLiteral("12.5"));
    QTest::newRow("text, accented") << "NVARCHAR(20)" << "'Cáceres'" << QVariant(QStringLiteral("Cáceres"));
    QTest::newRow("float from text") << "FLOAT" << "' 12.5 '" << QVariant(12.5);
    QTest::newRow("boolean from text") << "BIT" << "'True'" << QVariant(true);
    QTest::newRow("integer from a fraction") << "INTEGER" << "2.5" << QVariant(qlonglong(2));
    QTest::newRow("integer, not a number") << "INTEGER" << "'doce'" << QVariant();
    QTest::newRow("null") << "DATE" << "NULL" << QVariant();
}

void TestDataSet::storedValuesReadAsTheirKind()
{
    QFETCH(QString, declared);
    QFETCH(QString, stored);
    QFETCH(QVariant, expected);

    Database db;
    // Both statements go in one exec call. The %2 literal is placed in the SQL exactly as given,
    // which is how each storage class is produced.
    db.exec(QStringLiteral("CREATE TABLE T(RowKey NVARCHAR(255) PRIMARY KEY, X %1); "
                           "INSERT INTO T VALUES ('a', %2)").arg(declared, stored));
    TableObject table(&db);
    table.setTableName(QStringLiteral("T"));
    table.Open();
    QCOMPARE(table.FieldByName(QStringLiteral("X"))->Value(), expected);
}

// Milliseconds survive the round trip as yyyy-MM-dd HH:mm:ss.zzz text, a cleared field is stored
// as NULL, and a UTC value is stored with its own figures. Reopening with Fecha descending puts c
// (23:59:59.999) first, then a, and the NULL row b last. A null date-time reads as an invalid
// QDateTime, empty text and 0.0.
void TestDataSet::dateTimeWithMillisecondsAndNullDateRoundTrip()
{
    Database db;
    db.exec(kEventosDdl);
    TableObject eventos(&db);
    eventos.setTableName(QStringLiteral("EVENTOS"));
    eventos.Open();
    const QDateTime when = tarvelo::util::wallClock(QDate(2021, 5, 3), QTime(14, 5, 9, 87));
    eventos.Append();
    eventos.FieldByName(QStringLiteral("RowKey"))->setAsString(QStringLiteral("a"));
    eventos.FieldByName(QStringLiteral("Fecha"))->setAsDateTime(when);
    eventos.Post();
    eventos.Append();
    eventos.FieldByName(QStringLiteral("RowKey"))->setAsString(QStringLiteral("b"));
    eventos.FieldByName(QStringLiteral("Fecha"))->setAsDateTime(when);
    // Clear after setting must store NULL, not the value set just before.
    eventos.FieldByName(QStringLiteral("Fecha"))->Clear();
    eventos.Post();
    // A UTC value keeps its parts: no time-zone conversion.
    eventos.Append();
    eventos.FieldByName(QStringLiteral("RowKey"))->setAsString(QStringLiteral("c"));
    eventos.FieldByName(QStringLiteral("Fecha"))->setValue(
        QDateTime::fromString(QStringLiteral("2021-05-03T23:59:59.999Z"), Qt::ISODateWithMs));
    eventos.Post();

    QCOMPARE(db.scalar(QStringLiteral("SELECT Fecha FROM EVENTOS WHERE RowKey = 'a'")).toString(),
             QStringLiteral("2021-05-03 14:05:09.087"));
    QVERIFY(!db.scalar(QStringLiteral("SELECT Fecha FROM EVENTOS WHERE RowKey = 'b'")).isValid());
    QCOMPARE(db.scalar(QStringLiteral("SELECT Fecha FROM EVENTOS WHERE RowKey = 'c'")).toString(),
             QStringLiteral("2021-05-03 23:59:59.999"));

    eventos.Close();
    // The index is set while the set is closed, so the Open that follows reads in that order.
    eventos.setIndexFieldNames(QStringLiteral("Fecha:D"));
    eventos.Open();
    Field *fecha = eventos.FieldByName(QStringLiteral("Fecha"));
    QCOMPARE(eventos.FieldByName(QStringLiteral("RowKey"))->AsString(), QStringLiteral("c"));
    QCOMPARE(fecha->AsDateTime().time(), QTime(23, 59, 59, 999));
    eventos.Next();
    QCOMPARE(fecha->AsDateTime(), when);
    QCOMPARE(fecha->Value().toDateTime(), when);
    eventos.Next();
    QVERIFY(fecha->IsNull());
    QVERIFY(!fecha->AsDateTime().isValid());
    QCOMPARE(fecha->AsString(), QString());
    QCOMPARE(fecha->AsFloat(), 0.0);
}

// A date-time is its figures, whatever the computer's zone and whatever time spec it arrives in:
// typed, stored, read back, compared and counted as days, with the hour the clocks skip or repeat
// in Spain kept as well.
void TestDataSet::dateTimeFiguresInEveryZone_data()
{
    QTest::addColumn<QVariant>("given");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QTime>("time");
    const QDate summer(2026, 7, 15);
    const QDate skipped(2027, 3, 28);
    const QDate repeated(2026, 10, 25);
    QTest::newRow("typed, summer") << QVariant(QStringLiteral("15/07/2026 10:00")) << summer << QTime(10, 0);
    QTest::newRow("typed, skipped hour") << QVariant(QStringLiteral("28/03/2027 2:30")) << skipped << QTime(2, 30);
    QTest::newRow("typed, repeated hour") << QVariant(QStringLiteral("25/10/2026 2:30")) << repeated << QTime(2, 30);
    // An ISO text with an offset keeps its written figures, 02:30, rather than being shifted by
    // the +05:00.
    QTest::newRow("ISO with a zone") << QVariant(QStringLiteral("2027-03-28T02:30:00+05:00")) << skipped << QTime(2, 30);
    QTest::newRow("local date-time") << QVariant(QDateTime(summer, QTime(10, 0))) << summer << QTime(10, 0);
    // A QDateTime in another zone likewise keeps its figures.
    QTest::newRow("another zone's date-time")
        << QVariant(QDateTime(skipped, QTime(2, 30), QTimeZone(QByteArrayLiteral("Asia/Tokyo")))) << skipped << QTime(2, 30);
    // A bare QDate reads as midnight of that day.
    QTest::newRow("a date") << QVariant(repeated) << repeated << QTime(0, 0);
    // 46412.5 days after 1899-12-30 is 2027-01-25 at noon, by the same count the AsFloat check
    // below uses.
    QTest::newRow("a day number") << QVariant(46412.5) << QDate(2027, 1, 25) << QTime(12, 0);
}

// The value is set through setValue and read back before Post. The test then checks the stored
// text and SQLite's date() of it. After reopening it compares Value, the dd/MM/yyyy text, the day
// number and a Locate by a UTC QDateTime with the same figures. The addSecs check requires exactly
// one hour later on the clock face, including on the nights the clocks change.
void TestDataSet::dateTimeFiguresInEveryZone()
{
    QFETCH(QVariant, given);
    QFETCH(QDate, day);
    QFETCH(QTime, time);
    const QDateTime expected = tarvelo::util::wallClock(day, time);
    Database db;
    db.exec(kEventosDdl);
    TableObject eventos(&db);
    eventos.setTableName(QStringLiteral("EVENTOS"));
    eventos.Open();
    eventos.Append();
    eventos.FieldByName(QStringLiteral("RowKey"))->setAsString(QStringLiteral("a"));
    Field *fecha = eventos.FieldByName(QStringLiteral("Fecha"));
    fecha->setValue(given);
    QCOMPARE(fecha->AsDateTime(), expected);
    eventos.Post();
    QCOMPARE(db.scalar(QStringLiteral("SELECT Fecha FROM EVENTOS")).toString(),
             day.toString(Qt::ISODate) + time.toString(QStringLiteral("' 'HH:mm:ss.zzz")));
    QCOMPARE(db.scalar(QStringLiteral("SELECT date(Fecha) FROM EVENTOS")).toString(), day.toString(Qt::ISODate));

    eventos.Close();
    eventos.Open();
    QCOMPARE(fecha->AsDateTime(), expected);
    QCOMPARE(fecha->Value(), QVariant(expected));
    QCOMPARE(fecha->AsDateTime().addSecs(3600).time(), time.addSecs(3600));
    QCOMPARE(fecha->AsString().left(10), day.toString(QStringLiteral("dd/MM/yyyy")));
    // At midnight AsString shows only the date and so ends with the year; otherwise it ends with
    // the time to the second.
    QVERIFY(fecha->AsString().endsWith(time == QTime(0, 0) ? day.toString(QStringLiteral("yyyy"))
                                                           : time.toString(QStringLiteral("HH:mm:ss"))));
    // 1899-12-30 is day 0, and msecsSinceStartOfDay divided by 86400000 adds the fraction of the
    // day: 12:00 gives 0.5.
    QCOMPARE(fecha->AsFloat(), double(QDate(1899, 12, 30).daysTo(day)) + time.msecsSinceStartOfDay() / 86400000.0);
    QVERIFY(eventos.Locate(QStringLiteral("Fecha"), QVariant(QDateTime(day, time, QTimeZone::utc()))));
    QCOMPARE(eventos.Lookup(QStringLiteral("RowKey"), QStringLiteral("a"), QStringLiteral("Fecha")), QVariant(expected));
}

// Under the Spanish default locale a float shows a decimal comma, a date-time shows as dd/MM/yyyy
// HH:mm:ss, and a boolean shows as False. setAsString takes booleans as true/false words or T/F
// letters, dates as day-first text or ISO, and an empty string as null. Whatever the locale, the
// database stores typed values: a null, 0, ISO date-time text, and 12.5 as a number.
void TestDataSet::textConversionsFollowLocale()
{
    Database db;
    fillEventos(db);
    TableObject eventos(&db);
    eventos.setTableName(QStringLiteral("EVENTOS"));
    eventos.Open();
    Field *importe = eventos.FieldByName(QStringLiteral("Importe"));
    Field *realizado = eventos.FieldByName(QStringLiteral("Realizado"));
    Field *fecha = eventos.FieldByName(QStringLiteral("Fecha"));

    // The locale is switched only after the fields are fetched. The guard restores it when the
    // test returns.
    LocaleGuard spain(QLocale(QLocale::Spanish, QLocale::Spain));
    QCOMPARE(importe->AsString(), QStringLiteral("10,5"));
    QCOMPARE(fecha->AsString(), QStringLiteral("03/05/2021 10:00:00"));
    QCOMPARE(realizado->AsString(), QStringLiteral("False"));
    eventos.Edit();
    importe->setAsString(QStringLiteral("1234,75"));
    QCOMPARE(importe->AsFloat(), 1234.75);
    // The other separator fails, so that callers can convert again with it swapped.
    QVERIFY_THROWS_EXCEPTION(DataSetError, importe->setAsString(QStringLiteral("12.5")));
    // A grouping dot is refused as well, even with the correct decimal comma.
    QVERIFY_THROWS_EXCEPTION(DataSetError, importe->setAsString(QStringLiteral("1.234,75")));
    realizado->setAsString(QStringLiteral("true"));
    QVERIFY(realizado->AsBoolean());
    realizado->setAsString(QStringLiteral("F"));
    QVERIFY(!realizado->AsBoolean());
    // 'sí' is not an accepted boolean text, so it throws even under the Spanish locale.
    QVERIFY_THROWS_EXCEPTION(DataSetError, realizado->setAsString(QStringLiteral("sí")));
    fecha->setAsString(QStringLiteral("4/6/2022 9:15"));
    QCOMPARE(fecha->AsDateTime(), tarvelo::util::wallClock(QDate(2022, 6, 4), QTime(9, 15)));
    fecha->setAsString(QStringLiteral("2022-06-05T10:20:30.5Z"));
    QCOMPARE(fecha->AsDateTime(), tarvelo::util::wallClock(QDate(2022, 6, 5), QTime(10, 20, 30, 500)));
    importe->setAsString(QString());
    QVERIFY(importe->IsNull());
    eventos.Post();
    // The expected text is built from typeof(Importe) giving 'null', Realizado giving 0 from the F
    // set last, and the date-time set last, with its .5 seconds stored as .500.
    QCOMPARE(db.scalar(QStringLiteral("SELECT typeof(Importe) || Realizado || Fecha FROM EVENTOS "
                                      "WHERE RowKey = 'k1'"))
                 .toString(),
             QStringLiteral("null02022-06-05 10:20:30.500"));

    eventos.Edit();
    importe->setAsString(QStringLiteral("12,5"));
    eventos.Post();
    QCOMPARE(db.scalar(QStringLiteral("SELECT Importe FROM EVENTOS WHERE RowKey = 'k1'")).toDouble(), 12.5);
}

void TestDataSet::memoTextStaysText()
{
    // MEMO has numeric affinity in SQLite; what the table holds is what the database kept.
    Database db;
    fillEventos(db);
    TableObject eventos(&db);
    eventos.setTableName(QStringLiteral("EVENTOS"));
    eventos.Open();
    eventos.Edit();
    eventos.FieldByName(QStringLiteral("Notas"))->setAsString(QStringLiteral("línea 1\r\nlínea 2"));
    eventos.Post();
    // Refresh re-reads from the database, so the check sees what was stored rather than the
    // buffer, and the CR LF pair must come back intact.
    eventos.Refresh();
    QCOMPARE(eventos.FieldByName(QStringLiteral("Notas"))->AsString(), QStringLiteral("línea 1\r\nlínea 2"));
}

// A Query over SELECT * of one table is updatable and names that table and its primary key as the
// update target. Trace under the Nombre order alpha (k3), España (k1), ÑANDÚ (k2): edit k3 to
// Importe 99, insert k4 before it at RecNo 1, then go to Last, which is k2, and delete it. That
// leaves k1:10.5, k3:99.0 and k4 with a NULL Importe.
void TestDataSet::queryWritesThroughToItsBaseTable()
{
    Database db;
    fillEventos(db);
    Query query(&db);
    query.setObjectName(QStringLiteral("QueryMaster"));
    query.setSQL(QStringLiteral("SELECT * FROM EVENTOS\r\nORDER BY Nombre\r\n"));
    query.Open();
    QVERIFY(query.isUpdatable());
    QCOMPARE(query.updateTable(), QStringLiteral("EVENTOS"));
    QCOMPARE(query.updateKeyFields(), QStringList{QStringLiteral("RowKey")});
    // The SQL's own ORDER BY is the database's binary order.
    QCOMPARE(columnValues(query, QStringLiteral("RowKey")),
             QStringList({QStringLiteral("k1"), QStringLiteral("k3"), QStringLiteral("k2")}));

    // Setting IndexFieldNames replaces the SQL's binary order with the collated order used by the
    // edits below.
    query.setIndexFieldNames(QStringLiteral("Nombre"));
    query.First();
    query.Edit();
    query.FieldByName(QStringLiteral("Importe"))->setAsFloat(99);
    query.Post();
    query.Insert();
    query.FieldByName(QStringLiteral("RowKey"))->setAsString(QStringLiteral("k4"));
    query.FieldByName(QStringLiteral("Nombre"))->setAsString(QStringLiteral("zeta"));
    query.Post();
    QCOMPARE(query.RecNo(), 1); // inserted before the row it was on
    query.Last();
    query.Delete();
    QCOMPARE(db.scalar(QStringLiteral("SELECT group_concat(RowKey || ':' || ifnull(Importe, '-'), ',') "
                                      "FROM (SELECT * FROM EVENTOS ORDER BY RowKey)"))
                 .toString(),
             QStringLiteral("k1:10.5,k3:99.0,k4:-"));

    // An alias and an expression: the alias writes its column, the expression is not written.
    Query aliased(&db);
    aliased.setSQL(QStringLiteral("SELECT RowKey, Nombre AS Titulo, Importe * 2 AS Doble FROM EVENTOS"));
    aliased.Open();
    QVERIFY(aliased.isUpdatable());
    // Doble comes from an expression, yet it still gets a float field.
    QCOMPARE(aliased.FieldByName(QStringLiteral("Doble"))->kind(), FieldKind::Float);
    aliased.Edit();
    aliased.FieldByName(QStringLiteral("Titulo"))->setAsString(QStringLiteral("renombrado"));
    aliased.FieldByName(QStringLiteral("Doble"))->setAsFloat(1);
    aliased.Post();
    QCOMPARE(db.scalar(QStringLiteral("SELECT Nombre FROM EVENTOS WHERE RowKey = ?"),
                       {aliased.FieldByName(QStringLiteral("RowKey"))->AsString()})
                 .toString(),
             QStringLiteral("renombrado"));
}

// A query over a join is not updatable. Edit and field writes are allowed, but Post throws
// DataSetError and leaves the set in Edit, and Cancel then discards the change. COUNT(*) becomes a
// LargeInt field, and MAX(Fecha) reads as the stored text rather than a formatted date-time.
void TestDataSet::queryOverJoinIsReadOnly()
{
    Database db;
    fillEventos(db);
    db.exec(QStringLiteral("CREATE TABLE PAISES(RowKey NVARCHAR(255), Nombre NVARCHAR(255), "
                           "PRIMARY KEY(`ROWKEY`)); INSERT INTO PAISES VALUES ('p1', 'España')"));
    Query query(&db);
    query.setSQL(QStringLiteral("SELECT e.RowKey, p.Nombre FROM EVENTOS e JOIN PAISES p "
                                "ON p.Nombre = e.Nombre"));
    query.Open();
    // Only España exists in both tables, so the join yields one row.
    QCOMPARE(query.RecordCount(), 1);
    QVERIFY(!query.isUpdatable());
    query.Edit();
    query.FieldByName(QStringLiteral("Nombre"))->setAsString(QStringLiteral("x"));
    QVERIFY_THROWS_EXCEPTION(DataSetError, query.Post());
    QCOMPARE(query.State(), DataSet::DataSetState::Edit);
    query.Cancel();

    Query counter(&db);
    counter.setSQL(QStringLiteral("SELECT COUNT(*) AS N, MAX(Fecha) AS T FROM EVENTOS"));
    counter.Open();
    QCOMPARE(counter.FieldByName(QStringLiteral("N"))->kind(), FieldKind::LargeInt);
    QCOMPARE(counter.FieldByName(QStringLiteral("N"))->AsInteger(), 3);
    QCOMPARE(counter.FieldByName(QStringLiteral("T"))->AsString(), QStringLiteral("2021-05-03 10:00:00.000"));
}

// Named parameters are matched regardless of case and with or without their leading colon. ExecSQL
// returns the affected row count, which RowsAffected also keeps, and Open on a statement that
// returns no rows throws DataSetError. With two statements, the count returned is 2, the DELETE's
// count, not the 3 of both statements together.
void TestDataSet::queryParametersAndExecSql()
{
    Database db;
    fillEventos(db);
    Query query(&db);
    query.setSQL(QStringLiteral("UPDATE EVENTOS SET Realizado = :Hecho WHERE Importe > :minimo"));
    query.setParam(QStringLiteral("HECHO"), true);
    query.setParam(QStringLiteral(":Minimo"), 0);
    // Importe > 0 holds for k1 (10.5) and k2 (3), so two rows change.
    QCOMPARE(query.ExecSQL(), 2);
    QCOMPARE(query.RowsAffected(), 2);
    QVERIFY_THROWS_EXCEPTION(DataSetError, query.Open()); // returns no rows

    query.setSQL(QStringLiteral("SELECT RowKey FROM EVENTOS WHERE Realizado = :hecho ORDER BY RowKey"));
    // The value set earlier for hecho is still bound after setSQL changes the text, so true
    // selects k1 and k2.
    query.Open();
    QCOMPARE(columnValues(query, QStringLiteral("RowKey")),
             QStringList({QStringLiteral("k1"), QStringLiteral("k2")}));

    query.setSQL(QStringLiteral("INSERT INTO EVENTOS (RowKey) VALUES ('k9'); "
                                "DELETE FROM EVENTOS WHERE RowKey IN ('k1', 'k2')"));
    QCOMPARE(query.ExecSQL(), 2);
    QCOMPARE(db.scalar(QStringLiteral("SELECT group_concat(RowKey) FROM EVENTOS")).toString(),
             QStringLiteral("k3,k9"));
    query.setSQL(QStringLiteral("SELECT * FROM NADA"));
    // A missing table gives a DatabaseError, a different type from DataSetError.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, query.Open());
}

// Posting an edit to a row deleted behind the set's back throws and stays in Edit. Delete of such
// a row succeeds and just removes it from the set. A copy made by cloneForWorker writes whole rows
// instead. Editing the deleted k2 puts the complete row back, and appending an existing key
// replaces that row whole, so k7's earlier Importe of 1 becomes NULL.
void TestDataSet::updateOfRowDeletedElsewhere()
{
    Database db;
    fillEventos(db);
    TableObject shown(&db);
    shown.setTableName(QStringLiteral("EVENTOS"));
    shown.Open();
    db.exec(QStringLiteral("DELETE FROM EVENTOS WHERE RowKey = 'k1'"));

    shown.Edit();
    shown.FieldByName(QStringLiteral("Nombre"))->setAsString(QStringLiteral("perdido"));
    QVERIFY_THROWS_EXCEPTION(DataSetError, shown.Post());
    QCOMPARE(shown.State(), DataSet::DataSetState::Edit);
    shown.Cancel();
    shown.Delete(); // the row is gone already: nothing to refuse
    QCOMPARE(shown.RecordCount(), 2);

    // A worker's copy writes a whole row either way.
    auto copy = shown.cloneForWorker();
    // The copy reads the table when it opens, before k2 is deleted, so k2 is still among its own
    // rows.
    copy->Open();
    db.exec(QStringLiteral("DELETE FROM EVENTOS WHERE RowKey = 'k2'"));
    QVERIFY(copy->Locate(QStringLiteral("RowKey"), QStringLiteral("k2")));
    copy->Edit();
    copy->FieldByName(QStringLiteral("Importe"))->setAsFloat(4);
    copy->Post();
    addEvento(db, QStringLiteral("k7"), QStringLiteral("ya estaba"), 1, false);
    copy->Append();
    copy->FieldByName(QStringLiteral("RowKey"))->setAsString(QStringLiteral("k7"));
    copy->FieldByName(QStringLiteral("Nombre"))->setAsString(QStringLiteral("del worker"));
    copy->Post();
    QCOMPARE(db.scalar(QStringLiteral("SELECT Nombre || '/' || Importe FROM EVENTOS WHERE RowKey = 'k2'"))
                 .toString(),
             QStringLiteral("ÑANDÚ/4.0"));
    QCOMPARE(db.scalar(QStringLiteral("SELECT Nombre || '/' || ifnull(Importe, '-') FROM EVENTOS "
                                      "WHERE RowKey = 'k7'"))
                 .toString(),
             QStringLiteral("del worker/-"));
}

// Refresh re-reads and puts the cursor back on the same key. Once k0 is added ahead in RowKey
// order, k2 is the third of four rows and shows the name changed outside. When k2 itself is gone,
// the cursor keeps its position, 3, which now holds k3.
void TestDataSet::refreshKeepsCurrentRow()
{
    Database db;
    fillEventos(db);
    TableObject eventos(&db);
    eventos.setTableName(QStringLiteral("EVENTOS"));
    eventos.setIndexFieldNames(QStringLiteral("RowKey"));
    eventos.Open();
    QVERIFY(eventos.Locate(QStringLiteral("RowKey"), QStringLiteral("k2")));
    addEvento(db, QStringLiteral("k0"), QStringLiteral("primero"), 0, false);
    db.exec(QStringLiteral("UPDATE EVENTOS SET Nombre = 'otro' WHERE RowKey = 'k2'"));
    eventos.Refresh();
    QCOMPARE(eventos.RecordCount(), 4);
    QCOMPARE(eventos.RecNo(), 3);
    QCOMPARE(eventos.FieldByName(QStringLiteral("Nombre"))->AsString(), QStringLiteral("otro"));
    db.exec(QStringLiteral("DELETE FROM EVENTOS WHERE RowKey = 'k2'"));
    eventos.Refresh();
    QCOMPARE(eventos.RecNo(), 3);
    QCOMPARE(eventos.FieldByName(QStringLiteral("RowKey"))->AsString(), QStringLiteral("k3"));
}

// Without a primary key, rows are written by SQLite's rowid, so two identical rows can each be
// edited or deleted on their own. Trace: the last 'a' becomes 'b', 'c' is appended, and the first
// 'a' is deleted, leaving b and c.
void TestDataSet::tableWithoutPrimaryKeyWritesByRowId()
{
    Database db;
    db.exec(QStringLiteral("CREATE TABLE DIARIO(Texto NVARCHAR(255), Importe FLOAT); "
                           "INSERT INTO DIARIO VALUES ('a', 1), ('a', 1)"));
    TableObject diario(&db);
    diario.setTableName(QStringLiteral("DIARIO"));
    diario.Open();
    QCOMPARE(diario.FieldCount(), 2); // the row id is no field
    diario.Last();
    diario.Edit();
    diario.FieldByName(QStringLiteral("Texto"))->setAsString(QStringLiteral("b"));
    diario.Post();
    diario.Append();
    diario.FieldByName(QStringLiteral("Texto"))->setAsString(QStringLiteral("c"));
    diario.Post();
    diario.First();
    diario.Delete();
    QCOMPARE(db.scalar(QStringLiteral("SELECT group_concat(Texto) FROM DIARIO")).toString(),
             QStringLiteral("b,c"));
}

// A Savepoint rolls back to its start when it is destroyed without release. The inner one is never
// released, so its DELETE of every row is undone while the outer one's delete of k1 stays, leaving
// 2 rows. Once released, the outer savepoint keeps that change.
void TestDataSet::savepointRollsBackUnlessReleased()
{
    Database db;
    fillEventos(db);
    {
        Savepoint outer(db);
        db.exec(QStringLiteral("DELETE FROM EVENTOS WHERE RowKey = 'k1'"));
        {
            Savepoint inner(db);
            db.exec(QStringLiteral("DELETE FROM EVENTOS"));
        }
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM EVENTOS")).toInt(), 2);
        outer.release();
    }
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM EVENTOS")).toInt(), 2);
    // The INSERT into a missing table throws, so release is never reached. The savepoint's
    // destructor then undoes the DELETE, and the count stays at 2 once the error is caught.
    try {
        Savepoint failing(db);
        db.exec(QStringLiteral("DELETE FROM EVENTOS"));
        db.exec(QStringLiteral("INSERT INTO NADA VALUES (1)"));
        failing.release();
    } catch (const DatabaseError &) {
    }
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM EVENTOS")).toInt(), 2);
}

// Backup writes the database to one file. After close the in-memory database is empty, and Restore
// loads the file back with its rows and millisecond times. restoreFrom throws DatabaseError for a
// file that is not a database or does not exist, and the current data stays as it was.
void TestDataSet::backupToFileAndRestore()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("DB.db"));
    Database db;
    fillEventos(db);
    DatabaseBackup backup;
    backup.setDatabase(&db);
    backup.setDatabaseFile(file);
    backup.Backup();
    QVERIFY(QFile::exists(file));
    // QDir::Hidden is included so that any leftover hidden file would also show up beside the
    // backup.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("DB.db")});

    // Closing discards the in-memory database; the next use starts empty.
    db.close();
    QVERIFY(db.tableNames().isEmpty());
    backup.Restore();
    QCOMPARE(db.tableNames(), QStringList{QStringLiteral("EVENTOS")});
    TableObject eventos(&db);
    eventos.setTableName(QStringLiteral("EVENTOS"));
    eventos.Open();
    QVERIFY(eventos.Locate(QStringLiteral("RowKey"), QStringLiteral("k2")));
    QCOMPARE(eventos.FieldByName(QStringLiteral("Fecha"))->AsDateTime().time(), QTime(9, 30, 0, 250));

    // A file that is no database is refused and the database stays as it was.
    const QString junk = dir.filePath(QStringLiteral("junk.db"));
    QFile out(junk);
    QVERIFY(out.open(QIODevice::WriteOnly));
    // The file is filled with 'x' bytes, so it exists but is not a database.
    out.write(QByteArray(4096, 'x'));
    out.close();
    QVERIFY_THROWS_EXCEPTION(DatabaseError, db.restoreFrom(junk));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, db.restoreFrom(dir.filePath(QStringLiteral("none.db"))));
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM EVENTOS")).toInt(), 3);
}

void TestDataSet::workerAppendsWhileMainThreadReads()
{
    // Each entity is two writes (the row, then its amount) inside one savepoint: the main thread
    // must never see a row whose amount is missing or does not match its name.
    constexpr int kRows = 5000;
    Database db;
    db.exec(kEventosDdl);
    TableObject shown(&db);
    shown.setObjectName(QStringLiteral("Eventos"));
    shown.setTableName(QStringLiteral("EVENTOS"));
    shown.Open();

    // done ends the main loop. failure and failureText carry an exception out of the worker so it
    // can be reported after wait.
    std::atomic<bool> done{false};
    std::exception_ptr failure;
    QString failureText;
    // The worker opens its own copy of shown through cloneForWorker. It writes each row in two
    // posts inside one savepoint that is released only after both, so a reader must never see a
    // row half written.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            auto copy = shown.cloneForWorker();
            copy->Open();
            for (int i = 0; i < kRows; ++i) {
                Savepoint entity(db);
                copy->Append();
                copy->FieldByName(QStringLiteral("RowKey"))->setAsString(QStringLiteral("r%1").arg(i));
                copy->FieldByName(QStringLiteral("Nombre"))->setAsString(QStringLiteral("n%1").arg(i));
                copy->Post();
                copy->Edit();
                copy->FieldByName(QStringLiteral("Importe"))->setAsFloat(i);
                copy->Post();
                entity.release();
            }
        } catch (const std::exception &e) {
            failureText = QString::fromUtf8(e.what());
            failure = std::current_exception();
        }
        done = true;
    }));
    worker->start();

    Query check(&db);
    // Torn counts rows whose Importe is null or does not match the number in Nombre; it must be 0
    // on every read.
    check.setSQL(QStringLiteral("SELECT COUNT(*) AS Total, "
                                "SUM(Importe IS NULL OR Nombre <> 'n' || CAST(Importe AS INTEGER)) AS Torn "
                                "FROM EVENTOS"));
    int reads = 0;
    int lastTotal = 0;
    // Each pass re-reads the counts and checks they never decrease. It then refreshes shown and
    // checks that its last row is whole, and every seventh pass also closes and reopens shown.
    while (!done) {
        check.Close();
        check.Open();
        const int total = check.FieldByName(QStringLiteral("Total"))->AsInteger();
        QCOMPARE(check.FieldByName(QStringLiteral("Torn"))->AsInteger(), 0);
        QVERIFY(total >= lastTotal);
        lastTotal = total;
        shown.Refresh();
        // shown is refreshed after the count was read, so it can only hold as many rows or more.
        QVERIFY(shown.RecordCount() >= total);
        if (!shown.IsEmpty()) {
            shown.Last();
            const Field *importe = shown.FieldByName(QStringLiteral("Importe"));
            QVERIFY(!importe->IsNull());
            QCOMPARE(shown.FieldByName(QStringLiteral("Nombre"))->AsString(),
                     QStringLiteral("n%1").arg(importe->AsInteger()));
        }
        if (++reads % 7 == 0) {
            shown.Close();
            shown.Open();
        }
    }
    // Waits up to 60 seconds for the worker to finish before checking its result.
    QVERIFY(worker->wait(60000));
    QVERIFY2(!failure, qPrintable(failureText));
    QVERIFY(reads > 0);
    shown.Refresh();
    QCOMPARE(shown.RecordCount(), kRows);
    // Each i gives a distinct Importe, so 5000 distinct values means every row received its second
    // write.
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(DISTINCT Importe) FROM EVENTOS")).toInt(), kRows);
}

// The table is exposed to QJSEngine under its object name. Scripts call the same methods as C++
// and use AsString, AsFloat, AsBoolean, Filter, Filtered, Eof and RecordCount as properties, with
// ClassName returning the class-name strings.
void TestDataSet::scriptsUseTheSystemNames()
{
    Database db;
    fillEventos(db);
    TableObject eventos(&db);
    eventos.setObjectName(QStringLiteral("Eventos"));
    eventos.setTableName(QStringLiteral("EVENTOS"));
    eventos.setIndexFieldNames(QStringLiteral("RowKey"));
    QJSEngine engine;
    engine.globalObject().setProperty(QStringLiteral("Eventos"), engine.newQObject(&eventos));
    // CppOwnership stops the engine from deleting eventos, which lives on the stack.
    QJSEngine::setObjectOwnership(&eventos, QJSEngine::CppOwnership);

    const QJSValue result = engine.evaluate(QStringLiteral(
        "Eventos.Open();"
        "var names = [];"
        "Eventos.First();"
        "while (!Eventos.Eof) { names.push(Eventos.FieldByName('Nombre').AsString); Eventos.Next(); }"
        "Eventos.Locate('Nombre', 'ÑANDÚ', 0);"
        "Eventos.Edit();"
        "Eventos.FieldByName('Importe').AsFloat = Eventos.FieldByName('Importe').AsFloat + 1;"
        "Eventos.FieldByName('Realizado').AsBoolean = false;"
        "Eventos.Post();"
        "Eventos.Filter = 'Realizado = false'; Eventos.Filtered = true;"
        "names.join('|') + ' ' + Eventos.RecordCount + ' ' + Eventos.ClassName() + ' '"
        "+ Eventos.FieldByName('Importe').ClassName();"));
    QVERIFY2(!result.isError(), qPrintable(result.toString()));
    // The names are in RowKey order. RecordCount is 3 because k2 was set to false, so every row
    // passes the filter, and k2's Importe goes from 3 to 4.
    QCOMPARE(result.toString(), QStringLiteral("España|ÑANDÚ|alpha 3 TFDTable TFloatField"));
    QCOMPARE(db.scalar(QStringLiteral("SELECT Importe FROM EVENTOS WHERE RowKey = 'k2'")).toDouble(), 4.0);
}

// Each failing call throws a C++ exception that reaches the script as an error a try/catch can
// catch. Left uncaught, evaluate returns an error value whose text names the missing field. The
// same calls made from C++ still throw DataSetError or DatabaseError.
void TestDataSet::scriptErrorsStayInTheScript()
{
    Database db;
    fillEventos(db);
    TableObject eventos(&db);
    eventos.setObjectName(QStringLiteral("Eventos"));
    eventos.setTableName(QStringLiteral("EVENTOS"));
    eventos.Open();
    Query query(&db);
    query.setSQL(QStringLiteral("INSERT INTO NADA VALUES (1)"));
    QJSEngine engine;
    engine.globalObject().setProperty(QStringLiteral("Eventos"), engine.newQObject(&eventos));
    engine.globalObject().setProperty(QStringLiteral("Q"), engine.newQObject(&query));
    QJSEngine::setObjectOwnership(&eventos, QJSEngine::CppOwnership);
    QJSEngine::setObjectOwnership(&query, QJSEngine::CppOwnership);

    // Each of these throws in C++; the script sees an error it can catch.
    const QStringList failing = {
        QStringLiteral("Eventos.FieldByName('Nada')"),
        QStringLiteral("Eventos.FieldByName('Nombre').AsString = 'fuera de edición'"),
        QStringLiteral("Eventos.FieldByName('Nombre').AsFloat"),
        QStringLiteral("Eventos.Edit(); Eventos.FieldByName('Importe').AsString = 'doce'"),
        QStringLiteral("Eventos.IndexFieldNames = 'Nada'"),
        QStringLiteral("Eventos.Locate('Nombre;Importe', 'x', 0)"),
        QStringLiteral("Q.ExecSQL()"),
    };
    for (const QString &code : failing) {
        const QJSValue caught = engine.evaluate(
            QStringLiteral("(function () { try { %1; return 'no error'; } catch (e) { return 'caught'; } })()")
                .arg(code));
        // The snippet is appended to both sides, so a failure message shows which snippet did not
        // throw.
        QCOMPARE(caught.toString() + QLatin1Char(' ') + code, QStringLiteral("caught ") + code);
    }
    const QJSValue uncaught = engine.evaluate(QStringLiteral("Eventos.FieldByName('Nada').AsString"));
    QVERIFY(uncaught.isError());
    QVERIFY(uncaught.toString().contains(QLatin1String("Nada")));
    // One snippet called Edit, so Cancel brings eventos back to Browse before the C++ checks.
    eventos.Cancel();
    // The same names called from C++ still throw, also on objects a script can see.
    QVERIFY_THROWS_EXCEPTION(DataSetError, eventos.FieldByName(QStringLiteral("Nada")));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, query.ExecSQL());
}

// Provides main with a QCoreApplication and no GUI, and runs every slot of TestDataSet.
QTEST_GUILESS_MAIN(TestDataSet)
#include "tst_dataset.moc"
