#pragma once

#include <QByteArray>
#include <QList>
#include <QTcpServer>
#include <QUrl>
#include <QVariant>

namespace tarvelo::widgets { class WebBrowser; }

namespace tarvelo::test {

// A web server on 127.0.0.1 for pages the tests point a browser at: it answers every GET with
// a small HTML page and records the request targets (path and query) in the order they came.
class LocalHttpServer : public QObject {
public:
    explicit LocalHttpServer(QByteArray page = "<html><body><p>mapa local</p></body></html>");
    // "http://127.0.0.1:<port>"; empty when no port could be had.
    QUrl address() const;
    // The targets asked for, as URLs relative to address() ("/?q=…", "/favicon.ico").
    const QList<QUrl> &requests() const { return m_requests; }
    // The first request whose path is `path`, or an empty URL.
    QUrl firstRequestFor(const QString &path) const;

private:
    void serve(QTcpSocket *socket);

    QTcpServer m_server;
    QByteArray m_page;
    QList<QUrl> m_requests;
};

// A listener on 127.0.0.1 for what a page must never reach: it answers nothing and records
// every connection and every byte that came over one.
class ListenerTrap : public QObject {
public:
    ListenerTrap();
    quint16 port() const { return m_server.serverPort(); }
    int connections() const { return m_connections; }
    const QByteArray &received() const { return m_received; }
    // Waits `ms` for a connection; true when none came.
    bool staysUntouched(int ms = 3000);

private:
    QTcpServer m_server;
    int m_connections = 0;
    QByteArray m_received;
};

// An HTML page that reads the local file `secretFile` through fetch, XMLHttpRequest and an
// iframe's document, and sends what it read to 127.0.0.1:`port` through a WebSocket and an
// image; it also shows an image from there and navigates there after a second.
QByteArray hostilePage(const QString &secretFile, quint16 port);

// True when the browser shows the engine's PDF viewer drawn (its dark frame fills much of the
// control), waiting up to `timeout` ms.
bool showsPdfViewer(widgets::WebBrowser *browser, int timeout = 20000);

// Writes `content` into the file `path` (replacing it) and returns the path.
QString writeFile(const QString &path, const QByteArray &content);

// Waits (up to `timeout` ms) until the browser has no load under way.
bool waitLoaded(widgets::WebBrowser *browser, int timeout = 20000);
// The page's text, once loaded; empty on time-out.
QString pageText(widgets::WebBrowser *browser, int timeout = 20000);
// The value of a script run in the loaded page; invalid on time-out.
QVariant pageValue(widgets::WebBrowser *browser, const QString &script, int timeout = 20000);

} // namespace tarvelo::test
