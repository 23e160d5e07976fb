// Local tables made and widened from the cloud schema, the template's schema copied into a new
// account, and the field editor's changes to an account's schema.

#include "support/CloudTestEnv.h"

#include "data/LocalTables.h"
#include "data/TDataModuleMain.h"
#include "platform/cloud/TableClient.h"
#include "platform/dataset/Database.h"
#include "platform/dataset/Errors.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/TableObject.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

using tarvelo::cloud::CloudColumn;
using tarvelo::cloud::CloudRow;
using tarvelo::cloud::CloudRowList;
using tarvelo::cloud::StorageAccount;
using tarvelo::cloud::TableClient;
using tarvelo::dataset::Database;
using tarvelo::dataset::TableObject;

namespace {

// Name of the cloud table that holds schema entities. Each entity is keyed by an account's
// partition and a table name, and each of its other properties maps a column name to a type word.
const QString kSchema = QStringLiteral("SCHEMA");

QString uniquePartition()
{
    // Id128 gives the UUID as 32 hex digits with no braces or hyphens, so the key is "s" plus 20
    // of them, 21 characters in all. Each test starts on a partition that has no schema entities
    // of its own.
    return QStringLiteral("s") + QUuid::createUuid().toString(QUuid::Id128).left(20);
}

// "name TYPE" for every column of the local table, in order.
QStringList columnsOf(Database &db, const QString &table)
{
    QStringList columns;
    // Columns come in table order with their declared type as written in the definition. That is
    // why a memo column reads "MEMO TEXT", as two words.
    for (const Database::ColumnInfo &c : db.tableInfo(table).columns)
        columns << c.name + u' ' + c.declaredType;
    return columns;
}

} // namespace

// Each private slot is one test against the live cloud account. Every test gets a new data module
// and partition from init, and cleanup destroys the module before the next test.
class TestSchema : public QObject {
    Q_OBJECT

private:
    // Its path is passed as the program directory to every data module in the run, including the
    // second module in the two-machine test.
    QTemporaryDir m_program;
    // Copied from the account that initTestCase checked, and used by every TableClient the helpers
    // create.
    StorageAccount m_account;
    // Replaced in init and released in cleanup, so no dataset or database survives from one test
    // into the next.
    std::unique_ptr<TDataModuleMain> m_dm;

    // With an empty rowKey the filter matches every entity of the partition. Otherwise it matches
    // at most the one entity for that table.
    CloudRowList schemaRows(const QString &partition, const QString &rowKey = {})
    {
        QString filter = QStringLiteral("PartitionKey eq '%1'").arg(partition);
        if (!rowKey.isEmpty())
            filter += QStringLiteral(" and RowKey eq '%1'").arg(rowKey);
        // Only the rows are kept. A query that finds nothing yields an empty list, which is what
        // the fresh-partition checks rely on.
        return TableClient(m_account).queryEntities(kSchema, filter).rows;
    }

    // What the login does before the data is opened.
    void loadSchemas() { m_dm->ListSchemas = schemaRows(m_dm->sPartitionKey); }

    // The account's own schema entity for `table` with these columns.
    void putSchema(const QString &table, const QList<CloudColumn> &columns)
    {
        // RowKey is the table name under the module's current partition, so sPartitionKey must
        // already be set, as init does.
        CloudRow row({{QStringLiteral("PartitionKey"), m_dm->sPartitionKey, {}}, {QStringLiteral("RowKey"), table, {}}});
        // Each column's value is its type word, for example Nombre gets "string". The third member
        // of CloudColumn is left empty here.
        for (const CloudColumn &c : columns)
            row.setColumn(c.name, c.value);
        QVERIFY(TableClient(m_account).insertEntity(kSchema, row));
    }

