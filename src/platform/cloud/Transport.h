#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <memory>

namespace tarvelo::cloud {

struct HttpRequest {
    QByteArray method;                          // GET, POST, PUT, DELETE, …
    QByteArray url;                             // absolute, already encoded
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int timeoutSeconds = 60;
};

struct HttpResponse {
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers; // names as received
    QByteArray body;
    QByteArray header(const QByteArray &name) const; // case-insensitive; empty when absent
};

// Sends one request. Implementations throw CloudError(Unreachable) when no answer came back.
// Tests replace the transport to answer 404/409/503 or time out without a network.
class Transport {
public:
    virtual ~Transport() = default;
    virtual HttpResponse send(const HttpRequest &request) = 0;
};

// The libcurl transport shared by every client: keep-alive connections are pooled per thread,
// so building a client per operation does not cost a new connection.
std::shared_ptr<Transport> defaultTransport();

} // namespace tarvelo::cloud
