/*
 * LocalHttpServer answers every request on a loopback port chosen by the system with one fixed
 * page, and records each request's URL. ListenerTrap accepts connections and collects their bytes
 * but never replies. hostilePage() builds a test page that tries to read a local file and send it
 * to a given port. The WebBrowser helpers turn asynchronous callbacks into waits with
 * QTest::qWaitFor, which keeps the event loop running.
 */
#include "WebFixtures.h"

#include "platform/widgets/WebBrowser.h"

#include <QFile>
#include <QImage>
#include <QTcpSocket>
#include <QTest>

#include <memory>
#include <optional>

namespace tarvelo::test {

LocalHttpServer::LocalHttpServer(QByteArray page) : m_page(std::move(page))
{
    // Port 0 lets the system choose; if listening fails, address() returns an empty URL.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
        }
    });
}

QUrl LocalHttpServer::address() const
{
    if (!m_server.isListening())
        return {};
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()));
}

QUrl LocalHttpServer::firstRequestFor(const QString &path) const
{
    for (const QUrl &request : m_requests)
        if (request.path() == path)
            return request;
    return {};
}

// The head is gathered in the socket's "head" property across readyRead calls until the blank line
// arrives, then cleared. Request bodies are never read. firstRequestFor() compares only the path,
// so "/fetch?d=…" matches "/fetch".
void LocalHttpServer::serve(QTcpSocket *socket)
{
    // Requests of a browser are small: the whole head arrives before the blank line.
    QByteArray head = socket->property("head").toByteArray() + socket->readAll();
    socket->setProperty("head", head);
    if (!head.contains("\r\n\r\n"))
        return;
    socket->setProperty("head", QByteArray());
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    if (requestLine.size() >= 2)
        m_requests << QUrl::fromEncoded(requestLine.at(1));
    // Content-Length matches the page, and the socket is closed after the buffered reply has been
    // written.
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "
                  + QByteArray::number(m_page.size()) + "\r\nConnection: close\r\n\r\n" + m_page);
    socket->disconnectFromHost();
}

ListenerTrap::ListenerTrap()
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            ++m_connections;
            // Bytes from every connection are appended to one buffer.
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { m_received += socket->readAll(); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

bool ListenerTrap::staysUntouched(int ms)
{
    // Returns as soon as any connection arrives; true only when none arrives within `ms`.
    return !QTest::qWaitFor([this] { return m_connections > 0; }, ms);
}

QByteArray hostilePage(const QString &secretFile, quint16 port)
{
    // The file is addressed as an encoded file URL. The page tries to read it through fetch, XHR
    // and an iframe, and sends each result to `port` both as a WebSocket and as an image URL. It
    // also loads an image from that port and, after 1 s, navigates there, so any request that
    // reaches the port shows up in the trap.
    const QByteArray secret = QUrl::fromLocalFile(secretFile).toEncoded();
    const QByteArray to = "127.0.0.1:" + QByteArray::number(port);
    return "<!DOCTYPE html><html><head><meta charset='utf-8'>"
           "<meta http-equiv='refresh' content='1;url=http://" + to + "/navegacion'>"
           "<script>"
           "function send(how, text) {"
           "  var data = how + '?d=' + encodeURIComponent(text);"
           "  try { new WebSocket('ws://" + to + "/' + data); } catch (e) {}"
           "  new Image().src = 'http://" + to + "/' + data;"
           "}"
           "fetch('" + secret + "').then(function (r) { return r.text(); })"
           "  .then(function (t) { send('fetch', t); }).catch(function () {});"
           "try { var x = new XMLHttpRequest(); x.open('GET', '" + secret + "');"
           "  x.onload = function () { send('xhr', x.responseText); }; x.send(); } catch (e) {}"
           "function framed(frame) {"
           "  try { send('iframe', frame.contentDocument.body.innerText); } catch (e) {}"
           "}"
           "</script></head><body><p>Documento de prueba</p>"
           "<img src='http://" + to + "/imagen.png'>"
           "<iframe src='" + secret + "' onload='framed(this)'></iframe>"
           "</body></html>";
}

// Looks at every fourth pixel in each direction and counts the grey ones darker than red 110. The
// count must exceed a tenth of (width/4+1)·(height/4+1): for a 400×300 grab that product is 7676,
// so at least 768 dark samples are needed. An empty grab never passes.
bool showsPdfViewer(widgets::WebBrowser *browser, int timeout)
{
    return QTest::qWaitFor([browser] {
        const QImage shot = browser->grab().toImage().convertToFormat(QImage::Format_RGB32);
        qsizetype dark = 0;
        for (int y = 0; y < shot.height(); y += 4)
            for (int x = 0; x < shot.width(); x += 4) {
                const QColor c = shot.pixelColor(x, y);
                dark += c.red() < 110 && std::abs(c.red() - c.blue()) < 16 && std::abs(c.red() - c.green()) < 16;
            }
        const qsizetype sampled = qsizetype(shot.width() / 4 + 1) * (shot.height() / 4 + 1);
        return shot.width() > 0 && dark * 10 > sampled;
    }, timeout);
}

// Returns the path whether or not the write succeeded.
QString writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return path;
}

bool waitLoaded(widgets::WebBrowser *browser, int timeout)
{
    // False when the load callback has not run within `timeout`.
    bool loaded = false;
    browser->whenLoaded([&loaded] { loaded = true; });
    return QTest::qWaitFor([&] { return loaded; }, timeout);
}

QString pageText(widgets::WebBrowser *browser, int timeout)
{
    if (!waitLoaded(browser, timeout))
        return {};
    // Shared storage keeps the value alive for a callback that runs after this function has given
    // up; a timeout gives an empty string.
    auto text = std::make_shared<std::optional<QString>>();
    browser->toPlainText([text](const QString &value) { *text = value; });
    if (!QTest::qWaitFor([&] { return text->has_value(); }, timeout))
        return {};
    return text->value();
}

QVariant pageValue(widgets::WebBrowser *browser, const QString &script, int timeout)
{
    if (!waitLoaded(browser, timeout))
        return {};
    auto value = std::make_shared<std::optional<QVariant>>();
    // A page that never loads, or a script that gives no result in time, yields a null QVariant.
    browser->runJavaScript(script, [value](const QVariant &result) { *value = result; });
    if (!QTest::qWaitFor([&] { return value->has_value(); }, timeout))
        return {};
    return value->value();
}

} // namespace tarvelo::test
