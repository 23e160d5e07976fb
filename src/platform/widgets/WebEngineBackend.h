#pragma once

#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>

class QPageLayout;
class QPrinter;
class QWidget;

namespace tarvelo::widgets {

// What the web browser control asks of the browser engine, which lives in a module of its own
// (libtarvelo_webengine.so) loaded at the first browser: the engine's libraries then cost
// nothing to a program start that shows no web page. The interface holds no Qt object types
// of its own, so that the module and the program share nothing but Qt.
struct WebEngineEvents {
    std::function<void(bool byDrop)> navigateComplete;
    std::function<void(bool success)> printFinished;
    std::function<void(const QString &fileName, bool success)> pdfPrintingFinished;
};

class WebEngineBackend {
public:
    virtual ~WebEngineBackend() = default;

    // The engine's view, a child of the widget given at creation.
    virtual QWidget *view() = 0;
    // The widget the engine draws into, which receives drags; the view until a page shows.
    virtual QWidget *dropTarget() = 0;

    // Confined: the page runs no script of its own, makes no network request and reads no
    // local file but the one the program itself goes to (see WebBrowser::setConfined).
    virtual void setConfined(bool confined) = 0;
    virtual void loadHtml(const QString &html) = 0;
    virtual void navigate(const QUrl &url) = 0;
    virtual QString currentAddress() const = 0;
    virtual void whenLoaded(std::function<void()> work) = 0;

    virtual void print(QPrinter *printer) = 0;
    virtual void printToPdf(const QString &fileName, const QPageLayout &layout) = 0;
    virtual void toPlainText(std::function<void(const QString &)> result) = 0;
    virtual void runJavaScript(const QString &script, std::function<void(const QVariant &)> result) = 0;
};

// The module's one entry point, looked up by this name.
using CreateWebEngineBackend = WebEngineBackend *(*)(QWidget *parent, WebEngineEvents events);
inline constexpr char kCreateWebEngineBackend[] = "tarvelo_create_web_engine_backend";

} // namespace tarvelo::widgets
