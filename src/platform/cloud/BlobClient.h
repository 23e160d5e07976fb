#pragma once

#include "CloudError.h"
#include "SignedSender.h"
#include "StorageAccount.h"
#include "Transport.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <memory>
#include <initializer_list>
#include <optional>

class QIODevice;

namespace tarvelo::cloud {

struct BlobClientOptions {
    QString apiVersion = QStringLiteral("2021-08-06");
    // A blob may be of any size: a transfer that moves is never cut, one that stalls ends.
    net::NetworkLimits limits = net::networkLimits().forTransfers();
    const std::atomic<bool> *cancel = nullptr; // see HttpRequest::cancel
};

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// Client of the cloud blob service (block blobs, SharedKey signing).
// Every operation throws CloudError when the service cannot be reached.
class BlobClient {
public:
    explicit BlobClient(StorageAccount account, BlobClientOptions options = {},
                        std::shared_ptr<Transport> transport = {});

    // Stores `content` as a block blob; `headers` are sent as they are (for instance
    // Content-Type or x-ms-blob-content-type). A missing container is created and the put
    // repeated once. True when the service stored the blob.
    bool putBlockBlob(const QString &container, const QString &blob, const QByteArray &content,
                      const HeaderList &headers = {});

    // True and the content in `content` when the blob was read; false (content untouched)
    // when the service refused, for instance because there is no such blob.
    bool getBlob(const QString &container, const QString &blob, QByteArray &content);

    // How reading a blob into a device ended.
    enum class BlobRead {
        Read,     // the whole blob was written to the device
        Refused,  // the service refused (for instance, no such blob): nothing was written
        TooLarge, // longer than the limit: the read was cut, the device may hold a first part
    };
    // Writes blob `blob` to `target` as it arrives, never holding it whole. A blob longer than
    // `maxBytes` (-1: any length), as the service announces it or as it turns out while it
    // arrives, is not read on. Throws std::runtime_error when `target` refuses a write.
    BlobRead readBlob(const QString &container, const QString &blob, QIODevice &target, qint64 maxBytes = -1);

    // True when the service accepted the deletion.
    bool deleteBlob(const QString &container, const QString &blob);

    // True when the container was created or already existed.
    bool createContainer(const QString &container);

    // Status of the last request (0 when none came back); for diagnostics and tests.
    int lastStatus() const { return m_sender.lastStatus(); }

    // Why the last operation failed (status, service error code, request id, body); nullptr
    // when it succeeded.
    const CloudError *lastError() const { return m_sender.lastError(); }

private:
    HttpRequest request(const QByteArray &method, const QByteArray &pathAndQuery) const;
    HttpRequest putRequest(const QString &container, const QString &blob, const QByteArray &content,
                           const HeaderList &headers) const;

    BlobClientOptions m_options;
    SignedSender m_sender;
};

} // namespace tarvelo::cloud
