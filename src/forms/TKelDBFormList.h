#pragma once

#include "platform/cloud/CloudRow.h"
#include "platform/component/Tags.h"
#include "platform/script/CloseQueryEvent.h"

#include <QJSValue>

#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <memory>
#include <optional>

class QCloseEvent;
class QComboBox;
class QPushButton;
class QShowEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QAction;
class TKelScript;

namespace Ui { class TKelDBFormList; }

namespace tarvelo::component { class Timer; }
namespace tarvelo::dataset {
class DataSet;
class DataSource;
class Field;
class Query;
class TableObject;
}
namespace tarvelo::widgets {
class BindSourceDB;
class DataGrid;
class SpeedButton;
struct CellAttributes;
}
namespace tarvelo::forms {
class FormAction;
class FormActionList;
}

// The base of every list window: the rows of one local table in a read-only grid, with a header,
// a navigator tool bar, a free-text search, a filter panel, a column chooser and an export menu.
// It owns its record form (pFormEdit), the one-row edit buffer the record form edits, and the
// script host of its entity.
//
// A descendant builds in its constructor, in this order: sTabla and sClave; sSQL (the full text of
// its list query); pDataSetToUpdate (the data module's table object of its table); sFirstID; its
// record form, owned by the list form, in pFormEdit, with the record form's TagString set to its
// layout name; SetDataSources(); its designed grid columns on wwDataGrid; and last FormCreate(this).
// The base class's constructor only builds the designed components.
//
// Window style: a list form starts always-on-top, as designed. Who embeds it (a tab of the main
// window, a record form) sets the style to Normal and moves PanelContainer away. An always-on-top
// list can serve as a selection list and hides and frees itself when closed; any other list frees
// itself when closed.
//
// Main thread only. The creation and "Refrescar" pull the list's table from the cloud and block
// while they run.
class TKelDBFormList : public QWidget {
    Q_OBJECT
    TARVELO_COMPONENT_TAGS
    Q_PROPERTY(QString Name READ objectName WRITE setObjectName)
    Q_PROPERTY(QString Caption READ windowTitle WRITE setWindowTitle)
    Q_PROPERTY(FormStyleKind FormStyle READ FormStyle WRITE setFormStyle)
    Q_PROPERTY(int ModalResult READ ModalResult WRITE setModalResult)
    Q_PROPERTY(QString sSQLEdit MEMBER sSQLEdit)
    Q_PROPERTY(QString sSQL MEMBER sSQL)
    Q_PROPERTY(QString sClave MEMBER sClave)
    Q_PROPERTY(QString sTabla MEMBER sTabla)
    Q_PROPERTY(QString sFirstID MEMBER sFirstID)
    Q_PROPERTY(QString sOldKeyValue MEMBER sOldKeyValue)
    Q_PROPERTY(QString sSerie MEMBER sSerie)
    Q_PROPERTY(QString sDocID MEMBER sDocID)
    Q_PROPERTY(QString sInformeBase MEMBER sInformeBase)
    Q_PROPERTY(QString sActionNameCaller MEMBER sActionNameCaller)
    Q_PROPERTY(QString sClassName MEMBER sClassName)
    Q_PROPERTY(bool bUpdating MEMBER bUpdating)
    Q_PROPERTY(bool bEnabledActions MEMBER bEnabledActions)
    Q_PROPERTY(QString sNextPartitionKey MEMBER sNextPartitionKey)
    Q_PROPERTY(QString sNextRowKey MEMBER sNextRowKey)
    Q_PROPERTY(QString sFilter MEMBER sFilter)
    Q_PROPERTY(QObject *QueryMaster READ queryMasterObject)
    Q_PROPERTY(QObject *pFormEdit READ formEditObject)
    Q_PROPERTY(QJSValue OnCloseQuery READ onCloseQuery WRITE setOnCloseQuery)

public:
    enum class FormStyleKind { Normal, StayOnTop };
    Q_ENUM(FormStyleKind)

    // Builds the designed components; `owner` (may be null) frees the form with itself.
    Q_INVOKABLE explicit TKelDBFormList(QObject *owner = nullptr);
    ~TKelDBFormList() override;

