#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tarvelo::test {

// A small HTTP proxy in front of the table or blob service that answers chosen requests with
// 500, as a service that fails half way does, or passes them on with a changed answer, or holds
// them without an answer, as a service that hangs does. Each connection carries one request (the
// proxy asks the service to close it), so clients simply connect again. Runs on a thread of its
// own.
class FaultProxy {
public:
    // Forwards to `upstreamEndpoint` ("http://127.0.0.1:10002/account"); endpoint() is the same
    // address through the proxy. Without one, it is a listener for hangConnections().
    explicit FaultProxy(const QString &upstreamEndpoint = QStringLiteral("http://127.0.0.1:9/"));
    ~FaultProxy();
    FaultProxy(const FaultProxy &) = delete;
    FaultProxy &operator=(const FaultProxy &) = delete;

    QString endpoint() const { return m_endpoint; }

    enum class Fault {
        Status500,      // the service answers with an error status
        DropConnection, // the service goes away: the connection closes without an answer
        HideLength,     // the answer comes without its Content-Length: its body runs to the close
        Hang,           // the request is read and never answered; the connection stays open
        Trickle,        // the answer comes whole but slowly: kTrickleBytes every kTrickleMs
    };
    static constexpr int kTrickleBytes = 512;
    static constexpr int kTrickleMs = 100;
    // From the `first`-th (1-based) GET whose request line contains `pathPart` on, fail `count`
    // of them (-1: all of them) as `fault` says. Counting starts again with every call, and every
    // call replaces the fault of the one before.
    void failQueries(const QByteArray &pathPart, int first, int count = -1, Fault fault = Fault::Status500);
    // Every request from now on whose request line contains `pathPart` (any method, or only
    // `method`) is read and held without an answer (Fault::Hang).
    void hangRequests(const QByteArray &pathPart, const QByteArray &method = {});
    // Every connection from now on is accepted and held without a byte read or written: a server
    // of any protocol (SMTP, say) that hangs.
    void hangConnections();
    // Requests pass again; the connections held so far stay held until the proxy goes.
    void passAll();
    // How many requests matched the last fault's path so far.
    int matchingQueries() const { return m_matched.load(); }
    // The service goes away at the first request of any method whose request line contains
    // `pathPart`: that request and every later one get `fault`. An empty `pathPart` brings it back.
    void goDownAt(const QByteArray &pathPart, Fault fault = Fault::DropConnection);
    // Runs `action` once on the proxy's thread, right after the `nth` GET whose request line
    // contains `pathPart` was answered and before a later request is taken: what another machine
    // does between two requests of the one under test.
    void afterQuery(const QByteArray &pathPart, int nth, std::function<void()> action);

private:
    void serve();
    // False when the client's connection is held open.
    bool handle(int client);
    std::optional<Fault> faultFor(const QByteArray &requestLine);

    QString m_endpoint;
    QByteArray m_upstreamHost;
    int m_upstreamPort = 0;
    int m_listener = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;

    std::vector<int> m_held; // connections never answered; serving thread only
    std::atomic<bool> m_hangConnections{false};

    std::mutex m_mutex;
    QByteArray m_pathPart; // guarded by m_mutex
    QByteArray m_method;   // empty: any
    int m_first = 0;
    int m_count = 0;
    Fault m_fault = Fault::Status500;
    std::atomic<int> m_matched{0};
    QByteArray m_downAt; // guarded by m_mutex
    Fault m_downFault = Fault::DropConnection;
    bool m_down = false;
    QByteArray m_actionPathPart; // guarded by m_mutex, with the two below
    int m_actionAt = 0;
    std::function<void()> m_action;
};

} // namespace tarvelo::test
