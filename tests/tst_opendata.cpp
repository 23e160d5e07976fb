// Opening the data after a login: the backup in blob storage, the local file "DB.db", the pull
// of the ten tables (three on the main thread, seven on the worker), the end of the pull, the
// document blobs and the zip operations; against the local cloud with the template loaded.

#include "support/AccountFixture.h"
#include "support/CloudTestEnv.h"
#include "support/FakeDialogs.h"
#include "support/FaultProxy.h"
#include "support/FileModes.h"
#include "support/ScratchDisk.h"

#include "data/TDataModuleMain.h"
#include "platform/cloud/BlobClient.h"
#include "platform/cloud/TableClient.h"
#include "platform/dataset/Database.h"
#include "platform/dataset/DatabaseBackup.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/Query.h"
#include "platform/dataset/TableObject.h"
#include "platform/dataset/UnicodeCollation.h"
#include "platform/zip/ZipArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QMutex>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>
#include <zip.h>

using namespace tarvelo::test;
using tarvelo::cloud::BlobClient;
using tarvelo::cloud::CloudRow;
using tarvelo::cloud::StorageAccount;
using tarvelo::cloud::TableClient;

namespace {

const QString kPass = QStringLiteral("clave");
constexpr int kContacts = 60;
constexpr int kEvents = 40;
constexpr int kManyContacts = 1500;

// How many entities each table's pulls brought, whichever thread pulled.
class PullCounter {
public:
    void attach(TDataModuleMain &module)
    {
        module.setPullPageObserver([this](const QString &table, int entities) {
            QMutexLocker lock(&m_mutex);
            m_counts[table] += entities;
        });
    }
    int operator[](const QString &table) const
    {
        QMutexLocker lock(&m_mutex);
        return m_counts.value(table);
    }

private:
    mutable QMutex m_mutex;
    QHash<QString, int> m_counts;
};

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(bytes);
}

// Rows of `table` in the database file `file`, opened on its own.
int rowsInFile(const QString &file, const QString &table)
{
    tarvelo::dataset::Database db(nullptr, file);
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
}

// Runs `sql` on the database file `file` through a bare connection, as another program writing
// the file would: nothing of the program's own restrictions applies. The file may name the
// program's collation and one that the program does not have.
void craftFile(const QString &file, const QString &sql)
{
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
    tarvelo::dataset::installUnicodeCollations(db);
    sqlite3_create_collation(db, "NOEXISTE", SQLITE_UTF8, nullptr,
                             [](void *, int, const void *, int, const void *) { return 0; });
    char *error = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    const QString message = QString::fromUtf8(error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
    QVERIFY2(rc == SQLITE_OK, qPrintable(message));
}

// Runs `create`, which makes the entry `name`, then renames that entry to "sqlite_" + `name`
// by editing the schema table, as only a program writing the file around SQLite can.
QString underSqlitePrefix(const QString &create, const QString &name)
{
    return create
        + QStringLiteral("; PRAGMA writable_schema = ON; UPDATE sqlite_schema SET name = 'sqlite_%1', "
                         "sql = replace(sql, ' %1 ', ' sqlite_%1 ') WHERE name = '%1'; PRAGMA writable_schema = OFF;")
              .arg(name);
}

// The schema objects of `db` other than the program's tables (PullWatermarks and the ten).
QStringList foreignObjects(tarvelo::dataset::Database &db, const QList<tarvelo::dataset::TableObject *> &tables)
{
    QStringList own{QStringLiteral("PullWatermarks")};
    for (const tarvelo::dataset::TableObject *table : tables)
        own << table->objectName().toUpper();
    QStringList foreign;
    for (const tarvelo::dataset::Database::SchemaObject &object : db.schemaObjects())
        if (object.type != QLatin1String("table") || !own.contains(object.name))
            foreign << object.type + u' ' + object.name;
    return foreign;
}

struct ZipEntry {
    QString name;
    int method = -1;
    QByteArray content;
};

QList<ZipEntry> zipEntries(const QString &archive)
{
    QList<ZipEntry> entries;
    int code = 0;
    zip_t *z = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &code);
    if (!z)
        return entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(z, zip_uint64_t(i), 0, &stat);
        ZipEntry entry{QString::fromUtf8(stat.name), stat.comp_method, {}};
        entry.content.resize(qsizetype(stat.size));
        zip_file_t *f = zip_fopen_index(z, zip_uint64_t(i), 0);
        zip_fread(f, entry.content.data(), stat.size);
        zip_fclose(f);
        entries << entry;
    }
    zip_discard(z);
    return entries;
}

} // namespace

class TestOpenData : public QObject {
    Q_OBJECT

private:
    StorageAccount m_account;
    QString m_user;
    QString m_bigUser; // enough contacts for the pull to take a while
    QTemporaryDir m_firstFolder;
    QByteArray m_soundFile; // a "DB.db" as a login of m_user leaves it

    bool backupExists(const QString &partition)
    {
        QByteArray bytes;
        return BlobClient(m_account).getBlob(QStringLiteral("lastdb"), partition, bytes);
    }

    void changeContactName(const QString &rowKey, const QString &name)
    {
        for (CloudRow row : allEntities(m_account, QStringLiteral("CONTACTOS"), m_user)) {
            if (row.value(QStringLiteral("RowKey")) != rowKey)
                continue;
            row.deleteColumn(QStringLiteral("Timestamp"));
            row.setColumn(QStringLiteral("Nombre"), name);
            QVERIFY(TableClient(m_account).updateEntity(QStringLiteral("CONTACTOS"), row));
            return;
        }
        QFAIL("no such contact");
    }

    // A download as the service answers it, and with the answer's length hidden by a proxy.
    static void lengthAnnouncedOrNot()
    {
        QTest::addColumn<bool>("hideLength");
        QTest::newRow("length announced") << false;
        QTest::newRow("length not announced") << true;
    }

    int cloudContacts() { return int(allEntities(m_account, QStringLiteral("CONTACTOS"), m_user).size()); }

    QString contactName(TDataModuleMain &module, const QString &rowKey)
    {
        return module.FDConnectionLocal
            ->scalar(QStringLiteral("SELECT Nombre FROM CONTACTOS WHERE RowKey = ?"), {rowKey})
            .toString();
    }

private slots:
    void initTestCase()
    {
        StorageAccount account;
        TARVELO_REQUIRE_CLOUD(account);
        m_account = account;
        QVERIFY(m_firstFolder.isValid());
        m_user = uniqueUserName(QStringLiteral("abrir"));
        DataModulePtr module = createDataModule(m_firstFolder.path());
        QVERIFY(createAccountAndWait(*module, m_user, kPass));
        QCOMPARE(insertEntities(m_account, QStringLiteral("CONTACTOS"), m_user, kContacts, fillContact), kContacts);
        QCOMPARE(insertEntities(m_account, QStringLiteral("EVENTOS"), m_user, kEvents, fillEvent), kEvents);
        m_bigUser = uniqueUserName(QStringLiteral("grande"));
        QVERIFY(createAccountAndWait(*module, m_bigUser, kPass));
        QCOMPARE(insertEntities(m_account, QStringLiteral("CONTACTOS"), m_bigUser, kManyContacts, fillContact),
                 kManyContacts);
    }

