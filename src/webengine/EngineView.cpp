#include "EngineView.h"
#include "ConfinedRequests.h"
#include "EnginePage.h"
#include "PageScheme.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPageLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineSettings>

namespace tarvelo::webengine {

namespace {

// The engine hands an HTML text to the page as a data address, which it refuses past 2 MB
// (base64 included); larger texts are served from memory through the program's page scheme.
constexpr qsizetype kLargestDataHtml = 1024 * 1024;

const QString kEmptyPage = QStringLiteral("<html></html>");

// The first local file among the dragged addresses, or empty.
QString droppedFile(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return {};
    for (const QUrl &url : data->urls())
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile())
            return url.toLocalFile();
    return {};
}

} // namespace

EngineView::EngineView(QWidget *parent, widgets::WebEngineEvents events)
    : QWebEngineView(parent), m_events(std::move(events)), m_page(new EnginePage(this))
{
    setPage(m_page);
    // PDF files open in the engine's viewer, which is a plug-in to the engine.
    settings()->setAttribute(QWebEngineSettings::PluginsEnabled, true);
    settings()->setAttribute(QWebEngineSettings::PdfViewerEnabled, true);
    // A local page (a document, a file a link names) must not read the user's other files.
    settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    setAcceptDrops(true);
    connect(page(), &QWebEnginePage::loadingChanged, this, &EngineView::loadingChanged);
    connect(this, &QWebEngineView::printFinished, this, [this](bool success) {
        if (m_events.printFinished)
            m_events.printFinished(success);
    });
    connect(this, &QWebEngineView::pdfPrintingFinished, this, [this](const QString &fileName, bool success) {
        if (m_events.pdfPrintingFinished)
            m_events.pdfPrintingFinished(fileName, success);
    });
}

EngineView::~EngineView()
{
    m_page->setGuard(nullptr);
    m_page->setUrlRequestInterceptor(nullptr);
    releasePage(m_bigHtml);
}

// A confined page runs no script: the engine's request filter sees neither WebRTC nor DNS, so
// only a page without script is sure to send nothing. The engine's PDF viewer works without
// the page's script.
void EngineView::setConfined(bool confined)
{
    settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, !confined);
    settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, !confined);
    if (!confined) {
        m_page->setGuard(nullptr);
        m_page->setUrlRequestInterceptor(nullptr);
        m_confinement.reset();
        return;
    }
    if (!m_confinement) {
        m_confinement = std::make_unique<ConfinedRequests>();
        // The file already shown stays readable.
        if (url().isLocalFile())
            m_confinement->allowFile(url());
        m_page->setUrlRequestInterceptor(m_confinement.get());
        m_page->setGuard(m_confinement.get());
    }
}

QWidget *EngineView::dropTarget()
{
    return focusProxy() ? focusProxy() : this;
}

void EngineView::print(QPrinter *printer)
{
    QWebEngineView::print(printer);
}

void EngineView::printToPdf(const QString &fileName, const QPageLayout &layout)
{
    QWebEngineView::printToPdf(fileName, layout);
}

void EngineView::toPlainText(std::function<void(const QString &)> result)
{
    page()->toPlainText(std::move(result));
}

void EngineView::runJavaScript(const QString &script, std::function<void(const QVariant &)> result)
{
    // The program's own world: its scripts run also where the page's may not.
    page()->runJavaScript(script, QWebEngineScript::ApplicationWorld, std::move(result));
}

void EngineView::loadHtml(const QString &html)
{
    m_droppedUrl.clear();
    if (m_confinement)
        m_confinement->allowFile({});
    const QUrl previous = m_bigHtml;
    m_bigHtml.clear();
    const QByteArray bytes = html.toUtf8();
    if (bytes.size() <= kLargestDataHtml)
        showHtml(html);
    else
        showBigHtml(bytes);
    releasePage(previous);
}

void EngineView::navigate(const QUrl &url)
{
    m_droppedUrl.clear();
    // The engine's error page would only say that the file is not there.
    if (url.isLocalFile() && !QFileInfo(url.toLocalFile()).isFile()) {
        loadHtml(kEmptyPage);
        return;
    }
    if (m_confinement) {
        m_confinement->allowFile(url.isLocalFile() ? url : QUrl());
        // A web address would be blocked, and the load would never finish.
        if (!m_confinement->allows(url)) {
            loadHtml(kEmptyPage);
            return;
        }
    }
    go(url);
}

