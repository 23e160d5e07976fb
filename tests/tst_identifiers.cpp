// Next business identifiers (kelGetNextDataBaseId) over local tables, after the cloud pull, and
// the two text helpers FillVars and GetSerie.

#include "support/CloudTestEnv.h"

#include "data/TDataModuleMain.h"
#include "platform/cloud/TableClient.h"
#include "platform/dataset/Database.h"
#include "platform/dataset/Errors.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/Query.h"
#include "platform/dataset/TableObject.h"

#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <stdexcept>

using tarvelo::cloud::CloudRow;
using tarvelo::cloud::TableClient;

// Shares one data module across every slot; each slot first drops and recreates the local tables
// it reads, so rows left by an earlier slot or data row never decide a later result.
class TestIdentifiers : public QObject {
    Q_OBJECT

private:
    // Destroyed after m_dm, since members are destroyed in reverse order of declaration, so the
    // folder outlives the data module that uses it.
    QTemporaryDir m_program;
    tarvelo::cloud::StorageAccount m_account;
    std::unique_ptr<TDataModuleMain> m_dm;

    // Valid only once initTestCase has created m_dm; every helper and slot reaches the local
    // database through here.
    tarvelo::dataset::Database &db() { return *m_dm->FDConnectionLocal; }

    // A fresh local table CODIGOS(Codigo) holding `codes` (a null code for each empty text).
    void makeCodes(const QStringList &codes)
    {
        // Id is filled by SQLite, so only Codigo is inserted. Rows go in the order of the list,
        // which lets cases such as "9", "10" show that insertion order does not choose the
        // greatest code.
        db().exec(QStringLiteral("DROP TABLE IF EXISTS CODIGOS; CREATE TABLE CODIGOS (Id INTEGER PRIMARY KEY, Codigo NVARCHAR(50))"));
        for (const QString &code : codes)
            db().execute(QStringLiteral("INSERT INTO CODIGOS (Codigo) VALUES (?)"),
                         {code.isEmpty() ? QVariant() : QVariant(code)});
    }

    // A local table shaped as the synchronised tables are, bound to `table` and open.
    void makeSyncedTable(tarvelo::dataset::TableObject *table, const QString &name, const QString &keyColumn,
                         const QStringList &localCodes)
    {
        // The table object is closed before its table is dropped and rebuilt, then bound and
        // reopened below.
        table->Close();
        db().exec(QStringLiteral("DROP TABLE IF EXISTS %1; CREATE TABLE %1 (PartitionKey NVARCHAR(255), "
                                 "RowKey NVARCHAR(255) PRIMARY KEY, Timestamp NVARCHAR(30), %2 NVARCHAR(50), "
                                 "Nombre NVARCHAR(255))")
                      .arg(name, keyColumn));
        // RowKeys become local-1, local-2 and so on, distinct from the cloud-… keys written in
        // pullsTheTableFromTheCloudFirst, so pulled rows add to the local ones instead of
        // replacing them.
        int n = 0;
        for (const QString &code : localCodes)
            db().execute(QStringLiteral("INSERT INTO %1 (PartitionKey, RowKey, %2) VALUES (?, ?, ?)").arg(name, keyColumn),
                         {m_dm->sPartitionKey, QStringLiteral("local-%1").arg(++n), code});
        table->setTableName(name);
        table->Open();
    }

private slots:
    void initTestCase()
    {
        // The folder must exist before its path is handed to the data module.
        QVERIFY(m_program.isValid());
        tarvelo::cloud::StorageAccount account;
        TARVELO_REQUIRE_CLOUD(account);
        m_account = account;
        m_dm = std::make_unique<TDataModuleMain>(TDataModuleMain::Options{m_program.path()});
        // A partition of this run alone, so that pulls see only the rows written here.
        m_dm->sPartitionKey = tarvelo::test::CloudTestEnv::uniqueTableName(QStringLiteral("ids"));
    }

    // Resets the data module while the temporary folder still exists.
    void cleanupTestCase() { m_dm.reset(); }

