#pragma once

#include <QWebEnginePage>

namespace tarvelo::webengine {

class ConfinedRequests;

// The page of the engine's view. While the view is confined, a navigation that the request
// guard would block (a page's refresh or link to the web, a frame on another local file) is
// refused here, so that the page stays as it was instead of turning into the engine's error
// page.
class EnginePage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

    void setGuard(const ConfinedRequests *guard) { m_guard = guard; }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;

private:
    const ConfinedRequests *m_guard = nullptr;
};

} // namespace tarvelo::webengine
