/*
 * Shows one report and lets users with edit permission design its template variants. kelFRPreview
 * loads the template row by file name, copies the caller's data sets into ClientDataSets the
 * viewer owns, and registers them with a ReportDocument, which renders the memo's text into HTML
 * for the web panel. Every action runs through runGuarded, and QueryInforme, with
 * m_hasCurrentTemplate, is the row that "Guardar" writes. Tree clicks are debounced by TimerClick.
 * Saves, copies and deletes call SaveEntities first and change the local row only when it
 * succeeds. Printing goes through a replaceable set-up function, and the printer is kept until
 * printFinished.
 */
#include "UnitFormPreview.h"
#include "ui_UnitFormPreview.h"

#include "ReportDocument.h"

#include "data/TDataModuleMain.h"
#include "platform/component/Ownership.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Database.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/Query.h"
#include "platform/dataset/TableObject.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/FailureMessage.h"
#include "platform/util/WholeFile.h"
#include "platform/widgets/Memo.h"
#include "platform/widgets/WebBrowser.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <exception>
#include <stdexcept>

using tarvelo::dataset::ClientDataSet;
using tarvelo::dataset::DataSet;
using tarvelo::dataset::Query;

namespace {

// Item data role that holds the RowKey of a variant's row. TimerClickTimer and
// ActionCopiarInformeExecute set it, and ActionEliminarInformeExecute reads it to choose the row
// it deletes.
constexpr int kVariantRowKeyRole = Qt::UserRole + 1;

// Where the machine has no printer, the report goes into a PDF file of the user's choice.
bool choosePdfFile(QPrinter &printer)
{
    // An empty name means the user cancelled, so false is returned and nothing is printed.
    const QString fileName = tarvelo::ui::dialogs().saveFileNameWithSuffix(
        QStringLiteral("Guardar como PDF"), QStringLiteral("informe.pdf"), QStringLiteral("Documento PDF (*.pdf)"),
        QStringLiteral("pdf"));
    if (fileName.isEmpty())
        return false;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(fileName);
    return true;
}

// "Imprimir" passes askUser false and takes the printer as constructed; "Opciones" passes true and
// shows the print dialog. With no printers installed, both ask for a PDF file instead.
bool defaultPrinterSetUp(QPrinter &printer, bool askUser)
{
    if (QPrinterInfo::availablePrinterNames().isEmpty())
        return choosePdfFile(printer);
    if (!askUser)
        return true;
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    return dialog.exec() == QDialog::Accepted;
}

// A function-local static, so every viewer shares one set-up, initialised on first use.
TFormPreview::PrinterSetUp &printerSetUp()
{
    static TFormPreview::PrinterSetUp setUp = defaultPrinterSetUp;
    return setUp;
}

// The viewer's own copy of a caller's data set: same name, fields, rows and current row.
ClientDataSet *copyOf(const DataSet &source, QObject *owner)
{
    // The copy belongs to `owner`. Field definitions come first; then each source row is appended,
    // filled field by field in index order, and posted.
    auto *copy = new ClientDataSet(owner);
    copy->setObjectName(source.objectName());
    copy->copyFieldDefinitions(source);
    copy->CreateDataSet();
    for (int row = 0; row < source.rowCount(); ++row) {
        copy->Append();
        for (int i = 0; i < source.FieldCount(); ++i)
            copy->Fields(i)->setValue(source.valueAt(row, i));
        copy->Post();
    }
    // RecNo counts from 1 and currentRow from 0: a source on row index 2 gives setRecNo(3). An
    // empty source leaves the copy's position as it is.
    if (source.rowCount() > 0)
        copy->setRecNo(source.currentRow() + 1);
    return copy;
}

// `text` is taken by value, so the caller's string is untouched. Every occurrence is removed:
// "12.html" gives "12".
QString removeAll(QString text, const QString &what)
{
    return text.remove(what);
}

} // namespace

// The set-up is static, so this changes printing for every viewer, including ones already open.
void TFormPreview::setPrinterSetUp(PrinterSetUp setUp)
{
    printerSetUp() = setUp ? std::move(setUp) : PrinterSetUp(defaultPrinterSetUp);
}