    // ---- fields
    QString sSQLEdit;
    QString sSQL;
    QString sClave;
    QString sTabla;
    QString sFirstID;
    QString sOldKeyValue;
    QString sSerie;
    QString sDocID;
    QString sInformeBase;
    QString sActionNameCaller;
    QString sClassName;
    bool bUpdating = false;
    bool bEnabledActions = false;
    QString sNextPartitionKey;
    QString sNextRowKey;
    QString sFilter;
    // Where a new row's business key (sClave) must be free: among the rows whose field
    // sClaveAmbito holds the new row's value of it (a province's code within its country), or
    // in the whole table when empty. With bClaveUnica false rows may share a key (activities,
    // whose key is their colour). See BusinessKey.h.
    QString sClaveAmbito;
    bool bClaveUnica = true;
    tarvelo::dataset::TableObject *pDataSetToUpdate = nullptr;
    TKelScript *kelScript = nullptr;
    // The record form (see RecordFormLink.h), owned by this form; none until a descendant makes it.
    QWidget *pFormEdit = nullptr;

    // ---- components, found by these names
    QWidget *PanelContainer = nullptr;
    QWidget *UniPanelLogo = nullptr;
    QLabel *LabelInfo = nullptr;
    QWidget *ToolBarNav = nullptr;
    QLineEdit *EditSearch = nullptr;
    QLineEdit *wwSearchBox = nullptr;
    tarvelo::widgets::DataGrid *wwDataGrid = nullptr;
    QListWidget *wwListBoxColumns = nullptr;
    QWidget *PanelFiltrar = nullptr;
    QComboBox *ComboBoxField = nullptr;
    QComboBox *ComboBoxFilterSymbolText = nullptr;
    QComboBox *ComboBoxFilterSymbol = nullptr;
    QLineEdit *EditValue = nullptr;
    QPushButton *ButtonFilterOk = nullptr;
    QPushButton *ButtonFilterCancel = nullptr;
    tarvelo::widgets::SpeedButton *SpeedButtonExportar = nullptr;
    tarvelo::widgets::SpeedButton *SpeedButtonFiltrar = nullptr;
    tarvelo::widgets::SpeedButton *SpeedButtonConfigurar = nullptr;
    QMenu *PopupMenuExport = nullptr;
    tarvelo::dataset::Query *QueryMaster = nullptr;
    tarvelo::widgets::BindSourceDB *BindSourceDB = nullptr;
    // The edit buffer (a client data set, "TClientDataSet"), made with the form and given
    // QueryMaster's fields by FormCreate. DataSourceMaster and BindSourceDBMaster both show it
    // and both hand its field changes to DataSourceMasterDataChange. A list that takes script
    // requests only (the events list) clears the data set of both before SetDataSources.
    tarvelo::dataset::DataSet *ClientDataSetMaster = nullptr;
    tarvelo::dataset::DataSource *DataSourceMaster = nullptr;
    tarvelo::widgets::BindSourceDB *BindSourceDBMaster = nullptr;
    QObject *BindingsList = nullptr;
    tarvelo::forms::FormActionList *ActionList1 = nullptr;
    tarvelo::forms::FormAction *DataSetInsert1 = nullptr;
    tarvelo::forms::FormAction *DataSetEdit1 = nullptr;
    tarvelo::forms::FormAction *DataSetDelete1 = nullptr;
    tarvelo::forms::FormAction *DataSetCopy = nullptr;
    tarvelo::forms::FormAction *ActionRefrescar = nullptr;
    tarvelo::forms::FormAction *ActionSeleccionar = nullptr;
    tarvelo::forms::FormAction *ActionBuscar = nullptr;
    tarvelo::forms::FormAction *ActionConsultarRegistros = nullptr;
    tarvelo::forms::FormAction *ActionAjustarGrid = nullptr;
    tarvelo::forms::FormAction *ActionPrintGrid = nullptr;
    tarvelo::forms::FormAction *ActionReminder = nullptr;
    tarvelo::forms::FormAction *ActionExcel = nullptr;
    tarvelo::forms::FormAction *ActionEnviar = nullptr;
    tarvelo::forms::FormAction *ActionImprimir = nullptr;
    tarvelo::component::Timer *TimerDataChanged = nullptr;
    tarvelo::component::Timer *TimerAfterCreate = nullptr;
    tarvelo::component::Timer *TimerDelaySearch = nullptr;
    tarvelo::component::Timer *TimerFree = nullptr;

