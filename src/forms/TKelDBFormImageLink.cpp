// The browser of an image field: it shows what the link edit names, a new browser for every
// change of the link.

#include "TKelDBForm.h"

#include "data/TDataModuleMain.h"
#include "platform/component/Tags.h"
#include "platform/widgets/WebBrowser.h"

#include <QLayout>
#include <QLineEdit>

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

    const QString link = edit->text();
    const QString folder = DataModuleMain ? DataModuleMain->sPath : QString();
    browser->navigate(link.isEmpty() ? QStringLiteral("file://") + folder + QStringLiteral("blank.html") : link);
}