// Qt::Window makes the viewer a top-level window even when it has a parent.
TFormPreview::TFormPreview(QWidget *parent) : QWidget(parent, Qt::Window), ui(std::make_unique<Ui::FormPreview>())
{
    setAttribute(Qt::WA_DeleteOnClose);
    createWidgets();
    tarvelo::component::ownDesignedChildren(this);

    // Creation: the set-up step, the settings row, the data folder.
    if (DataModuleMain) {
        // SetMainConfig runs before the settings row and folder are read. Without a data module,
        // pDSConfig stays null and sPath empty; ActionEnviarExecute and ActionInformesExecute test
        // pDSConfig for null.
        DataModuleMain->SetMainConfig(this);
        pDSConfig = DataModuleMain->Configuracion;
        sPath = DataModuleMain->sPath;
    }
}

TFormPreview::~TFormPreview()
{
    // The view goes before the printer it may still be printing on.
    delete HtPanelReport;
    HtPanelReport = nullptr;
    // The printer goes after the view and before the document; R is released last.
    m_printer.reset();
    R.reset();
}

QAction *TFormPreview::makeAction(const QString &name, const QString &text)
{
    // Each action is added to the form, so a window-context shortcut such as ActionSalir's Escape
    // works anywhere in the viewer.
    auto *action = new QAction(text, this);
    action->setObjectName(name);
    addAction(action);
    return action;
}