    // Lets two entities be compared by their columns alone. Keys and the timestamp are dropped,
    // and each remaining property becomes "name=value|type"; a column with no type gives
    // "Nombre=string|".
    static QStringList properties(const CloudRow &row)
    {
        QStringList out;
        for (const CloudColumn &c : row.columns())
            if (c.name != QLatin1String("PartitionKey") && c.name != QLatin1String("RowKey")
                && c.name != QLatin1String("Timestamp"))
                out << c.name + u'=' + c.value + u'|' + c.type;
        return out;
    }

private slots:
    void initTestCase()
    {
        // The temporary directory must exist before any data module is built on its path.
        QVERIFY(m_program.isValid());
        StorageAccount account;
        TARVELO_REQUIRE_CLOUD(account);
        m_account = account;
    }

    // A fresh data module (and so a fresh in-memory database) and account for every test.
    void init()
    {
        // Built on the shared program directory. The existing comment on init notes that the
        // database is in memory, so local tables from earlier tests are gone.
        m_dm = std::make_unique<TDataModuleMain>(TDataModuleMain::Options{m_program.path()});
        // A new partition means that ListSchemas loads empty and the account has no schema entity
        // of its own until a test writes one.
        m_dm->sPartitionKey = uniquePartition();
    }

    void cleanup() { m_dm.reset(); }

    void firstOpenCopiesTheTemplate()
    {
        // The template's own EVENTOS entity is read first, so it can be compared with the copy
        // made for the account.
        const CloudRowList templateRows = schemaRows(QStringLiteral("vask"), QStringLiteral("EVENTOS"));
        QCOMPARE(templateRows.size(), 1);
        loadSchemas();
        // With nothing loaded for the account, the opening has to fall back on the template.
        QVERIFY(m_dm->ListSchemas.isEmpty());

        // This call both creates the local table and writes the account's own copy of the schema
        // entity.
        m_dm->PopulateFromLocalSQL(QStringLiteral("EVENTOS"), m_dm->Eventos);

        // The account has its own entity now, with the template's columns as plain strings.
        const CloudRowList own = schemaRows(m_dm->sPartitionKey, QStringLiteral("EVENTOS"));
        QCOMPARE(own.size(), 1);
        QCOMPARE(properties(own.first()), properties(templateRows.first()));
        // The copy goes to the cloud only. The in-memory list stays as loaded until the next
        // loadSchemas.
        QVERIFY(m_dm->ListSchemas.isEmpty());

        // The three synchronisation columns come first, then the template's columns in order. The
        // type words map to local types: string to NVARCHAR(255), number to FLOAT, date to
        // DATETIME, memo to MEMO TEXT and boolean to BIT.
        QCOMPARE(columnsOf(*m_dm->FDConnectionLocal, QStringLiteral("EVENTOS")),
                 QStringList({"PartitionKey NVARCHAR(255)", "RowKey NVARCHAR(255)", "Timestamp NVARCHAR(30)",
                              "ID_EVENTOS NVARCHAR(255)", "ID_ACTIVIDADES FLOAT", "Actividad NVARCHAR(255)",
                              "Comienzo DATETIME", "Fin DATETIME", "Asunto NVARCHAR(255)", "Mensaje MEMO TEXT",
                              "ID_CONTACTOS NVARCHAR(255)", "Nombre NVARCHAR(255)", "Recurrencia NVARCHAR(255)",
                              "Recurso NVARCHAR(255)", "Realizado BIT"}));
        // RowKey alone is the primary key. PartitionKey is not part of it.
        QCOMPARE(m_dm->FDConnectionLocal->tableInfo(QStringLiteral("EVENTOS")).primaryKey(), QStringList{"RowKey"});
        QVERIFY(m_dm->FDConnectionLocal->tableNames().contains(QStringLiteral("EVENTOS")));

        QVERIFY(m_dm->Eventos->Active());
        QCOMPARE(m_dm->Eventos->Tag(), 0);
        QCOMPARE(m_dm->Eventos->TableName(), QStringLiteral("EVENTOS"));
        // Field classes follow the declared local type: DATETIME gives TDateTimeField, BIT gives
        // TBooleanField and FLOAT gives TFloatField.
        QCOMPARE(m_dm->Eventos->FieldByName(QStringLiteral("Comienzo"))->className(), QStringLiteral("TDateTimeField"));
        QCOMPARE(m_dm->Eventos->FieldByName(QStringLiteral("Realizado"))->className(), QStringLiteral("TBooleanField"));
        QCOMPARE(m_dm->Eventos->FieldByName(QStringLiteral("ID_ACTIVIDADES"))->className(), QStringLiteral("TFloatField"));
    }

