// The export menu of the list forms: the grid written as HTML, a SYLK sheet, text or XML to a
// file the user names, then opened with the desktop.

#include "TKelDBFormList.h"

#include "data/TDataModuleMain.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ImageList.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/SpeedButton.h"

#include <QMenu>

namespace {

enum class ExportKind { Html, Xls, Txt, Xml };

ExportKind kindOf(const QObject *item)
{
    const QString name = item ? item->objectName() : QString();
    if (name == QLatin1String("MenuItemXLS"))
        return ExportKind::Xls;
    if (name == QLatin1String("MenuItemTxt"))
        return ExportKind::Txt;
    if (name == QLatin1String("MenuItemXML"))
        return ExportKind::Xml;
    return ExportKind::Html;
}

// The one file type the save dialog offers for a kind.
QString dialogFilter(ExportKind kind)
{
    switch (kind) {
    case ExportKind::Xls:
        return QStringLiteral("MS Excel (.slk) (*.slk)");
    case ExportKind::Txt:
        return QStringLiteral("Texto (.txt) (*.txt)");
    case ExportKind::Xml:
        return QStringLiteral("XML (.xml) (*.xml)");
    case ExportKind::Html:
        break;
    }
    return QStringLiteral("HTML (.html) (*.html)");
}

} // namespace

void TKelDBFormList::SpeedButtonExportarMouseUp(QObject *)
{
    // Below the button, at its left edge.
    PopupMenuExport->popup(SpeedButtonExportar->mapToGlobal(QPoint(0, SpeedButtonExportar->height())));
}

void TKelDBFormList::MenuItemHTMLClick(QObject *Sender)
{
    const ExportKind kind = kindOf(Sender);
    // No extension is added: the file is written under the name as the user leaves it.
    const QString fileName = tarvelo::ui::dialogs().saveFileName(QString(), QStringLiteral("exp"), dialogFilter(kind));
    if (fileName.isEmpty())
        return;
    switch (kind) {
    case ExportKind::Html:
        wwDataGrid->exportHtml(fileName);
        break;
    case ExportKind::Xls:
        wwDataGrid->exportSylk(fileName);
        break;
    case ExportKind::Txt:
        wwDataGrid->exportText(fileName);
        break;
    case ExportKind::Xml:
        wwDataGrid->exportXml(fileName);
        break;
    }
    DataModuleMain->OpenShellFile(fileName);
}