void TFormPreview::createWidgets()
{
    // The actions exist before setupUi so that the tool buttons can be given them as default
    // actions further down.
    ActionImprimir = makeAction(QStringLiteral("ActionImprimir"), QStringLiteral("Imprimir"));
    ActionGuardaryAbrir = makeAction(QStringLiteral("ActionGuardaryAbrir"), QStringLiteral("Opciones"));
    ActionExportar = makeAction(QStringLiteral("ActionExportar"), QStringLiteral("Exportar"));
    ActionEnviar = makeAction(QStringLiteral("ActionEnviar"), QStringLiteral("Enviar"));
    ActionInformes = makeAction(QStringLiteral("ActionInformes"), QStringLiteral("Informes"));
    // Checkable: ActionInformesExecute reads the checked state to show or hide the variant panel.
    ActionInformes->setCheckable(true);
    ActionEditar = makeAction(QStringLiteral("ActionEditar"), QStringLiteral("Diseñar"));
    ActionPredeterminar = makeAction(QStringLiteral("ActionPredeterminar"), QStringLiteral("Predeterminar"));
    ActionSalir = makeAction(QStringLiteral("ActionSalir"), QStringLiteral("Cerrar"));
    ActionSalir->setShortcut(QKeySequence(Qt::Key_Escape));
    ActionSalir->setShortcutContext(Qt::WindowShortcut);
    ActionEjecutar = makeAction(QStringLiteral("ActionEjecutar"), QStringLiteral("Ejecutar"));
    ActionGuardar = makeAction(QStringLiteral("ActionGuardar"), QStringLiteral("Guardar"));
    ActionSQL = makeAction(QStringLiteral("ActionSQL"), QStringLiteral("SQL"));
    ActionCerrarEditor = makeAction(QStringLiteral("ActionCerrarEditor"), QStringLiteral("Cerrar"));
    ActionCopiarInforme = makeAction(QStringLiteral("ActionCopiarInforme"), QStringLiteral("Copiar informe"));
    ActionEliminarInforme = makeAction(QStringLiteral("ActionEliminarInforme"), QStringLiteral("Eliminar"));

    ui->setupUi(this);
    dxRibbon1 = ui->dxRibbon1;
    dxRibbon1TabPreview = ui->dxRibbon1TabPreview;
    dxRibbon1TabEditor = ui->dxRibbon1TabEditor;
    Splitter1 = ui->Splitter1;
    MemoCode = ui->MemoCode;
    HtPanelReport = ui->HtPanelReport;
    // The template is account data: its page may reach neither the network nor local files.
    HtPanelReport->setConfined(true);
    PanelModelos = ui->PanelModelos;
    UniTreeView = ui->UniTreeView;
    ButtonExportar = ui->ButtonExportar;
    Splitter1->setStretchFactor(1, 1);
    // Both print paths end in printFinished. An empty file name marks a printer job, which picks
    // the failure message shown.
    connect(HtPanelReport, &tarvelo::widgets::WebBrowser::printFinished, this, [this](bool success) { printFinished(success, {}); });
    connect(HtPanelReport, &tarvelo::widgets::WebBrowser::pdfPrintingFinished, this,
            [this](const QString &fileName, bool success) { printFinished(success, fileName); });

    // setDefaultAction keeps each tool button's text, enabled state and checked state in step with
    // its action.
    const QList<std::pair<QToolButton *, QAction *>> toolButtons = {
        {ui->ButtonImprimir, ActionImprimir},     {ui->ButtonGuardaryAbrir, ActionGuardaryAbrir},
        {ui->ButtonEnviar, ActionEnviar},         {ui->ButtonInformes, ActionInformes},
        {ui->ButtonEditar, ActionEditar},         {ui->ButtonPredeterminar, ActionPredeterminar},
        {ui->ButtonSalir, ActionSalir},           {ui->ButtonEjecutar, ActionEjecutar},
        {ui->ButtonGuardar, ActionGuardar},       {ui->ButtonSQL, ActionSQL},
        {ui->ButtonCerrarEditor, ActionCerrarEditor}};
    for (const auto &[button, action] : toolButtons)
        button->setDefaultAction(action);
    const QList<std::pair<QPushButton *, QAction *>> panelButtons = {
        {ui->ButtonCopiarInforme, ActionCopiarInforme}, {ui->ButtonEliminarInforme, ActionEliminarInforme}};
    // These push buttons take no default action, so click and enabled state are wired by hand.
    // That way updateTemplateActions also disables the buttons.
    for (const auto &[button, action] : panelButtons) {
        connect(button, &QPushButton::clicked, action, &QAction::trigger);
        connect(action, &QAction::enabledChanged, button, &QPushButton::setEnabled);
    }

    PopupMenuExportar = new QMenu(this);
    PopupMenuExportar->setObjectName(QStringLiteral("PopupMenuExportar"));
    MenuItemHTML = PopupMenuExportar->addAction(QStringLiteral("HTML"));
    MenuItemHTML->setObjectName(QStringLiteral("MenuItemHTML"));
    // Tag 1 on the menu entry; ActionExportarExecute does not read it.
    MenuItemHTML->setProperty("Tag", 1);
    // The filter splits "Exportar" into an export half and a menu half (see eventFilter).
    ButtonExportar->installEventFilter(this);
    // The editor tab stays hidden until "Diseñar" shows it.
    dxRibbon1->setTabVisible(1, false);

    TimerClick = new QTimer(this);
    TimerClick->setObjectName(QStringLiteral("TimerClick"));
    TimerClick->setSingleShot(true);
    // Single shot with 250 ms: clicks on the tree closer together than this load one template
    // only.
    TimerClick->setInterval(250);

    // Each handler is wrapped in runGuarded, so an error it throws is shown to the user instead of
    // escaping the slot.
    auto bind = [this](QAction *action, void (TFormPreview::*handler)()) {
        connect(action, &QAction::triggered, this, [this, handler] { runGuarded([this, handler] { (this->*handler)(); }); });
    };
    bind(ActionImprimir, &TFormPreview::ActionImprimirExecute);
    bind(ActionGuardaryAbrir, &TFormPreview::ActionGuardaryAbrirExecute);
    connect(ActionExportar, &QAction::triggered, this, [this] { runGuarded([this] { ActionExportarExecute(false); }); });
    connect(MenuItemHTML, &QAction::triggered, this, [this] { runGuarded([this] { ActionExportarExecute(true); }); });
    connect(ButtonExportar, &QToolButton::clicked, ActionExportar, &QAction::trigger);
    bind(ActionEnviar, &TFormPreview::ActionEnviarExecute);
    bind(ActionInformes, &TFormPreview::ActionInformesExecute);
    bind(ActionEditar, &TFormPreview::ActionEditarExecute);
    bind(ActionPredeterminar, &TFormPreview::ActionPredeterminarExecute);
    // Closing needs no guard; with WA_DeleteOnClose it also frees the viewer.
    connect(ActionSalir, &QAction::triggered, this, &QWidget::close);
    bind(ActionEjecutar, &TFormPreview::ActionEjecutarExecute);
    bind(ActionGuardar, &TFormPreview::ActionGuardarExecute);
    bind(ActionSQL, &TFormPreview::ActionSQLExecute);
    bind(ActionCerrarEditor, &TFormPreview::ActionCerrarEditorExecute);
    bind(ActionCopiarInforme, &TFormPreview::ActionCopiarInformeExecute);
    bind(ActionEliminarInforme, &TFormPreview::ActionEliminarInformeExecute);
    // A click only starts the timer; a selection change updates which template actions are
    // enabled.
    connect(UniTreeView, &QTreeWidget::itemClicked, this, [this] { UniTreeViewClick(); });
    connect(UniTreeView, &QTreeWidget::itemSelectionChanged, this, &TFormPreview::updateTemplateActions);
    connect(TimerClick, &QTimer::timeout, this, [this] { runGuarded([this] { TimerClickTimer(); }); });
    // At this point the panel is hidden and nothing is selected, so the four template actions
    // start disabled.
    updateTemplateActions();
}

