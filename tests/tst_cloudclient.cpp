// The cloud table and blob clients: connection strings, rows, the entity JSON both ways, the
// answers of a fake transport (refusals, time-outs) and then the real thing against the local
// emulator (typed round trip, paging, quoting, refusals, blobs, an unreachable service).

#include "support/CloudTestEnv.h"
#include "support/FaultProxy.h"
#include "support/WaitWatch.h"

#include "platform/cloud/BlobClient.h"
#include "platform/cloud/CloudError.h"
#include "platform/cloud/CloudUrl.h"
#include "platform/cloud/EntityJson.h"
#include "platform/cloud/TableClient.h"
#include "data/SaveRefusal.h"
#include "support/MailFixtures.h"

#include <QSet>
#include <QBuffer>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTest>
#include <QtConcurrent>

#include <functional>

using namespace tarvelo::cloud;
using tarvelo::test::CloudTestEnv;

namespace {

using Headers = QList<QPair<QByteArray, QByteArray>>;

// Answers from a script, one per request, and keeps every request it was given.
class FakeTransport : public Transport {
public:
    // Each scripted answer is either a response to hand back or, when timesOut is set, an order to
    // throw an Unreachable CloudError instead of returning. A time-out answer ignores its status,
    // headers and body.
    struct Answer {
        int status = 200;
        Headers headers;
        QByteArray body;
        bool timesOut = false;
    };

    // The answers are consumed from the front, one per request. The requests list keeps every
    // request the client sent, in order, including one that finds no answer left.
    QList<Answer> answers;
    QList<HttpRequest> requests;

    // The request is recorded before the script is checked, so a test can still inspect it when
    // the script has run out. An empty script throws std::logic_error rather than a CloudError, so
    // a test that makes more requests than it scripted fails visibly.
    HttpResponse send(const HttpRequest &request) override
    {
        requests.append(request);
        if (answers.isEmpty())
            throw std::logic_error("FakeTransport: no answer left");
        // takeFirst makes the answers come out in script order; for example, the third request
        // gets the third answer.
        const Answer answer = answers.takeFirst();
        if (answer.timesOut)
            throw CloudError(CloudError::Kind::Unreachable, QStringLiteral("Tiempo de espera agotado"));
        return {answer.status, answer.headers, answer.body};
    }
};

// Every answer carries x-ms-request-id "req-1", which queryRefusalGivesEmptyPage reads back as the
// error's requestId. The x-ms-error-code header is added only for a non-empty code. For example,
// answer(404, "TableNotFound") has two headers, while answer(204) has one.
FakeTransport::Answer answer(int status, const QByteArray &errorCode = {}, const QByteArray &body = {})
{
    FakeTransport::Answer a;
    a.status = status;
    a.body = body;
    a.headers.append(qMakePair(QByteArray("x-ms-request-id"), QByteArray("req-1")));
    if (!errorCode.isEmpty())
        a.headers.append(qMakePair(QByteArray("x-ms-error-code"), QByteArray(errorCode)));
    return a;
}

// A scripted time-out: FakeTransport::send throws Unreachable for it, so its default status of 200
// is never seen.
FakeTransport::Answer timeOut()
{
    FakeTransport::Answer a;
    a.timesOut = true;
    return a;
}

// Delegates to the real transport and keeps the last answer, for its headers.
class RecordingTransport : public Transport {
public:
    // Each send overwrites this, so it holds only the answer to the most recent request.
    // emulatorBlobRoundTrip reads the Content-Type of the last getBlob from it.
    HttpResponse last;
    HttpResponse send(const HttpRequest &request) override
    {
        // Forwards to defaultTransport(), so the request really reaches the emulator and only the
        // recording is added.
        last = defaultTransport()->send(request);
        return last;
    }
};

// A test key only; no account uses it.
const QString kFakeKey = QStringLiteral("Y2xhdmUtZGUtcHJ1ZWJhLXNvbG8tcGFyYS1maXJtYXItMDEyMzQ1Njc4OWFiY2RlZg==");

StorageAccount fakeAccount()
{
    return StorageAccount::fromConnectionString(
        QStringLiteral("DefaultEndpointsProtocol=http;AccountName=tarvelo;AccountKey=%1;"
                       "TableEndpoint=http://127.0.0.1:10002/tarvelo;BlobEndpoint=http://127.0.0.1:10000/tarvelo")
            .arg(kFakeKey));
}

// Columns are added with setColumn in initializer order. A repeated name would replace the earlier
// value in its place, as rowColumns shows for RowKey.
CloudRow row(std::initializer_list<CloudColumn> columns)
{
    CloudRow result;
    for (const CloudColumn &column : columns)
        result.setColumn(column.name, column.value, column.type);
    return result;
}

// Builds a row holding only the two key columns, both untyped.
CloudRow keyRow(const QString &partitionKey, const QString &rowKey)
{
    return row({{QStringLiteral("PartitionKey"), partitionKey, {}}, {QStringLiteral("RowKey"), rowKey, {}}});
}

// Flattens a row into "name=value:type" parts joined by " | ", in column order. An untyped column
// ends in a bare colon, as in "PartitionKey=p:". One string comparison therefore checks order,
// values and types at once.
QString describe(const CloudRow &r)
{
    QStringList parts;
    for (const CloudColumn &c : r.columns())
        parts << QStringLiteral("%1=%2:%3").arg(c.name, c.value, c.type);
    return parts.join(QStringLiteral(" | "));
}

// The row as read back, less the Timestamp column (the service sets it).
CloudRow withoutTimestamp(CloudRow r)
{
    // The row is taken by value, so the caller's copy keeps its Timestamp. Deleting a column that
    // is not there changes nothing (see rowColumns), so a row without Timestamp passes through
    // unchanged.
    r.deleteColumn(QStringLiteral("Timestamp"));
    return r;
}

// Gives the last error's message and body joined by a space, or an empty string when there is no
// error. The emulator tests pass it to QVERIFY2 so that a failed call shows why.
template<typename Client>
QString lastErrorText(const Client &client)
{
    return client.lastError() ? client.lastError()->message() + QLatin1Char(' ') + client.lastError()->body() : QString();
}

// Looks the header up among the headers the client put on the request. The Date check in
// queryRequestAndContinuation expects an empty result for a header the client does not send.
QByteArray headerOf(const HttpRequest &request, const QByteArray &name)
{
    return findHeader(request.headers, name);
}

} // namespace

// The slots run in declaration order. The fake-transport tests build their clients over a
// FakeTransport and need no service; the emulator tests first pass their account to
// TARVELO_REQUIRE_CLOUD.
class TestCloudClient : public QObject {
    Q_OBJECT

private slots:
    // ---- connection strings ----

    void connectionString_data()
    {
        // Each row gives a connection string and the protocol and both endpoints it must yield.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("blob");

        // Key names match in any case, and a trailing semicolon is accepted. The slash at the end
        // of the table endpoint is dropped, since the expected value has none.
        QTest::newRow("emulator, keys in any case, trailing slash")
            << QStringLiteral("defaultendpointsprotocol=http;ACCOUNTNAME=tarvelo;AccountKey=%1;"
                              "tableendpoint=http://127.0.0.1:10002/tarvelo/;BlobEndpoint=http://127.0.0.1:10000/tarvelo;")
                   .arg(kFakeKey)
            << "http" << "http://127.0.0.1:10002/tarvelo" << "http://127.0.0.1:10000/tarvelo";
        QTest::newRow("public service, endpoints derived")
            << QStringLiteral("DefaultEndpointsProtocol=https;AccountName=tarvelo;AccountKey=%1").arg(kFakeKey)
            << "https" << "https://tarvelo.table.core.windows.net" << "https://tarvelo.blob.core.windows.net";
        // A missing DefaultEndpointsProtocol means https, and spaces around names and values are
        // trimmed. EndpointSuffix replaces the default suffix in both derived endpoints.
        QTest::newRow("no protocol means https, endpoint suffix")
            << QStringLiteral(" AccountName = tarvelo ; AccountKey=%1;EndpointSuffix=core.chinacloudapi.cn").arg(kFakeKey)
            << "https" << "https://tarvelo.table.core.chinacloudapi.cn" << "https://tarvelo.blob.core.chinacloudapi.cn";
    }

    void connectionString()
    {
        QFETCH(QString, text);
        QFETCH(QString, protocol);
        QFETCH(QString, table);
        QFETCH(QString, blob);

        // Every row must also give account name tarvelo, the key exactly as written, and an
        // account that reports itself complete.
        const StorageAccount account = StorageAccount::fromConnectionString(text);
        QCOMPARE(account.protocol, protocol);
        QCOMPARE(account.accountName, QStringLiteral("tarvelo"));
        QCOMPARE(account.accountKey, kFakeKey);
        QCOMPARE(account.tableEndpoint, table);
        QCOMPARE(account.blobEndpoint, blob);
        QVERIFY(account.isComplete());
    }

