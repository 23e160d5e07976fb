/*
 * Shows what the preview is asked for and reports each navigation. navigate() and a dropped local
 * file both go through display(), which records the address and then chooses by file suffix
 * between an image tag, the file's text as HTML or as plain text, and the bare file name.
 * loadHtml() shows given HTML under the address "about:blank". Each of the three then emits
 * navigateComplete, true only for a drop. Drags are accepted only while they carry a local file.
 */
#include "DocumentPreview.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeData>
#include <QUrl>

namespace {

// The first local file among the dragged addresses, or empty.
QString droppedFile(const QMimeData *data)
{
    // Null mime data or a drag without addresses gives empty text, which makes the drag handlers
    // ignore the event.
    if (!data || !data->hasUrls())
        return {};
    // Remote addresses and directories are skipped; the first local regular file wins.
    for (const QUrl &url : data->urls())
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile())
            return url.toLocalFile();
    return {};
}

bool isTextFile(const QString &suffix)
{
    // Matched exactly, so the caller passes the suffix already in lower case.
    static const QStringList kinds = {QStringLiteral("txt"), QStringLiteral("csv"), QStringLiteral("log"),
                                      QStringLiteral("xml"), QStringLiteral("json"), QStringLiteral("ini")};
    return kinds.contains(suffix);
}

} // namespace

DocumentPreview::DocumentPreview(QWidget *parent) : QTextBrowser(parent)
{
    // Links in a shown document must not replace the document being edited.
    setOpenLinks(false);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
}

void DocumentPreview::loadHtml(const QString &html)
{
    setHtml(html);
    m_address = QStringLiteral("about:blank");
    emit navigateComplete(false);
}

void DocumentPreview::navigate(const QString &target)
{
    display(target);
    emit navigateComplete(false);
}

void DocumentPreview::display(const QString &target)
{
    const QUrl url(target);
    const QString file = url.isLocalFile() ? url.toLocalFile() : target;
    // The address is recorded even when the path names no file.
    m_address = file;
    const QFileInfo info(file);
    const QString suffix = info.suffix().toLower();
    if (!info.isFile()) {
        setHtml(QStringLiteral("<html></html>"));
        return;
    }
    // Qt lists image formats as lower-case byte strings, so the lowered suffix "png" of "A.PNG"
    // matches.
    if (QImageReader::supportedImageFormats().contains(suffix.toLatin1())) {
        setHtml(QStringLiteral("<html><body><img src=\"%1\"></body></html>")
                    .arg(QUrl::fromLocalFile(info.absoluteFilePath()).toString().toHtmlEscaped()));
        return;
    }
    QFile content(file);
    // A file that cannot be opened falls through to showing its name.
    if ((suffix == QLatin1String("html") || suffix == QLatin1String("htm") || isTextFile(suffix))
        && content.open(QIODevice::ReadOnly)) {
        // The bytes are read as UTF-8 whatever the file's encoding.
        const QString text = QString::fromUtf8(content.readAll());
        if (isTextFile(suffix))
            setPlainText(text);
        else
            setHtml(text);
        return;
    }
    setHtml(QStringLiteral("<html><body><p>%1</p></body></html>").arg(info.fileName().toHtmlEscaped()));
}

void DocumentPreview::dragEnterEvent(QDragEnterEvent *event)
{
    if (droppedFile(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void DocumentPreview::dragMoveEvent(QDragMoveEvent *event)
{
    // Qt refuses the drop unless moves over the widget are accepted as well.
    if (droppedFile(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void DocumentPreview::dropEvent(QDropEvent *event)
{
    const QString file = droppedFile(event->mimeData());
    if (file.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    display(file);
    emit navigateComplete(true);
}
