// The preview of an image field, under its link edit: a new one for every change of the link. A
// web address (http, https) is shown by a web browser; a picture of this machine ("file://" and
// its path, as the "..." button writes it, or the path alone) is shown as a picture and nothing
// more.

#include "TKelDBForm.h"

#include "data/TDataModuleMain.h"
#include "platform/component/Tags.h"
#include "platform/widgets/LocalPicture.h"
#include "platform/widgets/WebBrowser.h"

#include <QDir>
#include <QFileInfo>
#include <QLayout>
#include <QLineEdit>
#include <QUrl>

namespace {

// The link comes from the account's data, which anyone holding its storage key can write: only
// a web address goes to the browser, never a local file, a script or a page made of the link.
bool isWebLink(const QUrl &url)
{
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
           && !url.host().isEmpty();
}

const QString kRefusedLinkPage = QStringLiteral(
    "<html><body style='font-family:sans-serif'><p>Solo se pueden abrir enlaces http o https.</p></body></html>");

const QLatin1String kFilePrefix("file://");

bool isFileLink(const QString &link)
{
    return link.startsWith(kFilePrefix, Qt::CaseInsensitive);
}

// A path typed as it stands ("/home/ana/foto.png") names the same file as its "file://" link.
// The program's own resources (":/...") are no picture of the user's.
bool isLocalPath(const QString &link)
{
    return !link.startsWith(QLatin1Char(':')) && QDir::isAbsolutePath(link);
}

// The path of a file link: the text after "file://" as the "..." button writes it, or the
// same path written with %-escapes when only that one names a file here.
QString filePathOf(const QString &link)
{
    const QString written = link.mid(kFilePrefix.size());
    if (QFileInfo(written).isFile())
        return written;
    const QString decoded = QUrl(link).toLocalFile();
    return !decoded.isEmpty() && QFileInfo(decoded).isFile() ? decoded : written;
}

// The current preview of an image field's link edit: its browser or its picture.
QWidget *previewOf(QObject *edit)
{
    QObject *tagged = tarvelo::component::tagObject(edit);
    if (qobject_cast<tarvelo::widgets::WebBrowser *>(tagged) || qobject_cast<tarvelo::widgets::LocalPicture *>(tagged))
        return static_cast<QWidget *>(tagged);
    return nullptr;
}

// Puts `preview` where `old` was, tied to the edit both ways, and frees `old`.
void replacePreview(QObject *edit, QWidget *old, QWidget *preview)
{
    QWidget *parent = old->parentWidget();
    if (parent && parent->layout())
        delete parent->layout()->replaceWidget(old, preview);
    else if (parent)
        preview->setGeometry(parent->rect());
    old->setEnabled(false);
    old->setParent(nullptr);
    delete old;
    tarvelo::component::setTagObject(edit, preview);
    tarvelo::component::setTagObject(preview, edit);
    preview->show();
}

} // namespace

void TKelDBForm::UniDBEditImagenChange(QObject *Sender)
{
    auto *edit = qobject_cast<QLineEdit *>(Sender);
    QWidget *old = previewOf(Sender);
    if (!edit || !old)
        return;
    const QString link = edit->text().trimmed();
    if (isFileLink(link) || isLocalPath(link)) {
        auto *picture = new tarvelo::widgets::LocalPicture(old->parentWidget());
        replacePreview(Sender, old, picture);
        picture->showFile(isFileLink(link) ? filePathOf(link) : link);
        return;
    }

    auto *browser = new tarvelo::widgets::WebBrowser(old->parentWidget());
    replacePreview(Sender, old, browser);
    if (link.isEmpty()) {
        const QString folder = DataModuleMain ? DataModuleMain->sPath : QString();
        browser->navigate(QStringLiteral("file://") + folder + QStringLiteral("blank.html"));
        return;
    }
    const QUrl url(link);
    if (isWebLink(url))
        browser->navigate(url);
    else
        browser->loadHtml(kRefusedLinkPage);
}
