// Row keys, the entity mapping, the incremental pull (boundary millisecond, soft deletes, worker
// thread, a cloud that stops half way), the save of one record and the copy between partitions.

#include "support/AccountFixture.h"
#include "support/CloudTestEnv.h"
#include "support/FaultProxy.h"
#include "support/MailFixtures.h"

#include "data/EntityMapping.h"
#include "data/PullWatermarks.h"
#include "data/TDataModuleMain.h"
#include "platform/cloud/EntityJson.h"
#include "platform/cloud/SharedKey.h"
#include "platform/cloud/TableClient.h"
#include "platform/cloud/Transport.h"
#include "platform/dataset/Database.h"
#include "platform/dataset/Errors.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/Query.h"
#include "platform/dataset/TableObject.h"
#include "platform/dataset/ValueConversion.h"
#include "platform/util/WallClock.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUuid>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <memory>
#include <stdexcept>

using tarvelo::cloud::CloudColumn;
using tarvelo::cloud::CloudRow;
using tarvelo::cloud::CloudRowList;
using tarvelo::cloud::StorageAccount;
using tarvelo::cloud::TableClient;
using tarvelo::dataset::DataSet;
using tarvelo::dataset::Field;
using tarvelo::dataset::TableObject;
namespace entitymapping = tarvelo::data::entitymapping;

namespace {

const QString kColumns = QStringLiteral(
    "Nombre NVARCHAR(255), Fecha DATETIME, Dia DATE, Importe FLOAT, Activo BIT, Datos BLOB, Notas MEMO, "
    "Cantidad INTEGER");

// Sets the default locale for the lifetime of the object.
class ScopedLocale {
public:
    explicit ScopedLocale(const QLocale &locale) { QLocale::setDefault(locale); }
    ~ScopedLocale() { QLocale::setDefault(m_old); }

private:
    QLocale m_old;
};

QString uniquePartition()
{
    return QStringLiteral("p") + QUuid::createUuid().toString(QUuid::Id128).left(20);
}

CloudRow entity(const QString &partition, const QString &rowKey, const QList<CloudColumn> &properties)
{
    CloudRow row({{QStringLiteral("PartitionKey"), partition, {}}, {QStringLiteral("RowKey"), rowKey, {}}});
    for (const CloudColumn &c : properties)
        row.setColumn(c.name, c.value, c.type);
    return row;
}

// Writes `rows` in one batch (one change set), so that the service gives all of them the same
// timestamp, to the millisecond.
bool insertBatch(const StorageAccount &account, const QString &table, const QList<CloudRow> &rows)
{
    const QByteArray batch = "batch_" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    const QByteArray changeset = "changeset_" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    QByteArray body = "--" + batch + "\r\nContent-Type: multipart/mixed; boundary=" + changeset + "\r\n\r\n";
    for (const CloudRow &row : rows) {
        body += "--" + changeset + "\r\nContent-Type: application/http\r\nContent-Transfer-Encoding: binary\r\n\r\n";
        body += "POST " + account.tableEndpoint.toUtf8() + '/' + table.toUtf8() + " HTTP/1.1\r\n";
        body += "Content-Type: application/json\r\nAccept: application/json;odata=minimalmetadata\r\n"
                "Prefer: return-no-content\r\nDataServiceVersion: 3.0;\r\n\r\n";
        body += tarvelo::cloud::entityJson(row) + "\r\n";
    }
    body += "--" + changeset + "--\r\n--" + batch + "--\r\n";

    tarvelo::cloud::HttpRequest request;
    request.method = "POST";
    request.url = account.tableEndpoint.toUtf8() + "/$batch";
    request.body = body;
    request.headers = {{"x-ms-version", "2019-02-02"},
                       {"DataServiceVersion", "3.0;NetFx"},
                       {"MaxDataServiceVersion", "3.0;NetFx"},
                       {"Accept", "application/json;odata=minimalmetadata"},
                       {"Content-Type", "multipart/mixed; boundary=" + batch}};
    tarvelo::cloud::signTableRequest(request, account, QDateTime::currentDateTimeUtc());
    const tarvelo::cloud::HttpResponse response = tarvelo::cloud::defaultTransport()->send(request);
    return response.status == 202 && response.body.count("HTTP/1.1 204") == rows.size();
}

// Inserts an entity given as raw JSON, for texts the program would never write itself.
bool insertRawJson(const StorageAccount &account, const QString &table, const QByteArray &json)
{
    tarvelo::cloud::HttpRequest request;
    request.method = "POST";
    request.url = account.tableEndpoint.toUtf8() + '/' + table.toUtf8();
    request.body = json;
    request.headers = {{"x-ms-version", "2019-02-02"},
                       {"DataServiceVersion", "3.0;NetFx"},
                       {"Accept", "application/json;odata=minimalmetadata"},
                       {"Prefer", "return-no-content"},
                       {"Content-Type", "application/json"}};
    tarvelo::cloud::signTableRequest(request, account, QDateTime::currentDateTimeUtc());
    return tarvelo::cloud::defaultTransport()->send(request).status == 204;
}

CloudRowList cloudRows(const StorageAccount &account, const QString &table, const QString &partition)
{
    TableClient client(account);
    CloudRowList rows;
    QString nextPartition, nextRow;
    do {
        auto page = client.queryEntities(table, QStringLiteral("PartitionKey eq '%1'").arg(partition), nextPartition,
                                         nextRow);
        rows += page.rows;
        nextPartition = page.nextPartitionKey;
        nextRow = page.nextRowKey;
    } while (!nextRow.isEmpty());
    return rows;
}

// The service's clock, as a pull reads it, counts whole seconds: writes made before the next
// second are older than a pull that starts after this returns.
void waitForNextSecond()
{
    QThread::msleep(1001 - QTime::currentTime().msec());
}

// The warnings logged while it lives.
struct LogCapture {
    LogCapture()
    {
        current = this;
        m_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
            if (type == QtWarningMsg)
                current->messages << text;
        });
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        current = nullptr;
    }
    QStringList messages;

private:
    static inline LogCapture *current = nullptr;
    QtMessageHandler m_previous;
};

bool portAnswers(int port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(quint16(port));
    const bool ok = ::connect(s, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(s);
    return ok;
}

// A table-service emulator of the test's own, keeping its data in a folder so that it survives a
// restart, for the tests that stop the cloud.
class OwnCloud {
public:
    OwnCloud(const StorageAccount &account) : m_port(tarvelo::test::unusedLoopbackPort())
    {
        m_account = account;
        m_account.tableEndpoint = QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(account.accountName);
    }
    ~OwnCloud() { stop(); }

    const StorageAccount &account() const { return m_account; }
    bool start()
    {
        m_process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("AZURITE_ACCOUNTS"), m_account.accountName + u':' + m_account.accountKey);
        m_process->setProcessEnvironment(env);
        m_process->setWorkingDirectory(m_folder.path());
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process->setStandardOutputFile(QProcess::nullDevice());
        m_process->start(QStringLiteral(TARVELO_SOURCE_DIR "/scripts/node_modules/.bin/azurite-table"),
                         {QStringLiteral("--tableHost"), QStringLiteral("127.0.0.1"), QStringLiteral("--tablePort"),
                          QString::number(m_port), QStringLiteral("--location"), m_folder.path(),
                          QStringLiteral("--disableTelemetry"), QStringLiteral("--silent")});
        if (!m_process->waitForStarted(10000))
            return false;
        for (int i = 0; i < 300; ++i) {
            if (portAnswers(m_port))
                return true;
            if (m_process->state() != QProcess::Running)
                return false;
            QThread::msleep(50);
        }
        return false;
    }
    // Shuts down cleanly (SIGINT), so that what it stored is on disk.
    void stop()
    {
        if (!m_process || m_process->state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(m_process->processId()), SIGINT);
        if (!m_process->waitForFinished(15000))
            crash();
    }
    // Stops at once, as a lost connection or a crashed service does.
    void crash()
    {
        if (!m_process)
            return;
        m_process->kill();
        m_process->waitForFinished(10000);
    }

private:
    QTemporaryDir m_folder;
    int m_port;
    StorageAccount m_account;
    std::unique_ptr<QProcess> m_process;
};

} // namespace

