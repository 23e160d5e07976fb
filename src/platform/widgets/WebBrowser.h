#pragma once

#include "platform/component/Tags.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebEngineView>

#include <functional>
#include <memory>
#include <vector>

class QTemporaryFile;
class QWebEngineLoadingInfo;

namespace tarvelo::widgets {

// The web browser control ("TWebBrowser"), made at run time where a form needs one: it shows an
// HTML text, goes to an address or a local file, reports where it is and tells when a load has
// finished. The engine's own PDF viewer shows PDF files; a page that fails to load shows the
// engine's error page.
//
// Addresses as reported by currentAddress(): "about:blank" after an HTML text (whatever the
// engine calls it), the plain file name for a local file, the address itself otherwise.
//
// A local file dropped onto the control makes it go to that file; the completion of that load
// says so (navigateComplete(true)). Main thread only.
class WebBrowser : public QWebEngineView {
    Q_OBJECT
    Q_CLASSINFO("DelphiClass", "TWebBrowser")
    TARVELO_COMPONENT_TAGS

public:
    static inline const QString kBlankAddress = QStringLiteral("about:blank");

    explicit WebBrowser(QWidget *parent = nullptr);
    ~WebBrowser() override;

    // To be called before the application object exists (the program's start, a test's
    // initMain): the engine draws with OpenGL contexts shared with the widgets.
    static void prepareApplication();

    // Shows `html`, of any size; the address becomes "about:blank".
    void loadHtml(const QString &html);
    // Goes to `target`: an address with a scheme ("https://…", "file://…", "about:blank") or a
    // local file name. A local file that does not exist shows an empty page.
    void navigate(const QString &target);
    void navigate(const QUrl &url);
    QString currentAddress() const;

    // Runs `work` when no load is under way: at once, or when the current one has finished.
    void whenLoaded(std::function<void()> work);

signals:
    // A load has finished, successfully or with the error page. `byDrop`: it was the load of
    // a file the user dropped onto the control.
    void navigateComplete(bool byDrop);

protected:
    void childEvent(QChildEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void loadingChanged(const QWebEngineLoadingInfo &info);
    bool handleDragEvent(QEvent *event);
    bool isHtmlText(const QUrl &url) const;
    bool isBusy() const;
    void showHtml(const QString &html);
    void go(const QUrl &url);

    bool m_loadRequested = false;
    QUrl m_droppedUrl;                         // the load that a drop started, until it completes
    std::unique_ptr<QTemporaryFile> m_bigHtml; // an HTML text too large for the engine's data address
    std::vector<std::function<void()>> m_afterLoad;
};

} // namespace tarvelo::widgets
