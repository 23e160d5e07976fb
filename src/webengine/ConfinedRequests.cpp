/*
 * Blocks each request whose address allows() rejects; EnginePage asks the same question for
 * navigations.
 */
#include "ConfinedRequests.h"
#include "PageScheme.h"

namespace tarvelo::webengine {

void ConfinedRequests::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    if (!allows(info.requestUrl()))
        info.block(true);
}

bool ConfinedRequests::allows(const QUrl &url) const
{
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("data") || scheme == QLatin1String("about") || isPageAddress(url))
        return true;
    if (url.isLocalFile())
        return !m_file.isEmpty() && url.adjusted(QUrl::RemoveFragment | QUrl::RemoveQuery) == m_file;
    return false;
}

} // namespace tarvelo::webengine
