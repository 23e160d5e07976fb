#include "WebBrowser.h"

#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTemporaryFile>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineSettings>

namespace tarvelo::widgets {

namespace {

// The engine hands an HTML text to the page as a data address, which it refuses past 2 MB
// (base64 included); larger texts go through a temporary file instead.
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

bool hasScheme(const QString &target)
{
    return target.contains(QLatin1String("://")) || target.startsWith(QLatin1String("about:"))
           || target.startsWith(QLatin1String("data:"));
}

} // namespace

WebBrowser::WebBrowser(QWidget *parent) : QWebEngineView(parent)
{
    // PDF files open in the engine's viewer, which is a plug-in to the engine.
    settings()->setAttribute(QWebEngineSettings::PluginsEnabled, true);
    settings()->setAttribute(QWebEngineSettings::PdfViewerEnabled, true);
    setAcceptDrops(true);
    connect(page(), &QWebEnginePage::loadingChanged, this, &WebBrowser::loadingChanged);
}

WebBrowser::~WebBrowser() = default;

void WebBrowser::prepareApplication()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

void WebBrowser::loadHtml(const QString &html)
{
    m_droppedUrl.clear();
    const QByteArray bytes = html.toUtf8();
    if (bytes.size() <= kLargestDataHtml) {
        m_bigHtml.reset();
        showHtml(html);
        return;
    }
    auto file = std::make_unique<QTemporaryFile>(QDir::temp().filePath(QStringLiteral("tarvelo-page-XXXXXX.html")));
    if (!file->open() || file->write(bytes) != bytes.size() || !file->flush()) {
        // The text cannot be shown whole; an empty page rather than a cut one.
        m_bigHtml.reset();
        showHtml(kEmptyPage);
        return;
    }
    file->close();
    go(QUrl::fromLocalFile(file->fileName()));
    m_bigHtml = std::move(file);
}

void WebBrowser::navigate(const QString &target)
{
    navigate(hasScheme(target) ? QUrl(target) : QUrl::fromLocalFile(QFileInfo(target).absoluteFilePath()));
}

void WebBrowser::navigate(const QUrl &url)
{
    m_droppedUrl.clear();
    // The engine's error page would only say that the file is not there.
    if (url.isLocalFile() && !QFileInfo(url.toLocalFile()).isFile()) {
        loadHtml(kEmptyPage);
        return;
    }
    go(url);
}

// The engine starts a requested load a moment later: until then the page still says it is idle.
bool WebBrowser::isBusy() const
{
    return m_loadRequested || page()->isLoading();
}

void WebBrowser::showHtml(const QString &html)
{
    m_loadRequested = true;
    setHtml(html);
}

void WebBrowser::go(const QUrl &url)
{
    m_loadRequested = true;
    load(url);
}

bool WebBrowser::isHtmlText(const QUrl &url) const
{
    if (url.isEmpty() || url.scheme() == QLatin1String("data") || url.toString() == kBlankAddress)
        return true;
    return m_bigHtml && url == QUrl::fromLocalFile(m_bigHtml->fileName());
}

QString WebBrowser::currentAddress() const
{
    const QUrl address = url();
    if (isHtmlText(address))
        return kBlankAddress;
    if (address.isLocalFile())
        return address.toLocalFile();
    return address.toString();
}

void WebBrowser::whenLoaded(std::function<void()> work)
{
    if (!isBusy()) {
        work();
        return;
    }
    m_afterLoad.push_back(std::move(work));
}

void WebBrowser::loadingChanged(const QWebEngineLoadingInfo &info)
{
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
        m_loadRequested = false;
        return;
    }
    const bool finished = info.status() == QWebEngineLoadingInfo::LoadSucceededStatus
                          || info.status() == QWebEngineLoadingInfo::LoadFailedStatus;
    if (finished) {
        const bool byDrop = !m_droppedUrl.isEmpty() && info.url() == m_droppedUrl;
        if (byDrop)
            m_droppedUrl.clear();
        emit navigateComplete(byDrop);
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

void WebBrowser::childEvent(QChildEvent *event)
{
    if (event->added() && event->child()->isWidgetType())
        event->child()->installEventFilter(this);
    QWebEngineView::childEvent(event);
}

bool WebBrowser::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != this && handleDragEvent(event))
        return true;
    return QWebEngineView::eventFilter(watched, event);
}

void WebBrowser::dragEnterEvent(QDragEnterEvent *event)
{
    if (!handleDragEvent(event))
        QWebEngineView::dragEnterEvent(event);
}

void WebBrowser::dragMoveEvent(QDragMoveEvent *event)
{
    if (!handleDragEvent(event))
        QWebEngineView::dragMoveEvent(event);
}

void WebBrowser::dropEvent(QDropEvent *event)
{
    if (!handleDragEvent(event))
        QWebEngineView::dropEvent(event);
}

// A local file is taken here; anything else (text, a web address) is left to the engine.
bool WebBrowser::handleDragEvent(QEvent *event)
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
        navigate(file);
        m_droppedUrl = QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath());
    }
    return true;
}

} // namespace tarvelo::widgets