// Every action first shows the wait cursor; an error is shown and leaves the viewer as it was.
void TFormPreview::runGuarded(const std::function<void()> &handler)
{
    if (DataModuleMain)
        DataModuleMain->kelLoadMask(QString(), true);
    // Only std::exception is caught; anything else still propagates.
    try {
        handler();
    } catch (const std::exception &e) {
        tarvelo::ui::showFailure(e);
    }
}

// Points the current template query at `sql`, with the one value bound, and opens it.
void TFormPreview::openTemplate(const QString &sql, const QString &param, const QVariant &value)
{
    // QueryInforme is null until this call provides it, and it is used right after.
    DataModuleMain->SetQuery(QueryInforme, sql, this, nullptr, false);
    QueryInforme->setObjectName(QStringLiteral("QueryInforme"));
    QueryInforme->Close(); // the same text with another value must be read again
    // Clearing first keeps a parameter from an earlier text from lingering. An empty `param` binds
    // nothing, as in the copy action's query.
    QueryInforme->clearParams();
    if (!param.isEmpty())
        QueryInforme->setParam(param, value);
    // Cleared before Open; callers set it again only once a row has come back. If Open throws,
    // "Guardar" has no row to write.
    m_hasCurrentTemplate = false;
    QueryInforme->Open();
}

void TFormPreview::kelFRPreview(const QString &sReportFile, bool, const QString &, const QString &, bool,
                                int nQueries, const QList<QObject *> &pQueries, bool)
{
    QCoreApplication::processEvents();
    sFile = sReportFile;
    // sFilter is the report number, "12.html" giving "12"; variant names start with it, as in
    // "12.%".
    sFilter = removeAll(sReportFile, QStringLiteral(".html"));
    // Only the file name is matched, so any folder part of sReportFile is dropped.
    openTemplate(QStringLiteral("SELECT * FROM INFORMES WHERE Nombre = :Nombre "), QStringLiteral("Nombre"),
                 QFileInfo(sReportFile).fileName());
    // With no row the viewer is never shown and R stays null, so RebuildReport does nothing.
    if (QueryInforme->IsEmpty())
        return;
    m_hasCurrentTemplate = true;
    // sRowKey stays the main template's row; "Predeterminar" writes the editor's text back to it.
    sRowKey = QueryInforme->FieldByName(QStringLiteral("RowKey"))->AsString();
    MemoCode->setPlainText(QueryInforme->FieldByName(QStringLiteral("Informe"))->AsString());

    setComponentTag(1);
    showMaximized();
    // R is made only after the template exists. It reads the local connection within the user's
    // SQL limits.
    R = std::make_unique<ReportDocument>(DataModuleMain->FDConnectionLocal, DataModuleMain->userSqlLimits(), this);
    R->setDisplayFormats({DataModuleMain->sMoneyFormat, DataModuleMain->sMoneyTotalFormat, DataModuleMain->sPercent2d});
    // Both counts bound the loop: nQueries 3 with two objects copies at most two.
    for (int i = 0; i < nQueries && i < pQueries.size(); ++i) {
        const auto *source = qobject_cast<DataSet *>(pQueries.at(i));
        // Objects that are not data sets, or are closed, are skipped silently.
        if (!source || !source->Active())
            continue;
        ClientDataSet *copy = copyOf(*source, this);
        tarvelo::component::addComponent(this, copy);
        // Tracked with QPointer, so an entry becomes null if its copy is destroyed elsewhere.
        m_ownData << copy;
        // Registered under the copy's object name, which is the source's, so the template names
        // its data as the caller did.
        R->registerDataSet(copy->objectName(), copy);
    }
    // A render error is shown, and the maximised viewer stays open with the editor text for
    // correction.
    runGuarded([this] { RebuildReport(); });
}

void TFormPreview::RebuildReport()
{
    if (!R)
        return;
    // m_html is set only after render returns, so a throwing render leaves both the export text
    // and the panel as they were.
    const QString html = R->render(MemoCode->toPlainText());
    m_html = html;
    HtPanelReport->loadHtml(html);
}