    // Text columns order and compare as Spanish is read, without regard to case; keys stay exact.
    void textColumnsReadAsSpanish()
    {
        // The current default locale is saved so that later tests run under it.
        const QLocale saved;
        QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
        // The guard also runs when a failing QCOMPARE returns early, so the Spanish default never
        // leaks into the next test.
        const auto restore = qScopeGuard([&] { QLocale::setDefault(saved); });
        loadSchemas();
        // The table is created only after Spanish is made the default.
        m_dm->PopulateFromLocalSQL(QStringLiteral("EVENTOS"), m_dm->Eventos);
        Database &db = *m_dm->FDConnectionLocal;
        const QStringList names{"Zamora", "cuenca", "Ñu", "Cáceres", "nápoles", "Brasil", "Bélgica", "Ávila"};
        // Each RowKey is the upper-case form of the name, while Nombre and ID_EVENTOS keep the
        // name as written. This lets the last two checks tell exact and folded comparison apart.
        for (const QString &name : names)
            db.execute(QStringLiteral("INSERT INTO EVENTOS(RowKey, ID_EVENTOS, Nombre) VALUES(?, ?, ?)"),
                       {name.toUpper(), name, name});
        const QStringList ordered = db.scalar(QStringLiteral(
            "SELECT group_concat(Nombre, '|') FROM (SELECT Nombre FROM EVENTOS ORDER BY Nombre)")).toString().split(u'|');
        // Case is ignored, so "cuenca" falls between "Cáceres" and "nápoles". Accented vowels sort
        // with their base letter, and Ñ follows N.
        QCOMPARE(ordered, QStringList({"Ávila", "Bélgica", "Brasil", "Cáceres", "cuenca", "nápoles", "Ñu", "Zamora"}));
        // This matches the stored 'Cáceres' despite the different case.
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM EVENTOS WHERE Nombre = 'CÁCERES'")).toInt(), 1);
        // An accent still counts, so the unaccented spelling finds nothing.
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM EVENTOS WHERE Nombre = 'Caceres'")).toInt(), 0);
        // ID_ columns compare exactly, so 'ZAMORA' does not find the 'Zamora' stored there.
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM EVENTOS WHERE ID_EVENTOS = 'ZAMORA'")).toInt(), 0);
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM EVENTOS WHERE RowKey = 'zamora'")).toInt(), 0);
    }

