/*
 * Implements table operations on top of SignedSender. Each operation builds a request carrying the
 * common OData headers, sends it signed, and checks the status through expectStatus, so lastStatus
 * and lastError describe the latest operation. Queries return one page plus its continuation keys.
 * Writes turn every failure into false or a WriteOutcome, and reads turn failures into nullopt.
 * createTable alone lets an unreachable service throw. Entity keys are written as quoted OData
 * literals and then percent-encoded.
 */
#include "TableClient.h"

#include "CloudUrl.h"
#include "EntityJson.h"
#include "SharedKey.h"

#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <nlohmann/json.hpp>

namespace tarvelo::cloud {

namespace {

const QByteArray kJson = "application/json";

QByteArray tablePath(const QString &table)
{
    return '/' + percentEncode(table);
}

// /Table(PartitionKey='…',RowKey='…'): the keys are quoted as OData literals, then encoded.
QByteArray entityPath(const QString &table, const QString &partitionKey, const QString &rowKey)
{
    // Quotes are doubled before encoding, so it is the literal that carries them. Example: the key
    // O'Brien becomes 'O''Brien' before percentEncode.
    return tablePath(table) + "(PartitionKey='" + percentEncode(quoteODataValue(partitionKey)) + "',RowKey='"
           + percentEncode(quoteODataValue(rowKey)) + "')";
}

QByteArray entityPath(const QString &table, const CloudRow &row)
{
    return entityPath(table, row.value(QStringLiteral("PartitionKey")), row.value(QStringLiteral("RowKey")));
}

// "Sat, 12 Dec 2026 20:12:10 GMT", as HTTP writes dates.
QDateTime httpDate(const QByteArray &text)
{
    // Read as parts: a whole local date-time could fall into a daylight-saving gap.
    const QStringList parts = QString::fromLatin1(text).simplified().split(u' ');
    // simplified() collapses runs of spaces, so the expected shape is exactly six words ending in
    // "GMT". The day name in the first word is ignored. Any other shape gives an invalid
    // QDateTime, which QueryPage reads as "no Date header".
    if (parts.size() != 6 || parts.at(5) != QLatin1String("GMT"))
        return {};
    // The C locale parses month abbreviations in English; "d" accepts one- or two-digit days.
    const QDate date = QLocale::c().toDate(parts.mid(1, 3).join(u' '), QStringLiteral("d MMM yyyy"));
    const QTime time = QTime::fromString(parts.at(4), QStringLiteral("HH:mm:ss"));
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::UTC);
}

} // namespace

QString quoteODataValue(const QString &value)
{
    QString quoted = value;
    // replace() works on the copy and returns it. Example: it's becomes it''s.
    return quoted.replace(QLatin1Char('\''), QLatin1String("''"));
}

TableClient::TableClient(StorageAccount account, TableClientOptions options, std::shared_ptr<Transport> transport)
    : m_options(std::move(options)), m_sender(std::move(account), std::move(transport), &signTableRequest)
{
}

HttpRequest TableClient::request(const QByteArray &method, const QByteArray &pathAndQuery, QByteArray body) const
{
    HttpRequest request;
    request.method = method;
    // The endpoint has no trailing slash and every path starts with '/', so the two join without a
    // double slash.
    request.url = m_sender.account().tableEndpoint.toUtf8() + pathAndQuery;
    request.body = std::move(body);
    request.limits = m_options.limits;
    request.headers = {
        {"x-ms-version", m_options.apiVersion.toUtf8()},
        {"DataServiceVersion", "3.0;NetFx"},
        {"MaxDataServiceVersion", "3.0;NetFx"},
        {"Accept", "application/json;odata=minimalmetadata"},
    };
    // Only the body-carrying methods get Content-Type. It has to be set here, before send, because
    // it is part of the table string to sign.
    if (method == "POST" || method == "PUT")
        setHeader(request.headers, "Content-Type", kJson);
    return request;
}

