/*
 * Refuses any navigation the guard rejects; with no guard set, the base page decides as usual.
 */
#include "EnginePage.h"
#include "ConfinedRequests.h"

namespace tarvelo::webengine {

bool EnginePage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    if (m_guard && !m_guard->allows(url))
        return false;
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

} // namespace tarvelo::webengine
