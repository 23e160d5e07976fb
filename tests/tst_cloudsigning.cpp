// SharedKey signing of table and blob requests, with a fixed date and a fixed test key, checked
// against strings written out by hand and signatures computed apart (HMAC-SHA256 in Python).

#include "platform/cloud/SharedKey.h"

#include <QTest>
#include <QTimeZone>

using namespace tarvelo::cloud;

namespace {

// A test key only ("clave-de-prueba-solo-para-firmar-0123456789abcdef"); no account uses it.
const QString kTestKey = QStringLiteral("Y2xhdmUtZGUtcHJ1ZWJhLXNvbG8tcGFyYS1maXJtYXItMDEyMzQ1Njc4OWFiY2RlZg==");
// The RFC 1123 text of fixedDate(); the tests compare it with httpDate(), with the x-ms-date
// header and with the date line inside each expected string-to-sign.
const QByteArray kDate = "Mon, 03 May 2021 12:05:09 GMT";

// A fixed UTC instant keeps every signature reproducible, since the date is part of each signed
// string and so of each HMAC.
QDateTime fixedDate()
{
    return QDateTime(QDate(2021, 5, 3), QTime(12, 5, 9), QTimeZone::utc());
}

// The account name equals the first path segment of the path-style emulator URLs, which is why
// those rows expect the canonical resource to start /tarvelo/tarvelo.
StorageAccount testAccount()
{
    StorageAccount account;
    account.protocol = QStringLiteral("http");
    account.accountName = QStringLiteral("tarvelo");
    account.accountKey = kTestKey;
    return account;
}

// Headers written as "Name: value".
HttpRequest makeRequest(const QByteArray &method, const QByteArray &url, const QByteArrayList &headers,
                        const QByteArray &body = {})
{
    HttpRequest request;
    request.method = method;
    request.url = url;
    request.body = body;
    for (const QByteArray &line : headers) {
        // Splitting at the first colon keeps later colons in the value. A line with no colon gives
        // -1, so left() and mid(0) both return the whole line. trimmed() strips only the value, so
        // "x-ms-meta-Zeta:   z  " yields "z", while the name keeps its case.
        const qsizetype colon = line.indexOf(':');
        request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }
    return request;
}

// Counts matches regardless of case, so a second "authorization" or "X-MS-DATE" added by signing
// would also be counted.
int countHeaders(const HttpRequest &request, const QByteArray &name)
{
    int count = 0;
    for (const auto &header : request.headers)
        count += header.first.compare(name, Qt::CaseInsensitive) == 0 ? 1 : 0;
    return count;
}

} // namespace

class TestCloudSigning : public QObject {
    Q_OBJECT

private slots:
    void dateIsRfc1123InEnglishAndGmt()
    {
        QCOMPARE(httpDate(fixedDate()), kDate);
        // In May this instant reads 14:05:09 in Madrid local time, yet the expected text is
        // unchanged, so httpDate must convert to GMT before formatting.
        const QDateTime sameInstantElsewhere = fixedDate().toTimeZone(QTimeZone(QByteArrayLiteral("Europe/Madrid")));
        QCOMPARE(httpDate(sameInstantElsewhere), kDate);
    }

    void tableRequest_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("url");
        QTest::addColumn<QByteArrayList>("headers");
        QTest::addColumn<QByteArray>("stringToSign");
        QTest::addColumn<QByteArray>("signature");