// The engine lays the shown page out into pages. Into a PDF file it writes its own PDF (text
// stays text); on a printer it prints in the background, and the printer must live until then.
void TFormPreview::printReport(bool askUser)
{
    // One print at a time: a second "Imprimir" while a job runs is ignored.
    if (m_printer)
        return; // the last print is still going to the printer
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (!printerSetUp()(*printer, askUser))
        return;
    // For a PDF the printer is not kept: its file name and page layout are copied into the lambda,
    // because `printer` dies at the end of this function.
    if (printer->outputFormat() == QPrinter::PdfFormat) {
        const QString fileName = printer->outputFileName();
        const QPageLayout layout = printer->pageLayout();
        // whenLoaded waits for the page to finish loading, so a freshly rebuilt report prints
        // whole.
        HtPanelReport->whenLoaded([this, fileName, layout] { HtPanelReport->printToPdf(fileName, layout); });
        return;
    }
    // Kept until printFinished resets it, which also reopens printReport to the next print.
    m_printer = std::move(printer);
    HtPanelReport->whenLoaded([this] { HtPanelReport->print(m_printer.get()); });
}

void TFormPreview::printFinished(bool success, const QString &fileName)
{
    // After a PDF job this reset finds the pointer already null.
    m_printer.reset();
    if (!success) {
        tarvelo::ui::dialogs().message(tarvelo::ui::MessageKind::Error,
                                       fileName.isEmpty()
                                           ? QStringLiteral("No se ha podido imprimir el informe.")
                                           : QStringLiteral("No se puede guardar el archivo %1.").arg(fileName),
                                       tarvelo::ui::Button::Ok);
    }
    emit printed(success);
}

void TFormPreview::ActionImprimirExecute()
{
    printReport(false);
}

void TFormPreview::ActionGuardaryAbrirExecute()
{
    printReport(true);
}

bool TFormPreview::ActionExportarExecute(bool bFromMenu)
{
    Q_UNUSED(bFromMenu); // the menu's entry (Tag 1) selects the only filter there is
    // Reset on every export, so the dialog always proposes "exp".
    sExportFile = QStringLiteral("exp");
    const QString fileName = tarvelo::ui::dialogs().saveFileNameWithSuffix(
        QStringLiteral("Guardar como..."), sExportFile, QStringLiteral("Página web (*.html)"), QStringLiteral("html"));
    if (fileName.isEmpty())
        return false;
    sExportFile = fileName;
    // QSaveFile writes elsewhere first and replaces the target only when committed, so a failed
    // write leaves an existing file whole.
    QSaveFile file(fileName);
    // The exported text is the last rendered HTML, not the editor's current template.
    if (!file.open(QIODevice::WriteOnly) || file.write(m_html.toUtf8()) < 0 || !tarvelo::util::commitWhole(file))
        throw std::runtime_error(QStringLiteral("No se puede guardar el archivo %1.").arg(fileName).toStdString());
    return true;
}

void TFormPreview::ActionEnviarExecute()
{
    // The mail is sent only when a file exists under sExportFile after the export.
    ActionExportarExecute(false);
    if (!QFileInfo::exists(sExportFile))
        return;
    // Subject and body come from the settings row; a missing row or field gives empty text.
    const auto text = [this](const char *name) {
        const auto *field = pDSConfig ? pDSConfig->FindField(QString::fromLatin1(name)) : nullptr;
        return field ? field->AsString() : QString();
    };
    DataModuleMain->SendEmail(QString(), text("EmailAsunto"), text("EmailCuerpo"),
                              QFileInfo(sExportFile).absoluteFilePath());
}

