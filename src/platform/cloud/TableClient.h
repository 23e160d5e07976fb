#pragma once

#include "CloudError.h"
#include "SignedSender.h"
#include "CloudRow.h"
#include "EntityJson.h"
#include "StorageAccount.h"
#include "Transport.h"

#include <QDateTime>

#include <memory>
#include <initializer_list>
#include <optional>

namespace tarvelo::cloud {

struct TableClientOptions {
    QString apiVersion = QStringLiteral("2019-02-02");
    // A page of a query or one entity: each request is small, so it has a whole-request limit.
    net::NetworkLimits limits = net::networkLimits();
};

// One page of a query and the continuation that leads to the next one.
struct QueryPage {
    CloudRowList rows;
    QString nextPartitionKey; // from x-ms-continuation-NextPartitionKey; empty when no page follows
    QString nextRowKey;       // from x-ms-continuation-NextRowKey
    int status = 0;           // HTTP status of the answer
    QDateTime serviceTime;    // the service's clock when it answered (its Date header), UTC;
                              // invalid when the answer had none
};

// Client of the cloud table service (JSON, SharedKey signing). Cheap to build: connections
// are pooled by the transport, so every operation may build its own client.
class TableClient {
public:
    explicit TableClient(StorageAccount account, TableClientOptions options = {},
                         std::shared_ptr<Transport> transport = {});

    // One page of entities of `table`. `filter` is OData text (may be empty), `top` at most 1000
    // (a larger count asks for 1000, the service's limit).
    // An error status gives an empty page (no continuation); an unreachable service or an
    // unreadable answer throws CloudError.
    QueryPage queryEntities(const QString &table, const QString &filter,
                            const QString &nextPartitionKey = {}, const QString &nextRowKey = {},
                            int top = 1000);

    // Inserts the row (its PartitionKey and RowKey columns are the keys; a Timestamp column is
    // never sent). False when the service refused (the key exists: 409) or could not be reached.
    bool insertEntity(const QString &table, const CloudRow &row);

    // Replaces the stored entity whatever its version (If-Match: *). False when there is no such
    // entity (404), the service refused, or it could not be reached.
    bool updateEntity(const QString &table, const CloudRow &row);

    // Reads one entity with its version: the ETag header, else the body's odata.etag. nullopt
    // when there is no such entity (lastStatus() 404), the service refused, could not be reached
    // or answered something unreadable; lastError() tells why.
    std::optional<VersionedEntity> readEntity(const QString &table, const QString &partitionKey,
                                              const QString &rowKey);

    enum class WriteOutcome {
        Written,
        Stale,  // 412: the stored entity is no longer at the version given
        Failed, // any other refusal (404: no such entity) or an unreachable service
    };
    // Replaces the stored entity only while it is still at version `etag` (If-Match: etag), so
    // that a write made from an older read never undoes another machine's write. lastError()
    // tells why it was not Written.
    WriteOutcome updateEntity(const QString &table, const CloudRow &row, const QString &etag);

    // Creates the table; true when it was created or already existed. Throws CloudError when the
    // service cannot be reached.
    bool createTable(const QString &table);

    // Status of the last request (0 when none came back); for diagnostics and tests.
    int lastStatus() const { return m_sender.lastStatus(); }

    // Why the last operation failed (a refusal with its status, service error code, request id
    // and body, or the error that was thrown or swallowed); nullptr when it succeeded.
    const CloudError *lastError() const { return m_sender.lastError(); }

private:
    HttpRequest request(const QByteArray &method, const QByteArray &pathAndQuery, QByteArray body = {}) const;
    bool writeEntity(HttpRequest request, std::initializer_list<int> expected, const QString &operation);

    TableClientOptions m_options;
    SignedSender m_sender;
};

// Doubles single quotes so that a value can stand inside '…' in an OData filter.
QString quoteODataValue(const QString &value);

} // namespace tarvelo::cloud