    // ---- window
    FormStyleKind FormStyle() const { return m_formStyle; }
    void setFormStyle(FormStyleKind style);
    int ModalResult() const { return m_modalResult; }
    void setModalResult(int result) { m_modalResult = result; }
    Q_INVOKABLE void Show() { show(); }
    Q_INVOKABLE void Hide() { hide(); }
    Q_INVOKABLE bool Close() { return close(); }
    // The close-query event, to which a script may assign one of its routines (a selection list
    // learns so that a row was chosen): Routine(Sender, CanClose); the form closes only while
    // CanClose.Value stays true (CloseQueryEvent.h).
    QJSValue onCloseQuery() const { return m_closeQuery.handler(); }
    void setOnCloseQuery(const QJSValue &routine) { m_closeQuery.setHandler(routine); }

    // ---- creation and closing
    // Completes the creation once the descendant has set the list up (see above): the field
    // definitions, the edit buffer, the cloud pull and the first read, the CAMPOS columns, the
    // saved layout, the set-up step, the record form's generated fields and the filter panel.
    // A designed column whose field the table lacks throws tarvelo::dataset::DataSetError.
    void FormCreate(QObject *Sender);
    // Saves the grid layout under the class name; an always-on-top form is to be hidden (`hide`
    // true) and freed 10 ms later, any other freed now.
    void FormClose(QObject *Sender, bool &hide);
    void TimerAfterCreateTimer(QObject *Sender);
    void TimerDelaySearchTimer(QObject *Sender);
    void TimerFreeTimer(QObject *Sender);

    // ---- grid and search
    // Draws the sort arrow on the title of the sorted column; descendants that draw cells of
    // their own call it first.
    void wwDataGridCustomAfterDrawCell(QObject *Sender, tarvelo::widgets::CellAttributes &CellAttributes);
    void wwDataGridBeforeKeyDown(QObject *Sender, int &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift);
    void wwDataGridDblClick(QObject *Sender, int row);
    void wwDataGridMouseMove(QObject *Sender, Qt::MouseButtons Buttons, const QPoint &pos);
    void wwDataGridMouseUp(QObject *Sender, Qt::MouseButton Button, const QPoint &pos);
    void wwSearchBoxTyping(QObject *Sender);

    // ---- actions
    void DataSetInsert1Execute(QObject *Sender);
    void DataSetEdit1Execute(QObject *Sender);
    void DataSetDelete1Execute(QObject *Sender);
    void DataSetCopyExecute(QObject *Sender);
    void ActionRefrescarExecute(QObject *Sender);
    void ActionSeleccionarExecute(QObject *Sender);
    void DataSetInsert1Update(QObject *Sender);
    void DataSetEdit1Update(QObject *Sender);
    void DataSetDelete1Update(QObject *Sender);
    void ActionSeleccionarUpdate(QObject *Sender);
    void QueryMasterBeforeOpen(QObject *DataSet);
    void ActionList1Execute(QObject *Action);

    // ---- filter panel, column chooser and export
    // Shows or hides the filter panel; shown, it lists the grid's fields and reads the filter in
    // force back into its controls. Hiding it leaves the filter in force.
    void SpeedButtonFiltrarClick(QObject *Sender);
    // Sets the panel's condition as QueryMaster's filter. A field QueryMaster lacks (or none)
    // throws tarvelo::dataset::DataSetError and leaves the previous filter in force.
    void ButtonFilterOkClick(QObject *Sender);
    // Enter applies the filter.
    void EditValueKeyDown(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift);
    // "Quitar": hides the panel and removes the filter.
    void ButtonFilterCancelClick(QObject *Sender);
    // Shows or hides the column chooser, refilled from the grid's columns when shown.
    void SpeedButtonConfigurarClick(QObject *Sender);
    // A click on the check box of the chooser's entry `Index`, ticked before the click or not.
    void wwListBoxColumnsItemControlClick(QObject *Sender, int Index, bool WasTicked);
    // A mouse button down on the export button pops up the export menu below it.
    void SpeedButtonExportarMouseUp(QObject *Sender);
    // The export items: asks for a file, writes the grid to it and opens it with the desktop.
    void MenuItemHTMLClick(QObject *Sender);