void TFormPreview::ActionInformesExecute()
{
    const bool on = ActionInformes->isChecked();
    PanelModelos->setVisible(on);
    // Panel visibility is part of the enabling rule, so hiding the panel disables the template
    // actions.
    if (!on) {
        updateTemplateActions();
        return;
    }
    QCoreApplication::processEvents();
    UniTreeView->clear();
    // Variants are rows with an Idioma whose name starts with the number and a dot: "12.%" matches
    // "12.A4.html".
    openTemplate(QStringLiteral("SELECT Idioma, Nombre FROM INFORMES WHERE Idioma <> '' AND Nombre LIKE :Prefijo"),
                 QStringLiteral("Prefijo"), sFilter + QStringLiteral(".%"));
    QueryInforme->First();
    // A single top-level item, captioned with the first row's Idioma (empty when there are no
    // rows), holds every listed variant.
    auto *top = new QTreeWidgetItem(UniTreeView, {QueryInforme->IsEmpty()
                                                      ? QString()
                                                      : QueryInforme->FieldByName(QStringLiteral("Idioma"))->AsString()});
    for (QueryInforme->First(); !QueryInforme->Eof(); QueryInforme->Next()) {
        // "12.A4.html" becomes "12.A4", and the next line shortens it to "A4".
        QString name = removeAll(QueryInforme->FieldByName(QStringLiteral("Nombre"))->AsString(), QStringLiteral(".html"));
        new QTreeWidgetItem(top, {removeAll(name, sFilter + QStringLiteral("."))});
    }
    // The top-level item whose caption equals the configured language is expanded.
    const QString language = pDSConfig && pDSConfig->FindField(QStringLiteral("Idioma"))
        ? pDSConfig->FieldByName(QStringLiteral("Idioma"))->AsString()
        : QString();
    for (int i = 0; i < UniTreeView->topLevelItemCount(); ++i)
        if (UniTreeView->topLevelItem(i)->text(0) == language)
            UniTreeView->topLevelItem(i)->setExpanded(true);
    updateTemplateActions();
}

void TFormPreview::UniTreeViewClick()
{
    if (UniTreeView->selectedItems().isEmpty())
        return;
    // The wait cursor appears at the click, before the timer fires.
    if (DataModuleMain)
        DataModuleMain->kelLoadMask(QString(), true);
    // start restarts a running timer, so only the last click within 250 ms is loaded.
    TimerClick->start();
}

void TFormPreview::TimerClickTimer()
{
    TimerClick->stop();
    QTreeWidgetItem *item = UniTreeView->currentItem();
    // Top-level language items have no parent and load nothing.
    if (!item || !item->parent())
        return;
    // The row name is rebuilt from the caption: "12" + "." + "A4" + ".html".
    openTemplate(QStringLiteral("SELECT * FROM INFORMES WHERE Nombre = :Nombre "), QStringLiteral("Nombre"),
                 sFilter + QStringLiteral(".") + item->text(0) + QStringLiteral(".html"));
    if (QueryInforme->IsEmpty())
        return;
    m_hasCurrentTemplate = true;
    // Stored on the item so that "Eliminar" deletes exactly this row.
    item->setData(0, kVariantRowKeyRole, QueryInforme->FieldByName(QStringLiteral("RowKey"))->AsString());
    MemoCode->setPlainText(QueryInforme->FieldByName(QStringLiteral("Informe"))->AsString());
    // Runs unguarded here because TimerClickTimer itself is called through runGuarded.
    RebuildReport();
}

void TFormPreview::updateTemplateActions()
{
    const QTreeWidgetItem *item = UniTreeView->currentItem();
    // Enabled only while the panel is visible, a variant (an item with a parent) is selected, and
    // the user has the edit permission bEdit.
    const bool variant = PanelModelos->isVisibleTo(this) && item && item->isSelected() && item->parent()
        && DataModuleMain && DataModuleMain->bEdit;
    for (QAction *action : {ActionEditar, ActionPredeterminar, ActionCopiarInforme, ActionEliminarInforme})
        action->setEnabled(variant);
}

void TFormPreview::ActionEditarExecute()
{
    // Swaps the preview tab for the editor tab and hides the panel, which also turns the four
    // template actions off.
    dxRibbon1->setTabVisible(0, false);
    dxRibbon1->setTabVisible(1, true);
    dxRibbon1->setCurrentIndex(1);
    MemoCode->setVisible(true);
    PanelModelos->setVisible(false);
    updateTemplateActions();
}

void TFormPreview::ActionCerrarEditorExecute()
{
    // The reverse of ActionEditarExecute: the panel comes back and the enabling rule is applied
    // again.
    MemoCode->setVisible(false);
    dxRibbon1->setTabVisible(1, false);
    dxRibbon1->setTabVisible(0, true);
    dxRibbon1->setCurrentIndex(0);
    PanelModelos->setVisible(true);
    updateTemplateActions();
}

void TFormPreview::ActionEjecutarExecute()
{
    RebuildReport();
}

void TFormPreview::ActionSQLExecute()
{
    DataModuleMain->kelDebugQuery(nullptr);
}