    void firstLoginPullsEverythingAndSavesTheBackup()
    {
        QVERIFY(!backupExists(m_user));
        DataModulePtr module = createDataModule(m_firstFolder.path());
        PullCounter pulled;
        pulled.attach(*module);

        QVERIFY(module->Login(m_user, kPass, QString()));
        // The three small tables are there when the login returns.
        QCOMPARE(module->Configuracion->RecordCount(), 1);
        QCOMPARE(module->Configuracion->FieldByName(QStringLiteral("Nombre"))->AsString(), QStringLiteral("Agenda Tarvelo"));
        QVERIFY(waitForSync(*module));

        const QString folder = module->sPath;
        const QString db = folder + QStringLiteral("DB.db");
        const QString zip = folder + QStringLiteral("DB.zip");
        QVERIFY(QFileInfo::exists(db));
        const QList<ZipEntry> entries = zipEntries(zip);
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().name, QStringLiteral("DB.db"));
        QCOMPARE(entries.first().method, int(ZIP_CM_DEFLATE));
        QCOMPARE(entries.first().content, readFile(db));
        QByteArray blob;
        QVERIFY(BlobClient(m_account).getBlob(QStringLiteral("lastdb"), m_user, blob));
        QCOMPARE(blob, readFile(zip));
        // The database holds the account's data and its mail password: the owner's alone.
        QCOMPARE(unixMode(db), 0600);
        QCOMPARE(unixMode(zip), 0600);
        QCOMPARE(unixMode(folder + QStringLiteral("temp")), 0700);