    void nextIdentifier_data()
    {
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("expected");

        // The greatest code keeps its width when it grows by one: 000010 becomes 000011.
        QTest::newRow("zero padded") << QStringList{"000001", "000002", "000010"} << QString() << "000011";
        // Longer codes rank first, so "10" wins over "9" although "9" sorts after "10" as text.
        QTest::newRow("longest first: 9 and 10") << QStringList{"9", "10"} << QString() << "11";
        QTest::newRow("8, 9, 10") << QStringList{"8", "9", "10"} << QString() << "11";
        QTest::newRow("99 grows") << QStringList{"99"} << QString() << "100";
        // The leading zero absorbs the carry, so three characters stay three: 099 becomes 100.
        QTest::newRow("099 keeps its width") << QStringList{"099"} << QString() << "100";
        QTest::newRow("0099") << QStringList{"0099"} << QString() << "0100";
        QTest::newRow("0999") << QStringList{"0999"} << QString() << "1000";
        QTest::newRow("single zero") << QStringList{"0"} << QString() << "1";
        QTest::newRow("prefix C-") << QStringList{"C-0041", "C-0007"} << QString() << "C-0042";
        // "B-10" is longer than "A-9", so it is the one incremented, giving B-11.
        QTest::newRow("A-9, B-10") << QStringList{"A-9", "B-10"} << QString() << "B-11";
        QTest::newRow("digits on both sides") << QStringList{"7/15"} << QString() << "7/16";
        // All digits of the code count as one number across the letters: 19 becomes 20, so A1B9
        // turns into A2B0.
        QTest::newRow("digits spread") << QStringList{"A1B9"} << QString() << "A2B0";
        // Without any digit, and with no non-null code, the result is the empty text.
        QTest::newRow("letters only") << QStringList{"ABC"} << QString() << "";
        QTest::newRow("empty table") << QStringList{} << QString() << "";
        QTest::newRow("only null codes") << QStringList{"", ""} << QString() << "";
        QTest::newRow("nulls ignored") << QStringList{"", "41", ""} << QString() << "42";
        // All nines among other characters: the extra digit goes before the first digit.
        QTest::newRow("A99") << QStringList{"A99"} << QString() << "A100";
        QTest::newRow("9-9") << QStringList{"9-9"} << QString() << "10-0";
        QTest::newRow("X9Y9Z") << QStringList{"X9Y9Z"} << QString() << "X10Y0Z";
        QTest::newRow("C-9999") << QStringList{"C-9999"} << QString() << "C-10000";
        // The successor still fits in a signed 64-bit value, so no error is raised.
        QTest::newRow("largest 64-bit successor") << QStringList{"9223372036854775806"} << QString()
                                                  << "9223372036854775807";
        // The width can exceed 19 digits as long as the value itself fits: 41 becomes 42 and all
        // 22 zeros stay.
        QTest::newRow("long run of zeros") << QStringList{"000000000000000000000041"} << QString()
                                           << "000000000000000000000042";
        // A pattern limits both the length and the greatest code.
        QTest::newRow("pattern 20%") << QStringList{"2001", "2002", "19999", "3000"} << "20%" << "2003";
        QTest::newRow("pattern limits the length") << QStringList{"20", "21", "199"} << "2%" << "22";
        // _ stands for exactly one character: A1 and A3 match, B7 does not, so A3 becomes A4.
        QTest::newRow("pattern with _") << QStringList{"A1", "B7", "A3"} << "A_" << "A4";
        QTest::newRow("pattern matching nothing") << QStringList{"10"} << "9%" << "";
        // The pattern is a value, never SQL: a quote is just a character of it.
        QTest::newRow("quote in pattern") << QStringList{"O'5", "O'7", "P9"} << "O'%" << "O'8";
        // The whole text is compared as a value, so no code matches and the result is empty, not
        // every row.
        QTest::newRow("quote that would break SQL") << QStringList{"10"} << "x' OR '1'='1" << "";
    }

    void nextIdentifier()
    {
        QFETCH(QStringList, codes);
        QFETCH(QString, pattern);
        QFETCH(QString, expected);
        // Each data row gets a fresh CODIGOS holding only its own codes.
        makeCodes(codes);
        QCOMPARE(m_dm->kelGetNextDataBaseId(QStringLiteral("CODIGOS"), QStringLiteral("Codigo"), pattern), expected);
    }

    void codesBeyond64BitsFail_data()
    {
        QTest::addColumn<QString>("code");
        // Its successor would overflow a signed 64-bit value, so a std::range_error is expected
        // instead of a result.
        QTest::newRow("largest 64-bit value has no successor") << "9223372036854775807";
        QTest::newRow("20 digits") << "12345678901234567890";
        // The two runs of ten digits join into one twenty-digit number.
        QTest::newRow("20 digits among letters") << "A1234567890B1234567890";
    }