    void connectionStringErrors_data()
    {
        // Each row pairs a faulty string with the exact Spanish message its ConnectionStringError
        // must carry.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");

        // All the messages share this opening, so only their endings tell the cases apart.
        const QString start = QStringLiteral("La cadena de conexión del almacenamiento ");
        // A string of spaces counts as empty.
        QTest::newRow("empty") << QStringLiteral("  ") << start + "está vacía.";
        QTest::newRow("no name") << QStringLiteral("DefaultEndpointsProtocol=https;AccountKey=%1").arg(kFakeKey)
                                 << start + "no tiene AccountName.";
        // An AccountKey that is present but empty is reported as missing.
        QTest::newRow("no key") << QStringLiteral("AccountName=tarvelo;AccountKey=") << start + "no tiene AccountKey.";
        // The key must decode as Base64, and text with '-' and '!' does not.
        QTest::newRow("key not Base64") << QStringLiteral("AccountName=tarvelo;AccountKey=secreto-no-base64!")
                                        << start + "tiene un AccountKey que no es Base64 válido.";
        // Only http and https are accepted as the protocol.
        QTest::newRow("protocol") << QStringLiteral("DefaultEndpointsProtocol=ftp;AccountName=t;AccountKey=%1").arg(kFakeKey)
                                  << start + "tiene un DefaultEndpointsProtocol que no es http ni https.";
        QTest::newRow("endpoint") << QStringLiteral("AccountName=t;AccountKey=%1;TableEndpoint=127.0.0.1:10002").arg(kFakeKey)
                                  << start + "tiene un TableEndpoint que no es una dirección http o https.";
        // Every part between semicolons must contain '='.
        QTest::newRow("part without =") << QStringLiteral("AccountName=t;AccountKey=%1;sin-igual").arg(kFakeKey)
                                        << start + "tiene una parte que no es «nombre=valor».";
    }