// The engine starts a requested load a moment later: until then the page still says it is idle.
bool EngineView::isBusy() const
{
    return m_loadRequested || page()->isLoading();
}

void EngineView::showHtml(const QString &html)
{
    m_loadRequested = true;
    m_requested.clear();
    setHtml(html);
}

void EngineView::go(const QUrl &url)
{
    m_loadRequested = true;
    m_requested = url;
    load(url);
}

void EngineView::showBigHtml(const QByteArray &bytes)
{
    m_bigHtml = holdPage(bytes);
    go(m_bigHtml);
}

bool EngineView::isHtmlText(const QUrl &url) const
{
    if (url.isEmpty() || url.scheme() == QLatin1String("data") || url.toString() == QStringLiteral("about:blank"))
        return true;
    return isPageAddress(url);
}

QString EngineView::currentAddress() const
{
    const QUrl address = url();
    if (isHtmlText(address))
        return QStringLiteral("about:blank");
    if (address.isLocalFile())
        return address.toLocalFile();
    return address.toString();
}

void EngineView::whenLoaded(std::function<void()> work)
{
    if (!isBusy()) {
        work();
        return;
    }
    m_afterLoad.push_back(std::move(work));
}

void EngineView::loadingChanged(const QWebEngineLoadingInfo &info)
{
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
        m_loadRequested = false;
        return;
    }
    const bool finished = info.status() == QWebEngineLoadingInfo::LoadSucceededStatus
                          || info.status() == QWebEngineLoadingInfo::LoadFailedStatus;
    // A load requested while an earlier one had started already (the event loop ran between the
    // two) may report no start of its own, only its end.
    if (finished && m_loadRequested
        && (m_requested.isEmpty() ? info.url().scheme() == QLatin1String("data") : info.url() == m_requested))
        m_loadRequested = false;
    if (finished) {
        const bool byDrop = !m_droppedUrl.isEmpty() && info.url() == m_droppedUrl;
        if (byDrop)
            m_droppedUrl.clear();
        if (m_events.navigateComplete)
            m_events.navigateComplete(byDrop);
    }
    // A stopped load was replaced by another one, which will finish in its turn.
    if (isBusy())
        return;
    std::vector<std::function<void()>> waiting;
    waiting.swap(m_afterLoad);
    for (const auto &work : waiting)
        work();
}

// ---------------------------------------------------------------------------------------------
// Dropped files. The engine draws into a child widget that it makes when a page first shows, so
// the drag reaches that child: every child is watched.

void EngineView::childEvent(QChildEvent *event)
{
    if (event->added() && event->child()->isWidgetType())
        event->child()->installEventFilter(this);
    QWebEngineView::childEvent(event);
}

bool EngineView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != this && handleDragEvent(event))
        return true;
    return QWebEngineView::eventFilter(watched, event);
}

void EngineView::dragEnterEvent(QDragEnterEvent *event)
{
    if (!handleDragEvent(event))
        QWebEngineView::dragEnterEvent(event);
}

void EngineView::dragMoveEvent(QDragMoveEvent *event)
{
    if (!handleDragEvent(event))
        QWebEngineView::dragMoveEvent(event);
}

void EngineView::dropEvent(QDropEvent *event)
{
    if (!handleDragEvent(event))
        QWebEngineView::dropEvent(event);
}

// A local file is taken here; anything else (text, a web address) is left to the engine.
bool EngineView::handleDragEvent(QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return false;
    auto *drag = static_cast<QDropEvent *>(event);
    const QString file = droppedFile(drag->mimeData());
    if (file.isEmpty())
        return false;
    drag->acceptProposedAction();
    if (type == QEvent::Drop) {
        const QUrl url = QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath());
        navigate(url);
        m_droppedUrl = url;
    }
    return true;
}

} // namespace tarvelo::webengine

// The module's entry point: the web browser control looks it up by name.
extern "C" Q_DECL_EXPORT tarvelo::widgets::WebEngineBackend *tarvelo_create_web_engine_backend(
    QWidget *parent, tarvelo::widgets::WebEngineEvents events)
{
    tarvelo::webengine::registerPageScheme();
    return new tarvelo::webengine::EngineView(parent, std::move(events));
}
