#pragma once

#include "platform/widgets/WebEngineBackend.h"

#include <QUrl>
#include <QWebEngineView>

#include <memory>
#include <vector>

class QWebEngineLoadingInfo;

namespace tarvelo::webengine {

class ConfinedRequests;
class EnginePage;

// The browser engine behind the web browser control: a QWebEngineView that shows HTML text of
// any size, local files and addresses (PDF files in the engine's viewer, the engine's error
// page for a failed load) and goes to a local file dropped onto it. Main thread only.
//
// No page reads local files through the engine (file:// addresses from a local page); a
// confined view also runs no page script and makes no request but for its own HTML and the
// one local file it was sent to.
//
// Addresses as reported: "about:blank" after an HTML text (the engine itself reports a data
// address, or the program's page address of a large text), the plain file name for a local
// file, the address itself otherwise.
class EngineView : public QWebEngineView, public widgets::WebEngineBackend {
    Q_OBJECT

public:
    EngineView(QWidget *parent, widgets::WebEngineEvents events);
    ~EngineView() override;

    QWidget *view() override { return this; }
    QWidget *dropTarget() override;
    void setConfined(bool confined) override;
    void loadHtml(const QString &html) override;
    void navigate(const QUrl &url) override;
    QString currentAddress() const override;
    void whenLoaded(std::function<void()> work) override;
    void print(QPrinter *printer) override;
    void printToPdf(const QString &fileName, const QPageLayout &layout) override;
    void toPlainText(std::function<void(const QString &)> result) override;
    void runJavaScript(const QString &script, std::function<void(const QVariant &)> result) override;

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
    void showBigHtml(const QByteArray &bytes);

    widgets::WebEngineEvents m_events;
    EnginePage *m_page; // a child of the view
    bool m_loadRequested = false;
    QUrl m_requested; // the address of the load requested last; empty for an HTML text
    QUrl m_droppedUrl;                         // the load that a drop started, until it completes
    QUrl m_bigHtml; // the program's page address of an HTML text too large for a data address
    std::unique_ptr<ConfinedRequests> m_confinement; // set while the view is confined
    std::vector<std::function<void()>> m_afterLoad;
};

} // namespace tarvelo::webengine
