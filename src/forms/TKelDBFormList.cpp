// The list form base: creation, the grid (sorting, sort arrow, keys, double click), the delayed
// search, the record actions and their enabling, selection lists and closing.

#include "TKelDBFormList.h"
#include "ui_TKelDBFormList.h"

#include "FormActionList.h"
#include "GeneratedFields.h"
#include "RecordFormLink.h"

#include "data/FieldDefinitions.h"
#include "data/NameValueList.h"
#include "data/TDataModuleMain.h"
#include "data/TKelScript.h"
#include "platform/component/ClassKind.h"
#include "platform/component/Ownership.h"
#include "platform/component/Timer.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/Query.h"
#include "platform/dataset/TableObject.h"
#include "platform/script/RuntimeClasses.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/KeepOnScreen.h"
#include "platform/widgets/BindSourceDB.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/SpeedButton.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>

using tarvelo::component::Timer;
using tarvelo::dataset::Field;
using tarvelo::forms::FormAction;
using tarvelo::forms::FormActionList;
using tarvelo::widgets::CellAttributes;
using tarvelo::widgets::CellType;
using tarvelo::widgets::DataGrid;
using tarvelo::widgets::DataGridColumn;
using tarvelo::widgets::SpeedButton;

// Scripts and the main window create list forms by class name.
static const tarvelo::script::RuntimeClass registration(&TKelDBFormList::staticMetaObject);

