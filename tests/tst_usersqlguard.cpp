// SQL that users write runs through one guard: a private copy of the database, an allow-list of
// functions, only reading, a time limit and a cancel; and every connection the program opens
// has the FTS3 tokenizer and extension loading turned off.

#include "platform/dataset/Database.h"
#include "platform/dataset/DatabaseBackup.h"
#include "platform/dataset/Errors.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/Query.h"
#include "platform/dataset/UserSqlGuard.h"

#include <QTemporaryDir>
#include <QtTest>

#include <thread>

#include <sys/resource.h>

using namespace tarvelo::dataset;
using namespace std::chrono_literals;

namespace {

const QString kEndless = QStringLiteral(
    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT COUNT(*) FROM c");

void fill(Database &db)
{
    db.exec(QStringLiteral("CREATE TABLE T(RowKey TEXT PRIMARY KEY, Nombre TEXT, Importe FLOAT);"
                           "INSERT INTO T VALUES ('k1', 'España', 10.5), ('k2', 'Ñandú', 3), ('k3', 'alpha', NULL);"
                           "CREATE VIRTUAL TABLE F USING fts3(Texto);"
                           "INSERT INTO F VALUES ('hola mundo');"));
}

// The message of the UserSqlError that running `sql` through `guard` throws; empty when it ran.
QString refusalOf(UserSqlGuard &guard, const QString &sql)
{
    try {
        guard.select(sql);
    } catch (const UserSqlError &e) {
        return e.message();
    }
    return {};
}

// The most memory this process has held so far, in megabytes.
qint64 peakMemoryMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

} // namespace

class TestUserSqlGuard : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain)); }

    // Setting a tokenizer by pointer and loading native code fail on the program's own
    // connection and on the side connections of a backup, with or without the guard.
    void everyConnectionRefusesTokenizerPointersAndExtensions()
    {
        QTemporaryDir folder;
        Database db;
        fill(db);
        const QStringList risky{QStringLiteral("SELECT fts3_tokenizer('simple', x'4141414141414141')"),
                                QStringLiteral("SELECT load_extension('%1')").arg(folder.filePath("x.so"))};
        auto refusesAll = [&](Database &connection) {
            for (const QString &sql : risky)
                QVERIFY_THROWS_EXCEPTION(DatabaseError, connection.scalar(sql));
        };
        refusesAll(db);
        // A database restored from a file (what a downloaded backup is) behaves the same.
        const QString file = folder.filePath(QStringLiteral("DB.db"));
        db.backupTo(file);
        Database restored;
        restored.restoreFrom(file);
        refusesAll(restored);
        QCOMPARE(restored.scalar(QStringLiteral("SELECT COUNT(*) FROM F WHERE F MATCH 'hola'")).toInt(), 1);
    }

    // Each refusal names what was refused, in Spanish, before anything runs; the live database
    // keeps its settings and its rows.
    void refusesAllButReading_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("message");
        QTest::newRow("tokenizer pointer") << QStringLiteral("SELECT hex(fts3_tokenizer('simple'))")
                                           << QStringLiteral("La función fts3_tokenizer no está permitida en las consultas.");
        QTest::newRow("tokenizer in a condition")
            << QStringLiteral("SELECT Nombre FROM T WHERE fts3_tokenizer('simple') IS NOT NULL")
            << QStringLiteral("La función fts3_tokenizer no está permitida en las consultas.");
        QTest::newRow("extension") << QStringLiteral("SELECT load_extension('x')")
                                   << QStringLiteral("La función load_extension no está permitida en las consultas.");
        QTest::newRow("huge blob") << QStringLiteral("SELECT length(zeroblob(1000000000))")
                                   << QStringLiteral("La función zeroblob no está permitida en las consultas.");
        QTest::newRow("query_only") << QStringLiteral("PRAGMA query_only=ON")
                                    << QStringLiteral("La instrucción PRAGMA query_only no está permitida en las consultas.");
        QTest::newRow("writable_schema") << QStringLiteral("PRAGMA writable_schema=ON")
                                         << QStringLiteral("La instrucción PRAGMA writable_schema no está permitida en las consultas.");
        QTest::newRow("delete") << QStringLiteral("DELETE FROM T") << QStringLiteral("Las consultas sólo pueden leer datos.");
        QTest::newRow("update in a CTE") << QStringLiteral("WITH x AS (SELECT 1) UPDATE T SET Nombre = 'y'")
                                         << QStringLiteral("Las consultas sólo pueden leer datos.");
        QTest::newRow("transaction") << QStringLiteral("BEGIN") << QStringLiteral("Las consultas sólo pueden leer datos.");
        QTest::newRow("attach") << QStringLiteral("ATTACH ':memory:' AS otra")
                                << QStringLiteral("Las consultas no pueden abrir otras bases de datos.");
        QTest::newRow("second statement") << QStringLiteral("SELECT 1; DELETE FROM T")
                                          << QStringLiteral("La consulta sólo puede tener una sentencia.");
        QTest::newRow("empty") << QStringLiteral("  -- nada\n") << QStringLiteral("La consulta está vacía.");
    }

    void refusesAllButReading()
    {
        QFETCH(QString, sql);
        QFETCH(QString, message);
        Database live;
        fill(live);
        UserSqlGuard guard(live);
        QCOMPARE(refusalOf(guard, sql), message);
        // The guard goes on reading, and the live connection is as it was.
        QCOMPARE(guard.select(QStringLiteral("SELECT COUNT(*) FROM T")).rows.value(0).value(0).toInt(), 3);
        QCOMPARE(live.scalar(QStringLiteral("PRAGMA query_only")).toInt(), 0);
        QCOMPARE(live.scalar(QStringLiteral("PRAGMA writable_schema")).toInt(), 0);
        live.execute(QStringLiteral("INSERT INTO T VALUES ('k4', 'nuevo', 1)"));
        QCOMPARE(live.scalar(QStringLiteral("SELECT COUNT(*) FROM T")).toInt(), 4);
    }

    // What reports need reads as it always did: the allowed functions, parameters, the
    // program's LIKE for letters outside ASCII, informational PRAGMAs.
    void reportFunctionsRead()
    {
        Database live;
        fill(live);
        UserSqlGuard guard(live);
        const UserSqlGuard::Result result = guard.select(
            QStringLiteral("SELECT printf('%.2f', total(Importe)) AS Total, group_concat(Nombre, ',') AS Nombres, "
                           "coalesce(NULL, upper(ifnull(NULL, 'x'))) AS C, strftime('%Y', '2024-03-05') AS Y, "
                           "json_extract('{\"a\": 2}', '$.a') AS J, round(abs(-1.26), 1) AS R, "
                           "SUM(Nombre LIKE '%ñ%') AS Enes, date('2024-03-05', '+1 day') AS D "
                           "FROM T WHERE Importe IS NULL OR Importe > :Minimo"),
            [](const QString &name) { return name == QStringLiteral("Minimo") ? QVariant(0) : QVariant(); });
        QCOMPARE(result.columns, (QStringList{"Total", "Nombres", "C", "Y", "J", "R", "Enes", "D"}));
        QCOMPARE(result.rows.size(), 1);
        const QVariantList row = result.rows.first();
        QCOMPARE(row.at(0).toString(), QStringLiteral("13.50"));
        QCOMPARE(row.at(1).toString(), QStringLiteral("España,Ñandú,alpha"));
        QCOMPARE(row.at(2).toString(), QStringLiteral("X"));
        QCOMPARE(row.at(3).toString(), QStringLiteral("2024"));
        QCOMPARE(row.at(4).toInt(), 2);
        QCOMPARE(row.at(5).toDouble(), 1.3);
        QCOMPARE(row.at(6).toInt(), 2);
        QCOMPARE(row.at(7).toString(), QStringLiteral("2024-03-06"));
        QCOMPARE(guard.select(QStringLiteral("PRAGMA table_info(T)")).rows.size(), 3);
    }

    // An endless statement stops at the time limit, or at once when cancelled; meanwhile the live
    // database is free for other threads (the pull worker).
    void endlessStatementsStop()
    {
        Database live;
        fill(live);
        UserSqlLimits limits;
        limits.timeLimit = 300ms;
        UserSqlGuard timed(live, limits);
        bool liveWasFree = false;
        timed.setProgressCallback([&] {
            if (liveWasFree)
                return;
            std::thread other([&] {
                if (live.mutex().try_lock()) {
                    liveWasFree = true;
                    live.mutex().unlock();
                }
            });
            other.join();
        });
        QCOMPARE(refusalOf(timed, kEndless),
                 QStringLiteral("La consulta se ha detenido al superar el tiempo máximo de 0,3 segundos."));
        QVERIFY(liveWasFree);

        limits.timeLimit = 1h;
        UserSqlGuard cancelled(live, limits);
        int calls = 0;
        cancelled.setProgressCallback([&] {
            if (++calls == 2)
                cancelled.cancel();
        });
        QCOMPARE(refusalOf(cancelled, kEndless), QStringLiteral("La consulta se ha cancelado."));
        QCOMPARE(calls, 2);
    }

    // One value is bounded, and so are the bytes of a statement's rows, however many rows may be
    // kept: through select (report SQL) and through a query (field lists) alike. Each stops with
    // its message long before the memory it asked for, and values of a normal size still come.
    void memoryStaysBounded()
    {
        Database live;
        fill(live);
        UserSqlLimits limits;
        limits.maxRows = 100000;
        limits.timeLimit = 1h; // only the memory bounds stop these
        const qint64 peakBefore = peakMemoryMb();
        const QString valueMessage = QStringLiteral("La consulta se ha detenido: un valor supera el tamaño máximo de 16 MB.");
        const QString rowsMessage =
            QStringLiteral("La consulta se ha detenido al superar el tamaño máximo de 64 MB de datos; acótela.");
        const QString megabyteRows = QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c LIMIT 2000) "
                                                    "SELECT x, printf('%.*c', 1000000, 'x') AS relleno FROM c");
        UserSqlGuard guard(live, limits);
        QCOMPARE(refusalOf(guard, QStringLiteral("SELECT length(printf('%*c', 900000000, 'x'))")), valueMessage);
        QCOMPARE(refusalOf(guard, QStringLiteral("SELECT replace(printf('%.*c', 1000000, 'x'), 'x', '%1')")
                                      .arg(QString(20, u'x'))),
                 valueMessage);
        QString fewRows = megabyteRows;
        fewRows.replace(QStringLiteral("LIMIT 2000"), QStringLiteral("LIMIT 40"));
        QCOMPARE(refusalOf(guard, QStringLiteral("SELECT group_concat(relleno) FROM (%1)").arg(fewRows)), valueMessage);
        QCOMPARE(refusalOf(guard, megabyteRows), rowsMessage);

        Query query(&live);
        query.setUserSqlGuard(std::make_shared<UserSqlGuard>(live, limits));
        query.setSQL(megabyteRows);
        try {
            query.Open();
            QFAIL("the rows were all read");
        } catch (const UserSqlError &e) {
            QCOMPARE(e.message(), rowsMessage);
        }
        QVERIFY(!query.Active());
        QVERIFY2(peakMemoryMb() - peakBefore < 600, qPrintable(QString::number(peakMemoryMb() - peakBefore)));

        // Under the bounds: 40 rows of 1 MB, and a value of 15 MB.
        query.Close();
        query.setSQL(fewRows);
        query.Open();
        QCOMPARE(query.RecordCount(), 40);
        QCOMPARE(query.FieldByName(QStringLiteral("relleno"))->AsString().size(), 1000000);
        QCOMPARE(guard.select(QStringLiteral("SELECT length(printf('%.*c', 15000000, 'x'))")).rows.value(0).value(0).toInt(),
                 15000000);
    }

    // A query reading through a guard keeps the first rows, says that more exist, reads the copy
    // taken when the guard was first used and never writes back.
    void guardedQueryKeepsTheFirstRows()
    {
        Database live;
        fill(live);
        UserSqlLimits limits;
        limits.maxRows = 2;
        auto guard = std::make_shared<UserSqlGuard>(live, limits);
        Query query(&live);
        query.setUserSqlGuard(guard);
        query.setSQL(QStringLiteral("SELECT RowKey, Nombre FROM T ORDER BY RowKey"));
        query.Open();
        QCOMPARE(query.RecordCount(), 2);
        QVERIFY(query.truncated());
        QVERIFY(!query.isUpdatable());
        QCOMPARE(query.FieldByName(QStringLiteral("Nombre"))->AsString(), QStringLiteral("España"));

        live.execute(QStringLiteral("DELETE FROM T"));
        query.Close();
        query.setSQL(QStringLiteral("SELECT COUNT(*) AS N FROM T"));
        query.Open();
        QCOMPARE(query.FieldByName(QStringLiteral("N"))->AsInteger(), 3);
        QVERIFY(!query.truncated());

        query.Close();
        query.setSQL(QStringLiteral("PRAGMA writable_schema=ON"));
        QVERIFY_THROWS_EXCEPTION(UserSqlError, query.Open());
        QVERIFY(!query.Active());
    }
};

QTEST_GUILESS_MAIN(TestUserSqlGuard)
#include "tst_usersqlguard.moc"