    // ---- edit round trip and scripts
    // Fetches and compiles the list's script (run 10 ms after creation).
    virtual void CompileScript();
    // The save step, run when the record form closes. Always false. When the record is not sent
    // (a new row's business key that another row holds or that cannot be checked, see
    // BusinessKey.h) or the cloud refused it, it says so and leaves the edit mode and the record
    // form's edit as they were (SaveRefused() is then true until the next save step).
    virtual bool kelApplyUpdates();
    bool SaveRefused() const { return m_saveRefused; }
    // True when the last save step sent the record to the cloud and the cloud took it (its local
    // write may still have failed); false after a cancel, a refusal or a read-only account.
    bool SaveAccepted() const { return m_saveAccepted; }
    // Clears both outcomes at the start of a close step, which may end before the save step runs.
    void forgetSaveOutcome() { m_saveRefused = m_saveAccepted = false; }
    // Marks the save step refused, so that the record form keeps the edit, and tells the user why
    // (also for a close step that a script stopped before anything was sent).
    void refuseSave(const QString &message);
    // Prepares the edit buffer for "INSERT", "UPDATE", "DELETE" or "COPY" and shows the record
    // form. Always false.
    Q_INVOKABLE virtual bool DataSetAction(const QString &sAction);
    // Ties the record form's bind sources to the list form's.
    void SetDataSources();
    // The receiver of script requests (a text list as sender, no field) and of field changes of
    // the edit buffer; both are run 10 ms later by TimerDataChangedTimer, the last one only.
    void DataSourceMasterDataChange(QObject *Sender, tarvelo::dataset::Field *Field);
    // Runs the pending request on the script host; without one the request is dropped. A
    // routine stopped at a bound of script code is told to the user here; other script errors
    // go on to the caller.
    void TimerDataChangedTimer(QObject *Sender);
    // The value of a field of QueryMaster's current row; empty when the query has no such field.
    Q_INVOKABLE QVariant kelGetCurrentValue(const QString &sFieldName);
    // Key flags of the ";"-separated fields in every data set of the form: the local database's
    // auto-increment fields become read-only (the other flags are implied by our data sets,
    // which write through by RowKey).
    Q_INVOKABLE void SetPrimaryKeys(const QString &sPrimaryKeys);
    // Temporary values -1, -2, ... (from the data set's Tag) for its auto-increment fields
    // while it inserts.
    void SetAutoIncFields(tarvelo::dataset::DataSet *DataSet);

protected:
    // False for a read-only account: the actions that create, change, copy or delete are off.
    static bool accountWritable();

    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void runPendingRequest();
    // The save step's request to the cloud for the edit buffer; false (told to the user) when
    // it was refused.
    bool saveToCloud(const QString &operation);
    bool m_saveRefused = false;
    bool m_saveAccepted = false;
    // The record as the list had it when the action began: what another machine's changes are
    // told apart from when it is saved.
    std::optional<tarvelo::cloud::CloudRow> m_saveBase;

    void createComponents();
    void createActions();
    // Finds the filter panel's controls and binds the filter, chooser and export handlers.
    void createListTools();
    // Makes the edit buffer component and wires it to DataSourceMaster and BindSourceDBMaster.
    void createEditBufferComponents();
    // Gives the edit buffer the field definitions of QueryMaster, empty.
    void createEditBuffer();
    void addCamposColumns();
    // Tells the user that "Refrescar" could not bring the list's table from the cloud, and why.
    void tellRefreshFailure();
    // The pulls of the list's creation are told by the end of the login, not one box per list.
    bool m_tellsRefreshFailure = false;
    void sortByColumn(int column);
    QObject *queryMasterObject() const;
    QObject *formEditObject() const { return pFormEdit; }

    std::unique_ptr<Ui::TKelDBFormList> ui;
    FormStyleKind m_formStyle = FormStyleKind::StayOnTop;
    int m_modalResult = 0;
    bool m_placed = false;
    tarvelo::script::CloseQueryEvent m_closeQuery{this};
};
