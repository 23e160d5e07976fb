#pragma once

#include <QString>
#include <QTextBrowser>

// The preview of the documents form: shows an HTML text or a local file, and takes a file dropped
// onto it as a navigation to that file. Its address is "about:blank" after an HTML text and the
// plain path after a local file, so that the address can be read back as a file name.
//
// Images are shown as images, HTML and plain-text files as their text; any other file shows its
// name. Main thread only.
class DocumentPreview : public QTextBrowser {
    Q_OBJECT

public:
    explicit DocumentPreview(QWidget *parent = nullptr);

    // Shows `html`; the address becomes "about:blank".
    void loadHtml(const QString &html);
    // Shows the local file or address `target`; the address becomes `target`.
    void navigate(const QString &target);
    // The address shown now.
    QString currentAddress() const { return m_address; }

signals:
    // After every navigation: `dropped` when the user dropped a file, false for the program's own.
    void navigateComplete(bool dropped);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void display(const QString &target);

    QString m_address = QStringLiteral("about:blank");
};
