// The browser of an image field: it shows the web page or picture the link edit names (http and
// https only), a new browser for every change of the link.

#include "TKelDBForm.h"

#include "data/TDataModuleMain.h"
#include "platform/component/Tags.h"
#include "platform/widgets/WebBrowser.h"

#include <QLayout>
#include <QLineEdit>
#include <QUrl>

namespace {

// The link comes from the account's data, which anyone holding its storage key can write: only
// a web address is shown, never a local file, a script or a page made of the link itself.
bool isWebLink(const QUrl &url)
{
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
           && !url.host().isEmpty();
}

const QString kRefusedLinkPage = QStringLiteral(
    "<html><body style='font-family:sans-serif'><p>Solo se pueden abrir enlaces http o https.</p></body></html>");

} // namespace

void TKelDBForm::UniDBEditImagenChange(QObject *Sender)
{
    auto *edit = qobject_cast<QLineEdit *>(Sender);
    auto *old = qobject_cast<tarvelo::widgets::WebBrowser *>(tarvelo::component::tagObject(Sender));
    if (!edit || !old)
        return;
    QWidget *parent = old->parentWidget();
    auto *browser = new tarvelo::widgets::WebBrowser(parent);
    if (parent && parent->layout())
        delete parent->layout()->replaceWidget(old, browser);
    else if (parent)
        browser->setGeometry(parent->rect());
    old->setEnabled(false);
    old->setParent(nullptr);
    delete old;
    tarvelo::component::setTagObject(Sender, browser);
    tarvelo::component::setTagObject(browser, Sender);
    browser->show();

    const QString link = edit->text().trimmed();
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
