#pragma once

#include "platform/net/NetworkLimits.h"

#include <QByteArray>
#include <QList>
#include <QPair>

#include <atomic>
#include <memory>

class QIODevice;

namespace tarvelo::cloud {

struct HttpRequest {
    QByteArray method;                          // GET, POST, PUT, DELETE, …
    QByteArray url;                             // absolute, already encoded
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    net::NetworkLimits limits = net::networkLimits();
    // When set and true, the transfer stops at the next moment libcurl looks (about once a second)
    // and the request fails as unreachable: a worker that must end does not wait for the limits.
    const std::atomic<bool> *cancel = nullptr;
    // When set, the body of a successful (2xx) answer is written here as it arrives instead of
    // into HttpResponse::body, so that it is never held whole; an error answer's body (the
    // service's reason) still comes in body. A transport may ignore it: see bodyStreamed.
    QIODevice *bodyTarget = nullptr;
    // The longest answer body taken (-1: any). A longer one, announced by Content-Length or
    // found while it arrives, ends the transfer with bodyTooLarge.
    qint64 maxBodyBytes = -1;
};

struct HttpResponse {
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers; // names as received
    QByteArray body;
    bool bodyStreamed = false;     // the body went to the request's bodyTarget
    bool bodyTooLarge = false;     // the body passed the request's maxBodyBytes: the transfer was cut
    bool bodyTargetFailed = false; // the request's bodyTarget refused a write: the transfer was cut
    QByteArray header(const QByteArray &name) const; // case-insensitive; empty when absent
};

// Sends one request. Implementations throw CloudError(Unreachable) when no answer came back, and
// one that timedOut() when a time limit of the request ran out first.
// Tests replace the transport to answer 404/409/503 or time out without a network.
class Transport {
public:
    virtual ~Transport() = default;
    virtual HttpResponse send(const HttpRequest &request) = 0;
};

// The libcurl transport shared by every client: keep-alive connections are pooled per thread,
// so building a client per operation does not cost a new connection. On the main thread its
// requests do not freeze the windows (net::runWithoutFreezing).
std::shared_ptr<Transport> defaultTransport();

} // namespace tarvelo::cloud