    void connectionStringErrors()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        // Parsing must throw ConnectionStringError; returning normally reaches QFAIL. An exception
        // of any other type escapes the catch and fails the test.
        try {
            StorageAccount::fromConnectionString(text);
            QFAIL("no error");
        } catch (const ConnectionStringError &error) {
            QCOMPARE(error.message(), message);
        }
    }

    // ---- rows ----

    void rowColumns()
    {
        // Columns keep the order in which they were first set.
        CloudRow r = row({{"PartitionKey", "p", ""}, {"RowKey", "r", ""}, {"Importe", "1.5", "Edm.Double"}});
        // Setting an existing name replaces its value in place; RowKey stays second.
        r.setColumn(QStringLiteral("RowKey"), QStringLiteral("r2"));
        // Names are case-sensitive: "rowkey" adds a fourth column at the end instead of replacing
        // RowKey.
        r.setColumn(QStringLiteral("rowkey"), QStringLiteral("other"));
        QCOMPARE(describe(r), QStringLiteral("PartitionKey=p: | RowKey=r2: | Importe=1.5:Edm.Double | rowkey=other:"));
        r.deleteColumn(QStringLiteral("Importe"));
        // Deleting a name with no column is a no-op and does not throw.
        r.deleteColumn(QStringLiteral("Missing"));
        QCOMPARE(describe(r), QStringLiteral("PartitionKey=p: | RowKey=r2: | rowkey=other:"));
        // column() returns nullptr for a name that has no column.
        QVERIFY(r.column(QStringLiteral("IMPORTE")) == nullptr);
        QCOMPARE(r.column(QStringLiteral("rowkey"))->value, QStringLiteral("other"));
        // value() of a missing column returns a null QString rather than failing.
        QCOMPARE(r.value(QStringLiteral("Missing")), QString());
    }

    void quoteODataValueDoublesQuotes()
    {
        // Each single quote is doubled, so "O'Neill" becomes "O''Neill" and two quotes become
        // four. The surrounding quotes are not added; callers write them into the filter
        // themselves, as emulatorQuotesInFiltersAndKeys does.
        QCOMPARE(quoteODataValue(QStringLiteral("O'Neill")), QStringLiteral("O''Neill"));
        QCOMPARE(quoteODataValue(QStringLiteral("''")), QStringLiteral("''''"));
        QCOMPARE(quoteODataValue(QStringLiteral("sin comillas")), QStringLiteral("sin comillas"));
    }

    // ---- entity JSON ----

    void entityJson_data()
    {
        // Each row gives the value and type of a single column named C and the exact JSON that
        // entityJson must produce for it.
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("json");

        // An untyped string gets no annotation. Its double quotes are escaped, while single quotes
        // and ñ are written as they are.
        QTest::newRow("string") << QStringLiteral("O'Neill \"Peña\"") << "" << QByteArray("{\"C\":\"O'Neill \\\"Peña\\\"\"}");
        QTest::newRow("datetime") << "2021-05-03T12:05:09.087Z" << "Edm.DateTime"
                                  << QByteArray("{\"C@odata.type\":\"Edm.DateTime\",\"C\":\"2021-05-03T12:05:09.087Z\"}");
        // A Double is written as a JSON number, with the annotation.
        QTest::newRow("double") << "12.5" << "Edm.Double" << QByteArray("{\"C@odata.type\":\"Edm.Double\",\"C\":12.5}");
        // A whole-number double always gets a fraction: "3.0" and "3" both become 3.0, and ".0"
        // becomes 0.0.
        QTest::newRow("double 3.0") << "3.0" << "Edm.Double" << QByteArray("{\"C@odata.type\":\"Edm.Double\",\"C\":3.0}");
        QTest::newRow("double 3") << "3" << "Edm.Double" << QByteArray("{\"C@odata.type\":\"Edm.Double\",\"C\":3.0}");
        QTest::newRow("double .0") << ".0" << "Edm.Double" << QByteArray("{\"C@odata.type\":\"Edm.Double\",\"C\":0.0}");
        // Text that does not parse as a double, such as "1,5", is sent as a string with the Double
        // annotation instead of being refused.
        QTest::newRow("double not a number") << "1,5" << "Edm.Double"
                                             << QByteArray("{\"C@odata.type\":\"Edm.Double\",\"C\":\"1,5\"}");
        // A Boolean gets no annotation. "True" and "FALSE" match in any case, and any other text,
        // such as "sí", is written as false.
        QTest::newRow("boolean True") << "True" << "Edm.Boolean" << QByteArray("{\"C\":true}");
        QTest::newRow("boolean FALSE") << "FALSE" << "Edm.Boolean" << QByteArray("{\"C\":false}");
        QTest::newRow("boolean other") << "sí" << "Edm.Boolean" << QByteArray("{\"C\":false}");
        // Binary is passed through as its Base64 text, with the annotation.
        QTest::newRow("binary") << "AAEC/w==" << "Edm.Binary" << QByteArray("{\"C@odata.type\":\"Edm.Binary\",\"C\":\"AAEC/w==\"}");
        // An Int32 is a bare number with no annotation.
        QTest::newRow("int32") << "42" << "Edm.Int32" << QByteArray("{\"C\":42}");
        // An Int64 is written as an annotated string. The value here is 2^53 + 1, which a double
        // cannot hold exactly; as a string it keeps every digit.
        QTest::newRow("int64") << "9007199254740993" << "Edm.Int64"
                               << QByteArray("{\"C@odata.type\":\"Edm.Int64\",\"C\":\"9007199254740993\"}");
    }

    void entityJson()
    {
        QFETCH(QString, value);
        QFETCH(QString, type);
        QFETCH(QByteArray, json);
        // The output is compared byte for byte, so member order and spacing both count.
        QCOMPARE(tarvelo::cloud::entityJson(row({{"C", value, type}})), json);
    }

    void entityJsonLeavesTimestampOut()
    {
        // A typed Timestamp sits between the two keys.
        const CloudRow r = row({{"PartitionKey", "p", ""}, {"Timestamp", "2021-05-03T12:05:09.0870000Z", "Edm.DateTime"},
                                {"RowKey", "r", ""}});
        // Timestamp is left out of the JSON even when it is typed, and the other columns keep
        // their order.
        QCOMPARE(tarvelo::cloud::entityJson(r), QByteArray("{\"PartitionKey\":\"p\",\"RowKey\":\"r\"}"));
    }

    void parseEntityList()
    {
        const QByteArray body = "{\"odata.metadata\":\"http://127.0.0.1/tarvelo/$metadata#Agenda\",\"value\":["
            "{\"odata.etag\":\"W/\\\"datetime'2026'\\\"\",\"PartitionKey\":\"p\",\"RowKey\":\"r1\",\"Nombre\":\"Peña\","
            "\"Fecha@odata.type\":\"Edm.DateTime\",\"Fecha\":\"2021-05-03T12:05:09Z\",\"Entero\":3.0,\"Importe\":12.50,"
            "\"Grande\":1e300,\"Cantidad\":7,\"Activo\":true,\"Foto@odata.type\":\"Edm.Binary\",\"Foto\":\"AAE=\",\"Nada\":null,"
            "\"Raro\":\"NaN\",\"Raro@odata.type\":\"Edm.Double\",\"Timestamp\":\"2026-12-12T14:15:59.3731214Z\"},"
            "{\"RowKey\":\"r2\",\"PartitionKey\":\"p\",\"Timestamp@odata.type\":\"Edm.DateTime\",\"Timestamp\":\"2026-12-12T14:15:59.08Z\"}]}";
        const CloudRowList rows = tarvelo::cloud::parseEntityList(body);
        QCOMPARE(rows.size(), 2);
        // PartitionKey, RowKey and Timestamp come first, then the remaining columns in JSON order.
        // Numbers keep their original text ("12.50", "1e300"). A number with a fraction or
        // exponent is typed Edm.Double and a plain integer Edm.Int32. true becomes "true" as
        // Edm.Boolean, the null "Nada" is dropped, an annotation placed after its value still
        // applies, and Timestamp is typed Edm.DateTime without an annotation.
        QCOMPARE(describe(rows[0]),
                 QStringLiteral("PartitionKey=p: | RowKey=r1: | Timestamp=2026-12-12T14:15:59.3731214Z:Edm.DateTime | "
                                "Nombre=Peña: | Fecha=2021-05-03T12:05:09Z:Edm.DateTime | Entero=3.0:Edm.Double | "
                                "Importe=12.50:Edm.Double | Grande=1e300:Edm.Double | Cantidad=7:Edm.Int32 | "
                                "Activo=true:Edm.Boolean | Foto=AAE=:Edm.Binary | Raro=NaN:Edm.Double"));
        // RowKey came first in the JSON, but PartitionKey is still placed first.
        QCOMPARE(describe(rows[1]),
                 QStringLiteral("PartitionKey=p: | RowKey=r2: | Timestamp=2026-12-12T14:15:59.08Z:Edm.DateTime"));
    }

    void parseEntityListReadsEscapesAndSkipsOtherMembers()
    {
        const QByteArray body = "{\"odata.extra\":{\"a\":[1,{\"b\":null}],\"c\":\"\\\"\"} , \"value\" : [ "
            "{\"PartitionKey\":\"p\",\"RowKey\":\"r\\/1\",\"Nom\\u0062re\":\"Pe\\u00f1a \\\"\\ud83d\\ude00\\\"\\n\","
            "\"Menos\":-0,\"Muy\":18446744073709551615}\n]}\n";
        const CloudRowList rows = tarvelo::cloud::parseEntityList(body);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(describe(rows[0]), QStringLiteral("PartitionKey=p: | RowKey=r/1: | Nombre=Pe\u00f1a \"\U0001F600\"\n: | "
                                                  "Menos=0:Edm.Int32 | Muy=18446744073709551615:Edm.Int32"));
    }

    // Other clients can store half of a surrogate pair; it reads as U+FFFD and the page stays
    // readable.
    void parseEntityListReplacesLoneSurrogates_data()
    {
        // Each row gives the escaped text placed inside a string and the decoded string expected
        // from it.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("high alone") << QByteArray("a\\ud83db") << QStringLiteral("a\uFFFDb");
        QTest::newRow("low alone") << QByteArray("\\ude00") << QStringLiteral("\uFFFD");
        QTest::newRow("high at the end") << QByteArray("x\\ud83d") << QStringLiteral("x\uFFFD");
        // A high surrogate followed by an escape that is not a low surrogate is replaced, and the
        // following escape is still decoded.
        QTest::newRow("high then an escape") << QByteArray("\\ud83d\\n") << QStringLiteral("\uFFFD\n");
        // The first high surrogate has no partner and is replaced; the second pairs with the low
        // one into a single character.
        QTest::newRow("two highs then a low") << QByteArray("\\ud83d\\ud83d\\ude00")
                                              << QStringLiteral("\uFFFD\U0001F600");
    }

    void parseEntityListReplacesLoneSurrogates()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, expected);
        // The second row shows that parsing carries on normally after a replacement.
        const CloudRowList rows = tarvelo::cloud::parseEntityList(
            "{\"value\":[{\"RowKey\":\"1\",\"A\":\"" + text + "\"},{\"RowKey\":\"2\",\"A\":\"b\"}]}");
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].value(QStringLiteral("A")), expected);
        QCOMPARE(rows[1].value(QStringLiteral("A")), QStringLiteral("b"));
    }

    void parseEntityListRefusesOtherAnswers_data()
    {
        // Every body here must be refused with BadAnswer instead of yielding rows.
        QTest::addColumn<QByteArray>("body");
        // An empty body is refused, not read as an empty page.
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("html") << QByteArray("<html><body>proxy</body></html>");
        QTest::newRow("truncated") << QByteArray("{\"value\":[{\"PartitionKey\":\"p\"");
        // Valid JSON without a "value" member is refused.
        QTest::newRow("no value") << QByteArray("{\"odata.error\":{\"code\":\"X\"}}");
        // Each entity in "value" must be an object.
        QTest::newRow("scalar entity") << QByteArray("{\"value\":[1]}");
        // Property values must be scalars; a nested object is refused.
        QTest::newRow("structured property") << QByteArray("{\"value\":[{\"A\":{\"B\":1}}]}");
        // Text after the closing brace is refused, whereas trailing whitespace is accepted (see
        // parseEntityListReadsEscapesAndSkipsOtherMembers).
        QTest::newRow("trailing text") << QByteArray("{\"value\":[]} x");
        // Bytes that are not valid UTF-8 inside a string are refused, not replaced.
        QTest::newRow("bad utf-8") << QByteArray("{\"value\":[{\"A\":\"Pe\xF1" "a\"}]}");
        // An overlong UTF-8 form is refused as well.
        QTest::newRow("overlong utf-8") << QByteArray("{\"value\":[{\"A\":\"\xC0\xAF\"}]}");
        // A raw newline inside a string is refused; it must arrive escaped as \n.
        QTest::newRow("control character") << QByteArray("{\"value\":[{\"A\":\"a\nb\"}]}");
        QTest::newRow("bad escape") << QByteArray("{\"value\":[{\"A\":\"\\x41\"}]}");
        // A number with a leading zero is not valid JSON.
        QTest::newRow("leading zero") << QByteArray("{\"value\":[{\"A\":01}]}");
        // A decimal point with no digit after it is not valid JSON.
        QTest::newRow("bare fraction") << QByteArray("{\"value\":[{\"A\":1.}]}");
        // Nesting 300 arrays deep is refused, even in a member that would otherwise be skipped.
        QTest::newRow("too deep") << QByteArray("{\"x\":" + QByteArray(300, '[') + QByteArray(300, ']') + ",\"value\":[]}");
    }

    void parseEntityListRefusesOtherAnswers()
    {
        QFETCH(QByteArray, body);
        try {
            // The parse must throw a CloudError, and its kind must be BadAnswer; any other kind
            // fails the QCOMPARE.
            tarvelo::cloud::parseEntityList(body);
            QFAIL("no error");
        } catch (const CloudError &error) {
            QCOMPARE(error.kind(), CloudError::Kind::BadAnswer);
        }
    }

    // ---- the clients over a fake transport ----

    void queryRequestAndContinuation()
    {
        auto transport = std::make_shared<FakeTransport>();
        // A one-row page that carries both continuation headers.
        FakeTransport::Answer page = answer(200, {}, "{\"value\":[{\"PartitionKey\":\"p\",\"RowKey\":\"r\"}]}");
        page.headers.append(qMakePair(QByteArray("x-ms-continuation-nextpartitionkey"), QByteArray("1!8!cA--")));
        // The header name is upper case here, so response headers must be matched without regard
        // to case.
        page.headers.append(qMakePair(QByteArray("X-MS-CONTINUATION-NEXTROWKEY"), QByteArray("1!12!cjEw")));
        transport->answers = {page};

        TableClient client(fakeAccount(), {}, transport);
        // The arguments are the table, the filter, the next partition key, the next row key and a
        // requested top of 5000.
        const QueryPage result = client.queryEntities(
            QStringLiteral("Agenda"), QStringLiteral("Nombre eq 'O''Neill & Peña'"), QStringLiteral("1!8!a b"),
            QStringLiteral("x/y+z"), 5000);
        QCOMPARE(result.status, 200);
        QCOMPARE(result.rows.size(), 1);
        // The continuation tokens come back exactly as the headers gave them.
        QCOMPARE(result.nextPartitionKey, QStringLiteral("1!8!cA--"));
        QCOMPARE(result.nextRowKey, QStringLiteral("1!12!cjEw"));
        QVERIFY(client.lastError() == nullptr);

        const HttpRequest &sent = transport->requests.constFirst();
        QCOMPARE(sent.method, QByteArray("GET"));
        // The table name is followed by "()". $top is capped at 1000 although 5000 was asked for.
        // The filter is percent-encoded: ' as %27, & as %26, space as %20 and ñ as its UTF-8
        // bytes. The tokens are encoded too: ! as %21, / as %2F and + as %2B. The parameters
        // appear in the order $top, $filter, NextPartitionKey, NextRowKey.
        QCOMPARE(sent.url, QByteArray("http://127.0.0.1:10002/tarvelo/Agenda()?$top=1000"
                                      "&$filter=Nombre%20eq%20%27O%27%27Neill%20%26%20Pe%C3%B1a%27"
                                      "&NextPartitionKey=1%218%21a%20b&NextRowKey=x%2Fy%2Bz"));
        // The request asks for JSON with minimal metadata, the form that parseEntityList reads.
        QCOMPARE(headerOf(sent, "Accept"), QByteArray("application/json;odata=minimalmetadata"));
        // The request is signed with SharedKey under the account name; the signature itself is not
        // checked here.
        QVERIFY(headerOf(sent, "Authorization").startsWith("SharedKey tarvelo:"));
        // The date travels in x-ms-date, and no Date header is sent.
        QVERIFY(headerOf(sent, "Date").isEmpty());
        QVERIFY(!headerOf(sent, "x-ms-date").isEmpty());
    }

    void queryRefusalGivesEmptyPage_data()
    {
        // Each row gives a refusal status, where its error code is found, and the code that must
        // be reported.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("headerCode");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("code");

        // The code can come from the x-ms-error-code header, an XML Code element, or
        // odata.error.code in a JSON body.
        QTest::newRow("404, code in header") << 404 << QByteArray("TableNotFound") << QByteArray() << "TableNotFound";
        QTest::newRow("403, code in XML body")
            << 403 << QByteArray()
            << QByteArray("<?xml version=\"1.0\"?><Error><Code>AuthorizationFailure</Code></Error>")
            << "AuthorizationFailure";
        QTest::newRow("503, code in JSON body") << 503 << QByteArray()
                                                << QByteArray("{\"odata.error\":{\"code\":\"ServerBusy\"}}") << "ServerBusy";
    }

    void queryRefusalGivesEmptyPage()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, headerCode);
        QFETCH(QByteArray, body);
        QFETCH(QString, code);

        // A refusal does not throw. The page carries the status with no rows and no continuation,
        // while lastError carries the status, the code and the request id from answer()'s header.
        auto transport = std::make_shared<FakeTransport>();
        transport->answers = {answer(status, headerCode, body)};
        TableClient client(fakeAccount(), {}, transport);
        const QueryPage page = client.queryEntities(QStringLiteral("Agenda"), {});
        QCOMPARE(page.status, status);
        QVERIFY(page.rows.isEmpty());
        QVERIFY(page.nextRowKey.isEmpty());
        QVERIFY(client.lastError());
        QCOMPARE(client.lastError()->status(), status);
        QCOMPARE(client.lastError()->errorCode(), code);
        QCOMPARE(client.lastError()->requestId(), QStringLiteral("req-1"));
    }

    void queryThrowsWithoutAnAnswer_data()
    {
        // A time-out must surface as Unreachable, and a 200 whose body cannot be parsed as
        // BadAnswer.
        QTest::addColumn<bool>("timesOut");
        QTest::addColumn<CloudError::Kind>("kind");
        QTest::newRow("time-out") << true << CloudError::Kind::Unreachable;
        QTest::newRow("unreadable answer") << false << CloudError::Kind::BadAnswer;
    }

    void queryThrowsWithoutAnAnswer()
    {
        QFETCH(bool, timesOut);
        QFETCH(CloudError::Kind, kind);
        auto transport = std::make_shared<FakeTransport>();
        // The script holds either a time-out or a 200 whose body is an HTML fragment.
        transport->answers = {timesOut ? timeOut() : answer(200, {}, "<html>")};
        TableClient client(fakeAccount(), {}, transport);
        // Both cases throw, and lastError is set as well, so a caller that catches the error can
        // still read it from the client.
        try {
            client.queryEntities(QStringLiteral("Agenda"), {});
            QFAIL("no error");
        } catch (const CloudError &error) {
            QCOMPARE(error.kind(), kind);
            QVERIFY(client.lastError());
        }
    }

    void writeAnswers_data()
    {
        // Each row says whether it inserts or updates, whether the answer times out, the status
        // given, and the bool the write must return.
        QTest::addColumn<bool>("insert");
        QTest::addColumn<bool>("timesOut");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("result");

        // An insert accepts both 201 and 204; 409 and 503 make it return false.
        QTest::newRow("insert 204") << true << false << 204 << true;
        QTest::newRow("insert 201") << true << false << 201 << true;
        QTest::newRow("insert 409") << true << false << 409 << false;
        QTest::newRow("insert 503") << true << false << 503 << false;
        // After a time-out, lastStatus reads 0, since no answer arrived.
        QTest::newRow("insert time-out") << true << true << 0 << false;
        // An update succeeds on 204; 404 and 412 make it return false.
        QTest::newRow("update 204") << false << false << 204 << true;
        QTest::newRow("update 404") << false << false << 404 << false;
        QTest::newRow("update 412") << false << false << 412 << false;
        QTest::newRow("update time-out") << false << true << 0 << false;
    }

    void writeAnswers()
    {
        QFETCH(bool, insert);
        QFETCH(bool, timesOut);
        QFETCH(int, status);
        QFETCH(bool, result);

        auto transport = std::make_shared<FakeTransport>();
        // Only answers of status 400 or above carry an error code.
        transport->answers = {timesOut ? timeOut() : answer(status, status >= 400 ? "SomeCode" : "")};
        TableClient client(fakeAccount(), {}, transport);
        const CloudRow r = keyRow(QStringLiteral("p"), QStringLiteral("r"));
        // Both writes return a bool, and neither throws, even on a time-out.
        const bool written = insert ? client.insertEntity(QStringLiteral("Agenda"), r)
                                    : client.updateEntity(QStringLiteral("Agenda"), r);
        QCOMPARE(written, result);
        QCOMPARE(client.lastStatus(), status);
        // lastError is set exactly when the write returned false.
        QCOMPARE(client.lastError() != nullptr, !result);
        QCOMPARE(transport->requests.size(), 1); // never retried
    }

    void writeRequests()
    {
        auto transport = std::make_shared<FakeTransport>();
        // One answer for the insert and one for the update that follows it.
        transport->answers = {answer(204), answer(204)};
        TableClient client(fakeAccount(), {}, transport);
        // The keys contain @, a quote, a space and ñ, so the URL encoding is exercised.
        CloudRow r = keyRow(QStringLiteral("a@b.com"), QStringLiteral("O'Neill ñ"));
        // A typed Timestamp is added to check that writes leave it out.
        r.setColumn(QStringLiteral("Timestamp"), QStringLiteral("2021-05-03T12:05:09.0870000Z"), QStringLiteral("Edm.DateTime"));
        r.setColumn(QStringLiteral("Nombre"), QStringLiteral("x"));

        QVERIFY(client.insertEntity(QStringLiteral("Agenda"), r));
        QVERIFY(client.updateEntity(QStringLiteral("Agenda"), r));
        const HttpRequest &insert = transport->requests[0];
        QCOMPARE(insert.method, QByteArray("POST"));
        QCOMPARE(insert.url, QByteArray("http://127.0.0.1:10002/tarvelo/Agenda"));
        // The insert asks the service not to send the entity back.
        QCOMPARE(headerOf(insert, "Prefer"), QByteArray("return-no-content"));
        QCOMPARE(headerOf(insert, "Content-Type"), QByteArray("application/json"));
        // The body holds the keys first and then Nombre; Timestamp is dropped and ñ is written as
        // it is.
        QCOMPARE(insert.body, QByteArray("{\"PartitionKey\":\"a@b.com\",\"RowKey\":\"O'Neill ñ\",\"Nombre\":\"x\"}"));
        const HttpRequest &update = transport->requests[1];
        QCOMPARE(update.method, QByteArray("PUT"));
        // Key values are quoted with their single quotes doubled and then percent-encoded: @ as
        // %40, ' as %27%27, space as %20, ñ as %C3%B1. The parentheses, "=" and the surrounding
        // quotes are left as they are.
        QCOMPARE(update.url, QByteArray("http://127.0.0.1:10002/tarvelo/Agenda(PartitionKey='a%40b.com',"
                                        "RowKey='O%27%27Neill%20%C3%B1')"));
        // With no ETag given, the update sends If-Match *, which replaces whatever version is
        // stored.
        QCOMPARE(headerOf(update, "If-Match"), QByteArray("*"));
        // Insert and update send the same entity JSON.
        QCOMPARE(update.body, insert.body);
    }

    void versionedReadAndWrite()
    {
        auto transport = std::make_shared<FakeTransport>();
        // An entity object whose version appears only as odata.etag in the body, with no ETag
        // header.
        FakeTransport::Answer read = answer(200, {},
                                            "{\"odata.metadata\":\"x\",\"odata.etag\":\"W/\\\"datetime'body'\\\"\","
                                            "\"PartitionKey\":\"p\",\"RowKey\":\"O'Neill\",\"Timestamp\":\"2026-01-01T00:00:00Z\","
                                            "\"Movil\":\"600\",\"Puntos@odata.type\":\"Edm.Double\",\"Puntos\":2.5}");
        // The same body plus an ETag header with a different value, to show which source wins.
        FakeTransport::Answer readWithHeader = read;
        readWithHeader.headers.append(qMakePair(QByteArray("ETag"), QByteArray("W/\"datetime'header'\"")));
        // The nine answers are used in script order: five by readEntity calls, then four by
        // updateEntity calls. Requests 0 to 4 are therefore reads and 5 to 8 are writes.
        transport->answers = {read, readWithHeader, answer(404, "ResourceNotFound"), answer(200, {}, "[1]"), timeOut(),
                              answer(204), answer(412, "UpdateConditionNotSatisfied"), answer(404, "ResourceNotFound"),
                              timeOut()};
        TableClient client(fakeAccount(), {}, transport);
        const QString table = QStringLiteral("Agenda");

        // The body's version stands when the answer has no ETag header; the header wins otherwise.
        auto entity = client.readEntity(table, QStringLiteral("p"), QStringLiteral("O'Neill"));
        // The metadata members do not become columns, and the untyped Timestamp still reads as
        // Edm.DateTime.
        QVERIFY(entity);
        QCOMPARE(entity->etag, QStringLiteral("W/\"datetime'body'\""));
        QCOMPARE(describe(entity->row), QStringLiteral("PartitionKey=p: | RowKey=O'Neill: | Timestamp=2026-01-01T00:00:00Z:Edm.DateTime"
                                                       " | Movil=600: | Puntos=2.5:Edm.Double"));
        QCOMPARE(transport->requests[0].method, QByteArray("GET"));
        // A read is a GET on the entity's key URL, quoted and encoded as for an update.
        QCOMPARE(transport->requests[0].url,
                 QByteArray("http://127.0.0.1:10002/tarvelo/Agenda(PartitionKey='p',RowKey='O%27%27Neill')"));
        QCOMPARE(client.readEntity(table, QStringLiteral("p"), QStringLiteral("O'Neill"))->etag,
                 QStringLiteral("W/\"datetime'header'\""));
        // A 404 gives an empty result without throwing, and the status and error code are
        // recorded.
        QVERIFY(!client.readEntity(table, QStringLiteral("p"), QStringLiteral("x")));
        QCOMPARE(client.lastStatus(), 404);
        QCOMPARE(client.lastError()->errorCode(), QStringLiteral("ResourceNotFound"));
        QVERIFY(!client.readEntity(table, QStringLiteral("p"), QStringLiteral("x"))); // no entity object
        // A 200 whose body is a JSON array rather than an object also gives no entity; BadAnswer
        // is recorded, not thrown.
        QCOMPARE(client.lastError()->kind(), CloudError::Kind::BadAnswer);
        // A time-out does not throw from readEntity either; Unreachable is recorded instead.
        QVERIFY(!client.readEntity(table, QStringLiteral("p"), QStringLiteral("x")));
        QCOMPARE(client.lastError()->kind(), CloudError::Kind::Unreachable);

        // A write names the version it was made from; 412 alone says another write came first.
        const CloudRow r = entity->row;
        using Outcome = TableClient::WriteOutcome;
        // Given an ETag, updateEntity returns a WriteOutcome instead of a bool, and a 204 gives
        // Written.
        QCOMPARE(client.updateEntity(table, r, entity->etag), Outcome::Written);
        // If-Match carries the ETag that was read, and the body still leaves out the Timestamp
        // read with the entity.
        QCOMPARE(headerOf(transport->requests[5], "If-Match"), QByteArray("W/\"datetime'body'\""));
        QCOMPARE(transport->requests[5].method, QByteArray("PUT"));
        QVERIFY(!transport->requests[5].body.contains("Timestamp"));
        // Only a 412 answer gives Stale, and its status is kept in lastError.
        QCOMPARE(client.updateEntity(table, r, entity->etag), Outcome::Stale);
        QCOMPARE(client.lastError()->status(), 412);
        // A 404 and a time-out both give Failed, with Unreachable recorded for the time-out.
        QCOMPARE(client.updateEntity(table, r, entity->etag), Outcome::Failed);
        QCOMPARE(client.updateEntity(table, r, entity->etag), Outcome::Failed);
        QCOMPARE(client.lastError()->kind(), CloudError::Kind::Unreachable);
        QCOMPARE(transport->requests.size(), 9); // nothing retried here
    }

    void createTableAnswers()
    {
        auto transport = std::make_shared<FakeTransport>();
        // 201, 204 and 409 TableAlreadyExists all count as success, so an existing table is not an
        // error. A 503 returns false, and only the time-out throws.
        transport->answers = {answer(201), answer(204), answer(409, "TableAlreadyExists"), answer(503), timeOut()};
        TableClient client(fakeAccount(), {}, transport);
        QVERIFY(client.createTable(QStringLiteral("Agenda")));
        QVERIFY(client.createTable(QStringLiteral("Agenda")));
        QVERIFY(client.createTable(QStringLiteral("Agenda")));
        QVERIFY(!client.createTable(QStringLiteral("Agenda")));
        QVERIFY_THROWS_EXCEPTION(CloudError, client.createTable(QStringLiteral("Agenda")));
        // A table is created by a POST to the Tables collection, with a JSON body naming the
        // table.
        QCOMPARE(transport->requests[0].body, QByteArray("{\"TableName\":\"Agenda\"}"));
        QCOMPARE(transport->requests[0].url, QByteArray("http://127.0.0.1:10002/tarvelo/Tables"));
    }

    void putCreatesAMissingContainerOnce_data()
    {
        // Each row scripts one status and code per request, then gives the result and the URLs
        // that must be requested, in order.
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<QByteArrayList>("codes");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QByteArrayList>("urls");

        // The container and then the blob name form the path. @ and space are percent-encoded, but
        // the slash in the name stays a path separator.
        const QByteArray blob = "http://127.0.0.1:10000/tarvelo/docs/user%40x.com/a%20b.pdf";
        // The URL that creates the container carries restype=container.
        const QByteArray container = "http://127.0.0.1:10000/tarvelo/docs?restype=container";
        QTest::newRow("stored") << QList<int>{201} << QByteArrayList{""} << true << QByteArrayList{blob};
        // A 404 ContainerNotFound makes the client create the container and send the put again.
        QTest::newRow("container made, stored")
            << QList<int>{404, 201, 201} << QByteArrayList{"ContainerNotFound", "", ""} << true
            << QByteArrayList{blob, container, blob};
        // The put is retried only once: a second ContainerNotFound after the container was made
        // returns false with no further requests.
        QTest::newRow("container made, refused again")
            << QList<int>{404, 201, 404} << QByteArrayList{"ContainerNotFound", "", "ContainerNotFound"} << false
            << QByteArrayList{blob, container, blob};
        // If creating the container is refused, the put is not sent again.
        QTest::newRow("container refused") << QList<int>{404, 403} << QByteArrayList{"ContainerNotFound", "X"} << false
                                           << QByteArrayList{blob, container};
        // Any other refusal returns false at once, without creating a container.
        QTest::newRow("other refusal") << QList<int>{403} << QByteArrayList{"AuthorizationFailure"} << false
                                       << QByteArrayList{blob};
    }

    void putCreatesAMissingContainerOnce()
    {
        QFETCH(QList<int>, statuses);
        QFETCH(QByteArrayList, codes);
        QFETCH(bool, result);
        QFETCH(QByteArrayList, urls);

        auto transport = std::make_shared<FakeTransport>();
        // The status and code lists pair up by index into scripted answers.
        for (qsizetype i = 0; i < statuses.size(); ++i)
            transport->answers.append(answer(statuses[i], codes[i]));
        BlobClient client(fakeAccount(), {}, transport);
        QCOMPARE(client.putBlockBlob(QStringLiteral("docs"), QStringLiteral("user@x.com/a b.pdf"), "%PDF",
                                     {{"Content-Type", "application/pdf"}}),
                 result);
        QByteArrayList sentUrls;
        for (const HttpRequest &request : transport->requests)
            sentUrls << request.url;
        QCOMPARE(sentUrls, urls);
        // In every row the first request is the put itself.
        const HttpRequest &put = transport->requests.constFirst();
        QCOMPARE(put.method, QByteArray("PUT"));
        QCOMPARE(put.body, QByteArray("%PDF"));
        // The client adds x-ms-blob-type BlockBlob, and the Content-Type given by the caller is
        // passed through.
        QCOMPARE(headerOf(put, "x-ms-blob-type"), QByteArray("BlockBlob"));
        QCOMPARE(headerOf(put, "Content-Type"), QByteArray("application/pdf"));
    }

    void blobAnswers()
    {
        auto transport = std::make_shared<FakeTransport>();
        // The answers in script order: getBlob 404 then 200, deleteBlob 404 then 202,
        // createContainer 409 then 201.
        transport->answers = {answer(404, "BlobNotFound"), answer(200, {}, "contenido"), answer(404, "BlobNotFound"),
                              answer(202), answer(409, "ContainerAlreadyExists"), answer(201)};
        BlobClient client(fakeAccount(), {}, transport);
        QByteArray content = "antes";
        // A refused read returns false and leaves the caller's buffer as it was.
        QVERIFY(!client.getBlob(QStringLiteral("docs"), QStringLiteral("a"), content));
        QCOMPARE(content, QByteArray("antes"));
        QCOMPARE(client.lastError()->errorCode(), QStringLiteral("BlobNotFound"));
        // A successful read replaces the buffer's contents with the body.
        QVERIFY(client.getBlob(QStringLiteral("docs"), QStringLiteral("a"), content));
        QCOMPARE(content, QByteArray("contenido"));
        // Deleting a blob that does not exist returns false; the 202 that follows returns true.
        QVERIFY(!client.deleteBlob(QStringLiteral("docs"), QStringLiteral("a")));
        QVERIFY(client.deleteBlob(QStringLiteral("docs"), QStringLiteral("a")));
        // A 409 ContainerAlreadyExists counts as success, just as the 201 does.
        QVERIFY(client.createContainer(QStringLiteral("docs")));
        QVERIFY(client.createContainer(QStringLiteral("docs")));
        // The third request, the first delete, uses DELETE.
        QCOMPARE(transport->requests[2].method, QByteArray("DELETE"));
    }

    // A blob read into a device: a transport that gathers the body whole hands it over; one
    // over the limit is not written, and a refusal writes nothing.
    void readBlobIntoDevice()
    {
        using Read = BlobClient::BlobRead;
        auto transport = std::make_shared<FakeTransport>();
        // Two successful reads of the same 9-byte body, then a 404.
        transport->answers = {answer(200, {}, "contenido"), answer(200, {}, "contenido"), answer(404, "BlobNotFound")};
        BlobClient client(fakeAccount(), {}, transport);
        QBuffer whole;
        whole.open(QIODevice::WriteOnly);
        // The limit equals the body's length, so the read succeeds. The request carries the limit
        // and a pointer to the device. FakeTransport ignores bodyTarget and returns the body in
        // the response, so the client itself writes it into the device.
        QVERIFY(client.readBlob(QStringLiteral("docs"), QStringLiteral("a"), whole, 9) == Read::Read);
        QCOMPARE(whole.data(), QByteArray("contenido"));
        QCOMPARE(transport->requests[0].maxBodyBytes, 9);
        QCOMPARE(transport->requests[0].bodyTarget, &whole);
        QBuffer none;
        none.open(QIODevice::WriteOnly);
        // A limit of 8 is one byte under the body's length, so the result is TooLarge and nothing
        // is written.
        QVERIFY(client.readBlob(QStringLiteral("docs"), QStringLiteral("a"), none, 8) == Read::TooLarge);
        // With the default limit, a 404 gives Refused, records the code and still leaves the
        // device empty.
        QVERIFY(client.readBlob(QStringLiteral("docs"), QStringLiteral("a"), none) == Read::Refused);
        QCOMPARE(client.lastError()->errorCode(), QStringLiteral("BlobNotFound"));
        QVERIFY(none.data().isEmpty());
    }

    void blobThrowsWithoutAnAnswer()
    {
        auto transport = std::make_shared<FakeTransport>();
        // One time-out for each of the four calls below. Every blob call throws CloudError instead
        // of returning false.
        transport->answers = {timeOut(), timeOut(), timeOut(), timeOut()};
        BlobClient client(fakeAccount(), {}, transport);
        QByteArray content;
        QVERIFY_THROWS_EXCEPTION(CloudError, client.putBlockBlob(QStringLiteral("d"), QStringLiteral("b"), "x"));
        QVERIFY_THROWS_EXCEPTION(CloudError, client.getBlob(QStringLiteral("d"), QStringLiteral("b"), content));
        QVERIFY_THROWS_EXCEPTION(CloudError, client.deleteBlob(QStringLiteral("d"), QStringLiteral("b")));
        QVERIFY_THROWS_EXCEPTION(CloudError, client.createContainer(QStringLiteral("d")));
    }

    void errorsHoldNoSecret()
    {
        auto transport = std::make_shared<FakeTransport>();
        // A 403 whose code appears both in the header and in an XML body.
        transport->answers = {answer(403, "AuthenticationFailed", "<Error><Code>AuthenticationFailed</Code></Error>")};
        TableClient client(fakeAccount(), {}, transport);
        QVERIFY(!client.insertEntity(QStringLiteral("Agenda"), keyRow(QStringLiteral("p"), QStringLiteral("r"))));
        // The message must name the status and the code, but must contain neither the account key
        // nor the SharedKey authorization text.
        const QString message = client.lastError()->message();
        QVERIFY2(message.contains(QStringLiteral("403")) && message.contains(QStringLiteral("AuthenticationFailed")),
                 qPrintable(message));
        QVERIFY(!message.contains(kFakeKey) && !message.contains(QStringLiteral("SharedKey")));

        // Nothing is expected to answer on loopback port 1, so the query fails within the 5-second
        // limits. Its message must not echo the key, the authorization scheme, or the "secreto"
        // value from the filter in the URL.
        StorageAccount nowhere = fakeAccount();
        nowhere.tableEndpoint = QStringLiteral("http://127.0.0.1:1/tarvelo");
        try {
            TableClient(nowhere, TableClientOptions{.limits = {.connectSeconds = 5, .requestSeconds = 5, .stallSeconds = 5}}).queryEntities(QStringLiteral("Agenda"), QStringLiteral("PartitionKey eq 'secreto'"));
            QFAIL("no error");
        } catch (const CloudError &error) {
            QVERIFY2(!error.message().contains(kFakeKey) && !error.message().contains(QStringLiteral("SharedKey"))
                         && !error.message().contains(QStringLiteral("secreto")),
                     qPrintable(error.message()));
        }
    }

    // ---- against the local emulator ----

    void emulatorTypedRoundTrip()
    {
        StorageAccount account;
        TARVELO_REQUIRE_CLOUD(account);
        TableClient client(account);
        const QString table = CloudTestEnv::uniqueTableName(QStringLiteral("Tipos"));
        QVERIFY(client.createTable(table));
        QVERIFY(client.createTable(table)); // exists already: still true

        // Twelve bytes, including four that are not text, encoded as Base64 for the Binary column.
        const QString binary = QString::fromLatin1(QByteArray("\x00\x01\xfe\xff tarvelo", 12).toBase64());
        // One column of each type the client writes, with values chosen to test the double and
        // boolean rules.
        CloudRow written = row({
            {"PartitionKey", "usuario@x.com", ""},
            {"RowKey", "7978072809545091-6F9619FF-8B86-D011-B42D-00C04FC964FF", ""},
            {"Timestamp", "1999-01-01T00:00:00.0000000Z", "Edm.DateTime"}, // never sent
            {"Fecha", "2021-05-03T12:05:09Z", "Edm.DateTime"},
            {"FechaMs", "2021-05-03T12:05:09.087Z", "Edm.DateTime"},
            {"Importe", "12.5", "Edm.Double"},
            {"Entero", "3.0", "Edm.Double"},
            {"Vacio", ".0", "Edm.Double"},
            {"Activo", "True", "Edm.Boolean"},
            {"Foto", binary, "Edm.Binary"},
            {"Nombre", QStringLiteral("O'Neill \"Peña\" ñandú €"), ""},
            {"Cantidad", "42", "Edm.Int32"},
        });
        // On failure, QVERIFY2 shows the last error's message and body.
        QVERIFY2(client.insertEntity(table, written), qPrintable(lastErrorText(client)));

        const QString filter = QStringLiteral("PartitionKey eq 'usuario@x.com'");
        QueryPage page = client.queryEntities(table, filter);
        QCOMPARE(page.status, 200);
        QCOMPARE(page.rows.size(), 1);
        const CloudRow read = page.rows.constFirst();
        // The service places Timestamp third and types it Edm.DateTime. It sets the value itself:
        // it starts with the current UTC year, not the value that was written.
        QCOMPARE(read.columns().at(2).name, QStringLiteral("Timestamp"));
        QCOMPARE(read.columns().at(2).type, QStringLiteral("Edm.DateTime"));
        QVERIFY(read.value(QStringLiteral("Timestamp")).startsWith(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-"))));

        // Only two values change on the round trip: ".0" comes back as "0.0" and "True" as "true".
        // Everything else, including "3.0" and the millisecond DateTime, reads back as written.
        CloudRow expected = written;
        expected.deleteColumn(QStringLiteral("Timestamp"));
        expected.setColumn(QStringLiteral("Vacio"), QStringLiteral("0.0"), QStringLiteral("Edm.Double"));
        expected.setColumn(QStringLiteral("Activo"), QStringLiteral("true"), QStringLiteral("Edm.Boolean"));
        QCOMPARE(describe(withoutTimestamp(read)), describe(expected));

        // A replacement keeps only what it sends; a soft delete is a Boolean like any other.
        CloudRow replacement = keyRow(QStringLiteral("usuario@x.com"), written.value(QStringLiteral("RowKey")));
        replacement.setColumn(QStringLiteral("Importe"), QStringLiteral("0.1"), QStringLiteral("Edm.Double"));
        replacement.setColumn(QStringLiteral("Deleted"), QStringLiteral("true"), QStringLiteral("Edm.Boolean"));
        // An update without an ETag replaces the whole entity, so every column missing from the
        // replacement is gone afterwards.
        QVERIFY(client.updateEntity(table, replacement));
        page = client.queryEntities(table, filter);
        QCOMPARE(page.rows.size(), 1);
        QCOMPARE(describe(withoutTimestamp(page.rows.constFirst())), describe(replacement));
        // The Timestamp string after the replacement sorts after the one read before it.
        QVERIFY(page.rows.constFirst().value(QStringLiteral("Timestamp")) > read.value(QStringLiteral("Timestamp")));
    }

    void emulatorPagingVisitsEveryEntityOnce()
    {
        StorageAccount account;
        TARVELO_REQUIRE_CLOUD(account);
        TableClient client(account);
        const QString table = CloudTestEnv::uniqueTableName(QStringLiteral("Paginas"));
        QVERIFY(client.createTable(table));
        const QString partition = QStringLiteral("usuario ñ+1@x.com");
        // The keys are zero-padded ("r 0000" to "r 2499"), so the service's key order matches the
        // numeric order.
        for (int i = 0; i < 2500; ++i) {
            CloudRow r = keyRow(partition, QStringLiteral("r %1").arg(i, 4, 10, QLatin1Char('0')));
            r.setColumn(QStringLiteral("N"), QString::number(i), QStringLiteral("Edm.Int32"));
            QVERIFY2(client.insertEntity(table, r), qPrintable(QString::number(i)));
        }
        // Another partition, which the filter leaves out.
        QVERIFY(client.insertEntity(table, keyRow(QStringLiteral("otro"), QStringLiteral("r 0000"))));

        // The partition contains ñ, '+', '@' and a space. queryRequestAndContinuation shows that
        // '+' is sent as %2B, so it is not read as a space.
        const QString filter = QStringLiteral("PartitionKey eq '%1'").arg(quoteODataValue(partition));
        QSet<QString> seen;
        QList<qsizetype> sizes;
        QString nextPartitionKey, nextRowKey;
        // Both tokens from each page are passed to the next query until nextRowKey comes back
        // empty. seen catches an entity delivered twice, and the page count stops a loop that
        // never ends.
        do {
            const QueryPage page = client.queryEntities(table, filter, nextPartitionKey, nextRowKey, 1000);
            QCOMPARE(page.status, 200);
            sizes << page.rows.size();
            for (const CloudRow &r : page.rows) {
                QCOMPARE(r.value(QStringLiteral("PartitionKey")), partition);
                QVERIFY2(!seen.contains(r.value(QStringLiteral("RowKey"))), qPrintable(r.value(QStringLiteral("RowKey"))));
                seen.insert(r.value(QStringLiteral("RowKey")));
            }
            nextPartitionKey = page.nextPartitionKey;
            nextRowKey = page.nextRowKey;
            QVERIFY(sizes.size() < 10);
        } while (!nextRowKey.isEmpty());
        // 2500 rows at 1000 per page give two full pages and one of 500; the other partition never
        // appears.
        QCOMPARE(sizes, (QList<qsizetype>{1000, 1000, 500}));
        QCOMPARE(seen.size(), 2500);
    }

    void emulatorQuotesInFiltersAndKeys()
    {
        StorageAccount account;
        TARVELO_REQUIRE_CLOUD(account);
        TableClient client(account);
        const QString table = CloudTestEnv::uniqueTableName(QStringLiteral("Comillas"));
        QVERIFY(client.createTable(table));
        // A row key containing a quote, '&', ñ and characters that have meaning in URLs and
        // connection strings.
        const QString awkwardKey = QStringLiteral("O'Neill & Peña +%=;,");
        // The three names differ only in their quotes, so a filter for "O'Neill" matches exactly
        // one entity only if quoting and decoding are both exact.
        for (const QString &name : {QStringLiteral("O'Neill"), QStringLiteral("ONeill"), QStringLiteral("O''Neill")}) {
            CloudRow r = keyRow(QStringLiteral("p"), name == QLatin1String("O'Neill") ? awkwardKey : name);
            r.setColumn(QStringLiteral("Nombre"), name);
            QVERIFY2(client.insertEntity(table, r), qPrintable(lastErrorText(client)));
        }
        // Exactly one entity matches, and its awkward RowKey reads back unchanged.
        const QueryPage page = client.queryEntities(
            table, QStringLiteral("Nombre eq '%1'").arg(quoteODataValue(QStringLiteral("O'Neill"))));
        QCOMPARE(page.rows.size(), 1);
        QCOMPARE(page.rows.constFirst().value(QStringLiteral("RowKey")), awkwardKey);

        // The same key in the URL of a replacement.
        CloudRow replacement = keyRow(QStringLiteral("p"), awkwardKey);
        replacement.setColumn(QStringLiteral("Nombre"), QStringLiteral("cambiado"));
        // The update puts the awkward key into the entity URL, so it must be encoded there
        // correctly.
        QVERIFY(client.updateEntity(table, replacement));
        // Filtering on the same key through quoteODataValue finds the replaced entity.
        const QueryPage changed = client.queryEntities(
            table, QStringLiteral("RowKey eq '%1'").arg(quoteODataValue(awkwardKey)));
        QCOMPARE(changed.rows.size(), 1);
        QCOMPARE(changed.rows.constFirst().value(QStringLiteral("Nombre")), QStringLiteral("cambiado"));
    }

    void emulatorRefusals()
    {
        StorageAccount account;
        TARVELO_REQUIRE_CLOUD(account);
        TableClient client(account);
        const QString table = CloudTestEnv::uniqueTableName(QStringLiteral("Rechazos"));
        QVERIFY(client.createTable(table));
        const CloudRow r = keyRow(QStringLiteral("p"), QStringLiteral("r"));
        QVERIFY(client.insertEntity(table, r));

        // Inserting the same keys a second time is refused with 409 EntityAlreadyExists, and the
        // refusal carries the service's request id.
        QVERIFY(!client.insertEntity(table, r));
        QCOMPARE(client.lastStatus(), 409);
        QCOMPARE(client.lastError()->errorCode(), QStringLiteral("EntityAlreadyExists"));
        QVERIFY(!client.lastError()->requestId().isEmpty());

        // An update with no ETag on an entity that does not exist is refused with 404.
        QVERIFY(!client.updateEntity(table, keyRow(QStringLiteral("p"), QStringLiteral("missing"))));
        QCOMPARE(client.lastStatus(), 404);

        // Querying a table that was never created gives a 404 page, not an exception.
        const QueryPage page = client.queryEntities(CloudTestEnv::uniqueTableName(QStringLiteral("NoExiste")), {});
        QCOMPARE(page.status, 404);
        QVERIFY(page.rows.isEmpty());

        // A wrong key is refused, not unreachable.
        StorageAccount wrongKey = account;
        // The account keeps its name and endpoints but signs with the fake key, so the service
        // refuses with 403.
        wrongKey.accountKey = kFakeKey;
        TableClient refused(wrongKey);
        QCOMPARE(refused.queryEntities(table, {}).status, 403);
        QVERIFY(!refused.insertEntity(table, keyRow(QStringLiteral("p"), QStringLiteral("r2"))));
    }

    void emulatorVersionedReplace()
    {
        StorageAccount account;
        TARVELO_REQUIRE_CLOUD(account);
        TableClient client(account);
        using Outcome = TableClient::WriteOutcome;
        const QString table = CloudTestEnv::uniqueTableName(QStringLiteral("Versiones"));
        QVERIFY(client.createTable(table));
        const QString key = QStringLiteral("O'Neill ñ");
        CloudRow r = keyRow(QStringLiteral("p"), key);
        r.setColumn(QStringLiteral("Movil"), QStringLiteral("600"));
        QVERIFY(client.insertEntity(table, r));

        // The entity just inserted is read back along with its ETag.
        const auto first = client.readEntity(table, QStringLiteral("p"), key);
        QVERIFY2(first, qPrintable(lastErrorText(client)));
        QVERIFY(!first->etag.isEmpty());
        // Apart from Timestamp, the row read back equals the row written.
        QCOMPARE(describe(withoutTimestamp(first->row)), describe(r));

        // Another machine writes from the same version first: the second write is told so.
        CloudRow other = withoutTimestamp(first->row);
        other.setColumn(QStringLiteral("Movil"), QStringLiteral("611"));
        // The first write from this version succeeds and changes the stored version.
        QCOMPARE(client.updateEntity(table, other, first->etag), Outcome::Written);
        CloudRow mine = withoutTimestamp(first->row);
        mine.setColumn(QStringLiteral("Cargo"), QStringLiteral("Jefa"));
        // A second write from the same old ETag gets 412 and Stale, so Cargo is not stored.
        QCOMPARE(client.updateEntity(table, mine, first->etag), Outcome::Stale);
        QCOMPARE(client.lastStatus(), 412);

        // Reading again gives a new ETag and the Movil value from the first write.
        const auto second = client.readEntity(table, QStringLiteral("p"), key);
        QVERIFY(second);
        QVERIFY(second->etag != first->etag);
        QCOMPARE(second->row.value(QStringLiteral("Movil")), QStringLiteral("611"));
        mine = withoutTimestamp(second->row);
        mine.setColumn(QStringLiteral("Cargo"), QStringLiteral("Jefa"));
        // Writing from the new version succeeds, so both changes end up stored.
        QCOMPARE(client.updateEntity(table, mine, second->etag), Outcome::Written);

        QVERIFY(!client.readEntity(table, QStringLiteral("p"), QStringLiteral("missing")));
        QCOMPARE(client.lastStatus(), 404);
        // A versioned write to a missing entity gives Failed, not Stale.
        QCOMPARE(client.updateEntity(table, keyRow(QStringLiteral("p"), QStringLiteral("missing")), second->etag),
                 Outcome::Failed);
    }

    // A service that is not there and one that takes the connection and never answers are told
    // apart, in Spanish, naming the server; libcurl's words are only the detail. A save refused
    // that way says the same.
    void absentOrSilentServiceIsToldInSpanish_data()
    {
        // Each row sets the listener mode, the Spanish message pattern (%1 is the port), a word
        // the detail must contain, and the phrase describeSaveRefusal must give.
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("nothing listening") << false << QStringLiteral("No hay conexión con la nube (127.0.0.1:%1).")
                                           << QStringLiteral("connect") << QStringLiteral("no se pudo conectar con la nube");
        QTest::newRow("never answers") << true << QStringLiteral("La nube (127.0.0.1:%1) no respondió a tiempo.")
                                       << QStringLiteral("timed out") << QStringLiteral("la nube no respondió a tiempo");
    }

    void absentOrSilentServiceIsToldInSpanish()
    {
        QFETCH(bool, silent);
        QFETCH(QString, message);
        QFETCH(QString, detail);
        QFETCH(QString, refusal);
        // The system takes the connection into the listener's queue; nobody ever reads it.
        QTcpServer listener;
        // An unused loopback port means nothing is listening there. In the silent case it is
        // replaced by the port of a listener that never accepts.
        int port = tarvelo::test::unusedLoopbackPort();
        if (silent) {
            QVERIFY(listener.listen(QHostAddress::LocalHost));
            port = listener.serverPort();
        }
        StorageAccount account = fakeAccount();
        account.tableEndpoint = QStringLiteral("http://127.0.0.1:%1/tarvelo").arg(port);
        // Limits of one second each keep the silent case short.
        TableClient client(account, TableClientOptions{.limits = {.connectSeconds = 1, .requestSeconds = 1, .stallSeconds = 1}});
        const CloudRow row = keyRow(QStringLiteral("p"), QStringLiteral("r"));
        // An insert returns false rather than throwing, even when the service cannot be reached.
        QVERIFY(!client.insertEntity(QStringLiteral("Agenda"), row));
        const CloudError *error = client.lastError();
        QVERIFY(error);
        QCOMPARE(error->kind(), CloudError::Kind::Unreachable);
        // The message names the host and port taken from the endpoint.
        QCOMPARE(error->message(), message.arg(port));
        // The lower-level detail is matched without regard to case.
        QVERIFY2(error->detail().contains(detail, Qt::CaseInsensitive), qPrintable(error->detail()));
        // describeSaveRefusal turns the error for this row into the short Spanish phrase.
        QCOMPARE(tarvelo::data::describeSaveRefusal(error, row), refusal);
    }

    void emulatorUnreachable()
    {
        StorageAccount account;
        TARVELO_REQUIRE_CLOUD(account);
        // Both endpoints point at loopback port 1, where the test expects nothing to answer. The
        // account name keeps the path's form.
        account.tableEndpoint = QStringLiteral("http://127.0.0.1:1/%1").arg(account.accountName);
        account.blobEndpoint = account.tableEndpoint;
        TableClient tables(account, TableClientOptions{.limits = {.connectSeconds = 5, .requestSeconds = 5, .stallSeconds = 5}});
        BlobClient blobs(account, BlobClientOptions{.limits = {.connectSeconds = 5, .requestSeconds = 5, .stallSeconds = 5}});
        const CloudRow r = keyRow(QStringLiteral("p"), QStringLiteral("r"));

        // Each of these operations must throw rather than return false.
        const std::function<void()> throwing[] = {
            [&] { tables.queryEntities(QStringLiteral("Agenda"), {}); },
            [&] { tables.createTable(QStringLiteral("Agenda")); },
            [&] { blobs.putBlockBlob(QStringLiteral("docs"), QStringLiteral("a"), "x"); },
            [&] { QByteArray content; blobs.getBlob(QStringLiteral("docs"), QStringLiteral("a"), content); },
            [&] { blobs.deleteBlob(QStringLiteral("docs"), QStringLiteral("a")); },
        };
        for (const auto &operation : throwing) {
            try {
                operation();
                QFAIL("no error");
            } catch (const CloudError &error) {
                // An unreachable service reports status 0, since no answer came back.
                QCOMPARE(error.kind(), CloudError::Kind::Unreachable);
                QCOMPARE(error.status(), 0);
            }
        }
        // Table writes return false instead and record the Unreachable error.
        QVERIFY(!tables.insertEntity(QStringLiteral("Agenda"), r));
        QCOMPARE(tables.lastError()->kind(), CloudError::Kind::Unreachable);
        QVERIFY(!tables.updateEntity(QStringLiteral("Agenda"), r));
    }

    // A service that takes the connection and never answers: each operation ends at the time
    // limit as an unreachable service does, and says in Spanish how long it waited; a table
    // write gives false. An answer that keeps coming, slowly, past the whole-request limit is
    // taken whole as a blob, and cut as a table page (a page is small: one that slow is stuck).
    void emulatorHungAndSlowService()
    {
        StorageAccount account;
        TARVELO_REQUIRE_CLOUD(account);
        const QString table = CloudTestEnv::uniqueTableName(QStringLiteral("Colgado"));
        const QString container = CloudTestEnv::uniqueContainerName(QStringLiteral("colgado"));
        // Eight rows of 2000 characters make a page about as large as the blob below, so the page
        // also trickles past the limit.
        QVERIFY(TableClient(account).createTable(table));
        for (int i = 0; i < 8; ++i) {
            CloudRow row = keyRow(QStringLiteral("p"), QString::number(i));
            row.setColumn(QStringLiteral("Texto"), QString(2000, u'x'));
            QVERIFY(TableClient(account).insertEntity(table, row));
        }
        // The blob is written directly, before any proxy is in place.
        const QByteArray content(16 * 1024, 'b'); // 32 trickles of 100 ms: over 3 s
        QVERIFY(BlobClient(account).putBlockBlob(container, QStringLiteral("lento"), content));

        // The expected detail text " en 2 segundos" depends on this limit of 2.
        const tarvelo::test::ScopedNetworkLimits limits(2);
        StorageAccount proxied = account;
        // One proxy sits in front of each endpoint, and the proxied account points at the proxies
        // instead of the emulator.
        tarvelo::test::FaultProxy tables(account.tableEndpoint);
        tarvelo::test::FaultProxy blobs(account.blobEndpoint);
        proxied.tableEndpoint = tables.endpoint();
        proxied.blobEndpoint = blobs.endpoint();
        // Every request path is hung, so no answer comes back at all.
        tables.hangRequests("/");
        blobs.hangRequests("/");
        // Returns an empty string only when the operation throws a timed-out Unreachable error
        // within 10 seconds whose message and detail are the Spanish time-out texts. Any other
        // outcome returns a description that QCOMPARE prints.
        const auto endsAtTheLimit = [](const std::function<void()> &operation) {
            QElapsedTimer clock;
            clock.start();
            try {
                operation();
                return QStringLiteral("no error");
            } catch (const CloudError &error) {
                if (!error.timedOut() || error.kind() != CloudError::Kind::Unreachable || clock.elapsed() > 10000)
                    return QStringLiteral("%1 after %2 ms").arg(error.message()).arg(clock.elapsed());
                if (!error.message().endsWith(QStringLiteral("no respondió a tiempo."))
                    || !error.detail().contains(QStringLiteral(" en 2 segundos")))
                    return error.message() + u' ' + error.detail();
                return QString();
            }
        };
        TableClient hungTables(proxied);
        BlobClient hungBlobs(proxied);
        // Query, put and get each end at the limit.
        QCOMPARE(endsAtTheLimit([&] { hungTables.queryEntities(table, {}); }), QString());
        QCOMPARE(endsAtTheLimit([&] { hungBlobs.putBlockBlob(container, QStringLiteral("b"), "x"); }), QString());
        QCOMPARE(endsAtTheLimit([&] { QByteArray read; hungBlobs.getBlob(container, QStringLiteral("lento"), read); }),
                 QString());
        // A table insert returns false and records a timed-out error.
        QVERIFY(!hungTables.insertEntity(table, keyRow(QStringLiteral("p"), QStringLiteral("nuevo"))));
        QVERIFY(hungTables.lastError() && hungTables.lastError()->timedOut());

        // Both proxies now trickle their answers instead of hanging.
        tables.failQueries("/", 1, -1, tarvelo::test::FaultProxy::Fault::Trickle);
        blobs.failQueries("/", 1, -1, tarvelo::test::FaultProxy::Fault::Trickle);
        QByteArray read;
        QElapsedTimer clock;
        clock.start();
        // The blob read takes longer than the 2-second limit yet completes with the whole content.
        QVERIFY(BlobClient(proxied).getBlob(container, QStringLiteral("lento"), read));
        QVERIFY(clock.elapsed() > 2000);
        QCOMPARE(read, content);
        // The table query under the same trickle still ends at the limit.
        QCOMPARE(endsAtTheLimit([&] { TableClient(proxied).queryEntities(table, {}); }), QString());
    }

    void emulatorBlobRoundTrip_data()
    {
        QTest::addColumn<QString>("name");
        // The names contain @, slashes, spaces, ñ, parentheses and '#'.
        QTest::newRow("user and key") << QStringLiteral("usuario@x.com/7978072809545091-6F9619FF-8B86-D011-B42D-00C04FC964FF");
        QTest::newRow("spaces and accents") << QStringLiteral("carpeta ñ/informe final (1) #2.pdf");
    }

    void emulatorBlobRoundTrip()
    {
        QFETCH(QString, name);
        StorageAccount account;
        TARVELO_REQUIRE_CLOUD(account);
        // The recorder lets the test read the response headers of each getBlob.
        auto recorder = std::make_shared<RecordingTransport>();
        BlobClient client(account, {}, recorder);
        const QString container = CloudTestEnv::uniqueContainerName(QStringLiteral("docs"));

        QByteArray content;
        // 70000 bytes that cycle through every byte value.
        for (int i = 0; i < 70000; ++i)
            content.append(char(i % 256));
        // The content type is set through x-ms-blob-content-type and comes back as Content-Type
        // when the blob is read.
        QVERIFY(client.putBlockBlob(container, name, content, {{"x-ms-blob-content-type", "application/pdf"}}));
        QByteArray read = "antes";
        QVERIFY(client.getBlob(container, name, read));
        QCOMPARE(read, content);
        QCOMPARE(recorder->last.header("Content-Type"), QByteArray("application/pdf"));

        // Overwriting the blob with a Content-Type header directly also stores that type.
        QVERIFY(client.putBlockBlob(container, name, "otro", {{"Content-Type", "text/plain; charset=utf-8"}}));
        QVERIFY(client.getBlob(container, name, read));
        QCOMPARE(read, QByteArray("otro"));
        QCOMPARE(recorder->last.header("Content-Type"), QByteArray("text/plain; charset=utf-8"));

        QVERIFY(client.deleteBlob(container, name));
        // Deleting the blob a second time returns false with status 404.
        QVERIFY(!client.deleteBlob(container, name));
        QCOMPARE(client.lastStatus(), 404);
        read = "antes";
        // A refused read leaves the buffer untouched.
        QVERIFY(!client.getBlob(container, name, read));
        QCOMPARE(read, QByteArray("antes"));
        QCOMPARE(client.lastError()->errorCode(), QStringLiteral("BlobNotFound"));
        // The container already exists from the first put, and createContainer still returns true.
        QVERIFY(client.createContainer(container)); // exists already
    }

    void emulatorEmptyBlob()
    {
        StorageAccount account;
        TARVELO_REQUIRE_CLOUD(account);
        BlobClient client(account);
        const QString container = CloudTestEnv::uniqueContainerName(QStringLiteral("vacio"));
        QVERIFY(client.createContainer(container));
        QVERIFY(client.putBlockBlob(container, QStringLiteral("vacio.txt"), QByteArray()));
        QByteArray read = "antes";
        // Reading an empty blob succeeds and empties the buffer, which held "antes".
        QVERIFY(client.getBlob(container, QStringLiteral("vacio.txt"), read));
        QVERIFY(read.isEmpty());
    }

    // A worker thread pulls while the main thread writes: each thread has its own connection.
    void emulatorThreadsShareTheTransport()
    {
        StorageAccount account;
        TARVELO_REQUIRE_CLOUD(account);
        const QString table = CloudTestEnv::uniqueTableName(QStringLiteral("Hilos"));
        QVERIFY(TableClient(account).createTable(table));

        // account and table are captured by value, so each thread works on its own copies. Every
        // iteration inserts a key unique to its thread and index, then queries at most 5 rows.
        const auto writeRows = [account, table](int thread) {
            int written = 0;
            for (int i = 0; i < 50; ++i) {
                TableClient client(account); // one client per operation, as the callers do
                CloudRow r = keyRow(QStringLiteral("p"), QStringLiteral("%1-%2").arg(thread).arg(i));
                written += client.insertEntity(table, r) ? 1 : 0;
                client.queryEntities(table, QStringLiteral("PartitionKey eq 'p'"), {}, {}, 5);
            }
            return written;
        };
        QList<QFuture<int>> futures;
        // Four runs on the thread pool plus one on the main thread: 5 × 50 = 250 inserts must
        // succeed.
        for (int thread = 0; thread < 4; ++thread)
            futures << QtConcurrent::run(writeRows, thread);
        int written = writeRows(4);
        for (QFuture<int> &future : futures)
            written += future.result();
        QCOMPARE(written, 250);
    }
};

// The test runs without a GUI application object. The .moc include is needed because the Q_OBJECT
// class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestCloudClient)
#include "tst_cloudclient.moc"
