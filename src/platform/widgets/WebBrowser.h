#pragma once

#include "platform/component/Tags.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QWidget>

#include <functional>

class QPageLayout;
class QPrinter;

namespace tarvelo::widgets {

class WebEngineBackend;

// The web browser control ("TWebBrowser"), made at run time where a form needs one: it shows an
// HTML text, goes to an address or a local file, reports where it is and tells when a load has
// finished. The engine's own PDF viewer shows PDF files; a page that fails to load shows the
// engine's error page; a local file that does not exist shows an empty page.
//
// Addresses as reported by currentAddress(): "about:blank" after an HTML text (whatever the
// engine calls it), the plain file name for a local file, the address itself otherwise.
//
// A local file dropped onto the control makes it go to that file; the completion of that load
// says so (navigateComplete(true)).
//
// The engine (Qt WebEngine) is loaded with the first control made, from the module
// libtarvelo_webengine.so beside the program; without it the control says that no web view is
// available and shows nothing. Main thread only.
class WebBrowser : public QWidget {
    Q_OBJECT
    Q_CLASSINFO("DelphiClass", "TWebBrowser")
    TARVELO_COMPONENT_TAGS

public:
    static inline const QString kBlankAddress = QStringLiteral("about:blank");

    explicit WebBrowser(QWidget *parent = nullptr);
    ~WebBrowser() override;

    // For a test's initMain: makes the application share OpenGL contexts from its start, as
    // the engine prefers. The program itself leaves this to the first control, so that its
    // start does not wait for OpenGL.
    static void prepareApplication();

    // For pages made from account data (a report, a document's preview), which anyone with the
    // account's storage key can write: the page runs no script of its own, makes no network
    // request (web addresses, WebSockets, images, navigations are all blocked) and reads no local
    // file but the one the control is sent to with navigate() or by a drop (sent to a web
    // address, it shows an empty page). Off by default: the program's own pages (the contact's
    // map) and web links keep script and network. No page ever reads local files through
    // file:// addresses.
    void setConfined(bool confined);

    // Shows `html`, of any size, from memory; the address becomes "about:blank".
    void loadHtml(const QString &html);
    // Goes to `target`: an address with a scheme ("https://…", "file://…", "about:blank") or a
    // local file name.
    void navigate(const QString &target);
    void navigate(const QUrl &url);
    QString currentAddress() const;

    // Runs `work` when no load is under way: at once, or when the current one has finished.
    void whenLoaded(std::function<void()> work);

    // Prints the page in the background (printFinished follows); `printer` must live until then.
    void print(QPrinter *printer);
    // Writes the page as a PDF file, text kept as text (pdfPrintingFinished follows).
    void printToPdf(const QString &fileName, const QPageLayout &layout);

    // The page's text and the value of a script run in it, given to `result` when known.
    void toPlainText(std::function<void(const QString &)> result) const;
    void runJavaScript(const QString &script, std::function<void(const QVariant &)> result);
    // The widget that receives what is dragged onto the page.
    QWidget *dropTarget() const;

signals:
    // A load has finished, successfully or with the error page. `byDrop`: it was the load of
    // a file the user dropped onto the control.
    void navigateComplete(bool byDrop);
    void printFinished(bool success);
    void pdfPrintingFinished(const QString &fileName, bool success);

private:
    WebEngineBackend *engine() const;

    QPointer<QWidget> m_view;            // the engine's view, a child of this control
    WebEngineBackend *m_engine = nullptr; // the same object; valid while m_view is
};

} // namespace tarvelo::widgets
