#pragma once

#include <QByteArray>
#include <QUrl>

namespace tarvelo::webengine {

// The program's own address scheme for HTML texts too large for the engine's data addresses:
// the page is served from memory, so that it never becomes a local file (a file:// page would
// reach the other local files). Main thread only.
//
// registerPageScheme must run before the first engine object exists: the engine reads its
// schemes once, when it starts.
void registerPageScheme();
bool isPageAddress(const QUrl &url);

// Serves `html` at a new address of the scheme until the returned address is released.
QUrl holdPage(const QByteArray &html);
void releasePage(const QUrl &address);

} // namespace tarvelo::webengine