// The cloud first, and the local row only once the cloud holds the template: a save it did not
// take is told, and the text stays in the editor to be saved again.
bool TFormPreview::saveCurrentTemplate()
{
    // On refusal, Cancel restores the row's stored text, while the memo keeps the new text for
    // another try.
    QueryInforme->Edit();
    QueryInforme->FieldByName(QStringLiteral("Informe"))->setAsString(MemoCode->toPlainText());
    // Saved while still edited, so that the save tells the template's change from the stored row.
    if (!DataModuleMain->SaveEntities(QueryInforme, QStringLiteral("INFORMES"), QStringLiteral("UPDATE"))) {
        QueryInforme->Cancel();
        DataModuleMain->tellLastSaveRefusal(QStringLiteral("guardar el informe"));
        return false;
    }
    // Posted locally only after the cloud accepted it.
    QueryInforme->Post();
    return true;
}

QString TFormPreview::currentTemplateRowKey() const
{
    // Read before another openTemplate repoints QueryInforme, so a failed action can return to
    // this row.
    if (!m_hasCurrentTemplate || !QueryInforme || !QueryInforme->Active() || QueryInforme->IsEmpty())
        return {};
    return QueryInforme->FieldByName(QStringLiteral("RowKey"))->AsString();
}

// After an action the cloud refused, "Guardar" writes where it wrote before.
void TFormPreview::reopenTemplate(const QString &rowKey)
{
    openTemplate(QStringLiteral("SELECT * FROM INFORMES WHERE RowKey = :RowKey"), QStringLiteral("RowKey"), rowKey);
    // An empty key never counts as a row, whatever the query returns.
    m_hasCurrentTemplate = !rowKey.isEmpty() && !QueryInforme->IsEmpty();
}

void TFormPreview::ActionGuardarExecute()
{
    // Nothing happens unless a template row was loaded and is still open.
    if (!m_hasCurrentTemplate || !QueryInforme || !QueryInforme->Active() || QueryInforme->IsEmpty())
        return;
    saveCurrentTemplate();
}

void TFormPreview::ActionPredeterminarExecute()
{
    // Captured before QueryInforme is pointed at the main template.
    const QString shown = currentTemplateRowKey();
    // The editor's text goes into the main template row sRowKey, making the design the report's
    // default.
    openTemplate(QStringLiteral("SELECT * FROM INFORMES WHERE RowKey = :RowKey"), QStringLiteral("RowKey"), sRowKey);
    if (QueryInforme->IsEmpty())
        return;
    m_hasCurrentTemplate = true;
    // On refusal the previously shown row is opened again, so "Guardar" still writes where it did.
    if (!saveCurrentTemplate())
        reopenTemplate(shown);
}

void TFormPreview::ActionCopiarInformeExecute()
{
    const QTreeWidgetItem *selected = UniTreeView->currentItem();
    if (!selected || !selected->parent())
        return;
    // The folder only sets where the dialog starts; only the chosen file name is used.
    const QString folder = sPath + QStringLiteral("Informes/Modelos/") + selected->parent()->text(0) + QStringLiteral("/");
    const QString answer = tarvelo::ui::dialogs().saveFileName(
        QString(), folder, QStringLiteral("Informes (.html) (%1.*.html)").arg(sFilter));
    if (answer.isEmpty())
        return;
    // The name is normalised: "A4" becomes "12.A4" and then "12.A4.html"; "12.A4.html" is kept as
    // it is.
    QString name = QFileInfo(answer).fileName();
    if (!name.contains(sFilter + QStringLiteral(".")))
        name = sFilter + QStringLiteral(".") + name;
    if (!name.contains(QStringLiteral(".html")))
        name += QStringLiteral(".html");

    // Text and row key are taken before openTemplate repoints the query.
    const QString code = MemoCode->toPlainText();
    const QString shownRowKey = currentTemplateRowKey();
    // In SQL, "= NULL" matches no row, so the query opens empty with the INFORMES columns for
    // Append.
    openTemplate(QStringLiteral("SELECT * FROM INFORMES WHERE PartitionKey = NULL"), QString(), {});
    // The tree caption: "12.A4.html" gives "A4".
    const QString shown = removeAll(removeAll(name, sFilter + QStringLiteral(".")), QStringLiteral(".html"));
    for (int i = UniTreeView->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem *top = UniTreeView->topLevelItem(i);
        if (!QStringLiteral("Español").contains(top->text(0)))
            continue;
        // Every copy gets a new RowKey from the data module.
        const QString rowKey = DataModuleMain->GenRowOrderedDesc();
        QueryInforme->Append();
        QueryInforme->FieldByName(QStringLiteral("PartitionKey"))->setAsString(DataModuleMain->sPartitionKey);
        QueryInforme->FieldByName(QStringLiteral("RowKey"))->setAsString(rowKey);
        QueryInforme->FieldByName(QStringLiteral("Nombre"))->setAsString(name);
        QueryInforme->FieldByName(QStringLiteral("Idioma"))->setAsString(top->text(0));
        QueryInforme->FieldByName(QStringLiteral("Informe"))->setAsString(code);
        // Kept here only once the cloud holds it.
        if (!DataModuleMain->SaveEntities(QueryInforme, QStringLiteral("INFORMES"), QStringLiteral("INSERT"))) {
            // Cancel drops the appended row, the shown template is reopened, and the loop stops so
            // no later copy is attempted.
            QueryInforme->Cancel();
            reopenTemplate(shownRowKey);
            DataModuleMain->tellLastSaveRefusal(QStringLiteral("copiar el informe"));
            break;
        }
        QueryInforme->Post();
        // The new copy becomes the row "Guardar" writes, and its tree item becomes current.
        m_hasCurrentTemplate = true;
        auto *child = new QTreeWidgetItem(top, {shown});
        child->setData(0, kVariantRowKeyRole, rowKey);
        UniTreeView->setCurrentItem(child);
    }
    updateTemplateActions();
}