QueryPage TableClient::queryEntities(const QString &table, const QString &filter, const QString &nextPartitionKey,
                                     const QString &nextRowKey, int top)
{
    // top is clamped to 1..1000, so 0 asks for 1 and 5000 asks for 1000. "()" after the table name
    // addresses its entities.
    QByteArray pathAndQuery = tablePath(table) + "()?$top=" + QByteArray::number(std::clamp(top, 1, 1000));
    if (!filter.isEmpty())
        pathAndQuery += "&$filter=" + percentEncode(filter);
    if (!nextPartitionKey.isEmpty())
        pathAndQuery += "&NextPartitionKey=" + percentEncode(nextPartitionKey);
    if (!nextRowKey.isEmpty())
        pathAndQuery += "&NextRowKey=" + percentEncode(nextRowKey);

    // A CloudError from send propagates to the caller, and send has already kept it.
    const HttpResponse response = m_sender.send(request("GET", pathAndQuery));
    QueryPage page;
    page.status = response.status;
    // Read before the status check, so an error page also carries the service time.
    page.serviceTime = httpDate(response.header("Date"));
    if (!m_sender.expectStatus(response, {200}, QStringLiteral("Consulta de %1").arg(table)))
        return page;
    try {
        page.rows = parseEntityList(response.body);
    } catch (const CloudError &error) {
        // send succeeded and cleared lastError, so the parse failure is kept here before it is
        // rethrown.
        m_sender.keepError(error);
        throw;
    }
    page.nextPartitionKey = QString::fromUtf8(response.header("x-ms-continuation-NextPartitionKey"));
    page.nextRowKey = QString::fromUtf8(response.header("x-ms-continuation-NextRowKey"));
    return page;
}

bool TableClient::writeEntity(HttpRequest request, std::initializer_list<int> expected, const QString &operation)
{
    // The callers expect false, not an exception, whatever went wrong; lastError() keeps why.
    try {
        // Refusals are kept by expectStatus and thrown errors by send, so the catch has nothing
        // left to store.
        return m_sender.expectStatus(m_sender.send(std::move(request)), expected, operation);
    } catch (const CloudError &) {
        return false;
    }
}

bool TableClient::insertEntity(const QString &table, const CloudRow &row)
{
    HttpRequest insert = request("POST", tablePath(table), entityJson(row));
    // Asks the service not to echo the entity back. Both 201 and 204 count as success.
    setHeader(insert.headers, "Prefer", "return-no-content");
    return writeEntity(std::move(insert), {201, 204}, QStringLiteral("Alta en %1").arg(table));
}

bool TableClient::updateEntity(const QString &table, const CloudRow &row)
{
    HttpRequest replace = request("PUT", entityPath(table, row), entityJson(row));
    setHeader(replace.headers, "If-Match", "*");
    return writeEntity(std::move(replace), {204}, QStringLiteral("Modificación en %1").arg(table));
}

std::optional<VersionedEntity> TableClient::readEntity(const QString &table, const QString &partitionKey,
                                                      const QString &rowKey)
{
    try {
        // Both an unreachable service and an unreadable body land in the catch. Either way the
        // error is kept and nullopt returned.
        const HttpResponse response = m_sender.send(request("GET", entityPath(table, partitionKey, rowKey)));
        if (!m_sender.expectStatus(response, {200}, QStringLiteral("Lectura en %1").arg(table)))
            return std::nullopt;
        VersionedEntity entity = parseEntity(response.body);
        // The ETag header replaces the body's odata.etag whenever it is present.
        if (const QByteArray header = response.header("ETag"); !header.isEmpty())
            entity.etag = QString::fromUtf8(header);
        return entity;
    } catch (const CloudError &error) {
        m_sender.keepError(error);
        return std::nullopt;
    }
}

TableClient::WriteOutcome TableClient::updateEntity(const QString &table, const CloudRow &row, const QString &etag)
{
    HttpRequest replace = request("PUT", entityPath(table, row), entityJson(row));
    // An empty version would make the header mean nothing; "*" is never meant here.
    setHeader(replace.headers, "If-Match", etag.isEmpty() ? QByteArray("\"\"") : etag.toUtf8());
    if (writeEntity(std::move(replace), {204}, QStringLiteral("Modificación en %1").arg(table)))
        return WriteOutcome::Written;
    // lastStatus is this request's status. An unreachable service leaves it at 0, which gives
    // Failed.
    return lastStatus() == 412 ? WriteOutcome::Stale : WriteOutcome::Failed;
}

bool TableClient::createTable(const QString &table)
{
    // Building the body with nlohmann::json escapes the table name as a JSON string.
    const nlohmann::json body = {{"TableName", table.toStdString()}};
    HttpRequest create = request("POST", "/Tables", QByteArray::fromStdString(body.dump()));
    setHeader(create.headers, "Prefer", "return-no-content");
    // 409: the table exists already, which is what the caller wants.
    return m_sender.expectStatus(m_sender.send(std::move(create)), {201, 204, 409}, QStringLiteral("Creación de la tabla %1").arg(table));
}

} // namespace tarvelo::cloud