    // A restored table from before the collation (an older DB.db) is made again with it, as a
    // fresh one is made; its rows stay.
    void olderRestoredTableGetsTheCollation()
    {
        const QLocale saved;
        QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
        const auto restore = qScopeGuard([&] { QLocale::setDefault(saved); });
        Database &db = *m_dm->FDConnectionLocal;
        // The old definition has no collation and names its key `ROWKEY` in another case. The
        // three rows are there to show they survive the remake.
        db.exec(QStringLiteral("CREATE TABLE PAISES(PartitionKey NVARCHAR(255), RowKey NVARCHAR(255), "
                               "Timestamp NVARCHAR(30), ID_PAISES NVARCHAR(255), Nombre NVARCHAR(255), "
                               "PRIMARY KEY(`ROWKEY`));"
                               "INSERT INTO PAISES(RowKey, ID_PAISES, Nombre) VALUES('a', 'BR', 'Brasil'), "
                               "('b', 'BE', 'Bélgica'), ('c', 'es', 'españa');"));
        // The synchronisation columns carry no type word. The two text columns carry "string".
        const QList<CloudColumn> columns{{QStringLiteral("PartitionKey"), {}, {}}, {QStringLiteral("RowKey"), {}, {}},
                                         {QStringLiteral("Timestamp"), {}, {}}, {QStringLiteral("ID_PAISES"), QStringLiteral("string"), {}},
                                         {QStringLiteral("Nombre"), QStringLiteral("string"), {}}};
        tarvelo::data::remakeRestoredTables(db, {{QStringLiteral("PAISES"), columns}});
        // The declared types match the old ones, so the remake shows only in how text orders and
        // compares.
        QCOMPARE(columnsOf(db, QStringLiteral("PAISES")),
                 QStringList({"PartitionKey NVARCHAR(255)", "RowKey NVARCHAR(255)", "Timestamp NVARCHAR(30)",
                              "ID_PAISES NVARCHAR(255)", "Nombre NVARCHAR(255)"}));
        // The key is reported as RowKey, not in the old definition's spelling.
        QCOMPARE(db.tableInfo(QStringLiteral("PAISES")).primaryKey(), QStringList{"RowKey"});
        QCOMPARE(db.scalar(QStringLiteral(
                     "SELECT group_concat(Nombre, '|') FROM (SELECT Nombre FROM PAISES ORDER BY Nombre)")).toString(),
                 QStringLiteral("Bélgica|Brasil|españa"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM PAISES WHERE Nombre = 'ESPAÑA'")).toInt(), 1);
        // As in EVENTOS, the ID_ column stays exact: 'ES' does not find 'es'.
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM PAISES WHERE ID_PAISES = 'ES'")).toInt(), 0);
        // Now the program's own definition: kept as it is.
        const QVariant definition = db.scalar(QStringLiteral("SELECT sql FROM sqlite_schema WHERE name = 'PAISES'"));
        // After the remake, the stored definition is exactly what createTableSql produces for
        // these columns.
        QCOMPARE(definition.toString(), tarvelo::data::createTableSql(QStringLiteral("PAISES"), columns).trimmed());
        // A marker table that is not in the list given to the second call.
        db.exec(QStringLiteral("CREATE TABLE MARCA(x)"));
        tarvelo::data::remakeRestoredTables(db, {{QStringLiteral("PAISES"), columns}});
        QVERIFY(!db.hasTable(QStringLiteral("MARCA")));
        // The second pass, over a table whose definition is already the program's, leaves all
        // three rows in place.
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM PAISES")).toInt(), 3);
    }

    void typeWordsAndColumnNames()
    {
        // Type words are matched only in lower case. "String", "Memo" and the unknown "numero" all
        // fall back to NVARCHAR(255), as the expected list below shows.
        putSchema(QStringLiteral("TIPOS"),
                  {{QStringLiteral("Texto"), QStringLiteral("string"), {}},
                   {QStringLiteral("TextoMayus"), QStringLiteral("String"), {}},
                   {QStringLiteral("Largo"), QStringLiteral("memo"), {}},
                   {QStringLiteral("LargoMayus"), QStringLiteral("Memo"), {}},
                   {QStringLiteral("Numero"), QStringLiteral("number"), {}},
                   {QStringLiteral("SiNo"), QStringLiteral("boolean"), {}},
                   {QStringLiteral("Fecha"), QStringLiteral("date"), {}},
                   {QStringLiteral("Imagen"), QStringLiteral("binary"), {}},
                   {QStringLiteral("Otro"), QStringLiteral("numero"), {}},
                   // Names written elsewhere are names, never SQL.
                   {QStringLiteral("Nombre Completo"), QStringLiteral("string"), {}},
                   {QStringLiteral("x BIT); DROP TABLE VICTIMA; --"), QStringLiteral("memo"), {}}});
        // An entity with no columns of its own.
        putSchema(QStringLiteral("SOLO"), {});
        loadSchemas();
        // The table is created only after the schemas are loaded, so its survival depends only on
        // how TIPOS is created.
        m_dm->FDConnectionLocal->exec(QStringLiteral("CREATE TABLE VICTIMA (A)"));

        // A standalone TableObject on the module's connection shows that PopulateFromLocalSQL
        // works with any dataset, not just the module's own.
        TableObject tipos(m_dm->FDConnectionLocal);
        m_dm->PopulateFromLocalSQL(QStringLiteral("TIPOS"), &tipos);
        QCOMPARE(columnsOf(*m_dm->FDConnectionLocal, QStringLiteral("TIPOS")),
                 QStringList({"PartitionKey NVARCHAR(255)", "RowKey NVARCHAR(255)", "Timestamp NVARCHAR(30)",
                              "Texto NVARCHAR(255)", "TextoMayus NVARCHAR(255)", "Largo MEMO TEXT",
                              "LargoMayus NVARCHAR(255)", "Numero FLOAT", "SiNo BIT", "Fecha DATETIME", "Imagen BLOB",
                              "Otro NVARCHAR(255)", "Nombre Completo NVARCHAR(255)",
                              "x BIT); DROP TABLE VICTIMA; -- MEMO TEXT"}));
        // The whole odd name became one column, and no other statement ran.
        QVERIFY(m_dm->FDConnectionLocal->hasTable(QStringLiteral("VICTIMA")));
        QVERIFY(tipos.FindField(QStringLiteral("Nombre Completo")));

        // Texts that look like numbers stay as written in every text column.
        QCOMPARE(tipos.FieldByName(QStringLiteral("Largo"))->kind(), tarvelo::dataset::FieldKind::Memo);
        // RowKey is set because it is the table's primary key.
        tipos.Append();
        tipos.FieldByName(QStringLiteral("RowKey"))->setAsString(QStringLiteral("k"));
        tipos.FieldByName(QStringLiteral("Largo"))->setAsString(QStringLiteral("007"));
        tipos.FieldByName(QStringLiteral("Texto"))->setAsString(QStringLiteral("1e5"));
        tipos.Post();
        tipos.Close();
        // Closing and reopening rereads the row from the local table. If these columns were stored
        // as numbers, "007" would come back as 7 and "1e5" as 100000.
        tipos.Open();
        QCOMPARE(tipos.FieldByName(QStringLiteral("Largo"))->AsString(), QStringLiteral("007"));
        QCOMPARE(tipos.FieldByName(QStringLiteral("Texto"))->AsString(), QStringLiteral("1e5"));

        // Only the three synchronisation columns.
        TableObject solo(m_dm->FDConnectionLocal);
        // An empty entity still gives a table with the three synchronisation columns, keyed on
        // RowKey.
        m_dm->PopulateFromLocalSQL(QStringLiteral("SOLO"), &solo);
        QCOMPARE(columnsOf(*m_dm->FDConnectionLocal, QStringLiteral("SOLO")),
                 QStringList({"PartitionKey NVARCHAR(255)", "RowKey NVARCHAR(255)", "Timestamp NVARCHAR(30)"}));
        QCOMPARE(m_dm->FDConnectionLocal->tableInfo(QStringLiteral("SOLO")).primaryKey(), QStringList{"RowKey"});
    }

    // The field editor adds a column on one machine; another machine gets it at its next opening,
    // and a column removed from the schema stays in the local table with its values.
    void columnsAddedAndRemovedElsewhere()
    {
        // Nothing is loaded, so this opening copies the template into the account. That copy is
        // the entity the AlterSchema calls below change.
        loadSchemas();
        m_dm->PopulateFromLocalSQL(QStringLiteral("CONTACTOS"), m_dm->Contactos);
        m_dm->Contactos->Append();
        m_dm->Contactos->FieldByName(QStringLiteral("RowKey"))->setAsString(QStringLiteral("k1"));
        m_dm->Contactos->FieldByName(QStringLiteral("Nombre"))->setAsString(QStringLiteral("Ana"));
        m_dm->Contactos->Post();

        // The table name "Contactos" and the action "insert" are accepted in other letter cases.
        QVERIFY(m_dm->AlterSchema(QStringLiteral("Contactos"), QStringLiteral("Apodo"), QStringLiteral("string"),
                                  QStringLiteral("insert")));
        QVERIFY(m_dm->AlterSchema(QStringLiteral("CONTACTOS"), QStringLiteral("Puntos"), QStringLiteral("number"),
                                  QStringLiteral("INSERT")));
        // A deletion needs no type word.
        QVERIFY(m_dm->AlterSchema(QStringLiteral("CONTACTOS"), QStringLiteral("Nombre"), QString(), QStringLiteral("DELETE")));
        // A changed word does not change an existing local column.
        QVERIFY(m_dm->AlterSchema(QStringLiteral("CONTACTOS"), QStringLiteral("Telefono"), QStringLiteral("number"),
                                  QStringLiteral("Update")));
        // There is still one entity for the table, and all four changes are on it.
        const CloudRowList own = schemaRows(m_dm->sPartitionKey, QStringLiteral("CONTACTOS"));
        QCOMPARE(own.size(), 1);
        QCOMPARE(own.first().value(QStringLiteral("Apodo")), QStringLiteral("string"));
        QCOMPARE(own.first().value(QStringLiteral("Telefono")), QStringLiteral("number"));
        QVERIFY(!own.first().column(QStringLiteral("Nombre")));

        // ListSchemas is stale until this reload, because AlterSchema writes only to the cloud.
        loadSchemas(); // the next login
        m_dm->PopulateFromLocalSQL(QStringLiteral("CONTACTOS"), m_dm->Contactos);
        const QStringList columns = columnsOf(*m_dm->FDConnectionLocal, QStringLiteral("CONTACTOS"));
        // The next opening widens the local table with the added columns.
        QVERIFY(columns.contains(QStringLiteral("Apodo NVARCHAR(255)")));
        QVERIFY(columns.contains(QStringLiteral("Puntos FLOAT")));
        QVERIFY(columns.contains(QStringLiteral("Nombre NVARCHAR(255)")));
        // The column keeps its local type, even though the entity now says "number".
        QVERIFY(columns.contains(QStringLiteral("Telefono NVARCHAR(255)")));
        QVERIFY(m_dm->Contactos->Locate(QStringLiteral("RowKey"), QStringLiteral("k1")));
        QCOMPARE(m_dm->Contactos->FieldByName(QStringLiteral("Nombre"))->AsString(), QStringLiteral("Ana"));
        // Rows that existed before the widening have nulls in the new columns.
        QVERIFY(m_dm->Contactos->FieldByName(QStringLiteral("Apodo"))->IsNull());
        QVERIFY(m_dm->Contactos->FieldByName(QStringLiteral("Puntos"))->IsNull());
    }

    // Two machines add fields to one table at the same moment, each from a column list it read
    // earlier: every change is made on the entity as stored when it is written, so each field a
    // machine was told it added is there afterwards, whoever wrote last.
    void fieldsAddedAtOnceOnTwoMachinesAreAllKept()
    {
        // The entity starts with one column, and both machines load that one-column list.
        putSchema(QStringLiteral("CONTACTOS"), {{QStringLiteral("Nombre"), QStringLiteral("string"), {}}});
        loadSchemas();
        // A second module with the same program directory and partition plays the other machine.
        // It is given the same stale list.
        TDataModuleMain other(TDataModuleMain::Options{m_program.path()});
        other.sPartitionKey = m_dm->sPartitionKey;
        other.ListSchemas = m_dm->ListSchemas;

        constexpr int kFieldsEach = 8;
        // Each thread counts itself in here and waits until both have, so their loops overlap.
        std::atomic<int> started{0};
        const auto addFields = [&](TDataModuleMain *machine, const QString &prefix, QStringList *added) {
            ++started;
            while (started.load() < 2)
                std::this_thread::yield();
            for (int i = 0; i < kFieldsEach; ++i) {
                const QString field = prefix + QString::number(i);
                // A field is recorded only when AlterSchema reports it was added. Each thread
                // writes only to its own list, so the lists need no lock.
                if (machine->AlterSchema(QStringLiteral("CONTACTOS"), field, QStringLiteral("string"),
                                         QStringLiteral("INSERT")))
                    added->append(field);
            }
        };
        QStringList addedHere, addedThere;
        std::thread here(addFields, m_dm.get(), QStringLiteral("Aqui"), &addedHere);
        std::thread there(addFields, &other, QStringLiteral("Alli"), &addedThere);
        here.join();
        there.join();

        const CloudRowList own = schemaRows(m_dm->sPartitionKey, QStringLiteral("CONTACTOS"));
        QCOMPARE(own.size(), 1);
        // Each machine must have added at least one field.
        QVERIFY(!addedHere.isEmpty() && !addedThere.isEmpty());
        // Every field a machine was told it added is on the stored entity. This holds even though
        // both machines started from a list without the other's fields.
        for (const QString &field : addedHere + addedThere)
            QVERIFY2(own.first().value(field) == QLatin1String("string"), qPrintable(field));
        // The column that was there before both machines began is still there.
        QCOMPARE(own.first().value(QStringLiteral("Nombre")), QStringLiteral("string"));
        // A machine whose column list is stale removes only its own column.
        QVERIFY(other.AlterSchema(QStringLiteral("CONTACTOS"), addedThere.first(), QString(), QStringLiteral("DELETE")));
        const CloudRow after = schemaRows(m_dm->sPartitionKey, QStringLiteral("CONTACTOS")).first();
        // `own` was read before the deletion, so exactly one property is gone. For example, if all
        // sixteen adds succeeded, 17 properties become 16.
        QCOMPARE(properties(after).size(), properties(own.first()).size() - 1);
    }

    void alterSchemaRefusals()
    {
        putSchema(QStringLiteral("PAISES"), {{QStringLiteral("Nombre"), QStringLiteral("string"), {}}});
        // The partition has no entity for this table, so nothing is changed and false is returned.
        QVERIFY(!m_dm->AlterSchema(QStringLiteral("NOEXISTE"), QStringLiteral("A"), QStringLiteral("string"),
                                   QStringLiteral("INSERT")));
        // An action word other than those accepted is refused.
        QVERIFY(!m_dm->AlterSchema(QStringLiteral("PAISES"), QStringLiteral("A"), QStringLiteral("string"),
                                   QStringLiteral("MODIFY")));
        const CloudRowList own = schemaRows(m_dm->sPartitionKey, QStringLiteral("PAISES"));
        // The entity is unchanged: neither refused call added "A".
        QCOMPARE(properties(own.first()), QStringList{QStringLiteral("Nombre=string|")});
    }

    void openingFailures()
    {
        // The loaded list is empty for the fresh partition.
        loadSchemas();
        TableObject table(m_dm->FDConnectionLocal);
        // No template entity for the table.
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, m_dm->GetFieldDefs(QStringLiteral("NOEXISTE"), &table));
        // A local table of the same name in another letter case: the existence test misses it,
        // and the database refuses to create it again.
        m_dm->FDConnectionLocal->exec(QStringLiteral("CREATE TABLE paises (A)"));
        QVERIFY_THROWS_EXCEPTION(tarvelo::dataset::DatabaseError,
                                 m_dm->GetFieldDefs(QStringLiteral("PAISES"), &table));
    }
};

// Builds the application object and runs the slots. initTestCase runs once, and init and cleanup
// run around each test function.
QTEST_MAIN(TestSchema)
#include "tst_schema.moc"
