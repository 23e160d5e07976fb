/*
 * Hosts a web view from a separately loaded engine module, or shows a notice when none can be
 * loaded. engineEntry looks for the module once per process and resolves its entry point, first
 * making sure a global OpenGL share context exists. The constructor hands the engine callbacks
 * that re-emit its events as this control's signals. Every public method then goes through
 * engine(): with an engine it forwards the call, and without one it answers at once with an empty
 * or failed result.
 */
#include "WebBrowser.h"
#include "WebEngineBackend.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLibrary>
#include <QOpenGLContext>
#include <QVBoxLayout>

// Qt's own hooks for the context that OpenGL users share (exported by Qt GUI; the engine sets
// and reads it the same way).
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();
QT_END_NAMESPACE

namespace tarvelo::widgets {

namespace {

bool hasScheme(const QString &target)
{
    return target.contains(QLatin1String("://")) || target.startsWith(QLatin1String("about:"))
           || target.startsWith(QLatin1String("data:"));
}

// The engine draws with OpenGL contexts that share with one global context. Made here, at the
// first browser, when the application did not make one at its start.
void ensureShareContext()
{
    // A context made at application start, or by an earlier call, is kept as it is.
    if (qt_gl_global_share_context())
        return;
    // Parented to the application object, so the shared context lives until the application ends.
    auto *context = new QOpenGLContext(QCoreApplication::instance());
    if (!context->create()) {
        delete context; // no OpenGL here: the engine draws in software
        return;
    }
    qt_gl_set_global_share_context(context);
}

// The module beside the program, else the one this build made.
CreateWebEngineBackend engineEntry()
{
    // The static lambda runs once per process, and its result is cached even when it is null: once
    // the module is found missing, later controls do not look for it again.
    static const CreateWebEngineBackend entry = [] {
        QStringList candidates{QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libtarvelo_webengine.so"))};
#ifdef TARVELO_WEBENGINE_MODULE
        candidates << QStringLiteral(TARVELO_WEBENGINE_MODULE);
#endif
        for (const QString &file : candidates) {
            if (!QFileInfo::exists(file))
                continue;
            // Called before the module is loaded, so the share context is in place when the
            // engine's code first runs.
            ensureShareContext();
            // QLibrary does not unload the library when this object goes out of scope, so the
            // resolved function pointer stays valid after the loop.
            QLibrary module(file);
            if (auto create = reinterpret_cast<CreateWebEngineBackend>(module.resolve(kCreateWebEngineBackend)))
                return create;
            // A file that exists but has no entry point is reported, and the next candidate is
            // tried.
            qWarning("%s", qPrintable(module.errorString()));
        }
        return CreateWebEngineBackend(nullptr);
    }();
    return entry;
}

} // namespace

WebBrowser::WebBrowser(QWidget *parent) : QWidget(parent)
{
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    WebEngineEvents events;
    // The engine calls these lambdas, which re-emit as this control's signals, so callers connect
    // only to WebBrowser.
    events.navigateComplete = [this](bool byDrop) { emit navigateComplete(byDrop); };
    events.printFinished = [this](bool success) { emit printFinished(success); };
    events.pdfPrintingFinished = [this](const QString &fileName, bool success) {
        emit pdfPrintingFinished(fileName, success);
    };
    if (CreateWebEngineBackend create = engineEntry()) {
        m_engine = create(this, std::move(events));
        m_view = m_engine->view();
        box->addWidget(m_view);
        // Focus given to the control passes on to the view.
        setFocusProxy(m_view);
        return;
    }
    // Without an engine, m_view stays null, so engine() returns null and every public method takes
    // its fallback.
    auto *missing = new QLabel(QStringLiteral("El visor web no está disponible en esta instalación."), this);
    missing->setAlignment(Qt::AlignCenter);
    box->addWidget(missing);
}

WebBrowser::~WebBrowser()
{
    // Deleted here, before the QWidget base deletes the remaining children. If the view is already
    // gone, the QPointer yields null and the delete does nothing.
    delete m_view.data();
}

void WebBrowser::prepareApplication()
{
    // Qt requires this attribute to be set before the application object is constructed.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

WebEngineBackend *WebBrowser::engine() const
{
    // Checks m_view, not m_engine: once the view has been deleted elsewhere, m_engine must no
    // longer be used.
    return m_view ? m_engine : nullptr;
}

void WebBrowser::setConfined(bool confined)
{
    if (WebEngineBackend *e = engine())
        e->setConfined(confined);
}

void WebBrowser::loadHtml(const QString &html)
{
    if (WebEngineBackend *e = engine())
        e->loadHtml(html);
}

void WebBrowser::navigate(const QString &target)
{
    navigate(hasScheme(target) ? QUrl(target) : QUrl::fromLocalFile(QFileInfo(target).absoluteFilePath()));
}

void WebBrowser::navigate(const QUrl &url)
{
    if (WebEngineBackend *e = engine())
        e->navigate(url);
}

QString WebBrowser::currentAddress() const
{
    const WebEngineBackend *e = engine();
    return e ? e->currentAddress() : kBlankAddress;
}

void WebBrowser::whenLoaded(std::function<void()> work)
{
    if (WebEngineBackend *e = engine())
        e->whenLoaded(std::move(work));
    else
        work();
}

void WebBrowser::print(QPrinter *printer)
{
    if (WebEngineBackend *e = engine())
        e->print(printer);
    else
        emit printFinished(false);
}

void WebBrowser::printToPdf(const QString &fileName, const QPageLayout &layout)
{
    if (WebEngineBackend *e = engine())
        e->printToPdf(fileName, layout);
    else
        emit pdfPrintingFinished(fileName, false);
}

void WebBrowser::toPlainText(std::function<void(const QString &)> result) const
{
    if (WebEngineBackend *e = engine())
        e->toPlainText(std::move(result));
    else
        result(QString());
}

void WebBrowser::runJavaScript(const QString &script, std::function<void(const QVariant &)> result)
{
    if (WebEngineBackend *e = engine())
        e->runJavaScript(script, std::move(result));
    else
        result(QVariant());
}

QWidget *WebBrowser::dropTarget() const
{
    WebEngineBackend *e = engine();
    // Falls back to the control itself, so callers always get a widget to install drop handling
    // on.
    return e ? e->dropTarget() : const_cast<WebBrowser *>(this);
}

} // namespace tarvelo::widgets
