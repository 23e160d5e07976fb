#include "WebFixtures.h"

#include "platform/widgets/WebBrowser.h"

#include <QFile>
#include <QTcpSocket>
#include <QTest>

#include <memory>
#include <optional>

namespace tarvelo::test {

LocalHttpServer::LocalHttpServer(QByteArray page) : m_page(std::move(page))
{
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
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "
                  + QByteArray::number(m_page.size()) + "\r\nConnection: close\r\n\r\n" + m_page);
    socket->disconnectFromHost();
}

QString writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return path;
}

bool waitLoaded(widgets::WebBrowser *browser, int timeout)
{
    bool loaded = false;
    browser->whenLoaded([&loaded] { loaded = true; });
    return QTest::qWaitFor([&] { return loaded; }, timeout);
}

QString pageText(widgets::WebBrowser *browser, int timeout)
{
    if (!waitLoaded(browser, timeout))
        return {};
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
    browser->runJavaScript(script, [value](const QVariant &result) { *value = result; });
    if (!QTest::qWaitFor([&] { return value->has_value(); }, timeout))
        return {};
    return value->value();
}

} // namespace tarvelo::test