namespace {

// Navigator images (cxImageListNav32x32).
enum NavImage {
    // Each value is the position of a picture in the navigator image list; createActions hands it
    // to setImageIndex, so changing a number changes which picture that toolbar button shows.
    kNavCrear = 0,
    kNavModificar = 1,
    kNavEliminar = 2,
    kNavCopiar = 3,
    kNavRefrescar = 4,
    kNavBuscar = 5,
    kNavSeleccionar = 6,
    kNavExportar = 7,
    kNavEnviar = 8,
    kNavImprimir = 9,
    kNavFiltrar = 10,
    kNavConfigurar = 11,
};

// Small buttons (cxImageListButtons16x16 / 32x32).
constexpr int kSortDescendingImage = 13;
// wwDataGridCustomAfterDrawCell picks one of these two by the grid's sortDescending flag, and uses
// the same index in both the 16 and 32 pixel button lists.
constexpr int kSortAscendingImage = 14;

// The table named after FROM in a SELECT text ("SELECT * FROM Paises ORDER BY Nombre": Paises).
QString tableAfterFrom(const QString &sql)
{
    // Built once. The word boundary keeps "XFROM" from matching, and the capture stops at a space,
    // ';', ',' or a parenthesis: "select a from t1, t2" gives "t1", and "FROM (SELECT" fails at
    // that FROM and looks for a later one.
    static const QRegularExpression from(QStringLiteral("\\bFROM\\s+([^\\s;,()]+)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = from.match(sql);
    // With no FROM in the text the result is empty, and FormCreate then builds "SELECT * FROM "
    // with no table after it.
    return match.hasMatch() ? match.captured(1) : QString();
}

// A positive integer entry of a field definition's layout keys; 0 when absent or not a number.
int positiveEntry(const NameValueList &entries, const QString &name)
{
    bool ok = false;
    const int value = entries.value(name).trimmed().toInt(&ok);
    // Worked: " 120 " gives 120; "-5", "0" and "abc" give 0; callers treat 0 as "not set".
    return ok && value > 0 ? value : 0;
}

// Pairs beginColumnsUpdate with endColumnsUpdate, so the end call also runs when FieldByName
// throws inside the columns loop.
struct ColumnsUpdate {
    explicit ColumnsUpdate(DataGrid *grid) : grid(grid) { grid->beginColumnsUpdate(); }
    ~ColumnsUpdate() { grid->endColumnsUpdate(); }
    DataGrid *grid;
};

// Same pairing for beginUpdate and endUpdate, held across the index change and the move to the
// first row in sortByColumn.
struct GridUpdate {
    explicit GridUpdate(DataGrid *grid) : grid(grid) { grid->beginUpdate(); }
    ~GridUpdate() { grid->endUpdate(); }
    DataGrid *grid;
};

// Keeps the bound grid and controls from following each Close, Open and refresh in FormCreate;
// EnableControls runs when the block ends, even on an exception.
struct ControlsDisabled {
    explicit ControlsDisabled(tarvelo::dataset::DataSet *set) : set(set) { set->DisableControls(); }
    ~ControlsDisabled() { set->EnableControls(); }
    tarvelo::dataset::DataSet *set;
};

} // namespace

// The widget has no Qt parent, so it is a top-level window owned through the component owner list.
// setupUi must run before createComponents, which copies the designed pointers, and createActions
// uses SpeedButtonExportar and the other buttons those copies set.
TKelDBFormList::TKelDBFormList(QObject *owner) : QWidget(nullptr), ui(std::make_unique<Ui::TKelDBFormList>())
{
    ui->setupUi(this);
    // A new list starts on top; setFormStyle with any style other than StayOnTop clears the flag.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    createComponents();
    createActions();
    tarvelo::component::ownDesignedChildren(this);
    if (owner)
        tarvelo::component::addComponent(owner, this);
}

TKelDBFormList::~TKelDBFormList()
{
    // kelScript is freed here and the pointer cleared.
    delete kelScript;
    kelScript = nullptr;
}

void TKelDBFormList::createComponents()
{
    using tarvelo::component::addComponent;
    // The designed widgets are copied into the public members, where handlers and scripts find
    // them by these names.
    PanelContainer = ui->PanelContainer;
    UniPanelLogo = ui->UniPanelLogo;
    LabelInfo = ui->LabelInfo;
    ToolBarNav = ui->ToolBarNav;
    EditSearch = ui->EditSearch;
    wwSearchBox = ui->wwSearchBox;
    wwDataGrid = ui->wwDataGrid;
    wwListBoxColumns = ui->wwListBoxColumns;
    PanelFiltrar = ui->PanelFiltrar;
    SpeedButtonExportar = ui->SpeedButtonExportar;
    SpeedButtonFiltrar = ui->SpeedButtonFiltrar;
    SpeedButtonConfigurar = ui->SpeedButtonConfigurar;

    // Non-visual components come first, so that the grid and the controls bound to them are
    // freed before them.
    QueryMaster = new tarvelo::dataset::Query(DataModuleMain ? DataModuleMain->FDConnectionLocal : nullptr, this);
    QueryMaster->setObjectName(QStringLiteral("QueryMaster"));
    addComponent(this, QueryMaster);
    // DirectConnection runs the handler inside the open call, so the load mask appears before the
    // query works, not after it.
    connect(QueryMaster, &tarvelo::dataset::DataSet::beforeOpen, this,
            [this](tarvelo::dataset::DataSet *set) { QueryMasterBeforeOpen(set); }, Qt::DirectConnection);

    // The grid reads this binding's data source, so it shows QueryMaster's rows.
    BindSourceDB = new tarvelo::widgets::BindSourceDB(this);
    BindSourceDB->setObjectName(QStringLiteral("BindSourceDB"));
    BindSourceDB->setDataSet(QueryMaster);

    DataSourceMaster = new tarvelo::dataset::DataSource(this);
    DataSourceMaster->setObjectName(QStringLiteral("DataSourceMaster"));
    addComponent(this, DataSourceMaster);
    // No dataset is given to this binding here.
    BindSourceDBMaster = new tarvelo::widgets::BindSourceDB(this);
    BindSourceDBMaster->setObjectName(QStringLiteral("BindSourceDBMaster"));

    createEditBufferComponents();

    BindingsList = new QObject(this);
    BindingsList->setObjectName(QStringLiteral("BindingsList"));
    addComponent(this, BindingsList);

    // Every timer starts disabled and passes itself to its handler as Sender; each handler below
    // turns its own timer off first, so enabling one makes it fire once.
    auto timer = [this](const char *name, int interval, void (TKelDBFormList::*handler)(QObject *)) {
        auto *t = new Timer(this);
        t->setObjectName(QString::fromLatin1(name));
        t->setEnabled(false);
        t->setInterval(interval);
        if (handler)
            t->setOnTimer([this, handler, t] { (this->*handler)(t); });
        return t;
    };
    // At 10 ms these run their handler soon after control returns to the event loop; the search
    // waits 750 ms.
    TimerDataChanged = timer("TimerDataChanged", 10, &TKelDBFormList::TimerDataChangedTimer);
    TimerAfterCreate = timer("TimerAfterCreate", 10, &TKelDBFormList::TimerAfterCreateTimer);
    TimerDelaySearch = timer("TimerDelaySearch", 750, &TKelDBFormList::TimerDelaySearchTimer);
    TimerFree = timer("TimerFree", 10, &TKelDBFormList::TimerFreeTimer);

    PopupMenuExport = new QMenu(this);
    PopupMenuExport->setObjectName(QStringLiteral("PopupMenuExport"));
    addComponent(this, PopupMenuExport);
    // Each item is named and registered as a component so it can be found by that name; no
    // triggered handler is connected here.
    for (const auto &[name, text] : {std::pair{"MenuItemHTML", "HTML"}, std::pair{"MenuItemXLS", "Excel"},
                                     std::pair{"MenuItemTxt", "Texto"}, std::pair{"MenuItemXML", "XML"}}) {
        QAction *item = PopupMenuExport->addAction(QString::fromUtf8(text));
        item->setObjectName(QString::fromLatin1(name));
        addComponent(this, item);
    }

    // The grid: read-only, whole rows, titles that sort, columns the user may size and move.
    DataGrid *grid = wwDataGrid;
    grid->setDataSource(BindSourceDB->dataSource());
    grid->setEditable(false);
    grid->setShowTitles(true);
    grid->setColumnsResizable(true);
    grid->setColumnsMovable(true);
    grid->setRowSelect(true);
    grid->setAlwaysShowSelection(true);
    grid->setWordWrap(true);
    grid->setSelectionColor(QColor(0xE2, 0xEF, 0xF8));
    grid->setFooterHeight(30);
    // The draw hook adds the sort arrow to title cells; the key hook turns Enter into Modificar.
    grid->setOnCustomAfterDrawCell([this](DataGrid *g, CellAttributes &cell) { wwDataGridCustomAfterDrawCell(g, cell); });
    grid->setOnBeforeKeyDown([this](QObject *sender, int &key, QChar &keyChar, Qt::KeyboardModifiers shift) {
        wwDataGridBeforeKeyDown(sender, key, keyChar, shift);
    });
    // Moves record in the grid's tag whether the left button is held; mouseReleased reads it to
    // tell a drag from a click on a title.
    connect(grid, &DataGrid::mouseMoved, this,
            [this, grid](Qt::MouseButtons buttons, const QPoint &pos) { wwDataGridMouseMove(grid, buttons, pos); });
    connect(grid, &DataGrid::mouseReleased, this,
            [this, grid](Qt::MouseButton button, const QPoint &pos) { wwDataGridMouseUp(grid, button, pos); });
    connect(grid, &DataGrid::cellDoubleClicked, this,
            [this, grid](const DataGrid::Cell &cell) { wwDataGridDblClick(grid, cell.row); });

    // textEdited fires only for the user's own typing, not for setText, so setting the box from
    // code starts no search.
    connect(wwSearchBox, &QLineEdit::textEdited, this, [this] { wwSearchBoxTyping(wwSearchBox); });
    createListTools();
}

void TKelDBFormList::createActions()
{
    ActionList1 = new FormActionList(this, QStringLiteral("ActionList1"));
    // Runs for every action of the list and shows the load mask.
    ActionList1->setOnExecute([this](FormAction *action) { ActionList1Execute(action); });

    // Execute and update handlers are optional; an action with no update handler keeps whatever
    // enabling it is given.
    auto action = [this](const char *name, const QString &caption,
                         void (TKelDBFormList::*execute)(QObject *) = nullptr,
                         void (TKelDBFormList::*update)(QObject *) = nullptr) {
        auto *a = new FormAction(ActionList1, QString::fromLatin1(name), caption);
        if (execute)
            a->setOnExecute([this, execute](FormAction *sender) { (this->*execute)(sender); });
        if (update)
            a->setOnUpdate([this, update](FormAction *sender) { (this->*update)(sender); });
        return a;
    };
    DataSetInsert1 = action("DataSetInsert1", QStringLiteral("Crear"), &TKelDBFormList::DataSetInsert1Execute,
                            &TKelDBFormList::DataSetInsert1Update);
    DataSetEdit1 = action("DataSetEdit1", QStringLiteral("Modificar"), &TKelDBFormList::DataSetEdit1Execute,
                          &TKelDBFormList::DataSetEdit1Update);
    DataSetDelete1 = action("DataSetDelete1", QStringLiteral("Eliminar"), &TKelDBFormList::DataSetDelete1Execute,
                            &TKelDBFormList::DataSetDelete1Update);
    // Copying shares Modificar's update step: both need a current row. That step enables its
    // Sender, so it sets the copy action itself, and also sets SpeedButtonExportar.
    DataSetCopy = action("DataSetCopy", QStringLiteral("Copiar"), &TKelDBFormList::DataSetCopyExecute,
                         &TKelDBFormList::DataSetEdit1Update);
    ActionRefrescar = action("ActionRefrescar", QStringLiteral("Refrescar"), &TKelDBFormList::ActionRefrescarExecute);
    ActionSeleccionar = action("ActionSeleccionar", QStringLiteral("Seleccionar"),
                               &TKelDBFormList::ActionSeleccionarExecute, &TKelDBFormList::ActionSeleccionarUpdate);
    // Actions without a handler of their own, there for scripts.
    ActionBuscar = action("ActionBuscar", QStringLiteral("Buscar"));
    ActionConsultarRegistros = action("ActionConsultarRegistros", QStringLiteral("Consultar número de registros"));
    ActionAjustarGrid = action("ActionAjustarGrid", QStringLiteral("Ajustar rejilla de datos"));
    ActionPrintGrid = action("ActionPrintGrid", QStringLiteral("Imprimir listado..."));
    ActionReminder = action("ActionReminder", QStringLiteral("Avisar"));
    ActionExcel = action("ActionExcel", QStringLiteral("Exportar"));
    ActionEnviar = action("ActionEnviar", QStringLiteral("Enviar"));
    ActionImprimir = action("ActionImprimir", QStringLiteral("Imprimir"));
    for (FormAction *hidden : {ActionBuscar, ActionEnviar, ActionImprimir})
        hidden->setVisible(false);

    // Without a data module the buttons get no image list.
    tarvelo::ui::ImageList *nav = DataModuleMain ? DataModuleMain->cxImageListNav32x32 : nullptr;
    auto button = [nav](SpeedButton *b, int image, FormAction *a) {
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setImages(nav);
        b->setImageIndex(image);
        tarvelo::forms::bindButton(b, a);
    };
    button(ui->SpeedButton1, kNavCrear, DataSetInsert1);
    button(ui->SpeedButton3, kNavModificar, DataSetEdit1);
    button(ui->SpeedButton2, kNavEliminar, DataSetDelete1);
    button(ui->SpeedButton9, kNavCopiar, DataSetCopy);
    button(ui->SpeedButton7, kNavRefrescar, ActionRefrescar);
    button(ui->SpeedButton8, kNavBuscar, ActionBuscar);
    button(ui->SpeedButton6, kNavSeleccionar, ActionSeleccionar);
    button(ui->SpeedButton4, kNavEnviar, ActionEnviar);
    button(ui->SpeedButton5, kNavImprimir, ActionImprimir);
    // These three are not bound to actions; they show only their icon, except Exportar, which is
    // switched back to text under the icon just below.
    for (auto [b, image] : {std::pair{SpeedButtonExportar, int(kNavExportar)}, std::pair{SpeedButtonFiltrar, int(kNavFiltrar)},
                            std::pair{SpeedButtonConfigurar, int(kNavConfigurar)}}) {
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        b->setImages(nav);
        b->setImageIndex(image);
    }
    SpeedButtonExportar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
}

QObject *TKelDBFormList::queryMasterObject() const
{
    return QueryMaster;
}

void TKelDBFormList::setFormStyle(FormStyleKind style)
{
    // StayOnTop also decides, elsewhere in this file, whether Seleccionar is offered and whether
    // closing waits for TimerFree.
    m_formStyle = style;
    setWindowFlag(Qt::WindowStaysOnTopHint, style == FormStyleKind::StayOnTop);
}

// ---------------------------------------------------------------------------------------------
// Creation

void TKelDBFormList::FormCreate(QObject *)
{
    TDataModuleMain *dm = DataModuleMain;
    // DataModuleMain is used without a check in this method and must exist.
    dm->kelLoadMask(QString(), true);

    // Worked: sSQL "SELECT * FROM Paises ORDER BY Nombre" gives "SELECT * FROM Paises", which the
    // empty open and the delayed search use.
    sSQLEdit = QStringLiteral("SELECT * FROM ") + tableAfterFrom(sSQL);
    bEnabledActions = true;

    {
        ControlsDisabled quiet(QueryMaster);
        // A condition no row meets: the table's fields without reading its rows.
        QueryMaster->Close();
        // In SQL a comparison with NULL is never true, so the query opens with the table's fields
        // and no rows.
        QueryMaster->setSQL(sSQLEdit + QStringLiteral(" WHERE RowKey=NULL "));
        QueryMaster->Open();
        // All fields start hidden and not required; only the fields of the designed grid columns
        // are made visible again.
        for (Field *field : QueryMaster->fields()) {
            field->setRequired(false);
            field->setVisible(false);
        }
        for (DataGridColumn *column : wwDataGrid->columns())
            QueryMaster->FieldByName(column->fieldName())->setVisible(true);

        // The edit buffer is made while the query has its fields; the refresh then loads the real
        // rows with sSQL.
        createEditBuffer();
        ActionRefrescar->Execute();
    }

    // The CAMPOS columns come before the grid layout step, which FormClose calls again with true.
    addCamposColumns();
    dm->SetGridLayout(this, tarvelo::component::componentClassName(this), false);
    dm->SetMainConfig(this);
    LabelInfo->setText(windowTitle());
    LabelInfo->adjustSize(); // placed by hand: it grows with its text as with its font
    // Only a RecordFormLink record form gets the related components and the shown field names.
    if (auto *record = dynamic_cast<RecordFormLink *>(pFormEdit)) {
        record->CreateRelatedComponents(sTabla, DataSourceMaster);
        record->nameFieldsAsShown(ClientDataSetMaster);
    }
    // TimerAfterCreateTimer then runs after creation has returned to the event loop.
    TimerAfterCreate->setEnabled(true);
    resize(800, 400);

    // The filter panel ends hidden in both branches; with a preset filter the filter is applied
    // and the filter button's click handler then runs.
    if (!QueryMaster->Filter().isEmpty()) {
        QueryMaster->setFiltered(true);
        PanelFiltrar->setVisible(false);
        SpeedButtonFiltrarClick(this);
    } else {
        PanelFiltrar->setVisible(false);
    }
}

// One grid column per CAMPOS row of the table, in the definitions' one order, with the width and
// position of their layout keys.
void TKelDBFormList::addCamposColumns()
{
    // The data module's shared query is reused: its previous SQL is replaced by the definitions
    // query.
    tarvelo::dataset::Query *campos = DataModuleMain->Query;
    campos->Close();
    campos->setSQL(tarvelo::data::fieldDefinitionsSql(sTabla));
    campos->Open();
    ColumnsUpdate update(wwDataGrid);
    for (campos->First(); !campos->Eof(); campos->Next()) {
        // Each line is one key, as the record form reads them.
        const NameValueList entries(
            tarvelo::forms::propertiesAsCommaText(campos->FieldByName(QStringLiteral("Propiedades"))->AsString()));
        DataGridColumn *column = wwDataGrid->addColumn(campos->FieldByName(QStringLiteral("Campo"))->AsString(),
                                                       campos->FieldByName(QStringLiteral("Etiqueta"))->AsString());
        // A yes/no field shows a box, as the designed ones do, not its text "True" or "False".
        const QString tipo = campos->FieldByName(QStringLiteral("Tipo"))->AsString();
        if (tipo == QStringLiteral("Sí/No"))
            column->setControlType(tarvelo::widgets::ColumnControl::CheckBox);
        // A number shows in the format its kind names, as in the record forms' grids; the set-up
        // step that follows turns the keyword into the account's format.
        if (const QString kind = campos->FieldByName(QStringLiteral("Valores"))->AsString();
            tipo == QStringLiteral("Número") && TDataModuleMain::isFormatKeyword(kind))
            column->setDisplayFormat(kind);
        if (const int width = positiveEntry(entries, QStringLiteral("Width")))
            column->setWidth(width);
        // An index of 0 is read as unset and leaves the column last; since rows arrive in order, a
        // later move can shift a column placed earlier.
        if (const int index = positiveEntry(entries, QStringLiteral("Index")))
            wwDataGrid->moveColumn(wwDataGrid->columnIndex(column), index);
    }
}

void TKelDBFormList::TimerAfterCreateTimer(QObject *)
{
    TimerAfterCreate->setEnabled(false);
    // Set only here, so the refresh run inside FormCreate stays silent and later refreshes tell
    // the user.
    m_tellsRefreshFailure = true;
    // The record form finds the list's DataSourceMaster through its parent; it stays a window.
    if (pFormEdit && pFormEdit->parentWidget() != this)
        pFormEdit->setParent(this, pFormEdit->windowFlags() | Qt::Window);
    CompileScript();
}

// ---------------------------------------------------------------------------------------------
// Closing

void TKelDBFormList::FormClose(QObject *, bool &hide)
{
    // The grid layout is stored whenever the form closes, before deciding whether it is freed now
    // or later.
    DataModuleMain->SetGridLayout(this, tarvelo::component::componentClassName(this), true);
    hide = m_formStyle == FormStyleKind::StayOnTop;
    if (hide)
        TimerFree->setEnabled(true);
}

// The close is always accepted. A StayOnTop list is freed once TimerFree fires; any other is freed
// on the next turn of the event loop.
void TKelDBFormList::closeEvent(QCloseEvent *event)
{
    bool hide = false;
    FormClose(this, hide);
    event->accept();
    if (!hide)
        deleteLater();
}

void TKelDBFormList::showEvent(QShowEvent *event)
{
    // Shown on its own (a selection list), the form opens centred on the screen, as designed.
    if (!m_placed && isWindow()) {
        m_placed = true;
        if (QScreen *screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
        tarvelo::ui::keepOnScreen(this);
    }
    QWidget::showEvent(event);
}

void TKelDBFormList::TimerFreeTimer(QObject *)
{
    TimerFree->setEnabled(false);
    deleteLater();
}

// ---------------------------------------------------------------------------------------------
// Grid

void TKelDBFormList::wwDataGridMouseMove(QObject *Sender, Qt::MouseButtons Buttons, const QPoint &)
{
    // The tag is 1 while the left button is held during a move and 0 otherwise; nothing else here
    // resets it.
    tarvelo::component::setTag(Sender, Buttons.testFlag(Qt::LeftButton) ? 1 : 0);
}

void TKelDBFormList::wwDataGridMouseUp(QObject *Sender, Qt::MouseButton, const QPoint &pos)
{
    // A release that ends a drag (a column sized or moved) does not sort.
    if (tarvelo::component::tag(Sender) == 1)
        return;
    const DataGrid::Cell cell = wwDataGrid->cellAt(pos);
    if (cell.isTitle())
        sortByColumn(cell.column);
}

void TKelDBFormList::sortByColumn(int index)
{
    DataGridColumn *column = wwDataGrid->column(index);
    if (!column)
        return;
    const QString previous = wwDataGrid->sortField();
    wwDataGrid->setSortField(column->fieldName());
    // Worked: clicking Nombre sorts ascending, clicking it again descending; clicking another
    // column starts that one ascending.
    wwDataGrid->setSortDescending(previous == column->fieldName() ? !wwDataGrid->sortDescending() : false);
    GridUpdate update(wwDataGrid);
    // Worked: a descending sort on Nombre sets "Nombre:D", an ascending one "Nombre:A".
    QueryMaster->setIndexFieldNames(column->fieldName()
                                    + (wwDataGrid->sortDescending() ? QStringLiteral(":D") : QStringLiteral(":A")));
    QueryMaster->First();
}

void TKelDBFormList::wwDataGridCustomAfterDrawCell(QObject *Sender, CellAttributes &cell)
{
    auto *grid = qobject_cast<DataGrid *>(Sender);
    // The arrow is drawn only on the title cell of the sorted column.
    if (!grid || cell.type != CellType::Title || !cell.column || !cell.painter)
        return;
    if (grid->sortField().isEmpty() || cell.column->fieldName() != grid->sortField())
        return;
    // A screen scale of 1 or less takes the 16 pixel list, anything larger the 32 pixel one.
    const bool small = DataModuleMain->GetScreenScale() <= 1;
    tarvelo::ui::ImageList *images = small ? DataModuleMain->cxImageListButtons16x16 : DataModuleMain->cxImageListButtons32x32;
    const int size = small ? 16 : 32;
    if (!images)
        return;
    // The arrow sits on the cell's right edge, centred vertically: with rect.right() 200 and size
    // 16 it starts at x 185.
    const QRect target(cell.rect.right() - size + 1, cell.rect.center().y() - size / 2, size, size);
    images->draw(*cell.painter, target, grid->sortDescending() ? kSortDescendingImage : kSortAscendingImage, size);
}

void TKelDBFormList::wwDataGridBeforeKeyDown(QObject *, int &Key, QChar &, Qt::KeyboardModifiers)
{
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
        // Update recomputes the enabling first, so Enter acts only when Modificar would be allowed
        // right now.
        DataSetEdit1->Update();
        if (DataSetEdit1->isEnabled())
            DataSetEdit1->Execute();
    }
}

void TKelDBFormList::wwDataGridDblClick(QObject *, int row)
{
    if (row == -1) // the title row
        return;
    // Selection wins over editing: in a StayOnTop list with rows a double click selects and closes
    // rather than opening the record.
    ActionSeleccionar->Update();
    if (ActionSeleccionar->isEnabled()) {
        ActionSeleccionar->Execute();
        return;
    }
    DataSetEdit1->Update();
    if (DataSetEdit1->isEnabled())
        DataSetEdit1->Execute();
}

// ---------------------------------------------------------------------------------------------
// Search

void TKelDBFormList::wwSearchBoxTyping(QObject *)
{
    TimerDelaySearch->setEnabled(false);
    // Turning it off and on again restarts the 750 ms count, so the search runs 750 ms after the
    // last keystroke.
    TimerDelaySearch->setEnabled(true);
}

void TKelDBFormList::TimerDelaySearchTimer(QObject *)
{
    TimerDelaySearch->setEnabled(false);
    // The search runs over sSQLEdit, the plain SELECT of the table, with the box's text.
    DataModuleMain->kelSearchSQL(QueryMaster, sSQLEdit, wwSearchBox->text(), QString());
}

// ---------------------------------------------------------------------------------------------
// Actions

void TKelDBFormList::ActionList1Execute(QObject *)
{
    DataModuleMain->kelLoadMask(QString(), true);
}

void TKelDBFormList::QueryMasterBeforeOpen(QObject *)
{
    // The query can open while no data module exists; the mask is then skipped.
    if (DataModuleMain)
        DataModuleMain->kelLoadMask(QString(), true);
}

void TKelDBFormList::DataSetInsert1Execute(QObject *)
{
    DataSetAction(QStringLiteral("INSERT"));
}

void TKelDBFormList::DataSetEdit1Execute(QObject *)
{
    DataSetAction(QStringLiteral("UPDATE"));
}

void TKelDBFormList::DataSetDelete1Execute(QObject *)
{
    DataSetAction(QStringLiteral("DELETE"));
}

void TKelDBFormList::DataSetCopyExecute(QObject *)
{
    DataSetAction(QStringLiteral("COPY"));
}

void TKelDBFormList::ActionRefrescarExecute(QObject *)
{
    // The table's entities are queried first; the list then reopens with sSQL.
    DataModuleMain->QueryEntities(sTabla, pDataSetToUpdate);
    QueryMaster->Close();
    QueryMaster->setSQL(sSQL);
    QueryMaster->Open();
    if (m_tellsRefreshFailure)
        tellRefreshFailure();
}

void TKelDBFormList::tellRefreshFailure()
{
    // Only a table listed among the incomplete pulls shows the warning.
    if (!DataModuleMain->incompletePulls().contains(sTabla))
        return;
    const tarvelo::ui::FailureText failure = DataModuleMain->pullFailure(sTabla);
    tarvelo::ui::dialogs().messageWithDetail(
        tarvelo::ui::MessageKind::Warning,
        QStringLiteral("No se pudo actualizar «%1» desde la nube. %2\nLa lista muestra los datos guardados en este equipo.")
            .arg(windowTitle(), failure.text),
        failure.detail, tarvelo::ui::Button::Ok);
}

bool TKelDBFormList::accountWritable()
{
    // With no data module the account counts as writable.
    return !DataModuleMain || !DataModuleMain->isReadOnlyAccount();
}

void TKelDBFormList::DataSetInsert1Update(QObject *)
{
    // Crear needs only an open query; the next steps also need a current row.
    DataSetInsert1->setEnabled(bEnabledActions && QueryMaster->Active() && accountWritable());
}

void TKelDBFormList::DataSetEdit1Update(QObject *Sender)
{
    const bool enabled = bEnabledActions && QueryMaster->Active() && !QueryMaster->IsEmpty();
    if (auto *action = qobject_cast<FormAction *>(Sender))
        action->setEnabled(enabled && accountWritable());
    // Exportar follows the rows alone, with no check of the account.
    SpeedButtonExportar->setEnabled(enabled);
}

void TKelDBFormList::DataSetDelete1Update(QObject *)
{
    DataSetDelete1->setEnabled(bEnabledActions && QueryMaster->Active() && !QueryMaster->IsEmpty()
                               && accountWritable());
}

void TKelDBFormList::ActionSeleccionarUpdate(QObject *)
{
    // Offered only in a StayOnTop list with rows; otherwise the action is also hidden.
    const bool enabled =
        QueryMaster->Active() && !QueryMaster->IsEmpty() && m_formStyle == FormStyleKind::StayOnTop;
    ActionSeleccionar->setEnabled(enabled);
    ActionSeleccionar->setVisible(enabled);
}

void TKelDBFormList::ActionSeleccionarExecute(QObject *)
{
    if (QObject *target = tarvelo::component::tagObject(this)) {
        // An unknown field throws here, and the list stays open.
        const QString text = QueryMaster->FieldByName(tarvelo::component::tagString(this))->AsString();
        // The value goes to a "Text" property when the target has one, else to "text".
        const char *property = target->metaObject()->indexOfProperty("Text") >= 0 ? "Text" : "text";
        target->setProperty(property, text);
    }
    // The modal result is set before close, which then runs closeEvent and the FormClose step.
    setModalResult(1);
    close();
}
