#pragma once

#include "platform/component/Tags.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QPrinter;
class QSplitter;
class QTabWidget;
class QTimer;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QMenu;

class ReportDocument;

namespace tarvelo::widgets { class WebBrowser; }

namespace Ui { class FormPreview; }

namespace tarvelo::dataset {
class DataSet;
class Query;
class TableObject;
}
namespace tarvelo::widgets { class Memo; }

// The report viewer and designer: shows one report (an HTML template of INFORMES filled from
// the data sets its caller passed and from the template's own SQL on the local database),
// prints it, exports it as an HTML file and mails it; with the edit permission it also lists,
// designs, saves, copies, deletes and promotes the report's template variants (rows named
// "<n>.<name>.html" with an Idioma). Opened only through the data module's kelPreview; once
// shown it frees itself when closed. Main thread only.
//
// Template writes go to the cloud first and to the local table only once the cloud took them;
// a write it refused is told, and the template's text stays in the editor.
class TFormPreview : public QWidget {
    Q_OBJECT
    TARVELO_COMPONENT_TAGS

public:
    explicit TFormPreview(QWidget *parent = nullptr);
    ~TFormPreview() override;

    // Opens report sReportFile ("<n>.html"): when its row exists locally the viewer sets its Tag
    // to 1, shows itself maximised and renders it with the first nQueries data sets of pQueries
    // registered under their component names. The viewer keeps its own copy of those data sets,
    // so it does not depend on its caller staying open. The other arguments are ignored.
    void kelFRPreview(const QString &sReportFile, bool bExport, const QString &sExportFile, const QString &sFilter,
                      bool bPreview, int nQueries, const QList<QObject *> &pQueries, bool bPrintDialog);
    // Renders MemoCode into HtPanelReport. Template and SQL errors reach the caller (ReportError,
    // DatabaseError) and the panel keeps what it showed.
    void RebuildReport();

    // The HTML text HtPanelReport shows: what is printed, exported and mailed.
    QString reportHtml() const { return m_html; }

    // How printing reaches a printer: `askUser` is true for "Opciones". Return false to print
    // nothing; a printer set to PDF output makes a PDF file of that name. The default asks with
    // the print dialog for "Opciones" and takes the default printer as it is otherwise; on a
    // machine without printers it asks for a PDF file instead. Null restores the default.
    using PrinterSetUp = std::function<bool(QPrinter &printer, bool askUser)>;
    static void setPrinterSetUp(PrinterSetUp setUp);

    // State.
    QString sFile;
    QString sFilter;
    QString sRowKey;
    QString sPath;
    QString sExportFile = QStringLiteral("exp"); // the save dialog's last file name
    tarvelo::dataset::TableObject *pDSConfig = nullptr;
    std::unique_ptr<ReportDocument> R;

    // Components.
    QTabWidget *dxRibbon1 = nullptr;
    QWidget *dxRibbon1TabPreview = nullptr;
    QWidget *dxRibbon1TabEditor = nullptr;
    QSplitter *Splitter1 = nullptr;
    tarvelo::widgets::Memo *MemoCode = nullptr;
    tarvelo::widgets::WebBrowser *HtPanelReport = nullptr;
    QWidget *PanelModelos = nullptr;
    QTreeWidget *UniTreeView = nullptr;
    QToolButton *ButtonExportar = nullptr;
    QMenu *PopupMenuExportar = nullptr;
    QAction *MenuItemHTML = nullptr;
    QTimer *TimerClick = nullptr;
    tarvelo::dataset::Query *QueryInforme = nullptr; // the current template row
    tarvelo::dataset::Query *QueryModelo = nullptr;  // reads and deletes the selected variant's row

    QAction *ActionImprimir = nullptr;
    QAction *ActionGuardaryAbrir = nullptr;
    QAction *ActionExportar = nullptr;
    QAction *ActionEnviar = nullptr;
    QAction *ActionInformes = nullptr;
    QAction *ActionEditar = nullptr;
    QAction *ActionPredeterminar = nullptr;
    QAction *ActionSalir = nullptr;
    QAction *ActionEjecutar = nullptr;
    QAction *ActionGuardar = nullptr;
    QAction *ActionSQL = nullptr;
    QAction *ActionCerrarEditor = nullptr;
    QAction *ActionCopiarInforme = nullptr;
    QAction *ActionEliminarInforme = nullptr;

    // Handlers, public so that the viewer can be driven as the user does.
    void ActionImprimirExecute();
    void ActionGuardaryAbrirExecute();
    // bFromMenu: started from the menu entry "HTML". True when a file was written.
    bool ActionExportarExecute(bool bFromMenu = false);
    void ActionEnviarExecute();
    void ActionInformesExecute();
    void ActionEditarExecute();
    void ActionPredeterminarExecute();
    void ActionEjecutarExecute();
    void ActionGuardarExecute();
    void ActionSQLExecute();
    void ActionCerrarEditorExecute();
    void ActionCopiarInformeExecute();
    void ActionEliminarInformeExecute();
    void UniTreeViewClick();
    void TimerClickTimer();
    // The edit permission rule for the four template actions.
    void updateTemplateActions();

    // The RowKey of the selected variant's row; empty when none.
    QString selectedVariantRowKey() const { return m_variantRowKey; }
    // Whether "Guardar" has a row to write.
    bool hasCurrentTemplate() const { return m_hasCurrentTemplate; }

signals:
    // A print or PDF file started by "Imprimir" or "Opciones" has finished; a failure has
    // been shown to the user.
    void printed(bool success);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createWidgets();
    QAction *makeAction(const QString &name, const QString &text);
    void openTemplate(const QString &sql, const QString &param, const QVariant &value);
    void printReport(bool askUser);
    void printFinished(bool success, const QString &fileName);
    // False when the cloud did not take it (the user has been told).
    bool saveCurrentTemplate();
    // The RowKey of the row "Guardar" writes; empty when there is none.
    QString currentTemplateRowKey() const;
    void reopenTemplate(const QString &rowKey);
    void runGuarded(const std::function<void()> &handler);

    std::unique_ptr<Ui::FormPreview> ui;
    QList<QPointer<tarvelo::dataset::DataSet>> m_ownData;
    QString m_html;
    std::unique_ptr<QPrinter> m_printer; // the printer a print is going to
    QString m_variantRowKey;
    bool m_hasCurrentTemplate = false;
};
