/*
 * Serves large HTML texts from memory under the program's own scheme. holdPage stores the bytes
 * under a fresh address, the handler answers engine requests from that store, and releasePage
 * drops the entry. The handler is installed on the default profile at first use.
 */
#include "PageScheme.h"

#include <QBuffer>
#include <QHash>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

namespace tarvelo::webengine {

namespace {

const QByteArray kScheme = QByteArrayLiteral("tarvelo");
const QString kHost = QStringLiteral("pagina");

// The pages being served, by address.
class PageStore : public QWebEngineUrlSchemeHandler {
public:
    QHash<QUrl, QByteArray> pages;

    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        // The fragment is dropped because stored addresses never carry one; an unknown or released
        // address fails as not found.
        const auto found = pages.constFind(job->requestUrl().adjusted(QUrl::RemoveFragment));
        if (found == pages.constEnd()) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        // The buffer is parented to the job, so it goes with it.
        auto *body = new QBuffer(job);
        body->setData(found.value());
        body->open(QIODevice::ReadOnly);
        job->reply(QByteArrayLiteral("text/html;charset=utf-8"), body);
    }
};

PageStore &store()
{
    static PageStore *pages = [] {
        auto *handler = new PageStore;
        QWebEngineProfile *profile = QWebEngineProfile::defaultProfile();
        handler->setParent(profile);
        profile->installUrlSchemeHandler(kScheme, handler);
        return handler;
    }();
    return *pages;
}

} // namespace

void registerPageScheme()
{
    static const bool registered = [] {
        QWebEngineUrlScheme scheme(kScheme);
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
        QWebEngineUrlScheme::registerScheme(scheme);
        return true;
    }();
    (void)registered;
}

bool isPageAddress(const QUrl &url)
{
    return url.scheme() == QLatin1String(kScheme);
}

QUrl holdPage(const QByteArray &html)
{
    static quint64 next = 0;
    QUrl address;
    address.setScheme(QString::fromLatin1(kScheme));
    address.setHost(kHost);
    // Each call takes the next number, so a released address is never handed out again; the first
    // is /1.
    address.setPath(QStringLiteral("/%1").arg(++next));
    store().pages.insert(address, html);
    return address;
}

void releasePage(const QUrl &address)
{
    if (!address.isEmpty())
        store().pages.remove(address);
}

} // namespace tarvelo::webengine
