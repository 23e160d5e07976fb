// The export menu of the list forms: the grid written as HTML, a SYLK sheet, text or XML to a
// file the user names, then opened with the desktop.

#include "TKelDBFormList.h"

#include "data/TDataModuleMain.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ImageList.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/SpeedButton.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QStandardPaths>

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

// The one file type the save dialog offers for a kind, and the extension a name gets.
struct ExportFormat {
    QString filter;
    QString extension;
};

ExportFormat formatOf(ExportKind kind)
{
    switch (kind) {
    case ExportKind::Xls:
        return {QStringLiteral("MS Excel (.slk) (*.slk)"), QStringLiteral("slk")};
    case ExportKind::Txt:
        return {QStringLiteral("Texto (.txt) (*.txt)"), QStringLiteral("txt")};
    case ExportKind::Xml:
        return {QStringLiteral("XML (.xml) (*.xml)"), QStringLiteral("xml")};
    case ExportKind::Html:
        break;
    }
    return {QStringLiteral("HTML (.html) (*.html)"), QStringLiteral("html")};
}

// Exports start in the user's documents folder, then where the last one was saved.
QString &lastExportFolder()
{
    static QString folder;
    return folder;
}

QString exportFolder()
{
    if (!lastExportFolder().isEmpty() && QDir(lastExportFolder()).exists())
        return lastExportFolder();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir(documents).exists() ? documents : QDir::homePath();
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
    // A name without an extension gets the kind's; one with another extension is kept as typed.
    const ExportFormat format = formatOf(kind);
    const QString fileName = tarvelo::ui::dialogs().saveFileNameWithSuffix(
        QString(), QDir(exportFolder()).filePath(QStringLiteral("exp.") + format.extension), format.filter,
        format.extension);
    if (fileName.isEmpty())
        return;
    lastExportFolder() = QFileInfo(fileName).absolutePath();
    switch (kind) {
    case ExportKind::Html:
        wwDataGrid->exportHtml(fileName, windowTitle());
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
    DataModuleMain->OpenSavedFile(fileName);
}