        // Path-style emulator endpoint: the account appears twice; $filter and $top are not signed.
        QTest::newRow("query, path-style")
            << QByteArray("GET")
            << QByteArray("http://127.0.0.1:10002/tarvelo/Agenda()?$top=1000&$filter=PartitionKey%20eq%20%27a%27")
            << QByteArrayList{"x-ms-version: 2019-02-02", "Accept: application/json;odata=minimalmetadata"}
            << "GET\n\n\n" + kDate + "\n/tarvelo/tarvelo/Agenda()"
            << QByteArray("cBNlaBx4KrFHen5kOg120RkyZjsZguHHp5yR2MtxTQI=");
        // With a host-style URL the account is taken from the account data rather than the path,
        // so it appears once. Content-Type fills the third line after an empty Content-MD5 line,
        // and Prefer is not signed.
        QTest::newRow("insert, host-style")
            << QByteArray("POST") << QByteArray("https://tarvelo.table.core.windows.net/Agenda")
            << QByteArrayList{"Content-Type: application/json", "Prefer: return-no-content"}
            << "POST\n\napplication/json\n" + kDate + "\n/tarvelo/Agenda"
            << QByteArray("vPAvLiSHCSqPkcxXpKfcmoO4WH6K/q923B04qjOa+X8=");
        // The path is signed as sent, still encoded.
        QTest::newRow("replace, encoded keys")
            << QByteArray("PUT")
            << QByteArray("http://127.0.0.1:10002/tarvelo/Agenda(PartitionKey='a%40b.com',RowKey='O%27%27Neill')")
            << QByteArrayList{"Content-Type: application/json", "If-Match: *"}
            << "PUT\n\napplication/json\n" + kDate
                   + "\n/tarvelo/tarvelo/Agenda(PartitionKey='a%40b.com',RowKey='O%27%27Neill')"
            << QByteArray("AkuVwarfVJgWbIgHb6V0gJwijtPXKiv3aNydkrnHVMM=");
        // timeout is dropped and comp=acl is kept, appended to the resource with '?'.
        QTest::newRow("comp is the only signed parameter")
            << QByteArray("GET") << QByteArray("https://tarvelo.table.core.windows.net/Agenda?timeout=30&comp=acl")
            << QByteArrayList{} << "GET\n\n\n" + kDate + "\n/tarvelo/Agenda?comp=acl"
            << QByteArray("gp8EiVGPVuDba3x7XY5ja+6otBwi4JsPhue656LOQo4=");
    }

    void tableRequest()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, url);
        QFETCH(QByteArrayList, headers);
        QFETCH(QByteArray, stringToSign);
        QFETCH(QByteArray, signature);

        HttpRequest request = makeRequest(method, url, headers);
        // Signing comes first because it adds the date header that tableStringToSign then reads,
        // so the string is rebuilt from the same request that was signed.
        signTableRequest(request, testAccount(), fixedDate());
        QCOMPARE(tableStringToSign(request, QStringLiteral("tarvelo")), stringToSign);
        // value() on an index past the end returns an empty pair, so a request with no headers
        // fails the comparison instead of reaching constLast on an empty list.
        QCOMPARE(request.headers.value(request.headers.size() - 1).first, QByteArray("Authorization"));
        QCOMPARE(request.headers.constLast().second, "SharedKey tarvelo:" + signature);
    }

    void blobRequest_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("url");
        QTest::addColumn<QByteArrayList>("headers");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("stringToSign");
        QTest::addColumn<QByteArray>("signature");

        // x-ms-* headers lower-case, sorted and trimmed; the length line holds the body size.
        QTest::newRow("put, nested name, path-style")
            << QByteArray("PUT") << QByteArray("http://127.0.0.1:10000/tarvelo/documentos/user%40x.com/3789-ABC")
            << QByteArrayList{"x-ms-version: 2021-08-06", "Content-Type: application/pdf",
                              "x-ms-meta-Zeta:   z  ", "x-ms-blob-type: BlockBlob",
                              "x-ms-blob-content-type: application/pdf"}
            << QByteArray("hola")
            << "PUT\n\n\n4\n\napplication/pdf\n\n\n\n\n\n\nx-ms-blob-content-type:application/pdf\n"
               "x-ms-blob-type:BlockBlob\nx-ms-date:" + kDate
                   + "\nx-ms-meta-zeta:z\nx-ms-version:2021-08-06\n/tarvelo/tarvelo/documentos/user%40x.com/3789-ABC"
            << QByteArray("O+UfdxzRNvLSW6ak7FQzTdSnhRXTiEMY/Km6N18BYKc=");
        // A zero length is an empty line; query parameters follow the resource.
        QTest::newRow("create container, host-style")
            << QByteArray("PUT") << QByteArray("https://tarvelo.blob.core.windows.net/documentos?restype=container")
            << QByteArrayList{"x-ms-version: 2021-08-06"} << QByteArray()
            << "PUT\n\n\n\n\n\n\n\n\n\n\n\nx-ms-date:" + kDate
                   + "\nx-ms-version:2021-08-06\n/tarvelo/documentos\nrestype:container"
            << QByteArray("lA1h9ggFkqJbqaoPekDPoV25D+2TnaZSK8u/MI3KHEM=");
        // restype, comp and prefix are reordered to comp, prefix, restype, and a%2Fb is decoded to
        // a/b. Range fills the twelfth standard line.
        QTest::newRow("query parameters sorted and decoded, range")
            << QByteArray("GET")
            << QByteArray("https://tarvelo.blob.core.windows.net/documentos?restype=container&comp=list&prefix=a%2Fb")
            << QByteArrayList{"x-ms-version: 2021-08-06", "Range: bytes=0-9"} << QByteArray()
            << "GET\n\n\n\n\n\n\n\n\n\n\nbytes=0-9\nx-ms-date:" + kDate
                   + "\nx-ms-version:2021-08-06\n/tarvelo/documentos\ncomp:list\nprefix:a/b\nrestype:container"
            << QByteArray("1hM9dXbYXlvhIF3aiDFeGOIbyLFUSHjGhnsSdMz+Au0=");
    }

    void blobRequest()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, url);
        QFETCH(QByteArrayList, headers);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, stringToSign);
        QFETCH(QByteArray, signature);

        HttpRequest request = makeRequest(method, url, headers, body);
        // Unlike tableRequest, this test checks only the value of the last header, not its name.
        signBlobRequest(request, testAccount(), fixedDate());
        QCOMPARE(blobStringToSign(request, QStringLiteral("tarvelo")), stringToSign);
        QCOMPARE(request.headers.constLast().second, "SharedKey tarvelo:" + signature);
    }

    void signingAgainReplacesDateAndAuthorization()
    {
        // The stale x-ms-date header sits first, so the later check on constFirst shows that
        // signing rewrites it where it stands and does not append another.
        HttpRequest request = makeRequest("GET", "http://127.0.0.1:10002/tarvelo/Agenda()", {"x-ms-date: stale"});
        signTableRequest(request, testAccount(), fixedDate().addSecs(-60));
        // Re-signing with the final date must give the same result as signing once. The expected
        // signature equals the "query, path-style" row because neither the table string nor this
        // URL includes x-ms-version, Accept or $-parameters.
        signTableRequest(request, testAccount(), fixedDate());
        QCOMPARE(countHeaders(request, "x-ms-date"), 1);
        QCOMPARE(countHeaders(request, "Authorization"), 1);
        QCOMPARE(request.headers.constFirst().second, kDate);
        QCOMPARE(request.headers.constLast().second,
                 QByteArray("SharedKey tarvelo:cBNlaBx4KrFHen5kOg120RkyZjsZguHHp5yR2MtxTQI="));
    }
};

// Runs the tests without a GUI application object. The moc include follows because the Q_OBJECT
// class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestCloudSigning)
#include "tst_cloudsigning.moc"