void TFormPreview::ActionEliminarInformeExecute()
{
    QTreeWidgetItem *item = UniTreeView->currentItem();
    if (!item || !item->parent())
        return;
    // The key is read before the confirmation; an item that never loaded a row has none.
    const QString rowKey = item->data(0, kVariantRowKeyRole).toString();
    if (tarvelo::ui::dialogs().confirm(QStringLiteral("¿Está seguro que desea eliminar el informe seleccionado?\r\n")
                                       + item->text(0))
        != tarvelo::ui::ModalResult::Yes)
        return;
    // Only a row that was loaded for this very item is deleted.
    if (rowKey.isEmpty())
        return;
    // A separate query, so QueryInforme and the row "Guardar" writes are left untouched.
    DataModuleMain->SetQuery(QueryModelo, QStringLiteral("SELECT * FROM INFORMES WHERE RowKey = :RowKey"), this, nullptr,
                             false);
    QueryModelo->setObjectName(QStringLiteral("QueryModelo"));
    QueryModelo->Close();
    QueryModelo->setParam(QStringLiteral("RowKey"), rowKey);
    QueryModelo->Open();
    // When the row is not found locally, only the tree item is removed.
    if (!QueryModelo->IsEmpty()) {
        // The cloud first: a template it still holds comes back with the next pull.
        if (!DataModuleMain->SaveEntities(QueryModelo, QStringLiteral("INFORMES"), QStringLiteral("DELETE"))) {
            QueryModelo->Close();
            DataModuleMain->tellLastSaveRefusal(QStringLiteral("eliminar el informe"));
            return;
        }
        // Removed locally only after the cloud accepted the delete.
        QueryModelo->Delete();
    }
    QueryModelo->Close();
    // If the deleted row is the one "Guardar" would write, the flag is cleared so nothing writes
    // to it.
    const auto *current = QueryInforme && QueryInforme->Active() ? QueryInforme->FindField(QStringLiteral("RowKey")) : nullptr;
    if (current && current->AsString() == rowKey)
        m_hasCurrentTemplate = false;
    // Deleting the item also removes it from the tree.
    delete item;
    updateTemplateActions();
}

// A release in the lower half of "Exportar" drops its menu down; in the upper half it exports.
bool TFormPreview::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ButtonExportar && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        // The release is consumed, so the button is raised here by hand.
        ButtonExportar->setDown(false);
        // On a 40 px high button, a release at y 25 (above 20) opens the menu under its
        // bottom-left corner.
        if (mouse->position().y() > ButtonExportar->height() / 2.0)
            PopupMenuExportar->popup(ButtonExportar->mapToGlobal(ButtonExportar->rect().bottomLeft()));
        else
            ActionExportar->trigger();
        // Returning true consumes the release, so clicked is not emitted and the export does not
        // also run through the clicked connection.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
