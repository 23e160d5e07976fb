#include "ShellServices.h"

#include "UnitFormHTML.h"

#include "platform/ui/ImageList.h"
#include "platform/widgets/Memo.h"
#include "platform/widgets/SpeedButton.h"

#include <QLineEdit>

// The report viewer and the SQL inspection window are not built yet: their requests do nothing.

QWidget *ShellServices::previewReport(QWidget *, const QString &, bool, const QString &, const QString &, bool, int,
                                      const QList<QObject *> &, bool)
{
    return nullptr;
}

void ShellServices::debugQuery(QObject *) {}

// The composer stays on top of the window the mail was started from, but belongs to the
// outermost window: a report viewer that closes must not take an unsent mail with it.
void ShellServices::openMailComposer(QWidget *activeWindow, const MailComposerFill &fill)
{
    auto *composer = new TFormHTML();
    FormHTML = composer;
    QWidget *parentWindow = activeWindow ? activeWindow->window() : nullptr;
    while (parentWindow && parentWindow->parentWidget())
        parentWindow = parentWindow->parentWidget()->window();
    if (parentWindow)
        composer->setParent(parentWindow, composer->windowFlags() | Qt::Window);

    composer->EditPara->setText(fill.sPara);
    composer->EditCC->setText(fill.sCC);
    composer->EditBCC->setText(fill.sBCC);
    composer->EditAsunto->setText(fill.sAsunto);
    if (!fill.sAdjuntos.isEmpty())
        composer->AddAttachment(fill.sAdjuntos, false);
    composer->setWindowTitle(fill.sCaption);
    if (fill.bHTML) {
        composer->SetHTML(fill.sEmail);
    } else {
        composer->SetEditorMode(false);
        composer->MemoHTML->setPlainText(fill.sEmail);
    }
    composer->dxBarButtonImportanciaAlta->setChecked(fill.bImportanciaAlta);
    composer->dxBarButtonConfirmar->setChecked(fill.bConfirmar);
    composer->show();
}