    void codesBeyond64BitsFail()
    {
        QFETCH(QString, code);
        makeCodes({code});
        QVERIFY_THROWS_EXCEPTION(std::range_error,
                                 m_dm->kelGetNextDataBaseId(QStringLiteral("CODIGOS"), QStringLiteral("Codigo"), {}));
    }

    void patternIsNeverRunAsSql()
    {
        makeCodes({"10", "11"});
        const QString hostile = QStringLiteral("'; DROP TABLE CODIGOS; --");
        // Nothing matches the hostile text, so the result is empty; the checks below show the
        // table and both rows survived.
        QCOMPARE(m_dm->kelGetNextDataBaseId(QStringLiteral("CODIGOS"), QStringLiteral("Codigo"), hostile), QString());
        QVERIFY(db().hasTable(QStringLiteral("CODIGOS")));
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM CODIGOS")).toInt(), 2);
    }

    // Names go into the statement itself: anything but a plain name is refused before any SQL runs.
    void namesThatAreNotPlainAreRefused_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::newRow("statement in the field") << "CODIGOS" << "Codigo) AS L FROM CODIGOS; DROP TABLE CODIGOS; --";
        // A statement separator in the table name is refused, just as one in the field name is.
        QTest::newRow("statement in the table") << "CODIGOS; DROP TABLE CODIGOS" << "Codigo";
        QTest::newRow("subquery as table") << "(SELECT 'x' AS Codigo)" << "Codigo";
        QTest::newRow("comment") << "CODIGOS" << "Codigo--";
        QTest::newRow("quoted name") << "\"CODIGOS\"" << "Codigo";
        QTest::newRow("line break after the name") << "CODIGOS" << "Codigo\n";
        // An empty field or table is refused as well, since neither is a plain name.
        QTest::newRow("empty field") << "CODIGOS" << "";
        QTest::newRow("empty table") << "" << "Codigo";
    }

    void namesThatAreNotPlainAreRefused()
    {
        QFETCH(QString, table);
        QFETCH(QString, field);
        makeCodes({"10", "11"});
        QVERIFY_THROWS_EXCEPTION(tarvelo::dataset::DatabaseError, m_dm->kelGetNextDataBaseId(table, field, {}));
        // Both rows are still there after each refusal.
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM CODIGOS")).toInt(), 2);
    }

    void plainNamesMayHoldAccents()
    {
        // Accented letters, digits and the underscore are accepted inside plain names; A-12 is the
        // greatest, so A-13 follows.
        db().exec(QStringLiteral("DROP TABLE IF EXISTS AÑOS; CREATE TABLE AÑOS (Código_2 NVARCHAR(20));"
                                 "INSERT INTO AÑOS VALUES ('A-07'), ('A-12');"));
        QCOMPARE(m_dm->kelGetNextDataBaseId(QStringLiteral("AÑOS"), QStringLiteral("Código_2"), {}), QStringLiteral("A-13"));
    }

    void unknownTableOrColumnReachesTheCaller()
    {
        makeCodes({"1"});
        // A missing table or column surfaces as DatabaseError instead of an empty result.
        QVERIFY_THROWS_EXCEPTION(tarvelo::dataset::DatabaseError,
                                 m_dm->kelGetNextDataBaseId(QStringLiteral("NOEXISTE"), QStringLiteral("Codigo"), {}));
        QVERIFY_THROWS_EXCEPTION(tarvelo::dataset::DatabaseError,
                                 m_dm->kelGetNextDataBaseId(QStringLiteral("CODIGOS"), QStringLiteral("NoHay"), {}));
    }

    // Codes taken on another machine are in the cloud only: the table is pulled first.
    void pullsTheTableFromTheCloudFirst()
    {
        // Local codes 001 and 002 are written in this run's partition; the cloud gets 034 and 045
        // below.
        makeSyncedTable(m_dm->Paises, QStringLiteral("PAISES"), QStringLiteral("ID_PAISES"), {"001", "002"});
        TableClient client(m_account);
        for (const char *code : {"034", "045"}) {
            CloudRow row({{QStringLiteral("PartitionKey"), m_dm->sPartitionKey, {}},
                          {QStringLiteral("RowKey"), QStringLiteral("cloud-%1").arg(QLatin1String(code)), {}},
                          {QStringLiteral("ID_PAISES"), QString::fromLatin1(code), {}},
                          {QStringLiteral("Nombre"), QStringLiteral("País %1").arg(QLatin1String(code)), {}}});
            // Each cloud insert must succeed, or the pull has nothing to bring.
            QVERIFY(client.insertEntity(QStringLiteral("PAISES"), row));
        }
        // The table is named as the component, without regard to case.
        QCOMPARE(m_dm->kelGetNextDataBaseId(QStringLiteral("PAISES"), QStringLiteral("ID_PAISES"), {}),
                 QStringLiteral("046"));
        // Four rows show that both cloud rows were merged next to the two local ones, and 046
        // shows that 045 was counted.
        QCOMPARE(m_dm->Paises->RecordCount(), 4);
    }

    // A table the cloud does not have pulls nothing and the local rows decide.
    void tableMissingInTheCloudUsesLocalRows()
    {
        // Only D-07 and D-12 exist locally, so D-12 is incremented to D-13.
        makeSyncedTable(m_dm->Diario, QStringLiteral("DIARIO"), QStringLiteral("Asiento"), {"D-07", "D-12"});
        QCOMPARE(m_dm->kelGetNextDataBaseId(QStringLiteral("DIARIO"), QStringLiteral("Asiento"), {}),
                 QStringLiteral("D-13"));
    }

    void fillVars()
    {
        db().exec(QStringLiteral("DROP TABLE IF EXISTS FACTURAS; CREATE TABLE FACTURAS (Id INTEGER PRIMARY KEY, "
                                 "Nombre NVARCHAR(50), Importe FLOAT, Total FLOAT, Nota NVARCHAR(50))"));
        db().execute(QStringLiteral("INSERT INTO FACTURAS (Nombre, Importe, Total, Nota) VALUES (?, ?, ?, ?)"),
                     {QStringLiteral("Ana"), 12.5, 1234.5, QVariant()});
        tarvelo::dataset::Query query(m_dm->FDConnectionLocal);
        query.setSQL(QStringLiteral("SELECT Nombre, Importe, Total, Nota FROM FACTURAS"));
        query.Open();
        // Marked as currency, Total is filled in with the default locale's currency format instead
        // of its plain text.
        query.FieldByName(QStringLiteral("Total"))->setProperty("Currency", true);

        // [nombre] stays as typed because field names are matched with their case, the null Nota
        // leaves nothing, and [Nombre] can appear more than once.
        const QString text = QStringLiteral("[Nombre] debe [Importe] ([Total]); [nombre] [Nota]|[Nombre]");
        // The expected text comes from the field's own text and the default locale, so the check
        // holds whatever Spanish number format is in force.
        const QString expected = QStringLiteral("Ana debe %1 (%2); [nombre] |Ana")
                                     .arg(query.FieldByName(QStringLiteral("Importe"))->AsString(),
                                          QLocale().toCurrencyString(1234.5));
        QCOMPARE(m_dm->FillVars(&query, text), expected);
    }

    void getSerie_data()
    {
        QTest::addColumn<QString>("series");
        QTest::addColumn<QString>("idp");
        QTest::addColumn<QString>("expected");
        // FAC and FA both match FAC-001; FA comes later in the list, so it is returned.
        QTest::newRow("last match wins") << "A\r\nFAC\r\n\r\nFA" << "FAC-001" << "FA";
        QTest::newRow("one match") << "FAC\r\nREC" << "REC-9" << "REC";
        // fac-1 matches neither FAC nor REC, because matching respects case.
        QTest::newRow("case-sensitive") << "FAC\r\nREC" << "fac-1" << "";
        // Empty lines between the CRLF separators are skipped, so a list made only of them returns
        // nothing.
        QTest::newRow("empty lines never match") << "\r\n\r\n" << "X" << "";
        QTest::newRow("no series") << "" << "FAC-1" << "";
    }

    void getSerie()
    {
        QFETCH(QString, series);
        QFETCH(QString, idp);
        QFETCH(QString, expected);
        // CONFIGURACION is rebuilt with one row holding only Series, and the component is reopened
        // on it so that GetSerie reads this row.
        m_dm->Configuracion->Close();
        db().exec(QStringLiteral("DROP TABLE IF EXISTS CONFIGURACION; CREATE TABLE CONFIGURACION "
                                 "(RowKey NVARCHAR(255) PRIMARY KEY, Series MEMO)"));
        db().execute(QStringLiteral("INSERT INTO CONFIGURACION (RowKey, Series) VALUES ('1', ?)"), {series});
        m_dm->Configuracion->setTableName(QStringLiteral("CONFIGURACION"));
        m_dm->Configuracion->Open();
        QCOMPARE(m_dm->GetSerie(idp), expected);
    }
};

QTEST_MAIN(TestIdentifiers)
#include "tst_identifiers.moc"