class TestCloudSync : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_program;
    StorageAccount m_account;
    std::unique_ptr<TDataModuleMain> m_dm;

    // A cloud table and a local table of the same name with the three synchronisation columns and
    // `columns`, and a table object open on it.
    std::unique_ptr<TableObject> makeTable(const QString &columns = kColumns, QString *name = nullptr)
    {
        const QString table = tarvelo::test::CloudTestEnv::uniqueTableName(QStringLiteral("sync")).toUpper();
        if (!TableClient(m_account).createTable(table))
            return {};
        m_dm->FDConnectionLocal->exec(QStringLiteral("CREATE TABLE %1 (PartitionKey NVARCHAR(255), RowKey NVARCHAR(255) "
                                                     "PRIMARY KEY, Timestamp NVARCHAR(30), %2)")
                                          .arg(table, columns));
        auto object = std::make_unique<TableObject>(m_dm->FDConnectionLocal);
        object->setObjectName(table);
        object->setTableName(table);
        object->Open();
        if (name)
            *name = table;
        return object;
    }

    // A table as makeTable gives it whose entities "a" (Nombre A) and "b" (B) have been pulled
    // by a pull that began after they were written.
    std::unique_ptr<TableObject> makePulledTable(QString *name)
    {
        auto table = makeTable(kColumns, name);
        if (!table)
            return {};
        TableClient client(m_account);
        for (const QString &key : {QStringLiteral("a"), QStringLiteral("b")})
            if (!client.insertEntity(*name, entity(m_dm->sPartitionKey, key, {{QStringLiteral("Nombre"), key.toUpper(), {}}})))
                return {};
        waitForNextSecond();
        m_dm->QueryEntities(*name, table.get());
        return table;
    }

    int localCount(const QString &table, const QString &where = QStringLiteral("1"))
    {
        return m_dm->FDConnectionLocal->scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, where)).toInt();
    }

    // `count` entities of the account, keyed k00000, k00001, … (so in that order in the pages),
    // each with its number as Nombre and the `extra` properties, written in batches of 100.
    void loadNumbered(const QString &table, int count, const QList<CloudColumn> &extra = {})
    {
        for (int first = 0; first < count; first += 100) {
            QList<CloudRow> rows;
            for (int i = first; i < std::min(count, first + 100); ++i)
                rows << entity(m_dm->sPartitionKey, QStringLiteral("k%1").arg(i, 5, 10, QLatin1Char('0')),
                               QList<CloudColumn>{{QStringLiteral("Nombre"), QString::number(i), {}}} + extra);
            QVERIFY(insertBatch(m_account, table, rows));
        }
    }

    static QDateTime at(int y, int mo, int d, int h, int mi, int s, int ms)
    {
        return tarvelo::util::wallClock(QDate(y, mo, d), QTime(h, mi, s, ms));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_program.isValid());
        StorageAccount account;
        TARVELO_REQUIRE_CLOUD(account);
        m_account = account;
        m_dm = std::make_unique<TDataModuleMain>(TDataModuleMain::Options{m_program.path()});
        // Writes a moment apart are told apart exactly; the margin has a test of its own.
        m_dm->setPullOverlapSeconds(0);
    }

    void init() { m_dm->sPartitionKey = uniquePartition(); }

    void cleanupTestCase() { m_dm.reset(); }

    // ---- row keys

    void rowKeyLayout()
    {
        const QString key = TDataModuleMain::GenRowOrderedDesc(at(2021, 5, 3, 14, 5, 9, 87));
        QCOMPARE(key.size(), 54);
        QVERIFY2(QRegularExpression(QStringLiteral("^79780728095450912-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-"
                                                   "[0-9A-F]{4}-[0-9A-F]{12}$"))
                     .match(key)
                     .hasMatch(),
                 qPrintable(key));
        QCOMPARE(m_dm->GenRowOrderedDesc().size(), 54);

        // Two keys of one millisecond differ only in their GUID.
        const QDateTime now = at(2024, 2, 29, 0, 0, 0, 0);
        const QString a = TDataModuleMain::GenRowOrderedDesc(now);
        const QString b = TDataModuleMain::GenRowOrderedDesc(now);
        QVERIFY(a != b);
        QCOMPARE(a.left(18), b.left(18));
        QCOMPARE(a.left(18), QStringLiteral("79751002235959999-"));

        // Newer keys sort first, across a year's end too.
        const QString lastOfYear = TDataModuleMain::GenRowOrderedDesc(at(2021, 12, 31, 23, 59, 59, 999));
        const QString firstOfNext = TDataModuleMain::GenRowOrderedDesc(at(2022, 1, 1, 0, 0, 0, 0));
        QVERIFY(firstOfNext < lastOfYear);
        QCOMPARE(lastOfYear.left(17), QStringLiteral("79780000000000000"));
        QCOMPARE(firstOfNext.left(17), QStringLiteral("79771130235959999"));
    }

    // ---- mapping helpers without a cloud

    void timestampLengthening_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("local");
        QTest::newRow("short fraction") << "2021-05-03T12:05:09.08Z" << "2021-05-03T12:05:09.0800000Z";
        // A fraction of zeros comes without its point; lengthened, it must still sort within its
        // second and read as a date-time in the next pull's filter.
        QTest::newRow("no fraction") << "2021-05-03T12:05:09Z" << "2021-05-03T12:05:09.0000000Z";
        QTest::newRow("other form") << "abc" << "ab" + QString(25, u'0') + "c";
        QTest::newRow("28 characters") << "2021-05-03T12:05:09.0812345Z" << "2021-05-03T12:05:09.0812345Z";
        QTest::newRow("longer") << "2021-05-03T12:05:09.081234567Z" << "2021-05-03T12:05:09.081234567Z";
    }

    void timestampLengthening()
    {
        QFETCH(QString, service);
        QFETCH(QString, local);
        QCOMPARE(entitymapping::lengthenTimestamp(service), local);
    }

    void listFieldByName()
    {
        const CloudRowList rows{CloudRow({{QStringLiteral("PartitionKey"), QStringLiteral("x"), {}},
                                          {QStringLiteral("SendFromURL"), QStringLiteral("http://a/"), {}}})};
        QCOMPARE(TDataModuleMain::ListFieldByName(rows, QStringLiteral("sendfromurl")), QStringLiteral("http://a/"));
        QCOMPARE(TDataModuleMain::ListFieldByName(rows, QStringLiteral("SENDFROMURL")), QStringLiteral("http://a/"));
        QCOMPARE(TDataModuleMain::ListFieldByName(rows, QStringLiteral("Otro")), QString());
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, TDataModuleMain::ListFieldByName({}, QStringLiteral("x")));
    }

    void hmacSha256()
    {
        // RFC 4231-style check with a well-known pair: key "key", the quick brown fox.
        const QString key = QString::fromLatin1(QByteArray("key").toBase64());
        QCOMPARE(m_dm->GetBase64_HMAC_SHA256(key, QStringLiteral("The quick brown fox jumps over the lazy dog")),
                 QStringLiteral("97yD9DBThCSxMpjmqm+xQ+9NWaFJRhdZl0edvC0aPNg="));
    }

    // ---- save and pull of every field kind

    void mappingRoundTrip_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::newRow("C") << QLocale::c();
        QTest::newRow("Spanish") << QLocale(QLocale::Spanish, QLocale::Spain);
    }

    void mappingRoundTrip()
    {
        QFETCH(QLocale, locale);
        ScopedLocale scopedLocale(locale);
        QString name;
        auto table = makeTable(kColumns, &name);
        QVERIFY(table);

        // A full row, a row of nulls and day zero, a row of a whole number.
        table->Append();
        table->FieldByName(QStringLiteral("Nombre"))->setAsString(QStringLiteral("uno"));
        table->FieldByName(QStringLiteral("Fecha"))->setAsDateTime(at(2021, 5, 3, 14, 5, 9, 87));
        table->FieldByName(QStringLiteral("Dia"))->setAsDateTime(at(2021, 5, 3, 0, 0, 0, 0));
        table->FieldByName(QStringLiteral("Importe"))->setAsFloat(12.5);
        table->FieldByName(QStringLiteral("Activo"))->setAsBoolean(true);
        table->FieldByName(QStringLiteral("Datos"))->setAsBytes(QByteArray("\x00\x01\xff", 3));
        table->FieldByName(QStringLiteral("Notas"))->setAsString(QStringLiteral("línea\nñ"));
        table->FieldByName(QStringLiteral("Cantidad"))->setAsInteger(42);
        QVERIFY(m_dm->SaveEntities(table.get(), name, QStringLiteral("INSERT")));
        const QString keyOne = table->FieldByName(QStringLiteral("RowKey"))->AsString();
        QCOMPARE(table->FieldByName(QStringLiteral("PartitionKey"))->AsString(), m_dm->sPartitionKey);
        table->Post();

        table->Append();
        table->FieldByName(QStringLiteral("Nombre"))->setAsString(QStringLiteral("dos"));
        table->FieldByName(QStringLiteral("Fecha"))->setAsDateTime(at(1899, 12, 30, 0, 0, 0, 0));
        table->FieldByName(QStringLiteral("Importe"))->setAsFloat(3);
        QVERIFY(m_dm->SaveEntities(table.get(), name, QStringLiteral("INSERT")));
        const QString keyTwo = table->FieldByName(QStringLiteral("RowKey"))->AsString();
        table->Post();
        QVERIFY(keyOne != keyTwo);

        // What the cloud holds.
        QHash<QString, CloudRow> stored;
        for (const CloudRow &row : cloudRows(m_account, name, m_dm->sPartitionKey))
            stored.insert(row.value(QStringLiteral("RowKey")), row);
        QCOMPARE(stored.size(), 2);
        auto column = [&](const QString &key, const char *property) {
            const CloudColumn *c = stored[key].column(QString::fromLatin1(property));
            return c ? c->type + u'|' + c->value : QStringLiteral("absent");
        };
        QCOMPARE(column(keyOne, "Fecha"), QStringLiteral("Edm.DateTime|2021-05-03T14:05:09.087Z"));
        QCOMPARE(column(keyOne, "Dia"), QStringLiteral("Edm.DateTime|2021-05-03T00:00:00.000Z"));
        QCOMPARE(column(keyOne, "Importe"), QStringLiteral("Edm.Double|12.5"));
        QCOMPARE(column(keyOne, "Activo"), QStringLiteral("Edm.Boolean|true"));
        QCOMPARE(column(keyOne, "Datos"), QStringLiteral("Edm.Binary|AAH/"));
        QCOMPARE(column(keyOne, "Notas"), QStringLiteral("|línea\nñ"));
        QCOMPARE(column(keyOne, "Cantidad"), QStringLiteral("|42"));
        QCOMPARE(column(keyOne, "Timestamp").left(13), QStringLiteral("Edm.DateTime|"));
        QCOMPARE(column(keyTwo, "Fecha"), QStringLiteral("Edm.DateTime|1899-12-30T00:00:00.000Z"));
        QCOMPARE(column(keyTwo, "Dia"), QStringLiteral("Edm.DateTime|1899-12-30T00:00:00.000Z"));
        QCOMPARE(column(keyTwo, "Importe"), QStringLiteral("Edm.Double|3.0"));
        QCOMPARE(column(keyTwo, "Activo"), QStringLiteral("Edm.Boolean|false"));

        // Pulled back into an empty local table.
        m_dm->FDConnectionLocal->exec(QStringLiteral("DELETE FROM ") + name);
        table->Refresh();
        m_dm->QueryEntities(name, table.get());
        QCOMPARE(table->RecordCount(), 2);
        QCOMPARE(table->Tag(), -1);
        QCOMPARE(QString(m_dm->sTableSync), name);
        QCOMPARE(m_dm->nRowsSync.load(), 2);

        QVERIFY(table->Locate(QStringLiteral("RowKey"), keyOne));
        auto field = [&](const char *n) { return table->FieldByName(QString::fromLatin1(n)); };
        QCOMPARE(field("Nombre")->AsString(), QStringLiteral("uno"));
        QCOMPARE(field("Fecha")->AsDateTime(), at(2021, 5, 3, 14, 5, 9, 87));
        QCOMPARE(field("Dia")->AsDateTime(), at(2021, 5, 3, 0, 0, 0, 0));
        QCOMPARE(field("Importe")->AsFloat(), 12.5);
        QCOMPARE(field("Activo")->AsBoolean(), true);
        QCOMPARE(field("Datos")->AsBytes(), QByteArray("\x00\x01\xff", 3));
        QCOMPARE(field("Notas")->AsString(), QStringLiteral("línea\nñ"));
        QCOMPARE(field("Cantidad")->AsInteger(), 42);
        QCOMPARE(field("Timestamp")->AsString(), stored[keyOne].value(QStringLiteral("Timestamp")));
        QCOMPARE(field("Timestamp")->AsString().size(), 28);

        QVERIFY(table->Locate(QStringLiteral("RowKey"), keyTwo));
        QVERIFY(field("Fecha")->IsNull()); // day zero comes back as null
        QVERIFY(field("Dia")->IsNull());
        QCOMPARE(field("Importe")->AsFloat(), 3.0);
        QCOMPARE(field("Activo")->AsBoolean(), false);
        QVERIFY(field("Cantidad")->IsNull());
    }

    // The number rules on their own: the local text in both decimal conventions, and a pulled text
    // read in both.
    void numberTexts()
    {
        QCOMPARE(entitymapping::doubleTextFromLocal(QStringLiteral("12,5")), QStringLiteral("12.5"));
        QCOMPARE(entitymapping::doubleTextFromLocal(QStringLiteral("12.5")), QStringLiteral("12.5"));
        QCOMPARE(entitymapping::doubleTextFromLocal(QStringLiteral("3")), QStringLiteral("3.0"));
        QCOMPARE(entitymapping::doubleTextFromLocal(QString()), QStringLiteral(".0"));
        QCOMPARE(entitymapping::doubleTextFromLocal(QStringLiteral("1E-05")), QStringLiteral("1E-05"));
        QCOMPARE(entitymapping::doubleTextFromLocal(QStringLiteral("1,5e+20")), QStringLiteral("1.5e+20"));
        for (const QLocale &locale : {QLocale::c(), QLocale(QLocale::Spanish, QLocale::Spain)}) {
            ScopedLocale scoped(locale);
            double value = 0;
            QVERIFY(entitymapping::readDoubleText(QStringLiteral("12.5"), value));
            QCOMPARE(value, 12.5);
            QVERIFY(entitymapping::readDoubleText(QStringLiteral("1234.25"), value));
            QCOMPARE(value, 1234.25); // never read as 123425 where "." groups thousands
            QVERIFY(entitymapping::readDoubleText(QStringLiteral("-1.5E-05"), value));
            QCOMPARE(value, -1.5e-05);
            QVERIFY(entitymapping::readDoubleText(QStringLiteral("42"), value));
            QCOMPARE(value, 42.0);
            QVERIFY(!entitymapping::readDoubleText(QStringLiteral("doce"), value));
            QVERIFY(!entitymapping::readDoubleText(QStringLiteral("1.2.3"), value));
        }
    }

    // Very small and very large amounts are shown in exponent form; they must still be saved as
    // numbers the service accepts and that every machine reads back.
    void exponentNumbersRoundTrip_data() { mappingRoundTrip_data(); }

    void exponentNumbersRoundTrip()
    {
        QFETCH(QLocale, locale);
        ScopedLocale scopedLocale(locale);
        QString name;
        auto table = makeTable(kColumns, &name);
        QVERIFY(table);
        const QList<double> values{0.00001, -2.5e-7, 1e20, 1234567.25};
        QStringList keys;
        for (double value : values) {
            table->Append();
            table->FieldByName(QStringLiteral("Importe"))->setAsFloat(value);
            // The service takes an Edm.Double only as a plain number (the emulator is lenient).
            const QString sent = entitymapping::columnFromField(*table->FieldByName(QStringLiteral("Importe"))).value;
            bool isNumber = false;
            const double read = QLocale::c().toDouble(sent, &isNumber);
            QVERIFY2(isNumber, qPrintable(sent));
            QCOMPARE(read, value);
            QVERIFY2(m_dm->SaveEntities(table.get(), name, QStringLiteral("INSERT")),
                     qPrintable(table->FieldByName(QStringLiteral("Importe"))->AsString()));
            keys << table->FieldByName(QStringLiteral("RowKey"))->AsString();
            table->Post();
        }

        m_dm->FDConnectionLocal->exec(QStringLiteral("DELETE FROM ") + name);
        table->Refresh();
        m_dm->QueryEntities(name, table.get());
        QCOMPARE(table->RecordCount(), int(values.size()));
        for (int i = 0; i < values.size(); ++i) {
            QVERIFY(table->Locate(QStringLiteral("RowKey"), keys.at(i)));
            QCOMPARE(table->FieldByName(QStringLiteral("Importe"))->AsFloat(), values.at(i));
        }
    }

    // A date-time and a date go to the cloud as the figures typed followed by Z, and come back
    // as the same figures, in whatever zone the computer is; the hour the clocks skip or repeat in
    // Spain included.
    void dateTimeFiguresRoundTrip_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");
        QTest::newRow("winter") << "20/01/2026 10:00" << "2026-01-20T10:00:00.000Z";
        QTest::newRow("summer") << "15/07/2026 10:00" << "2026-07-15T10:00:00.000Z";
        QTest::newRow("skipped hour") << "28/03/2027 2:30" << "2027-03-28T02:30:00.000Z";
        QTest::newRow("repeated hour") << "25/10/2026 2:30" << "2026-10-25T02:30:00.000Z";
        QTest::newRow("last minute of the year") << "31/12/2026 23:59" << "2026-12-31T23:59:00.000Z";
    }

    void dateTimeFiguresRoundTrip()
    {
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        QString name;
        auto table = makeTable(kColumns, &name);
        QVERIFY(table);
        table->Append();
        table->FieldByName(QStringLiteral("Fecha"))->setAsString(typed);
        table->FieldByName(QStringLiteral("Dia"))->setAsString(typed.left(10));
        QVERIFY(m_dm->SaveEntities(table.get(), name, QStringLiteral("INSERT")));
        table->Post();
        const CloudRowList rows = cloudRows(m_account, name, m_dm->sPartitionKey);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().value(QStringLiteral("Fecha")), sent);
        QCOMPARE(rows.first().value(QStringLiteral("Dia")), sent.left(10) + QStringLiteral("T00:00:00.000Z"));

        m_dm->FDConnectionLocal->exec(QStringLiteral("DELETE FROM ") + name);
        table->Refresh();
        m_dm->QueryEntities(name, table.get());
        QCOMPARE(table->RecordCount(), 1);
        const QDateTime expected = tarvelo::dataset::values::fromText(tarvelo::dataset::FieldKind::DateTime, typed).toDateTime();
        QCOMPARE(table->FieldByName(QStringLiteral("Fecha"))->AsDateTime(), expected);
        QCOMPARE(table->FieldByName(QStringLiteral("Fecha"))->AsString().left(16), typed.left(11) + expected.toString(QStringLiteral("HH:mm")));
        QCOMPARE(table->FieldByName(QStringLiteral("Dia"))->AsDateTime().date(), expected.date());
        QCOMPARE(m_dm->FDConnectionLocal->scalar(QStringLiteral("SELECT Fecha FROM ") + name).toString(),
                 sent.left(10) + u' ' + sent.mid(11, 12));
    }

    // Pulled date-time texts: the parts as they stand, seven nines kept in their millisecond, day
    // zero as null, anything else refused.
    void pulledDateTimeTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected"); // invalid: null
        QTest::addColumn<bool>("readable");
        const auto utc = [](int y, int mo, int d, int h, int mi, int s, int ms) {
            return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
        };
        QTest::newRow("milliseconds") << "2021-05-03T14:05:09.087Z" << utc(2021, 5, 3, 14, 5, 9, 87) << true;
        QTest::newRow("seven digits") << "2021-05-03T14:05:09.0871234Z" << utc(2021, 5, 3, 14, 5, 9, 87) << true;
        QTest::newRow("seven nines") << "2021-12-31T23:59:59.9999999Z" << utc(2021, 12, 31, 23, 59, 59, 999) << true;
        QTest::newRow("nines then a zone") << "2021-12-31T23:59:59.999+02:00" << utc(2021, 12, 31, 23, 59, 59, 999) << true;
        QTest::newRow("no fraction") << "2021-05-03T14:05:09Z" << utc(2021, 5, 3, 14, 5, 9, 0) << true;
        QTest::newRow("day zero") << "1899-12-30T00:00:00.000Z" << QDateTime() << true;
        QTest::newRow("day zero, seven digits") << "1899-12-30T00:00:00.0000000Z" << QDateTime() << true;
        QTest::newRow("not a date") << "mañana" << QDateTime() << false;
    }

    void pulledDateTimeTexts()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        QFETCH(bool, readable);
        if (!readable) {
            QVERIFY_THROWS_EXCEPTION(tarvelo::dataset::DataSetError, entitymapping::dateTimeFromText(text));
            return;
        }
        const QDateTime value = entitymapping::dateTimeFromText(text);
        QCOMPARE(value.isValid(), expected.isValid());
        if (expected.isValid()) {
            QCOMPARE(value.date(), expected.date());
            QCOMPARE(value.time(), expected.time());
        }
    }

    // ---- the pull

    void pullAllThenOnlyNewer()
    {
        QString name;
        auto table = makeTable(kColumns, &name);
        QVERIFY(table);
        const QString p = m_dm->sPartitionKey;
        TableClient client(m_account);
        QVERIFY(client.insertEntity(name, entity(p, QStringLiteral("a"), {{QStringLiteral("Nombre"), QStringLiteral("A"), {}}})));
        QThread::msleep(5);
        QVERIFY(client.insertEntity(name, entity(p, QStringLiteral("b"), {{QStringLiteral("Nombre"), QStringLiteral("B"), {}}})));
        // Another partition is never pulled.
        QVERIFY(client.insertEntity(name, entity(uniquePartition(), QStringLiteral("z"), {})));

        waitForNextSecond();
        m_dm->QueryEntities(name, table.get());
        QCOMPARE(table->RecordCount(), 2);
        QCOMPARE(m_dm->nRowsSync.load(), 2);

        // A local change to the older row shows whether it is pulled again.
        m_dm->FDConnectionLocal->exec(QStringLiteral("UPDATE %1 SET Nombre = 'local' WHERE RowKey = 'a'").arg(name));
        QThread::msleep(5);
        QVERIFY(client.updateEntity(name, entity(p, QStringLiteral("b"), {{QStringLiteral("Nombre"), QStringLiteral("B2"), {}}})));
        QVERIFY(client.insertEntity(name, entity(p, QStringLiteral("c"), {{QStringLiteral("Nombre"), QStringLiteral("C"), {}}})));

        m_dm->QueryEntities(name, table.get());
        QCOMPARE(m_dm->nRowsSync.load(), 2); // b and c; a is older than the start of the last pull
        QCOMPARE(m_dm->FDConnectionLocal->scalar(QStringLiteral("SELECT Nombre FROM %1 WHERE RowKey = 'a'").arg(name)).toString(),
                 QStringLiteral("local"));
        QCOMPARE(m_dm->FDConnectionLocal->scalar(QStringLiteral("SELECT Nombre FROM %1 WHERE RowKey = 'b'").arg(name)).toString(),
                 QStringLiteral("B2"));
        QCOMPARE(table->RecordCount(), 3);
    }

    // A filtered table object cannot see the rows its filter hides; the pull still updates them
    // instead of trying to insert them again.
    void pullIntoFilteredTable()
    {
        QString name;
        auto table = makePulledTable(&name);
        QVERIFY(table);
        const QString p = m_dm->sPartitionKey;
        TableClient client(m_account);
        table->setFilter(QStringLiteral("Nombre = 'A'"));
        table->setFiltered(true);
        QCOMPARE(table->RecordCount(), 1);

        QThread::msleep(5);
        QVERIFY(client.updateEntity(name, entity(p, QStringLiteral("b"), {{QStringLiteral("Nombre"), QStringLiteral("B2"), {}}})));
        QVERIFY(client.insertEntity(name, entity(p, QStringLiteral("c"), {{QStringLiteral("Nombre"), QStringLiteral("A"), {}}})));
        m_dm->QueryEntities(name, table.get());
        QCOMPARE(m_dm->nRowsSync.load(), 2);
        QCOMPARE(m_dm->FDConnectionLocal->scalar(QStringLiteral("SELECT Nombre FROM %1 WHERE RowKey = 'b'").arg(name)).toString(),
                 QStringLiteral("B2"));
        QCOMPARE(localCount(name), 3);
        QCOMPARE(table->RecordCount(), 2); // a and c, read again through the filter
        QCOMPARE(table->Tag(), -1);
    }

    // A row saved through another data set (a list's query writes its saves so) is in the local
    // table but not in the table object; its entity, pulled again, is written by key: the pull
    // completes and the object shows the row once.
    void pullOfARowTheObjectHasNotRead()
    {
        QString name;
        auto table = makePulledTable(&name);
        QVERIFY(table);
        const QString p = m_dm->sPartitionKey;
        QVERIFY(TableClient(m_account).insertEntity(
            name, entity(p, QStringLiteral("c"), {{QStringLiteral("Nombre"), QStringLiteral("C"), {}}})));
        m_dm->FDConnectionLocal->execute(
            QStringLiteral("INSERT INTO %1 (PartitionKey, RowKey, Nombre) VALUES (?, 'c', 'C')").arg(name), {p});
        QCOMPARE(table->RecordCount(), 2);

        m_dm->QueryEntities(name, table.get());
        QVERIFY(!m_dm->incompletePulls().contains(name));
        QCOMPARE(localCount(name), 3);
        QCOMPARE(table->RecordCount(), 3);
        QVERIFY(!table->upsertPosts());
    }

    // Entities written in one batch share one millisecond; a pull that starts at that very
    // millisecond must still bring all of them.
    void pullKeepsEntitiesOfTheBoundaryMillisecond()
    {
        QString name;
        auto table = makeTable(kColumns, &name);
        QVERIFY(table);
        const QString p = m_dm->sPartitionKey;
        QList<CloudRow> rows;
        for (int i = 0; i < 5; ++i)
            rows << entity(p, QStringLiteral("k%1").arg(i), {{QStringLiteral("Nombre"), QString::number(i), {}}});
        QVERIFY(insertBatch(m_account, name, rows));
        const CloudRowList stored = cloudRows(m_account, name, p);
        QCOMPARE(stored.size(), 5);
        // The same millisecond (the digits after it are the service's own counter).
        const QString stamp = stored.first().value(QStringLiteral("Timestamp"));
        QCOMPARE(stamp.left(23), stored.last().value(QStringLiteral("Timestamp")).left(23));

        m_dm->QueryEntities(name, table.get());
        QCOMPARE(table->RecordCount(), 5);
        // As if the last complete pull had begun at that millisecond and this machine had only
        // the first entity of it.
        m_dm->FDConnectionLocal->execute(QStringLiteral("UPDATE PullWatermarks SET Since = ? WHERE TableName = ?"),
                                         {stamp.left(23) + QStringLiteral("0000Z"), name});
        m_dm->FDConnectionLocal->exec(QStringLiteral("DELETE FROM %1 WHERE RowKey <> 'k0'").arg(name));
        table->Refresh();
        m_dm->QueryEntities(name, table.get());
        QCOMPARE(table->RecordCount(), 5);
        QCOMPARE(localCount(name), 5);
    }

    void softDeleteAndUnknownProperty()
    {
        QString name;
        auto table = makeTable(kColumns, &name);
        QVERIFY(table);
        const QString p = m_dm->sPartitionKey;
        TableClient client(m_account);
        QVERIFY(client.insertEntity(name, entity(p, QStringLiteral("keep"), {{QStringLiteral("Nombre"), QStringLiteral("K"), {}},
                                                                            {QStringLiteral("SinColumna"), QStringLiteral("x"), {}},
                                                                            {QStringLiteral("importe"), QStringLiteral("2.5"), QStringLiteral("Edm.Double")}})));
        QThread::msleep(5);
        QVERIFY(client.insertEntity(name, entity(p, QStringLiteral("gone"), {{QStringLiteral("Nombre"), QStringLiteral("G"), {}}})));
        waitForNextSecond();
        m_dm->QueryEntities(name, table.get());
        QCOMPARE(table->RecordCount(), 2);
        QVERIFY(table->Locate(QStringLiteral("RowKey"), QStringLiteral("keep")));
        QCOMPARE(table->FieldByName(QStringLiteral("Nombre"))->AsString(), QStringLiteral("K"));
        QCOMPARE(table->FieldByName(QStringLiteral("Importe"))->AsFloat(), 2.5); // names match without regard to case

        // DELETE through the save: every current value goes with the flag.
        QVERIFY(table->Locate(QStringLiteral("RowKey"), QStringLiteral("gone")));
        QVERIFY(m_dm->SaveEntities(table.get(), name, QStringLiteral("Delete")));
        const CloudRowList stored = cloudRows(m_account, name, p);
        const auto gone = std::find_if(stored.begin(), stored.end(),
                                       [](const CloudRow &r) { return r.value(QStringLiteral("RowKey")) == QStringLiteral("gone"); });
        QVERIFY(gone != stored.end());
        QCOMPARE(gone->value(QStringLiteral("Nombre")), QStringLiteral("G"));
        QCOMPARE(gone->column(QStringLiteral("Deleted"))->type, QStringLiteral("Edm.Boolean"));
        QCOMPARE(gone->value(QStringLiteral("Deleted")), QStringLiteral("true"));
        // A flagged entity that never reached this machine, and a Deleted that is not "true".
        QVERIFY(client.insertEntity(name, entity(p, QStringLiteral("never"), {{QStringLiteral("Nombre"), QStringLiteral("N"), {}},
                                                                             {QStringLiteral("Deleted"), QStringLiteral("true"), QStringLiteral("Edm.Boolean")}})));
        QVERIFY(client.insertEntity(name, entity(p, QStringLiteral("alive"), {{QStringLiteral("Deleted"), QStringLiteral("false"), QStringLiteral("Edm.Boolean")}})));

        m_dm->QueryEntities(name, table.get());
        QCOMPARE(localCount(name, QStringLiteral("RowKey = 'gone'")), 0);
        QCOMPARE(localCount(name, QStringLiteral("RowKey = 'never'")), 0);
        QCOMPARE(localCount(name, QStringLiteral("RowKey IN ('keep', 'alive')")), 2);
        QCOMPARE(table->RecordCount(), 2);
        QCOMPARE(m_dm->nRowsSync.load(), 3); // gone, never, alive: deleted ones count too
    }

    // A value its local column cannot hold leaves that column empty: the rest of the entity and
    // the entities after it arrive, and the problem is logged once with table, keys and column.
    void unreadableValueIsStoredEmpty_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("type");
        QTest::newRow("text in a number") << "Importe" << "mucho" << "";
        QTest::newRow("text in a date") << "Fecha" << "ayer" << "";
        QTest::newRow("boolean in a date") << "Fecha" << "true" << "Edm.Boolean";
        QTest::newRow("infinite double") << "Importe" << "Infinity" << "Edm.Double";
        QTest::newRow("text in a date only") << "Dia" << "mañana" << "";
    }

    void unreadableValueIsStoredEmpty()
    {
        QFETCH(QString, column);
        QFETCH(QString, value);
        QFETCH(QString, type);
        QString name;
        auto table = makeTable(kColumns, &name);
        QVERIFY(table);
        const QString p = m_dm->sPartitionKey;
        TableClient client(m_account);
        QVERIFY(client.insertEntity(name, entity(p, QStringLiteral("1"), {{QStringLiteral("Nombre"), QStringLiteral("uno"), {}}})));
        QVERIFY(client.insertEntity(name, entity(p, QStringLiteral("2"), {{QStringLiteral("Nombre"), QStringLiteral("dos"), {}},
                                                                         {column, value, type},
                                                                         {QStringLiteral("Cantidad"), QStringLiteral("7"), {}}})));
        QVERIFY(client.insertEntity(name, entity(p, QStringLiteral("3"), {{QStringLiteral("Nombre"), QStringLiteral("tres"), {}}})));

        waitForNextSecond();
        LogCapture log;
        m_dm->QueryEntities(name, table.get());
        QCOMPARE(log.messages.size(), 1);
        QVERIFY2(QRegularExpression(QStringLiteral("%1.*%2/2.*%3").arg(name, p, column)).match(log.messages.first()).hasMatch(),
                 qPrintable(log.messages.first()));
        QCOMPARE(table->Tag(), -1);
        QCOMPARE(localCount(name), 3);
        QCOMPARE(localCount(name, QStringLiteral("RowKey = '2' AND Nombre = 'dos' AND Cantidad = 7 AND %1 IS NULL").arg(column)), 1);
        QCOMPARE(table->RecordCount(), 3);
        QVERIFY(!m_dm->incompletePulls().contains(name));

        // Not pulled again (and so not logged again) until it changes.
        log.messages.clear();
        m_dm->QueryEntities(name, table.get());
        QCOMPARE(log.messages.size(), 0);
    }

    // Half of a surrogate pair, which other clients can store, reads as U+FFFD; the page and the
    // pages after it still arrive.
    void loneSurrogateArrives()
    {
        QString name;
        auto table = makeTable(kColumns, &name);
        QVERIFY(table);
        const QString p = m_dm->sPartitionKey;
        const QByteArray json = "{\"PartitionKey\":\"" + p.toUtf8() + "\",\"RowKey\":\"1\",\"Nombre\":\"a\\ud83db\"}";
        QVERIFY(insertRawJson(m_account, name, json));
        TableClient client(m_account);
        QVERIFY(client.insertEntity(name, entity(p, QStringLiteral("2"), {{QStringLiteral("Nombre"), QStringLiteral("dos"), {}}})));
        m_dm->QueryEntities(name, table.get());
        QCOMPARE(localCount(name), 2);
        QCOMPARE(m_dm->FDConnectionLocal->scalar(QStringLiteral("SELECT Nombre FROM %1 WHERE RowKey = '1'").arg(name)).toString(),
                 QStringLiteral("a\uFFFDb"));
    }

    // Pages come in row-key order and new keys sort first: an entity created on a page already
    // passed, then an edit on a later page, must not hide the created one from every later pull.
    void writesDuringAPullArriveByTheNextPull()
    {
        QString name;
        auto table = makeTable(kColumns, &name);
        QVERIFY(table);
        const QString p = m_dm->sPartitionKey;
        const int count = 2500;
        QDateTime when = QDateTime::currentDateTime().addSecs(-3600);
        QString lastKey;
        for (int first = 0; first < count; first += 100) {
            QList<CloudRow> rows;
            for (int i = first; i < first + 100; ++i) {
                when = when.addMSecs(1);
                lastKey = TDataModuleMain::GenRowOrderedDesc(when.addMSecs(-2 * i)); // later i: older key
                rows << entity(p, lastKey, {{QStringLiteral("Nombre"), QStringLiteral("n%1").arg(i), {}}});
            }
            QVERIFY(insertBatch(m_account, name, rows));
        }
        const QString created = m_dm->GenRowOrderedDesc(); // sorts before every other key
        TableClient client(m_account);
        int pages = 0;
        m_dm->setPullPageObserver([&](const QString &, int) {
            if (++pages != 1)
                return;
            QVERIFY(client.insertEntity(name, entity(p, created, {{QStringLiteral("Nombre"), QStringLiteral("creado"), {}}})));
            QThread::msleep(20);
            QVERIFY(client.updateEntity(name, entity(p, lastKey, {{QStringLiteral("Nombre"), QStringLiteral("editado"), {}}})));
        });
        waitForNextSecond();
        m_dm->QueryEntities(name, table.get());
        m_dm->setPullPageObserver({});
        QCOMPARE(pages, 3);
        QCOMPARE(localCount(name, QStringLiteral("Nombre = 'editado'")), 1);

        m_dm->QueryEntities(name, table.get());
        QCOMPARE(localCount(name), count + 1);
        QCOMPARE(localCount(name, QStringLiteral("Nombre = 'creado'")), 1);
        // Only what was written since the first pull began comes again, never the whole table.
        QVERIFY(m_dm->nRowsSync.load() < count);
    }

    // The next pull starts a margin before the service's time at which the last complete one
    // began: entities written just before are brought again, older ones are not.
    void overlapBringsRecentWritesAgain()
    {
        QString name;
        auto table = makeTable(kColumns, &name);
        QVERIFY(table);
        const QString p = m_dm->sPartitionKey;
        TableClient client(m_account);
        QVERIFY(client.insertEntity(name, entity(p, QStringLiteral("a"), {{QStringLiteral("Nombre"), QStringLiteral("A"), {}}})));
        m_dm->setPullOverlapSeconds(TDataModuleMain::kDefaultPullOverlapSeconds);
        struct Restore {
            TDataModuleMain *dm;
            ~Restore() { dm->setPullOverlapSeconds(0); }
        } restore{m_dm.get()};
        m_dm->QueryEntities(name, table.get());
        m_dm->QueryEntities(name, table.get());
        QCOMPARE(m_dm->nRowsSync.load(), 1);
        const QString since = m_dm->FDConnectionLocal
                                  ->scalar(QStringLiteral("SELECT Since FROM PullWatermarks WHERE TableName = ?"), {name})
                                  .toString();
        const QDateTime start = QDateTime::fromString(since.left(23) + u'Z', Qt::ISODateWithMs);
        QVERIFY(qAbs(start.secsTo(QDateTime::currentDateTimeUtc()) - TDataModuleMain::kDefaultPullOverlapSeconds) < 10);
    }

    // The watermark comes with the backup. One the service's clock has not reached yet, or one
    // that is no time at all, would keep this machine's missing and changed rows away for good:
    // the table comes whole and gets a watermark of its own. The last pull's one is kept.
    void watermarkTheServiceHasNotReached_data()
    {
        QTest::addColumn<QString>("since"); // "": as the last pull left it
        QTest::addColumn<bool>("whole");
        QTest::newRow("the last pull's") << "" << false;
        QTest::newRow("an hour ahead")
            << tarvelo::data::pullwatermarks::timestampText(QDateTime::currentDateTimeUtc().addSecs(3600)) << true;
        QTest::newRow("years ahead") << "2999-01-01T00:00:00.0000000Z" << true;
        QTest::newRow("not a time") << "mañana" << true;
    }

    void watermarkTheServiceHasNotReached()
    {
        QFETCH(QString, since);
        QFETCH(bool, whole);
        QString name;
        auto table = makePulledTable(&name);
        QVERIFY(table);
        QCOMPARE(localCount(name), 2);

        // This machine lost b and changed a; only a whole pull puts both right.
        m_dm->FDConnectionLocal->exec(QStringLiteral("DELETE FROM %1 WHERE RowKey = 'b';"
                                                     "UPDATE %1 SET Nombre = 'local' WHERE RowKey = 'a'").arg(name));
        if (!since.isEmpty())
            m_dm->FDConnectionLocal->execute(QStringLiteral("UPDATE PullWatermarks SET Since = ? WHERE TableName = ?"),
                                             {since, name});
        table->Refresh();
        m_dm->QueryEntities(name, table.get());

        QVERIFY(!m_dm->incompletePulls().contains(name));
        QCOMPARE(m_dm->nRowsSync.load(), whole ? 2 : 0);
        QCOMPARE(localCount(name), whole ? 2 : 1);
        QCOMPARE(m_dm->FDConnectionLocal->scalar(QStringLiteral("SELECT Nombre FROM %1 WHERE RowKey = 'a'").arg(name)).toString(),
                 whole ? QStringLiteral("A") : QStringLiteral("local"));
        QCOMPARE(table->RecordCount(), whole ? 2 : 1);
        const QString kept = m_dm->FDConnectionLocal
                                 ->scalar(QStringLiteral("SELECT Since FROM PullWatermarks WHERE TableName = ?"), {name})
                                 .toString();
        QVERIFY2(kept <= tarvelo::data::pullwatermarks::timestampText(QDateTime::currentDateTimeUtc()), qPrintable(kept));
        // From there on the pulls are incremental again.
        m_dm->QueryEntities(name, table.get());
        QCOMPARE(m_dm->nRowsSync.load(), 0);
    }

    // A pull that stopped half way leaves the watermark where it was and is reported; the next
    // pull brings the rest.
    void refusedPageLeavesThePullIncomplete()
    {
        QString name;
        auto table = makeTable(kColumns, &name);
        QVERIFY(table);
        loadNumbered(name, 2500);
        tarvelo::test::FaultProxy proxy(m_account.tableEndpoint);
        proxy.failQueries(name.toUtf8(), 2);
        {
            const tarvelo::test::ScopedTableEndpoint throughProxy(*m_dm, proxy.endpoint());
            m_dm->QueryEntities(name, table.get());
        }
        QCOMPARE(localCount(name), 1000);
        QVERIFY(m_dm->incompletePulls().contains(name));
        QVERIFY(!m_dm->FDConnectionLocal->hasTable(QStringLiteral("PullWatermarks"))
                || m_dm->FDConnectionLocal->scalar(QStringLiteral("SELECT Since FROM PullWatermarks WHERE TableName = ?"), {name}).isNull());

        m_dm->QueryEntities(name, table.get());
        QCOMPARE(localCount(name), 2500);
        QVERIFY(!m_dm->incompletePulls().contains(name));
    }

    // The next page is fetched while one is applied, but pages are applied strictly in key order:
    // when a page has been applied, the local table holds exactly the pages before it.
    void pagesAreAppliedInOrder()
    {
        QString name;
        auto table = makeTable(kColumns, &name);
        QVERIFY(table);
        loadNumbered(name, 2500);
        QStringList seen;
        m_dm->setPullPageObserver([&](const QString &, int entities) {
            const int applied = localCount(name);
            const QString newest = m_dm->FDConnectionLocal->scalar(QStringLiteral("SELECT MAX(RowKey) FROM %1").arg(name)).toString();
            seen << QStringLiteral("%1:%2:%3").arg(entities).arg(applied).arg(newest);
        });
        m_dm->QueryEntities(name, table.get());
        m_dm->setPullPageObserver({});
        QCOMPARE(seen, QStringList({QStringLiteral("1000:1000:k00999"), QStringLiteral("1000:2000:k01999"),
                                    QStringLiteral("500:2500:k02499")}));
    }

    // The connection drops while the third page is being fetched: the pages before it are
    // applied whole, the pull ends as unfinished, and the next one brings the rest.
    void connectionLostMidPull()
    {
        QString name;
        auto table = makeTable(kColumns, &name);
        QVERIFY(table);
        loadNumbered(name, 2500, {{QStringLiteral("Importe"), QStringLiteral("1.5"), QStringLiteral("Edm.Double")}});
        tarvelo::test::FaultProxy proxy(m_account.tableEndpoint);
        proxy.failQueries(name.toUtf8(), 3, -1, tarvelo::test::FaultProxy::Fault::DropConnection);
        {
            const tarvelo::test::ScopedTableEndpoint throughProxy(*m_dm, proxy.endpoint());
            m_dm->QueryEntities(name, table.get());
        }
        QCOMPARE(m_dm->nRowsSync.load(), 2000);
        QCOMPARE(localCount(name), 2000);
        QCOMPARE(localCount(name, QStringLiteral("Nombre IS NULL OR Importe IS NULL")), 0);
        QCOMPARE(table->RecordCount(), 2000);
        QCOMPARE(table->Tag(), -1);
        QVERIFY(m_dm->incompletePulls().contains(name));

        m_dm->QueryEntities(name, table.get());
        QCOMPARE(localCount(name), 2500);
        QVERIFY(!m_dm->incompletePulls().contains(name));
    }

    // ---- the save

    void saveOperations_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("exists");      // the entity is in the cloud before the save
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("cloudName"); // Nombre in the cloud afterwards; empty: no entity
        QTest::newRow("update in lower case") << "update" << true << true << "nuevo";
        QTest::newRow("update of a missing entity") << "UPDATE" << false << false << "";
        QTest::newRow("delete of a missing entity") << "DELETE" << false << false << "";
        QTest::newRow("insert of an existing key") << "INSERT" << true << false << "viejo";
        QTest::newRow("insert in mixed case") << "Insert" << false << true << "nuevo";
        QTest::newRow("unknown word sends nothing") << "MODIFY" << true << false << "viejo";
        QTest::newRow("unknown word creates nothing") << "MODIFY" << false << false << "";
    }

    void saveOperations()
    {
        QFETCH(QString, operation);
        QFETCH(bool, exists);
        QFETCH(bool, result);
        QFETCH(QString, cloudName);
        QString name;
        auto table = makeTable(kColumns, &name);
        QVERIFY(table);
        const QString key = m_dm->GenRowOrderedDesc();
        if (exists)
            QVERIFY(TableClient(m_account).insertEntity(
                name, entity(m_dm->sPartitionKey, key, {{QStringLiteral("Nombre"), QStringLiteral("viejo"), {}}})));

        table->Append();
        table->FieldByName(QStringLiteral("RowKey"))->setAsString(key);
        table->FieldByName(QStringLiteral("Nombre"))->setAsString(QStringLiteral("nuevo"));
        QCOMPARE(m_dm->SaveEntities(table.get(), name, operation), result);
        // The partition key is filled in whatever the outcome.
        QCOMPARE(table->FieldByName(QStringLiteral("PartitionKey"))->AsString(), m_dm->sPartitionKey);

        const CloudRowList stored = cloudRows(m_account, name, m_dm->sPartitionKey);
        QCOMPARE(stored.isEmpty() ? QString() : stored.first().value(QStringLiteral("Nombre")), cloudName);
    }

    // ---- threads

    // The login pulls seven tables on a worker while the main thread reads them.
    void workerPullsIntoMainThreadTable()
    {
        QString name;
        auto table = makeTable(kColumns, &name);
        QVERIFY(table);
        const QString p = m_dm->sPartitionKey;
        const int count = 2500;
        for (int first = 0; first < count; first += 100) {
            QList<CloudRow> rows;
            for (int i = first; i < first + 100; ++i)
                rows << entity(p, QStringLiteral("r%1").arg(i, 5, 10, QLatin1Char('0')),
                               {{QStringLiteral("Nombre"), QStringLiteral("n%1").arg(i), {}},
                                {QStringLiteral("Importe"), QString::number(i) + QStringLiteral(".5"), QStringLiteral("Edm.Double")}});
            QVERIFY(insertBatch(m_account, name, rows));
        }
        table->setTag(7);

        std::atomic<bool> done{false};
        QThread *worker = QThread::create([&] {
            m_dm->QueryEntities(name, table.get());
            done = true;
        });
        worker->start();
        // The main thread keeps reading the table while the worker writes: every row it sees is
        // whole, and the object it shows is never touched by the worker.
        tarvelo::dataset::Query reader(m_dm->FDConnectionLocal);
        reader.setSQL(QStringLiteral("SELECT COUNT(*) AS N, SUM(Nombre IS NULL OR Importe IS NULL) AS Torn FROM ") + name);
        int reads = 0;
        int torn = 0;
        int partlyShown = 0;
        while (!done) {
            reader.Close();
            reader.Open();
            torn += reader.FieldByName(QStringLiteral("Torn"))->AsInteger();
            // Until the worker's last step refreshes it, the object shows what it read before.
            if (table->RecordCount() != 0 && table->RecordCount() != count)
                ++partlyShown;
            ++reads;
            QCoreApplication::processEvents(); // lets the worker's last step run here
        }
        QVERIFY(worker->wait(60000));
        delete worker;
        QVERIFY(reads > 0);
        QCOMPARE(torn, 0);
        QCOMPARE(partlyShown, 0);
        QCOMPARE(table->Tag(), -1);
        QCOMPARE(table->RecordCount(), count); // refreshed on the main thread at the end
        QCOMPARE(localCount(name), count);
        QCOMPARE(m_dm->nRowsSync.load(), count);
    }

    void copyBetweenPartitions()
    {
        QString name;
        auto table = makeTable(kColumns, &name);
        QVERIFY(table);
        const QString from = uniquePartition();
        const QString to = uniquePartition();
        TableClient client(m_account);
        QVERIFY(client.insertEntity(name, entity(from, QStringLiteral("a"), {{QStringLiteral("Nombre"), QStringLiteral("A"), {}},
                                                                            {QStringLiteral("Importe"), QStringLiteral("3.0"), QStringLiteral("Edm.Double")}})));
        QVERIFY(client.insertEntity(name, entity(from, QStringLiteral("b"), {{QStringLiteral("Nombre"), QStringLiteral("B"), {}}})));
        // Already in the target: the failed insert is ignored and still counted.
        QVERIFY(client.insertEntity(name, entity(to, QStringLiteral("b"), {{QStringLiteral("Nombre"), QStringLiteral("mío"), {}}})));

        std::atomic<bool> done{false};
        QThread *worker = QThread::create([&] {
            m_dm->CopyDataFromPartitions(name, from, to);
            done = true;
        });
        worker->start();
        while (!done)
            QCoreApplication::processEvents(); // the progress reset runs here
        QVERIFY(worker->wait(30000));
        delete worker;

        QCOMPARE(m_dm->nRowsSync.load(), 2);
        QCOMPARE(QString(m_dm->sTableSync), name);
        QHash<QString, CloudRow> copied;
        for (const CloudRow &row : cloudRows(m_account, name, to))
            copied.insert(row.value(QStringLiteral("RowKey")), row);
        QCOMPARE(copied.size(), 2);
        QCOMPARE(copied[QStringLiteral("a")].value(QStringLiteral("Nombre")), QStringLiteral("A"));
        QCOMPARE(copied[QStringLiteral("a")].column(QStringLiteral("Importe"))->type, QStringLiteral("Edm.Double"));
        QCOMPARE(copied[QStringLiteral("b")].value(QStringLiteral("Nombre")), QStringLiteral("mío"));
        QCOMPARE(cloudRows(m_account, name, from).size(), 2);
    }

    // ---- a cloud that stops in the middle of a pull

    void cloudStopsMidPull()
    {
        OwnCloud cloud(m_account);
        QVERIFY(cloud.start());
        const StorageAccount sharedAccount = m_dm->AzureConnectionInfo->account;
        m_dm->AzureConnectionInfo->account = cloud.account();
        struct Restore {
            TDataModuleMain *dm;
            StorageAccount account;
            ~Restore()
            {
                dm->AzureConnectionInfo->account = account;
                dm->setPullPageObserver({});
            }
        } restore{m_dm.get(), sharedAccount};

        const QString table = tarvelo::test::CloudTestEnv::uniqueTableName(QStringLiteral("stop")).toUpper();
        QVERIFY(TableClient(cloud.account()).createTable(table));
        m_dm->FDConnectionLocal->exec(QStringLiteral("CREATE TABLE %1 (PartitionKey NVARCHAR(255), RowKey NVARCHAR(255) "
                                                     "PRIMARY KEY, Timestamp NVARCHAR(30), %2)")
                                          .arg(table, kColumns));
        TableObject target(m_dm->FDConnectionLocal);
        target.setTableName(table);
        target.Open();

        // Keys as the program makes them: the newest entities come first in key order, so the
        // first page holds the newest timestamps.
        const QString p = m_dm->sPartitionKey;
        const int count = 3000;
        QDateTime when = QDateTime::currentDateTime();
        for (int first = 0; first < count; first += 100) {
            QList<CloudRow> rows;
            for (int i = first; i < first + 100; ++i) {
                when = when.addMSecs(1);
                rows << entity(p, TDataModuleMain::GenRowOrderedDesc(when),
                               {{QStringLiteral("Nombre"), QStringLiteral("n%1").arg(i), {}},
                                {QStringLiteral("Importe"), QString::number(i) + QStringLiteral(".0"), QStringLiteral("Edm.Double")},
                                {QStringLiteral("Fecha"), QStringLiteral("2021-05-03T14:05:09.087Z"), QStringLiteral("Edm.DateTime")}});
            }
            QVERIFY(insertBatch(cloud.account(), table, rows));
        }
        cloud.stop(); // on disk now
        QVERIFY(cloud.start());

        int pages = 0;
        m_dm->setPullPageObserver([&](const QString &, int) {
            if (++pages == 1)
                cloud.crash();
        });
        m_dm->QueryEntities(table, &target);
        QCOMPARE(pages, 1);
        QCOMPARE(target.Tag(), -1);
        QCOMPARE(m_dm->nRowsSync.load(), 1000);
        QCOMPARE(localCount(table), 1000);
        QCOMPARE(target.RecordCount(), 1000);
        // Whole rows only.
        QCOMPARE(localCount(table, QStringLiteral("Nombre IS NULL OR Importe IS NULL OR Fecha IS NULL")), 0);

        m_dm->setPullPageObserver({});
        QVERIFY(cloud.start());
        m_dm->QueryEntities(table, &target);
        QCOMPARE(localCount(table), count);
        QCOMPARE(target.RecordCount(), count);
        QCOMPARE(localCount(table, QStringLiteral("Nombre IS NULL OR Importe IS NULL OR Fecha IS NULL")), 0);
        // And the complete pull recorded where the next one starts: a third brings next to nothing.
        m_dm->QueryEntities(table, &target);
        QVERIFY(m_dm->nRowsSync.load() <= 100);
    }
};

QTEST_MAIN(TestCloudSync)
#include "tst_cloudsync.moc"
