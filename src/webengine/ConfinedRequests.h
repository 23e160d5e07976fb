#pragma once

#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>

namespace tarvelo::webengine {

// The requests a confined page may make: its own HTML (a data address, about:blank or the
// program's page scheme) and the one local file the program itself shows in it. Everything else is blocked:
// web addresses, WebSocket handshakes, other local files, folder listings, whether the page asks
// for them or navigates to them.
class ConfinedRequests : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    // The local file the program shows; empty: none.
    void allowFile(const QUrl &file) { m_file = file.adjusted(QUrl::RemoveFragment | QUrl::RemoveQuery); }
    void interceptRequest(QWebEngineUrlRequestInfo &info) override;
    bool allows(const QUrl &url) const;

private:

    QUrl m_file;
};

} // namespace tarvelo::webengine
