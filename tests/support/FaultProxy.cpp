/*
 * Runs a one-request-per-connection HTTP proxy on a loopback port the system picks, served by one
 * background thread. serve() accepts each client and hands it to handle(). handle() reads the
 * request and asks faultFor() whether a fault applies. It then answers with an error, drops or
 * holds the connection, or relays the upstream answer, possibly reshaped. Fault settings are
 * shared with the serving thread under m_mutex.
 */
#include "FaultProxy.h"

#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace tarvelo::test {

namespace {

bool sendAll(int socket, const QByteArray &bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL keeps a peer that already closed from raising SIGPIPE; a partial send loops
        // on the rest.
        const ssize_t n = ::send(socket, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

// One request: its head (up to the blank line) and its body of Content-Length bytes.
QByteArray readRequest(int socket)
{
    QByteArray bytes;
    char buffer[64 * 1024];
    qsizetype headEnd = -1;
    qsizetype wanted = -1;
    for (;;) {
        // Once the blank line shows up, the bytes wanted are head plus four plus Content-Length: a
        // head ending at 100 with Content-Length 20 gives 124; with no such line, only the head is
        // awaited.
        if (headEnd < 0 && (headEnd = bytes.indexOf("\r\n\r\n")) >= 0) {
            wanted = headEnd + 4;
            for (const QByteArray &line : bytes.left(headEnd).split('\n'))
                if (line.trimmed().toLower().startsWith("content-length:"))
                    wanted += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
        if (wanted >= 0 && bytes.size() >= wanted)
            return bytes;
        const ssize_t n = ::recv(socket, buffer, sizeof buffer, 0);
        // A close or error before the request is whole yields an empty result, which handle()
        // treats as nothing to answer.
        if (n <= 0)
            return {};
        bytes.append(buffer, n);
    }
}

// The request with "Connection: close" in place of what the client asked for.
QByteArray closingRequest(const QByteArray &request)
{
    const qsizetype headEnd = request.indexOf("\r\n\r\n");
    QByteArray head;
    for (const QByteArray &line : request.left(headEnd).split('\n')) {
        const QByteArray bare = line.endsWith('\r') ? line.chopped(1) : line;
        if (!bare.trimmed().toLower().startsWith("connection:"))
            head += bare + "\r\n";
    }
    head += "Connection: close\r\n\r\n";
    return head + request.mid(headEnd + 4);
}

// An answer's first bytes with the Content-Length line of its head taken out.
QByteArray withoutContentLength(const QByteArray &answer)
{
    const qsizetype headEnd = answer.indexOf("\r\n\r\n");
    QByteArray head;
    for (const QByteArray &line : answer.left(headEnd).split('\n'))
        if (!line.trimmed().toLower().startsWith("content-length:"))
            head += line.trimmed() + "\r\n";
    return head + "\r\n" + answer.mid(headEnd + 4);
}

// Sends `bytes` a few at a time with pauses between: an answer that keeps moving, slowly.
bool trickle(int socket, const QByteArray &bytes)
{
    // 1300 bytes go out as 512, 512 and 276, with a 100 ms pause before each but the first.
    for (qsizetype sent = 0; sent < bytes.size(); sent += FaultProxy::kTrickleBytes) {
        if (sent > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(FaultProxy::kTrickleMs));
        if (!sendAll(socket, bytes.mid(sent, FaultProxy::kTrickleBytes)))
            return false;
    }
    return true;
}

int connectTo(const QByteArray &host, int port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    ::inet_pton(AF_INET, host.constData(), &address.sin_addr);
    if (::connect(s, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

} // namespace

FaultProxy::FaultProxy(const QString &upstreamEndpoint)
{
    const QUrl upstream(upstreamEndpoint);
    m_upstreamHost = upstream.host() == QLatin1String("localhost") ? QByteArray("127.0.0.1") : upstream.host().toLatin1();
    m_upstreamPort = upstream.port(80);

    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port stays 0, so bind takes any free port, and getsockname reads back which one.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::listen(m_listener, 16);
    ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length);

    // Only the host and port are swapped, so the upstream's scheme and path still reach the
    // service.
    QUrl through = upstream;
    through.setHost(QStringLiteral("127.0.0.1"));
    through.setPort(ntohs(address.sin_port));
    m_endpoint = through.toString();
    // Started last, once every member the thread reads is set.
    m_thread = std::thread([this] { serve(); });
}

FaultProxy::~FaultProxy()
{
    // serve() polls with a 50 ms timeout, so it sees the flag soon; held sockets are closed only
    // after the join, since only the serving thread touches m_held.
    m_stop = true;
    m_thread.join();
    for (const int held : m_held)
        ::close(held);
    ::close(m_listener);
}

void FaultProxy::failQueries(const QByteArray &pathPart, int first, int count, Fault fault)
{
    const std::scoped_lock lock(m_mutex);
    m_pathPart = pathPart;
    m_method = "GET";
    m_first = first;
    m_count = count;
    m_fault = fault;
    m_matched = 0;
    m_hangConnections = false;
}

void FaultProxy::hangRequests(const QByteArray &pathPart, const QByteArray &method)
{
    failQueries(pathPart, 1, -1, Fault::Hang);
    const std::scoped_lock lock(m_mutex);
    // Set apart from failQueries, which always sets GET, so the given method wins; an empty method
    // makes faultFor match any.
    m_method = method;
}

void FaultProxy::hangConnections()
{
    passAll();
    // passAll() first clears the path fault; the flag then makes serve() hold each new client
    // before handle() reads anything.
    m_hangConnections = true;
}

void FaultProxy::passAll()
{
    failQueries({}, 0, 0);
}

void FaultProxy::goDownAt(const QByteArray &pathPart, Fault fault)
{
    const std::scoped_lock lock(m_mutex);
    m_downAt = pathPart;
    m_downFault = fault;
    m_down = false;
}

void FaultProxy::afterQuery(const QByteArray &pathPart, int nth, std::function<void()> action)
{
    const std::scoped_lock lock(m_mutex);
    m_actionPathPart = pathPart;
    m_actionAt = nth;
    m_action = std::move(action);
}

std::optional<FaultProxy::Fault> FaultProxy::faultFor(const QByteArray &requestLine)
{
    const std::scoped_lock lock(m_mutex);
    // Once down, m_down keeps every later request failing, whatever its line, until goDownAt is
    // called again.
    if (!m_downAt.isEmpty() && (m_down || requestLine.contains(m_downAt))) {
        m_down = true;
        return m_downFault;
    }
    // An empty m_pathPart, as after passAll(), turns path faults off; the method must start the
    // line and be followed by a space.
    if (m_pathPart.isEmpty() || !requestLine.contains(m_pathPart)
        || (!m_method.isEmpty() && !requestLine.startsWith(m_method + ' ')))
        return std::nullopt;
    const int n = ++m_matched;
    // first 2 and count 3 fault the 2nd, 3rd and 4th matches; count -1 faults every match from
    // first on; count 0 faults none.
    if (n >= m_first && (m_count < 0 || n < m_first + m_count))
        return m_fault;
    return std::nullopt;
}

void FaultProxy::serve()
{
    while (!m_stop) {
        pollfd waiting{m_listener, POLLIN, 0};
        if (::poll(&waiting, 1, 50) <= 0)
            continue;
        const int client = ::accept(m_listener, nullptr, nullptr);
        if (client < 0)
            continue;
        if (m_hangConnections || !handle(client))
            m_held.push_back(client);
        else
            ::close(client);
        // The action is swapped out under the lock and run outside it, so it runs once and can
        // call the proxy's setters without deadlock.
        std::function<void()> action;
        {
            const std::scoped_lock lock(m_mutex);
            if (m_actionAt == 0)
                std::swap(action, m_action);
        }
        if (action)
            action();
    }
}

bool FaultProxy::handle(int client)
{
    const QByteArray request = readRequest(client);
    if (request.isEmpty())
        return true;
    const QByteArray requestLine = request.left(request.indexOf("\r\n"));
    const std::optional<Fault> fault = faultFor(requestLine);
    {
        const std::scoped_lock lock(m_mutex);
        // Counted when the request is read; the action itself runs in serve() after this
        // connection is answered or held.
        if (m_action && m_actionAt > 0 && requestLine.startsWith("GET ") && requestLine.contains(m_actionPathPart))
            --m_actionAt;
    }
    if (fault == Fault::Hang)
        return false;
    // HideLength and Trickle fall through to the relay below; the other faults are answered here.
    if (fault && *fault != Fault::HideLength && *fault != Fault::Trickle) {
        if (*fault == Fault::DropConnection)
            return true;
        const QByteArray body = R"({"odata.error":{"code":"InternalError","message":{"lang":"en-US","value":"Injected failure"}}})";
        sendAll(client, "HTTP/1.1 500 Internal Server Error\r\nContent-Type: application/json\r\nConnection: close\r\n"
                        "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        return true;
    }
    const int upstream = connectTo(m_upstreamHost, m_upstreamPort);
    // If the service cannot be reached, the client's connection is closed without an answer.
    if (upstream < 0)
        return true;
    if (sendAll(upstream, closingRequest(request))) {
        char buffer[64 * 1024];
        ssize_t n = 0;
        QByteArray head; // held back until it is whole, while the length is to be hidden
        // Bytes are gathered until the whole head is in, so the Content-Length line can be taken
        // out before anything reaches the client.
        bool holding = fault == Fault::HideLength;
        // Relays until the service closes, which the Connection: close sent upstream makes it do
        // after one answer.
        while ((n = ::recv(upstream, buffer, sizeof buffer, 0)) > 0) {
            QByteArray bytes(buffer, n);
            if (holding) {
                head += bytes;
                if (!head.contains("\r\n\r\n"))
                    continue;
                bytes = withoutContentLength(head);
                holding = false;
            }
            if (fault == Fault::Trickle ? !trickle(client, bytes) : !sendAll(client, bytes))
                break;
        }
    }
    ::close(upstream);
    return true;
}

} // namespace tarvelo::test
