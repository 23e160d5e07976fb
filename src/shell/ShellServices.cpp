#include "ShellServices.h"

#include "UnitFormDebugQuery.h"
#include "UnitFormHTML.h"
#include "UnitFormPreview.h"

#include "platform/ui/Dialogs.h"
#include "platform/ui/ImageList.h"
#include "platform/widgets/Memo.h"
#include "platform/widgets/SpeedButton.h"

#include <QFileInfo>
#include <QLineEdit>

// The viewer stays on top of the program's windows but belongs to the outermost one: closing the
// parameter form it was asked from must not take it along. One that did not show itself (no
// template row) is freed at once, and the user is told which template is missing.
QWidget *ShellServices::previewReport(QWidget *activeWindow, const QString &sReportFile, bool bExport,
                                      const QString &sExportFile, const QString &sFilter, bool bPreview,
                                      int nQueries, const QList<QObject *> &pQueries, bool bPrintDialog)
{
    QWidget *parentWindow = activeWindow ? activeWindow->window() : nullptr;
    while (parentWindow && parentWindow->parentWidget())
        parentWindow = parentWindow->parentWidget()->window();
    auto *viewer = new TFormPreview(parentWindow);
    try {
        viewer->kelFRPreview(sReportFile, bExport, sExportFile, sFilter, bPreview, nQueries, pQueries, bPrintDialog);
    } catch (...) {
        if (viewer->componentTag() == 0)
            delete viewer;
        throw;
    }
    if (viewer->componentTag() == 0) {
        delete viewer;
        tarvelo::ui::dialogs().message(
            tarvelo::ui::MessageKind::Error,
            QStringLiteral("No se puede abrir el informe: no se encuentra su plantilla «%1».")
                .arg(QFileInfo(sReportFile).fileName()),
            tarvelo::ui::Button::Ok);
        return nullptr;
    }
    return viewer;
}

void ShellServices::debugQuery(QObject *dataSet)
{
    TFormSQLDebug::ShowNew(dataSet);
}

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