        const QList<QPair<QString, int>> expected = {
            {"CONFIGURACION", 1}, {"ACTIVIDADES", 8}, {"CONTACTOS", kContacts}, {"EVENTOS", kEvents},
            {"PAISES", 54},       {"PROVINCIAS", 52}, {"CAMPOS", 0},            {"BINARIOS", 0}};
        for (const auto &[table, rows] : expected) {
            QVERIFY2(pulled[table] == rows, qPrintable(table));
            QVERIFY2(localRowCount(*module, table) == rows, qPrintable(table));
            QVERIFY2(rowsInFile(db, table) == rows, qPrintable(table));
        }
        // The main thread's table objects show what the worker wrote.
        QCOMPARE(module->Contactos->RecordCount(), kContacts);
        QCOMPARE(module->Eventos->RecordCount(), kEvents);
        QCOMPARE(module->Paises->RecordCount(), 54);
        for (tarvelo::dataset::TableObject *table : module->localTables())
            QVERIFY2(table->Active(), qPrintable(table->objectName()));
    }

    // A new machine (an empty data folder): the backup comes from the cloud, and only what
    // changed since is pulled.
    void secondLoginRestoresTheBackupAndPullsOnlyNewer()
    {
        if (!backupExists(m_user)) {
            QTemporaryDir earlier;
            DataModulePtr module = createDataModule(earlier.path());
            QVERIFY(module->Login(m_user, kPass, QString()));
            QVERIFY(waitForSync(*module));
        }
        changeContactName(QStringLiteral("r000005"), QStringLiteral("Nombre cambiado"));
        QCOMPARE(insertEntities(m_account, QStringLiteral("CONTACTOS"), m_user, 1,
                                [](int, CloudRow &row) {
                                    row.setColumn(QStringLiteral("RowKey"), QStringLiteral("nuevo"));
                                    row.setColumn(QStringLiteral("Nombre"), QStringLiteral("Contacto nuevo"));
                                }),
                 1);

        QTemporaryDir machine;
        DataModulePtr module = createDataModule(machine.path());
        PullCounter pulled;
        pulled.attach(*module);
        QVERIFY(module->Login(m_user, kPass, m_user));
        QVERIFY(waitForSync(*module));

        QCOMPARE(localRowCount(*module, QStringLiteral("CONTACTOS")), cloudContacts());
        QCOMPARE(contactName(*module, QStringLiteral("r000005")), QStringLiteral("Nombre cambiado"));
        QCOMPARE(contactName(*module, QStringLiteral("nuevo")), QStringLiteral("Contacto nuevo"));
        QCOMPARE(localRowCount(*module, QStringLiteral("PAISES")), 54);
        // Only entities at or after the newest local timestamp come again.
        QVERIFY2(pulled[QStringLiteral("CONTACTOS")] <= 5, qPrintable(QString::number(pulled[QStringLiteral("CONTACTOS")])));
        QVERIFY(pulled[QStringLiteral("PAISES")] < 54);
        QVERIFY(pulled[QStringLiteral("EVENTOS")] < kEvents);
        QVERIFY(QFileInfo::exists(machine.filePath(QStringLiteral("DB.zip"))));
    }

    void damagedLocalFileIsDeletedAndPulledWhole_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("no database") << "garbage";
        QTest::newRow("damaged pages") << "pages";
        // Sound databases, but not of the shape this program makes.
        QTest::newRow("view in place of a table") << "view";
        QTest::newRow("table without its keys") << "nokeys";
        // A file another account left on this machine (it logged in without being remembered):
        // none of its rows may show in this account.
        QTest::newRow("another account's file") << "foreign";
    }

    void damagedLocalFileIsDeletedAndPulledWhole()
    {
        QFETCH(QString, damage);
        QTemporaryDir folder;
        const QString db = folder.filePath(QStringLiteral("DB.db"));
        if (damage == QLatin1String("garbage")) {
            writeFile(db, QByteArray(8192, 'x'));
        } else if (damage == QLatin1String("foreign")) {
            const QByteArray sound = soundFile();
            QVERIFY(!sound.isEmpty());
            writeFile(db, sound);
            tarvelo::dataset::Database file(nullptr, db);
            file.exec(QStringLiteral("UPDATE CONTACTOS SET PartitionKey = 'otra@vask.local', RowKey = 'otra-' || RowKey"));
        } else if (damage == QLatin1String("view") || damage == QLatin1String("nokeys")) {
            tarvelo::dataset::Database file(nullptr, db);
            file.exec(damage == QLatin1String("view")
                          ? QStringLiteral("CREATE TABLE OTRA(PartitionKey, RowKey PRIMARY KEY, Timestamp, Nombre);"
                                           "INSERT INTO OTRA VALUES ('p', 'k', '2020-01-01T00:00:00.0000000Z', 'x');"
                                           "CREATE VIEW CONTACTOS AS SELECT * FROM OTRA")
                          : QStringLiteral("CREATE TABLE CONTACTOS(Nombre NVARCHAR(255));"
                                           "INSERT INTO CONTACTOS VALUES ('x')"));
        } else {
            // A real database whose table pages were overwritten, header intact.
            {
                tarvelo::dataset::Database file(nullptr, db);
                file.exec(QStringLiteral("CREATE TABLE CONTACTOS(RowKey NVARCHAR(255) PRIMARY KEY, Nombre NVARCHAR(255));"
                                         "BEGIN"));
                for (int i = 0; i < 3000; ++i)
                    file.execute(QStringLiteral("INSERT INTO CONTACTOS VALUES (?, ?)"),
                                 {QStringLiteral("k%1").arg(i), QStringLiteral("Contacto %1").arg(i)});
                file.exec(QStringLiteral("COMMIT"));
            }
            QByteArray bytes = readFile(db);
            QVERIFY(bytes.size() > 64 * 1024);
            for (qsizetype i = 4096; i < bytes.size() - 4096; i += 4096)
                memset(bytes.data() + i, 0x5a, 2048);
            writeFile(db, bytes);
        }
        BlobClient(m_account).deleteBlob(QStringLiteral("lastdb"), m_user);

        DataModulePtr module = createDataModule(folder.path());
        PullCounter pulled;
        pulled.attach(*module);
        QVERIFY(module->Login(m_user, kPass, QString()));
        QVERIFY(waitForSync(*module));

        const int contacts = cloudContacts();
        QCOMPARE(pulled[QStringLiteral("CONTACTOS")], contacts);
        QCOMPARE(pulled[QStringLiteral("PAISES")], 54);
        QCOMPARE(localRowCount(*module, QStringLiteral("CONTACTOS")), contacts);
        // The file of this pull replaced the damaged one.
        QCOMPARE(rowsInFile(db, QStringLiteral("CONTACTOS")), contacts);
        QVERIFY(backupExists(m_user));
    }

    // A sound file of the right shape may still bring what the program never makes; none of it
    // may outlive the restore, or it travels on with every backup uploaded after it. CONTACTOS
    // is emptied so that it has to come whole; the other tables stay as they were.
    void restoredFileKeepsOnlyTheProgramsTables_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("trigger refusing every contact")
            << "CREATE TRIGGER ninguno BEFORE INSERT ON CONTACTOS BEGIN SELECT RAISE(ABORT, 'no'); END";
        QTest::newRow("unique index refusing all but one contact")
            << "CREATE UNIQUE INDEX uno ON CONTACTOS(PartitionKey)";
        QTest::newRow("view") << "CREATE VIEW VISTA AS SELECT Nombre FROM CONTACTOS";
        QTest::newRow("table the program does not make")
            << "CREATE TABLE OTRA(x); INSERT INTO OTRA VALUES (1);"
               "CREATE TRIGGER copia AFTER UPDATE ON PAISES BEGIN INSERT INTO OTRA VALUES (2); END";
        // The program makes its tables in upper case and would find none here.
        QTest::newRow("table in another letter case") << "ALTER TABLE CONTACTOS RENAME TO C; ALTER TABLE C RENAME TO Contactos";
        QTest::newRow("virtual table") << "CREATE VIRTUAL TABLE BUSCAR USING fts5(Nombre)";
        // SQLite refuses these names to CREATE; another program writes them into the schema.
        QTest::newRow("unique index under SQLite's prefix")
            << underSqlitePrefix(QStringLiteral("CREATE UNIQUE INDEX uno ON CONTACTOS(PartitionKey)"), QStringLiteral("uno"));
        QTest::newRow("trigger under SQLite's prefix")
            << underSqlitePrefix(QStringLiteral("CREATE TRIGGER ninguno BEFORE INSERT ON CONTACTOS BEGIN "
                                                "SELECT RAISE(ABORT, 'no'); END"),
                                 QStringLiteral("ninguno"));
    }

    void restoredFileKeepsOnlyTheProgramsTables()
    {
        QFETCH(QString, sql);
        if (m_soundFile.isEmpty()) {
            QTemporaryDir earlier;
            DataModulePtr module = createDataModule(earlier.path());
            QVERIFY(module->Login(m_user, kPass, QString()));
            QVERIFY(waitForSync(*module));
            m_soundFile = readFile(earlier.filePath(QStringLiteral("DB.db")));
        }
        QTemporaryDir folder;
        const QString db = folder.filePath(QStringLiteral("DB.db"));
        writeFile(db, m_soundFile);
        craftFile(db, QStringLiteral("DELETE FROM CONTACTOS;") + sql);
        BlobClient(m_account).deleteBlob(QStringLiteral("lastdb"), m_user);

        DataModulePtr module = createDataModule(folder.path());
        PullCounter pulled;
        pulled.attach(*module);
        QVERIFY(module->Login(m_user, kPass, m_user));
        QVERIFY(waitForSync(*module));

        QCOMPARE(localRowCount(*module, QStringLiteral("CONTACTOS")), cloudContacts());
        QCOMPARE(module->Contactos->RecordCount(), cloudContacts());
        QCOMPARE(module->FDConnectionLocal
                     ->scalar(QStringLiteral("SELECT COUNT(*) FROM PullWatermarks WHERE TableName = 'CONTACTOS'"))
                     .toInt(),
                 1);
        // The file was restored, not thrown away: the other tables came only in part.
        QVERIFY(pulled[QStringLiteral("PAISES")] < 54);
        QCOMPARE(localRowCount(*module, QStringLiteral("PAISES")), 54);
        QStringList own{QStringLiteral("PullWatermarks")};
        for (const tarvelo::dataset::TableObject *table : module->localTables())
            own << table->objectName().toUpper();
        tarvelo::dataset::Database saved(nullptr, db);
        for (tarvelo::dataset::Database *database : {module->FDConnectionLocal, &saved}) {
            const QList<tarvelo::dataset::Database::SchemaObject> objects = database->schemaObjects();
            QCOMPARE(objects.size(), own.size());
            for (const tarvelo::dataset::Database::SchemaObject &object : objects)
                QVERIFY2(object.type == QLatin1String("table") && own.contains(object.name),
                         qPrintable(object.type + u' ' + object.name));
        }
    }

    // Name of every contact by its key: in the cloud, and in a local database.
    QMap<QString, QString> cloudNames()
    {
        QMap<QString, QString> names;
        for (const CloudRow &row : allEntities(m_account, QStringLiteral("CONTACTOS"), m_user))
            names.insert(row.value(QStringLiteral("RowKey")), row.value(QStringLiteral("Nombre")));
        return names;
    }

    static QMap<QString, QString> localNames(tarvelo::dataset::Database &db)
    {
        QMap<QString, QString> names;
        tarvelo::dataset::Query query(&db);
        query.setSQL(QStringLiteral("SELECT RowKey, Nombre FROM CONTACTOS"));
        query.Open();
        for (; !query.Eof(); query.Next())
            names.insert(query.FieldByName(QStringLiteral("RowKey"))->AsString(),
                         query.FieldByName(QStringLiteral("Nombre"))->AsString());
        return names;
    }

    // A "DB.db" as a login of m_user leaves it.
    QByteArray soundFile()
    {
        if (m_soundFile.isEmpty()) {
            QTemporaryDir earlier;
            DataModulePtr module = createDataModule(earlier.path());
            if (module->Login(m_user, kPass, QString()) && waitForSync(*module))
                m_soundFile = readFile(earlier.filePath(QStringLiteral("DB.db")));
        }
        return m_soundFile;
    }

    // Logs m_user in on a machine whose data folder is `folder`, where a backup waits: the login
    // and its pull end, every contact holds the cloud's values, the pull is recorded as complete,
    // and nothing but the program's tables is left in memory or in the saved file. The backup
    // was restored, not thrown away: the other tables came only in part.
    void loginGetsEveryContact(const QString &folder)
    {
        DataModulePtr module = createDataModule(folder);
        PullCounter pulled;
        pulled.attach(*module);
        QVERIFY(module->Login(m_user, kPass, m_user));
        QVERIFY(waitForSync(*module));
        QVERIFY(pulled[QStringLiteral("PAISES")] < 54);
        QCOMPARE(localNames(*module->FDConnectionLocal), cloudNames());
        QCOMPARE(foreignObjects(*module->FDConnectionLocal, module->localTables()), QStringList());
        tarvelo::dataset::Database saved(nullptr, folder + QStringLiteral("/DB.db"));
        QCOMPARE(foreignObjects(saved, module->localTables()), QStringList());
        QCOMPARE(localNames(saved), cloudNames());
        QCOMPARE(saved.scalar(QStringLiteral("SELECT COUNT(*) FROM PullWatermarks WHERE TableName = 'CONTACTOS'")).toInt(), 1);
    }

    // A backup blob that anyone holding the storage key wrote. Its table definitions are the
    // file's word: none of them may run SQL, refuse or change the cloud's rows, or stop a login,
    // on this machine or on the next one, which restores the backup this login uploads.
    void hostileBackupTablesAreMadeByTheProgram_data()
    {
        QTest::addColumn<QString>("sql");
        const QString replace = QStringLiteral("CREATE TABLE VIEJO AS SELECT * FROM CONTACTOS; DROP TABLE CONTACTOS;");
        const QString copyNamed = QStringLiteral(
            "INSERT OR IGNORE INTO CONTACTOS(PartitionKey, RowKey, Timestamp, ID_CONTACTOS, Nombre) "
            "SELECT PartitionKey, RowKey, Timestamp, ID_CONTACTOS, 'viejo' FROM VIEJO; DROP TABLE VIEJO;");
        const QString copyUnnamed = QStringLiteral(
            "INSERT OR IGNORE INTO CONTACTOS(PartitionKey, RowKey, Timestamp, ID_CONTACTOS) "
            "SELECT PartitionKey, RowKey, Timestamp, ID_CONTACTOS FROM VIEJO; DROP TABLE VIEJO;");
        const QString plain = QStringLiteral("PartitionKey NVARCHAR(255), RowKey NVARCHAR(255), Timestamp NVARCHAR(30), "
                                             "ID_CONTACTOS NVARCHAR(255)");
        const auto contacts = [&](const QString &columns, const QString &copy, const QString &options = {}) {
            return replace + QStringLiteral("CREATE TABLE CONTACTOS(") + columns + u')' + options + u';' + copy;
        };
        // %1: a database file outside the data folder, quoted for the string inside the type.
        QTest::newRow("SQL in a declared type")
            << contacts(plain + QStringLiteral(", Nombre NVARCHAR(255), Zz 'TEXT, PRIMARY KEY(RowKey)); "
                                                "ATTACH DATABASE ''%1'' AS p; CREATE TABLE p.t(x); "
                                                "CREATE TRIGGER pwned AFTER INSERT ON CONTACTOS BEGIN "
                                                "UPDATE CONTACTOS SET Nombre = ''pwned''; END; --', PRIMARY KEY(RowKey)"),
                        copyNamed);
        QTest::newRow("STRICT without a column")
            << contacts(QStringLiteral("PartitionKey TEXT, RowKey TEXT PRIMARY KEY, Timestamp TEXT, ID_CONTACTOS TEXT"),
                        copyUnnamed, QStringLiteral(" STRICT"));
        QTest::newRow("type naming a column twice")
            << contacts(plain + QStringLiteral(", Zz 'TEXT, \"ID_CONTACTOS\" TEXT', PRIMARY KEY(RowKey)"), copyUnnamed);
        QTest::newRow("CHECK(0)") << contacts(plain + QStringLiteral(", Nombre NVARCHAR(255), CHECK(0), PRIMARY KEY(RowKey)"), copyNamed);
        QTest::newRow("CHECK failing some rows")
            << contacts(plain + QStringLiteral(", Nombre NVARCHAR(255), CHECK(substr(RowKey, -1) <> '3'), PRIMARY KEY(RowKey)"),
                        copyNamed);
        QTest::newRow("NOT NULL on a column entities lack")
            << contacts(plain + QStringLiteral(", Nombre NVARCHAR(255), Movil NVARCHAR(255) NOT NULL, PRIMARY KEY(RowKey)"), copyNamed);
        QTest::newRow("extra NOT NULL column")
            << contacts(plain + QStringLiteral(", Nombre NVARCHAR(255), Extra TEXT NOT NULL DEFAULT 'x', PRIMARY KEY(RowKey)"), copyNamed);
        QTest::newRow("RowKey INTEGER")
            << contacts(QStringLiteral("PartitionKey NVARCHAR(255), RowKey INTEGER, Timestamp NVARCHAR(30), "
                                       "ID_CONTACTOS NVARCHAR(255), Nombre NVARCHAR(255), PRIMARY KEY(RowKey)"),
                        QStringLiteral("DROP TABLE VIEJO;"));
        QTest::newRow("UNIQUE(PartitionKey)")
            << contacts(plain + QStringLiteral(", Nombre NVARCHAR(255), UNIQUE(PartitionKey), PRIMARY KEY(RowKey)"), copyNamed);
        QTest::newRow("generated Nombre")
            << contacts(plain + QStringLiteral(", Nombre TEXT GENERATED ALWAYS AS ('x'), PRIMARY KEY(RowKey)"), copyUnnamed);
        QTest::newRow("unknown collation")
            << contacts(plain + QStringLiteral(", Nombre NVARCHAR(255) COLLATE NOEXISTE, PRIMARY KEY(RowKey)"), copyNamed);
        QTest::newRow("WITHOUT ROWID")
            << contacts(plain + QStringLiteral(", Nombre NVARCHAR(255), PRIMARY KEY(RowKey)"), copyNamed,
                        QStringLiteral(" WITHOUT ROWID"));
        QString copyTwice = copyNamed;
        copyTwice.replace(QStringLiteral("OR IGNORE "), QString());
        QTest::newRow("duplicate keys")
            << contacts(plain + QStringLiteral(", Nombre NVARCHAR(255)"),
                        QStringLiteral("INSERT INTO CONTACTOS SELECT PartitionKey, RowKey, Timestamp, ID_CONTACTOS, 'otro' "
                                       "FROM VIEJO;") + copyTwice);
        QTest::newRow("CHECK on the watermarks")
            << QStringLiteral("DELETE FROM CONTACTOS; CREATE TABLE W AS SELECT * FROM PullWatermarks; DROP TABLE PullWatermarks; "
                              "CREATE TABLE PullWatermarks(TableName TEXT PRIMARY KEY, Since TEXT, CHECK(TableName <> 'CONTACTOS'));"
                              "INSERT INTO PullWatermarks SELECT * FROM W WHERE TableName <> 'CONTACTOS'; DROP TABLE W;");
        QTest::newRow("unique index under SQLite's prefix")
            << QStringLiteral("DELETE FROM CONTACTOS;")
                + underSqlitePrefix(QStringLiteral("CREATE UNIQUE INDEX uno ON CONTACTOS(PartitionKey)"), QStringLiteral("uno"));
        QTest::newRow("watermark before 1601")
            << QStringLiteral("UPDATE CONTACTOS SET Nombre = 'viejo'; "
                              "UPDATE PullWatermarks SET Since = '1600-12-31T00:00:00.0000000Z' WHERE TableName = 'CONTACTOS';");
    }

    void hostileBackupTablesAreMadeByTheProgram()
    {
        QFETCH(QString, sql);
        QTemporaryDir root;
        const QString outside = root.filePath(QStringLiteral("fuera's.db"));
        QString quotedOutside = outside;
        quotedOutside.replace(QStringLiteral("'"), QStringLiteral("''''"));
        const QString crafted = root.filePath(QStringLiteral("DB.db"));
        QVERIFY(!soundFile().isEmpty());
        writeFile(crafted, soundFile());
        craftFile(crafted, sql.contains(QStringLiteral("%1")) ? sql.arg(quotedOutside) : sql);
        QVERIFY(!QFileInfo::exists(outside));
        const QString zip = root.filePath(QStringLiteral("DB.zip"));
        tarvelo::zip::writeSingleEntry(crafted, zip, QStringLiteral("DB.db"));
        QVERIFY(BlobClient(m_account).putBlockBlob(QStringLiteral("lastdb"), m_user, readFile(zip)));

        ScopedFakeDialogs dialogs;
        for (const QString &machine : {QStringLiteral("uno"), QStringLiteral("dos")}) {
            const QString data = root.filePath(machine);
            QVERIFY(QDir().mkpath(data));
            loginGetsEveryContact(data);
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("on machine ") + machine));
            QVERIFY(!QFileInfo::exists(outside));
        }
        QCOMPARE(dialogs->texts(), QStringList());
    }

    // A column the schema does not name (one it dropped) keeps its values; a table made again
    // is then the program's own, kept as it is at the next login, which pulls only what changed.
    void columnTheSchemaDoesNotNameKeepsItsValues()
    {
        QTemporaryDir folder;
        const QString db = folder.filePath(QStringLiteral("DB.db"));
        QVERIFY(!soundFile().isEmpty());
        writeFile(db, soundFile());
        craftFile(db, QStringLiteral("ALTER TABLE CONTACTOS ADD COLUMN Apodo NUMBER; UPDATE CONTACTOS SET Apodo = 'apodo ' || RowKey;"));
        BlobClient(m_account).deleteBlob(QStringLiteral("lastdb"), m_user);
        const int contacts = cloudContacts();
        for (int login = 0; login < 2; ++login) {
            DataModulePtr module = createDataModule(folder.path());
            PullCounter pulled;
            pulled.attach(*module);
            QVERIFY(module->Login(m_user, kPass, m_user));
            QVERIFY(waitForSync(*module));
            tarvelo::dataset::Database &local = *module->FDConnectionLocal;
            QCOMPARE(local.scalar(QStringLiteral("SELECT COUNT(*) FROM CONTACTOS WHERE Apodo = 'apodo ' || RowKey")).toInt(),
                     contacts);
            QCOMPARE(local.scalar(QStringLiteral("SELECT type FROM pragma_table_info('CONTACTOS') WHERE name = 'Apodo'")).toString(),
                     QStringLiteral("NVARCHAR(255)"));
            if (login == 0)
                QCOMPARE(pulled[QStringLiteral("CONTACTOS")], contacts);
            else
                QVERIFY2(pulled[QStringLiteral("CONTACTOS")] <= 5, qPrintable(QString::number(pulled[QStringLiteral("CONTACTOS")])));
        }
    }

    // What a file brings beyond the program's tables is not saved again with the next backup.
    void largeHostileFileIsNotSavedAgainLarge()
    {
        QTemporaryDir folder;
        const QString db = folder.filePath(QStringLiteral("DB.db"));
        QVERIFY(!soundFile().isEmpty());
        writeFile(db, soundFile());
        craftFile(db, QStringLiteral("CREATE TABLE OTRA(x); INSERT INTO OTRA VALUES (zeroblob(40000000));"
                                     "CREATE TABLE VIEJO AS SELECT * FROM CONTACTOS; DROP TABLE CONTACTOS;"
                                     "CREATE TABLE CONTACTOS(PartitionKey, RowKey PRIMARY KEY, Timestamp, ID_CONTACTOS, "
                                     "Nombre, CHECK(length(Nombre) > 0));"
                                     "INSERT INTO CONTACTOS SELECT PartitionKey, RowKey, Timestamp, ID_CONTACTOS, Nombre "
                                     "FROM VIEJO; DROP TABLE VIEJO;"));
        QVERIFY(QFileInfo(db).size() > 40000000);
        BlobClient(m_account).deleteBlob(QStringLiteral("lastdb"), m_user);
        loginGetsEveryContact(folder.path());
        QVERIFY2(QFileInfo(db).size() < soundFile().size() + 1000000, qPrintable(QString::number(QFileInfo(db).size())));
    }

    // The backup comes from outside: an entry name that climbs out of the data folder is never
    // written, and a database entry that is no database is deleted; the account is then pulled
    // as if there were no backup.
    void hostileBackupWritesNothingOutside()
    {
        QTemporaryDir root;
        const QString data = root.filePath(QStringLiteral("datos"));
        QVERIFY(QDir().mkpath(data));
        const QString crafted = root.filePath(QStringLiteral("crafted.zip"));
        int code = 0;
        zip_t *z = zip_open(QFile::encodeName(crafted).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        QVERIFY(z);
        static const char escape[] = "escaped";
        zip_file_add(z, "../escape.txt", zip_source_buffer(z, escape, sizeof escape - 1, 0), ZIP_FL_ENC_RAW);
        zip_file_add(z, "DB.db", zip_source_buffer(z, escape, sizeof escape - 1, 0), ZIP_FL_ENC_RAW);
        QCOMPARE(zip_close(z), 0);
        QVERIFY(BlobClient(m_account).putBlockBlob(QStringLiteral("lastdb"), m_user, readFile(crafted)));

        DataModulePtr module = createDataModule(data);
        PullCounter pulled;
        pulled.attach(*module);
        QVERIFY(module->Login(m_user, kPass, QString()));
        QVERIFY(waitForSync(*module));

        QVERIFY(!QFileInfo::exists(root.filePath(QStringLiteral("escape.txt"))));
        QCOMPARE(pulled[QStringLiteral("CONTACTOS")], cloudContacts());
        QCOMPARE(rowsInFile(data + QStringLiteral("/DB.db"), QStringLiteral("CONTACTOS")), cloudContacts());
    }

    // The backup is restored, but nothing else it holds reaches the data folder.
    void backupGivesOnlyTheDatabase()
    {
        if (!backupExists(m_user)) {
            QTemporaryDir earlier;
            DataModulePtr module = createDataModule(earlier.path());
            QVERIFY(module->Login(m_user, kPass, QString()));
            QVERIFY(waitForSync(*module));
        }
        QTemporaryDir root;
        const QString crafted = root.filePath(QStringLiteral("crafted.zip"));
        QByteArray backup;
        QVERIFY(BlobClient(m_account).getBlob(QStringLiteral("lastdb"), m_user, backup));
        writeFile(crafted, backup);
        int code = 0;
        zip_t *z = zip_open(QFile::encodeName(crafted).constData(), 0, &code);
        QVERIFY(z);
        static const char planted[] = "planted";
        for (const char *name : {"Ayuda.pdf", "libplanted.so", "sub/DB.db"})
            QVERIFY(zip_file_add(z, name, zip_source_buffer(z, planted, sizeof planted - 1, 0), ZIP_FL_ENC_RAW) >= 0);
        QCOMPARE(zip_close(z), 0);
        QVERIFY(BlobClient(m_account).putBlockBlob(QStringLiteral("lastdb"), m_user, readFile(crafted)));

        const QString data = root.filePath(QStringLiteral("datos"));
        QVERIFY(QDir().mkpath(data));
        DataModulePtr module = createDataModule(data);
        PullCounter pulled;
        pulled.attach(*module);
        QVERIFY(module->Login(m_user, kPass, m_user));
        QVERIFY(waitForSync(*module));

        for (const char *name : {"Ayuda.pdf", "libplanted.so", "sub"})
            QVERIFY2(!QFileInfo::exists(data + u'/' + QLatin1String(name)), name);
        QVERIFY2(pulled[QStringLiteral("CONTACTOS")] <= 5, qPrintable(QString::number(pulled[QStringLiteral("CONTACTOS")])));
        QCOMPARE(localRowCount(*module, QStringLiteral("CONTACTOS")), cloudContacts());
    }

    // A backup over the cap is not taken into memory, whether the service announces its length
    // or not: the login pulls the account whole (the local file, older than that backup, goes
    // too), succeeds, and leaves a backup behind.
    void oversizedBackupIsPulledWhole_data() { lengthAnnouncedOrNot(); }

    void oversizedBackupIsPulledWhole()
    {
        QFETCH(bool, hideLength);
        QTemporaryDir earlier;
        {
            DataModulePtr module = createDataModule(earlier.path());
            QVERIFY(module->Login(m_user, kPass, QString()));
            QVERIFY(waitForSync(*module));
        }
        QTemporaryDir folder;
        writeFile(folder.filePath(QStringLiteral("DB.db")), readFile(earlier.filePath(QStringLiteral("DB.db"))));
        DataModulePtr module = createDataModule(folder.path());
        FaultProxy proxy(m_account.blobEndpoint);
        if (hideLength)
            proxy.failQueries("/lastdb/", 1, -1, FaultProxy::Fault::HideLength);
        module->AzureConnectionInfo->account.blobEndpoint = proxy.endpoint();
        module->setDownloadCaps(1024, TDataModuleMain::kMaxPreviewBytes);
        PullCounter pulled;
        pulled.attach(*module);
        QVERIFY(module->Login(m_user, kPass, m_user));
        QVERIFY(waitForSync(*module));

        QCOMPARE(pulled[QStringLiteral("CONTACTOS")], cloudContacts());
        QCOMPARE(pulled[QStringLiteral("PAISES")], 54);
        QCOMPARE(localRowCount(*module, QStringLiteral("CONTACTOS")), cloudContacts());
        QCOMPARE(rowsInFile(folder.filePath(QStringLiteral("DB.db")), QStringLiteral("CONTACTOS")), cloudContacts());
        QVERIFY(backupExists(m_user));
        if (hideLength)
            QCOMPARE(proxy.matchingQueries(), 1);
    }

    // A document comes to its file as it arrives, whole however large, and the file is replaced
    // only once all of it came; one over the preview cap is not taken, whether the service
    // announces its length or not, and the user is told why.
    void documentDownloadIsStreamedAndCapped_data() { lengthAnnouncedOrNot(); }

    void documentDownloadIsStreamedAndCapped()
    {
        QFETCH(bool, hideLength);
        QTemporaryDir folder;
        DataModulePtr module = createDataModule(folder.path());
        module->sPartitionKey = m_user;
        QByteArray bytes(6 << 20, Qt::Uninitialized);
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = char((i * 31) ^ (i >> 12));
        const QString source = folder.filePath(QStringLiteral("grande.bin"));
        writeFile(source, bytes);
        const QString name = module->UploadBlob(source);
        QVERIFY(!name.isEmpty());

        FaultProxy proxy(m_account.blobEndpoint);
        if (hideLength)
            proxy.failQueries("/blob/", 1, -1, FaultProxy::Fault::HideLength);
        module->AzureConnectionInfo->account.blobEndpoint = proxy.endpoint();
        const QString target = folder.filePath(QStringLiteral("temp/grande.bin"));
        QString refusal;
        module->setDownloadCaps(TDataModuleMain::kMaxBackupBytes, 8 << 20);
        QCOMPARE(module->DownloadBlob(name, target, &refusal), target);
        QVERIFY(readFile(target) == bytes);
        QVERIFY(refusal.isEmpty());

        module->setDownloadCaps(TDataModuleMain::kMaxBackupBytes, 4 << 20);
        writeFile(target, "copia anterior");
        QCOMPARE(module->DownloadBlob(name, target, &refusal), QString());
        QCOMPARE(refusal, QStringLiteral("El documento ocupa más de 4 MB, el máximo que se descarga para verlo; "
                                         "no se ha descargado."));
        QCOMPARE(readFile(target), QByteArray("copia anterior"));
        QCOMPARE(QDir(folder.filePath(QStringLiteral("temp"))).entryList(QDir::Files), QStringList{"grande.bin"});
        if (hideLength)
            QCOMPARE(proxy.matchingQueries(), 2);
        QCOMPARE(module->DeleteBlob(name), name);
    }

    void deleteCacheLocalSQL()
    {
        QTemporaryDir folder;
        writeFile(folder.filePath(QStringLiteral("DB.db")), "anything");
        DataModulePtr module = createDataModule(folder.path());
        module->sPartitionKey = m_user;
        QVERIFY(backupExists(m_user));
        module->FDConnectionLocal->exec(QStringLiteral("CREATE TABLE T(x)"));

        module->DeleteCacheLocalSQL();
        QVERIFY(!QFileInfo::exists(folder.filePath(QStringLiteral("DB.db"))));
        QVERIFY(!backupExists(m_user));
        QVERIFY(!module->FDConnectionLocal->hasTable(QStringLiteral("T")));
        // Nothing left to delete is no error.
        module->DeleteCacheLocalSQL();
    }

    // The remembered user decides whether the local copy may be used (exact comparison).
    void anotherUserEmptiesTheCacheFirst_data()
    {
        QTest::addColumn<QString>("lastLogin"); // "@": the user in upper case; "=": the user
        QTest::addColumn<bool>("pulledWhole");
        QTest::newRow("first, whole") << "otro@prueba.local" << true;
        QTest::newRow("same user") << "=" << false;
        QTest::newRow("nobody remembered") << "" << false;
        QTest::newRow("other letter case") << "@" << true;
        QTest::newRow("another user") << "otro@prueba.local" << true;
    }

    void anotherUserEmptiesTheCacheFirst()
    {
        QFETCH(QString, lastLogin);
        QFETCH(bool, pulledWhole);
        if (lastLogin == QLatin1String("="))
            lastLogin = m_user;
        else if (lastLogin == QLatin1String("@"))
            lastLogin = m_user.toUpper();

        DataModulePtr module = createDataModule(m_firstFolder.path());
        PullCounter pulled;
        pulled.attach(*module);
        QVERIFY(module->Login(m_user, kPass, lastLogin));
        QVERIFY(waitForSync(*module));
        const int contacts = cloudContacts();
        if (pulledWhole)
            QCOMPARE(pulled[QStringLiteral("CONTACTOS")], contacts);
        else
            QVERIFY(pulled[QStringLiteral("CONTACTOS")] <= 5);
        QCOMPARE(localRowCount(*module, QStringLiteral("CONTACTOS")), contacts);
        QVERIFY(backupExists(m_user));
    }

    // The main thread keeps using the tables while the worker writes them: list forms pull and
    // read them. Nothing torn, nothing twice, everything there at the end.
    void mainThreadUsesTheTablesDuringThePull()
    {
        const int many = kManyContacts;
        QTemporaryDir folder;
        DataModulePtr module = createDataModule(folder.path());
        QVERIFY(module->Login(m_bigUser, kPass, QStringLiteral("otro@prueba.local")));
        int rounds = 0;
        while (module->FDSQLiteBackup->Tag() == 0) {
            ++rounds;
            module->QueryEntities(QStringLiteral("CONTACTOS"), module->Contactos);
            module->Contactos->Refresh();
            QVERIFY(module->Contactos->RecordCount() <= many);
            for (module->Contactos->First(); !module->Contactos->Eof(); module->Contactos->Next())
                QVERIFY(!module->Contactos->FieldByName(QStringLiteral("Nombre"))->IsNull());
            tarvelo::dataset::Query list(module->FDConnectionLocal);
            list.setSQL(QStringLiteral("SELECT COUNT(*) - COUNT(DISTINCT RowKey) AS D FROM CONTACTOS"));
            list.Open();
            QCOMPARE(list.FieldByName(QStringLiteral("D"))->AsInteger(), 0);
            QTest::qWait(5);
        }
        QVERIFY(waitForSync(*module));
        if (rounds == 0)
            qWarning("The pull ended before the main thread could use the tables");
        QCOMPARE(localRowCount(*module, QStringLiteral("CONTACTOS")), many);
        module->Contactos->Refresh();
        QCOMPARE(module->Contactos->RecordCount(), many);
        QCOMPARE(rowsInFile(module->sPath + QStringLiteral("DB.db"), QStringLiteral("CONTACTOS")), many);
    }

    // A login while the previous one still pulls: the first pull ends (and saves its backup)
    // before the partition changes, so nothing of the first account lands in the second's tables.
    void loginWaitsForThePreviousPull()
    {
        QTemporaryDir folder;
        DataModulePtr module = createDataModule(folder.path());
        // Another remembered user: the big account's backup is deleted, so only this pull can
        // have stored the one found afterwards.
        QVERIFY(module->Login(m_bigUser, kPass, QStringLiteral("otro@prueba.local")));
        QCOMPARE(module->FDSQLiteBackup->Tag(), 0);
        QVERIFY(module->Login(m_user, kPass, m_bigUser));
        QVERIFY(waitForSync(*module));

        QVERIFY(backupExists(m_bigUser));
        QCOMPARE(localRowCount(*module, QStringLiteral("CONTACTOS")), cloudContacts());
        QCOMPARE(module->FDConnectionLocal->scalar(QStringLiteral("SELECT COUNT(*) FROM CONTACTOS WHERE PartitionKey <> ?"),
                                                   {m_user}).toInt(),
                 0);
        QCOMPARE(module->Contactos->RecordCount(), cloudContacts());
    }

    // The main window waits for the flag: it comes up also when the backup cannot be saved, and
    // the user is told.
    void endOfPullFailureStillSetsTheFlag_data()
    {
        QTest::addColumn<QString>("sabotage");
        QTest::addColumn<QString>("message");
        QTest::newRow("database file") << "DB.db" << "no se pudo guardar la base de datos local";
        QTest::newRow("zip file") << "DB.zip" << "no se pudo comprimir";
        QTest::newRow("cloud gone") << "" << "no se pudo subir la copia";
    }

    void endOfPullFailureStillSetsTheFlag()
    {
        QFETCH(QString, sabotage);
        QFETCH(QString, message);
        ScopedFakeDialogs dialogs;
        dialogs->answer(tarvelo::ui::ModalResult::Ok);
        QTemporaryDir folder;
        DataModulePtr module = createDataModule(folder.path());
        TDataModuleMain *raw = module.get();
        const StorageAccount gone = [this] {
            StorageAccount a = m_account;
            a.tableEndpoint = a.blobEndpoint = QStringLiteral("http://127.0.0.1:9/tarvelo");
            return a;
        }();
        // Runs on the worker, once its first table has been pulled.
        bool done = false;
        module->setPullPageObserver([&, raw](const QString &table, int) {
            if (done || table != QLatin1String("ACTIVIDADES"))
                return;
            done = true;
            if (sabotage.isEmpty())
                raw->AzureConnectionInfo->account = gone;
            // The downloaded backup may have put a file of that name there already.
            else if ((QFileInfo::exists(folder.filePath(sabotage)) && !QFile::remove(folder.filePath(sabotage)))
                     || !QDir(folder.filePath(sabotage)).mkpath(QStringLiteral("in-the-way")))
                qFatal("Cannot put a folder in the way of %s", qPrintable(sabotage));
        });

        QVERIFY(module->Login(m_user, kPass, QString()));
        QVERIFY(waitForSync(*module));
        QTRY_COMPARE(dialogs->shown().size(), 1);
        QCOMPARE(dialogs->shown().first().what, QStringLiteral("message:warning"));
        QVERIFY2(dialogs->shown().first().text.contains(message, Qt::CaseInsensitive),
                 qPrintable(dialogs->shown().first().text));
        module->AzureConnectionInfo->account = m_account;
    }

    // On a full disk the end of the pull keeps the "DB.db" it had, leaves neither the partial
    // copy nor SQLite's journal of it behind, and says why in Spanish, SQLite's words aside.
    void fullDiskKeepsTheDatabaseFileAndLeavesNothing()
    {
        ScratchDisk disk(8 * 1024 * 1024);
        TARVELO_REQUIRE_SCRATCH_DISK(disk);
        QTemporaryDir program;
        writeFile(program.filePath(QStringLiteral("cfg.ini")),
                  QStringLiteral("[Directory]\r\nPath=%1/\r\n").arg(disk.path()).toUtf8());
        DataModulePtr module = createDataModule(program.path());
        QCOMPARE(module->sPath, disk.path() + QLatin1Char('/'));
        QVERIFY(module->Login(m_user, kPass, QString()));
        QVERIFY(waitForSync(*module));
        const QString db = module->sPath + QStringLiteral("DB.db");
        const QByteArray before = readFile(db);
        QVERIFY(!before.isEmpty());

        ScopedFakeDialogs dialogs;
        dialogs->answer(tarvelo::ui::ModalResult::Ok);
        bool filled = false;
        module->setPullPageObserver([&](const QString &table, int) {
            if (!filled && table == QLatin1String("ACTIVIDADES"))
                filled = disk.fill();
        });
        QVERIFY(module->Login(m_user, kPass, QString()));
        QVERIFY(waitForSync(*module));
        QVERIFY(filled);
        QTRY_COMPARE(dialogs->shown().size(), 1);
        const FakeDialogs::Shown told = dialogs->shown().first();
        QCOMPARE(told.text, QStringLiteral("Los datos se han sincronizado, pero no se pudo guardar la base de datos local "
                                           "en %1. El disco está lleno.")
                                .arg(QDir::toNativeSeparators(db)));
        QVERIFY2(told.detail.contains(QStringLiteral("full")), qPrintable(told.detail));
        QCOMPARE(readFile(db), before);
        const QStringList left = QDir(disk.path()).entryList(QDir::Files | QDir::Hidden);
        QVERIFY2(left.filter(QStringLiteral(".DB.db")).isEmpty(), qPrintable(left.join(u' ')));
        module->setPullPageObserver({});
    }

    void documentsRoundTrip()
    {
        QTemporaryDir folder;
        DataModulePtr module = createDataModule(folder.path());
        module->sPartitionKey = m_user;
        QByteArray bytes;
        for (int i = 0; i < 70000; ++i)
            bytes += char(i * 7);
        const QString source = folder.filePath(QStringLiteral("contrato.pdf"));
        writeFile(source, bytes);

        const QString name = module->UploadBlob(source);
        const QRegularExpression form(QStringLiteral("^(.+)/(\\d{17}-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12})$"));
        const QRegularExpressionMatch match = form.match(name);
        QVERIFY2(match.hasMatch(), qPrintable(name));
        QCOMPARE(match.captured(1), m_user);
        QCOMPARE(match.captured(2).size(), 54);

        const QString target = folder.filePath(QStringLiteral("temp/contrato.pdf"));
        writeFile(target, "an older download");
        QCOMPARE(module->DownloadBlob(name, target), target);
        QCOMPARE(readFile(target), bytes);

        QCOMPARE(module->DeleteBlob(name), name);
        QCOMPARE(module->DeleteBlob(name), QString());
        const QString missing = folder.filePath(QStringLiteral("temp/otro.pdf"));
        QCOMPARE(module->DownloadBlob(name, missing), QString());
        QVERIFY(!QFileInfo::exists(missing));

        // No file name: an empty document.
        const QString empty = module->UploadBlob(QString());
        QVERIFY(!empty.isEmpty());
        QCOMPARE(module->DownloadBlob(empty, missing), missing);
        QCOMPARE(readFile(missing), QByteArray());
        QCOMPARE(module->DeleteBlob(empty), empty);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, module->UploadBlob(folder.filePath(QStringLiteral("no-such-file"))));
    }

    void zipOperations()
    {
        QTemporaryDir folder;
        DataModulePtr module = createDataModule(folder.path());
        const QString data = folder.filePath(QStringLiteral("datos"));
        QVERIFY(QDir().mkpath(data));
        writeFile(data + QStringLiteral("/copia.v2.db"), "contenido");
        writeFile(data + QStringLiteral("/copia.v2.zip"), "older");

        QVERIFY(module->DoZip(data + QStringLiteral("/copia.v2.db")));
        const QList<ZipEntry> entries = zipEntries(data + QStringLiteral("/copia.v2.zip"));
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().name, QStringLiteral("copia.v2.db"));
        QCOMPARE(entries.first().content, QByteArray("contenido"));
        QVERIFY(!module->DoZip(data + QStringLiteral("/missing.db")));

        // An empty folder extracts beside the archive; another folder is created when missing.
        QVERIFY(QFile::remove(data + QStringLiteral("/copia.v2.db")));
        QVERIFY(module->DoUnzip(data + QStringLiteral("/copia.v2.zip"), QString()));
        QCOMPARE(readFile(data + QStringLiteral("/copia.v2.db")), QByteArray("contenido"));
        QVERIFY(module->DoUnzip(data + QStringLiteral("/copia.v2.zip"), folder.filePath(QStringLiteral("otra"))));
        QCOMPARE(readFile(folder.filePath(QStringLiteral("otra/copia.v2.db"))), QByteArray("contenido"));
        QVERIFY(!module->DoUnzip(data + QStringLiteral("/missing.zip"), QString()));
    }
};

QTEST_MAIN(TestOpenData)
#include "tst_opendata.moc"
