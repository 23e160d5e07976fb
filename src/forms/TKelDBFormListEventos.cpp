/*
 * Builds the calendar list, in two steps. buildComponents puts a planner above the base grid in a
 * splitter, adds the view buttons, the slot-length menu and the done filter, and replaces several
 * base handlers. EventsFormCreate then sets the table, query, record form, columns and planner
 * settings, and refreshes. A database adapter over QueryMaster fills the planner and reloads it
 * after each open, refresh, post, delete and navigation. The public constructor runs both steps;
 * the protected one, with create false, leaves EventsFormCreate to a derived constructor.
 */
#include "TKelDBFormListEventos.h"

#include "FormActionList.h"

#include "data/TDataModuleMain.h"
#include "platform/component/Ownership.h"
#include "platform/component/Tags.h"
#include "platform/component/Timer.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/Query.h"
#include "platform/dataset/TableObject.h"
#include "platform/script/RuntimeClasses.h"
#include "platform/ui/ImageList.h"
#include "platform/util/WallClock.h"
#include "platform/widgets/BindSourceDB.h"
#include "platform/widgets/DataChangeHandler.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridCell.h"
#include "platform/widgets/DataGridColumn.h"
#include "platform/widgets/Planner.h"
#include "platform/widgets/PlannerDatabaseAdapter.h"
#include "platform/widgets/Rectangle.h"
#include "platform/widgets/SpeedButton.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QSplitter>

#include <cmath>

using tarvelo::dataset::Field;
using tarvelo::forms::FormAction;
using tarvelo::widgets::CellAttributes;
using tarvelo::widgets::CellType;
using tarvelo::widgets::DataGrid;
using tarvelo::widgets::Planner;
using tarvelo::widgets::PlannerDatabaseAdapter;
using tarvelo::widgets::PlannerItem;
using tarvelo::widgets::SpeedButton;

static const tarvelo::script::RuntimeClass registration(&TKelDBFormListEventos::staticMetaObject);

namespace {

// Navigator images of the view buttons.
constexpr int kNavDia = 18;
constexpr int kNavSemana = 20;
constexpr int kNavMes = 21;

// Without a factory of its own the list makes the record form registered by class name.
QWidget *recordFormByClassName(TKelDBFormList *owner)
{
    // Takes the first registered class named TKelDBFormEventos that yields a widget, with the list
    // as owner. An object that is not a widget is deleted and the search goes on; if nothing fits,
    // the result is null.
    for (const QMetaObject *meta : tarvelo::script::runtimeclasses::all()) {
        if (qstrcmp(meta->className(), "TKelDBFormEventos") != 0)
            continue;
        QObject *made = meta->newInstance(Q_ARG(QObject *, owner));
        if (auto *form = qobject_cast<QWidget *>(made))
            return form;
        delete made;
    }
    return nullptr;
}

// The default factory; setEventRecordFormFactory restores it whenever it is given null.
EventRecordFormFactory g_recordFormFactory = &recordFormByClassName;

// The activity colour: the number truncated, its low 32 bits an ARGB value used as it is.
QColor activityColor(const QVariant &value)
{
    bool ok = false;
    // Worked example: 4278190335.7 truncates to 4278190335, which is 0xFF0000FF, an opaque blue;
    // -1 masks to 0xFFFFFFFF, opaque white. A non-number, NaN or infinity gives a fully
    // transparent colour.
    const double number = value.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return QColor::fromRgba(0);
    return QColor::fromRgba(QRgb(quint32(qint64(std::trunc(number)) & 0xFFFFFFFFll)));
}

// Begins a planner update when made and ends it when destroyed, so every setting made in the scope
// is applied as one batch, even on an early return. It cannot be copied, so endUpdate runs only
// once.
struct PlannerBatch {
    explicit PlannerBatch(Planner *planner) : planner(planner) { planner->beginUpdate(); }
    ~PlannerBatch() { planner->endUpdate(); }
    PlannerBatch(const PlannerBatch &) = delete;
    PlannerBatch &operator=(const PlannerBatch &) = delete;
    Planner *planner;
};

} // namespace

void setEventRecordFormFactory(EventRecordFormFactory factory)
{
    g_recordFormFactory = factory ? factory : &recordFormByClassName;
}

// Delegates with create false, so that all components exist before EventsFormCreate runs here.
TKelDBFormListEventos::TKelDBFormListEventos(QObject *owner) : TKelDBFormListEventos(owner, false)
{
    EventsFormCreate(this);
}

TKelDBFormListEventos::TKelDBFormListEventos(QObject *owner, bool create) : TKelDBFormList(owner)
{
    setWindowTitle(QStringLiteral("Calendario"));
    buildComponents();
    if (create)
        EventsFormCreate(this);
}

void TKelDBFormListEventos::buildComponents()
{
    using tarvelo::component::addComponent;

    // The planner above the grid, a splitter between them.
    auto *gridLayout = findChild<QBoxLayout *>(QStringLiteral("LayoutGrid"));
    // The splitter takes the grid's place in LayoutGrid, at the grid's index or at 0 if the grid
    // is not in it. Without that layout the splitter is placed in no layout.
    Splitter = new QSplitter(Qt::Vertical, wwDataGrid->parentWidget());
    Splitter->setObjectName(QStringLiteral("Splitter"));
    Splitter->setChildrenCollapsible(false);
    TMSFNCPlanner = new Planner(Splitter);
    TMSFNCPlanner->setObjectName(QStringLiteral("TMSFNCPlanner"));
    if (gridLayout) {
        const int at = gridLayout->indexOf(wwDataGrid);
        gridLayout->removeWidget(wwDataGrid);
        gridLayout->insertWidget(at < 0 ? 0 : at, Splitter, 1);
    }
    Splitter->addWidget(TMSFNCPlanner);
    Splitter->addWidget(wwDataGrid);
    // Children cannot collapse, so the grid can shrink to 20 pixels but not vanish. Extra height
    // goes to the planner, and the split starts at 300 over 92.
    wwDataGrid->setMinimumHeight(20);
    Splitter->setStretchFactor(0, 1);
    Splitter->setStretchFactor(1, 0);
    Splitter->setSizes({300, 92});

    TMSFNCPlannerDatabaseAdapter = new PlannerDatabaseAdapter(this);
    TMSFNCPlannerDatabaseAdapter->setObjectName(QStringLiteral("TMSFNCPlannerDatabaseAdapter"));
    addComponent(this, TMSFNCPlannerDatabaseAdapter);
    TMSFNCPlannerDatabaseAdapter->setPlanner(TMSFNCPlanner);
    TMSFNCPlannerDatabaseAdapter->setDataSet(QueryMaster);
    // The adapter builds its items from QueryMaster through these seven field names.
    TMSFNCPlannerDatabaseAdapter->setMapping({QStringLiteral("Asunto"), QStringLiteral("Mensaje"), QStringLiteral("Comienzo"),
                                              QStringLiteral("Fin"), QStringLiteral("Recurso"), QStringLiteral("ID_EVENTOS"),
                                              QStringLiteral("Recurrencia")});
    // Each item read from a row gets its colour and done flag from QueryMaster's current row. The
    // data set argument goes unused.
    TMSFNCPlannerDatabaseAdapter->setOnItemRead(
        [this](PlannerItem &item, tarvelo::dataset::DataSet *) { TMSFNCPlannerDatabaseAdapterItemRead(TMSFNCPlannerDatabaseAdapter, item); });
    // A double click edits the active item, or inserts when there is none.
    connect(TMSFNCPlanner, &Planner::doubleClicked, this, [this] { TMSFNCPlannerDblClick(TMSFNCPlanner); });
    connect(TMSFNCPlanner, &Planner::afterNavigateToDateTime, this,
            [this] { TMSFNCPlannerAfterNavigateToDateTime(TMSFNCPlanner); });

    PopupMenuPlanner = new QMenu(this);
    PopupMenuPlanner->setObjectName(QStringLiteral("PopupMenuPlanner"));
    addComponent(this, PopupMenuPlanner);
    // Tag 0..6 indexes the minutes table in MenuItem1Click, so these texts and that table must
    // stay in the same order.
    const char *const slotTexts[] = {"5 minutos", "10 minutos", "12 minutos", "15 minutos", "20 minutos", "30 minutos", "1 hora"};
    for (int tag = 0; tag < 7; ++tag) {
        QAction *item = PopupMenuPlanner->addAction(QString::fromUtf8(slotTexts[tag]));
        item->setObjectName(QStringLiteral("MenuItem%1").arg(tag + 1));
        tarvelo::component::setTag(item, tag);
        addComponent(this, item);
        // All items share one handler, which reads the slot length from the tag of the item passed
        // as sender.
        connect(item, &QAction::triggered, this, [this, item] { MenuItem1Click(item); });
    }
    TMSFNCPlanner->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(TMSFNCPlanner, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenuPlanner->popup(TMSFNCPlanner->mapToGlobal(pos)); });

    // The tool bar: no selection, copy, export, filter panel or column chooser here.
    for (const char *name : {"SpeedButton6", "SpeedButton9"}) {
        // The link from the changed signals of ActionSeleccionar and DataSetCopy is cut before
        // hiding, so that a change of those actions no longer reaches these buttons.
        if (auto *button = ToolBarNav->findChild<SpeedButton *>(QString::fromLatin1(name))) {
            for (FormAction *action : {ActionSeleccionar, DataSetCopy})
                disconnect(action, &QAction::changed, button, nullptr);
            button->setVisible(false);
        }
    }
    if (QWidget *image1 = ToolBarNav->findChild<QWidget *>(QStringLiteral("Image1")))
        image1->setVisible(false);
    for (SpeedButton *hidden : {SpeedButtonExportar, SpeedButtonFiltrar, SpeedButtonConfigurar})
        hidden->setVisible(false);

    auto *toolLayout = qobject_cast<QBoxLayout *>(ToolBarNav->layout());
    // at starts at the index of SpeedButtonExportar and moves to the first spacer if there is one.
    // With no layout it stays -1, and place appends.
    int at = toolLayout ? toolLayout->indexOf(SpeedButtonExportar) : -1;
    if (toolLayout) {
        // After the base's buttons, before the stretch that pushes the tools to the right.
        for (int i = 0; i < toolLayout->count(); ++i)
            if (toolLayout->itemAt(i)->spacerItem()) {
                at = i;
                break;
            }
    }
    // Each placed widget moves at forward, so the widgets keep their call order. Example: with the
    // spacer at 8, Día goes to 8, Semana to 9, Mes to 10, the separator to 11, the combo to 12,
    // and the spacer moves to 13.
    auto place = [toolLayout, &at](QWidget *widget) {
        if (!toolLayout)
            return;
        toolLayout->insertWidget(at < 0 ? toolLayout->count() : at, widget);
        if (at >= 0)
            ++at;
    };
    // Without DataModuleMain the view buttons get no image list.
    tarvelo::ui::ImageList *nav = DataModuleMain ? DataModuleMain->cxImageListNav32x32 : nullptr;
    auto viewButton = [&](const char *name, const QString &text, int image) {
        auto *button = new SpeedButton(ToolBarNav);
        button->setObjectName(QString::fromLatin1(name));
        button->setText(text);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setImages(nav);
        button->setImageIndex(image);
        // The three buttons share the group "view", so one stays pressed. All three call
        // SpeedButtonDiaClick, which tells them apart by sender.
        button->setStaysPressed(true);
        button->setGroupName(QStringLiteral("view"));
        connect(button, &QAbstractButton::clicked, this, [this, button] { SpeedButtonDiaClick(button); });
        place(button);
        return button;
    };
    SpeedButtonDia = viewButton("SpeedButtonDia", QStringLiteral("Día"), kNavDia);
    SpeedButtonSemana = viewButton("SpeedButtonSemana", QStringLiteral("Semana"), kNavSemana);
    SpeedButtonMes = viewButton("SpeedButtonMes", QStringLiteral("Mes"), kNavMes);
    // The day button starts pressed, matching the single-day positions set in EventsFormCreate.
    SpeedButtonDia->setChecked(true);
    auto *separator = new QFrame(ToolBarNav);
    separator->setObjectName(QStringLiteral("Image3"));
    separator->setFrameShape(QFrame::VLine);
    separator->setFrameShadow(QFrame::Sunken);
    Image3 = separator;
    place(separator);
    ComboBoxFiltrar = new QComboBox(ToolBarNav);
    ComboBoxFiltrar->setObjectName(QStringLiteral("ComboBoxFiltrar"));
    ComboBoxFiltrar->addItems({QStringLiteral("Ver todos"), QStringLiteral("Pendientes"), QStringLiteral("Realizados")});
    ComboBoxFiltrar->setCurrentIndex(0);
    // activated is emitted only on a user's choice, not on setCurrentIndex, so the initial index
    // sets no filter.
    connect(ComboBoxFiltrar, &QComboBox::activated, this, [this] { ComboBoxFiltrarClosePopup(ComboBoxFiltrar); });
    place(ComboBoxFiltrar);

    // Handlers that take the place of the base's.
    ActionRefrescar->setOnExecute([this](FormAction *sender) { ActionRefrescarExecute(sender); });
    DataSetEdit1->setOnUpdate([this](FormAction *sender) { DataSetEdit1Update(sender); });
    // Copy is enabled by the same planner rule as edit.
    DataSetCopy->setOnUpdate([this](FormAction *sender) { DataSetEdit1Update(sender); });
    DataSetDelete1->setOnUpdate([this](FormAction *sender) { DataSetDelete1Update(sender); });
    wwDataGrid->setOnCustomDrawCell([this](DataGrid *grid, CellAttributes &cell) { wwDataGridCustomDrawCell(grid, cell); });
    wwDataGrid->setOnCustomAfterDrawCell(
        [this](DataGrid *grid, CellAttributes &cell) { wwDataGridCustomAfterDrawCell(grid, cell); });
    connect(QueryMaster, &tarvelo::dataset::DataSet::afterPost, this,
            [this](tarvelo::dataset::DataSet *set) { QueryMasterAfterPost(set); });
    connect(QueryMaster, &tarvelo::dataset::DataSet::afterDelete, this,
            [this](tarvelo::dataset::DataSet *set) { QueryMasterAfterDelete(set); });
    // A search, the filter panel, the done filter and a sort read the rows again: a reopening
    // or a refresh of the query, wherever it comes from.
    for (auto readAgain : {&tarvelo::dataset::DataSet::afterOpen, &tarvelo::dataset::DataSet::afterRefresh})
        connect(QueryMaster, readAgain, this, [this](tarvelo::dataset::DataSet *set) { QueryMasterAfterOpen(set); });
    // The planner, the splitter, the view buttons and the filter list join the form's
    // components like the designed ones (the record form finds the planner there).
    tarvelo::component::ownDesignedChildren(this);
}

void TKelDBFormListEventos::EventsFormCreate(QObject *)
{
    TDataModuleMain *dm = DataModuleMain;
    sTabla = QStringLiteral("EVENTOS");
    sClave = QStringLiteral("ID_EVENTOS");
    sSQL = QStringLiteral("SELECT * FROM Eventos\r\nORDER BY Comienzo DESC");
    pDataSetToUpdate = dm->Eventos;
    sFirstID = QStringLiteral("00001");
    // The factory may return null, in which case the list has no edit form; CrearActividad checks
    // pFormEdit before using it.
    pFormEdit = g_recordFormFactory(this);
    if (pFormEdit)
        tarvelo::component::setTagString(pFormEdit, QStringLiteral("FormEventos"));
    // Only script requests reach the list: the edit buffer's own field changes reach no handler.
    DataSourceMaster->setDataSet(nullptr);
    tarvelo::widgets::setDataChangeHandler(BindSourceDBMaster->dataSource(), {});
    SetDataSources();

    using tarvelo::widgets::ColumnControl;
    wwDataGrid->addColumn(QStringLiteral("ID_EVENTOS"), QStringLiteral("Evento"), 70);
    wwDataGrid->addColumn(QStringLiteral("ID_ACTIVIDADES"), QStringLiteral("Color"), 100);
    wwDataGrid->addColumn(QStringLiteral("Actividad"), QStringLiteral("Actividad"), 120);
    // Comienzo feeds two columns: the date and the start time.
    wwDataGrid->addColumn(QStringLiteral("Comienzo"), QStringLiteral("Fecha"), 90)->setControlType(ColumnControl::DateTime);
    wwDataGrid->addColumn(QStringLiteral("Comienzo"), QStringLiteral("Inicio"), 50)->setControlType(ColumnControl::Time);
    wwDataGrid->addColumn(QStringLiteral("Fin"), QStringLiteral("Fin"), 50)->setControlType(ColumnControl::Time);
    wwDataGrid->addColumn(QStringLiteral("Asunto"), QStringLiteral("Asunto"), 200);
    wwDataGrid->addColumn(QStringLiteral("ID_CONTACTOS"), QStringLiteral("Id."), 50);
    wwDataGrid->addColumn(QStringLiteral("Nombre"), QStringLiteral("Nombre"), 200);
    for (const char *hidden : {"Mensaje", "Recurrencia", "Recurso"})
        wwDataGrid->addColumn(QString::fromLatin1(hidden), QString::fromLatin1(hidden))->setVisible(false);
    wwDataGrid->addColumn(QStringLiteral("Realizado"), QStringLiteral("Realizado"), 63)->setControlType(ColumnControl::CheckBox);

    // The base creation runs after the columns exist and before the planner settings below.
    FormCreate(this);

    {
        // The batch ends at the closing brace, before the interval is read, so these settings
        // apply in one update.
        PlannerBatch batch(TMSFNCPlanner);
        TMSFNCPlanner->setTopNavigationButtons(true, true);
        TMSFNCPlanner->setModeStart(tarvelo::util::wallClockNow());
        TMSFNCPlanner->setPositionsFormat(QStringLiteral("d dddd, yyyy"));
        TMSFNCPlanner->clearResources();
        TMSFNCPlanner->setPositionsCount(1);
    }
    bool ok = false;
    // The interval is read from the configuration as text, trimmed and parsed. Empty, non-numeric
    // or non-positive text leaves the planner's unit alone; " 15 " gives 15-minute slots.
    const int interval = dm->Configuracion->FieldByName(QStringLiteral("CalendarioIntervalo"))->AsString().trimmed().toInt(&ok);
    if (ok && interval > 0) {
        TMSFNCPlanner->setTimeLineUnit(interval);
        TMSFNCPlanner->setDisplayEnd(10000);
    }
    TMSFNCPlanner->setViewStart(initialViewStart(tarvelo::util::wallClockNow()));

    // The planner's final settings are in force: read the events again and rebuild its items.
    LabelInfo->setText(windowTitle());
    LabelInfo->adjustSize();
    // The refresh rereads the rows; their after-open or after-refresh signal then rebuilds the
    // planner through QueryMasterAfterOpen.
    ActionRefrescar->Execute();
    dm->SetMainConfig(this);
    TimerAfterCreate->setEnabled(true);
    resize(800, 400);
}

QDateTime TKelDBFormListEventos::initialViewStart(const QDateTime &now)
{
    // Example: at 14:37 the view starts at 12:00 the same day. At 01:20 the hour -1 is clamped to
    // 0, giving 00:00 the same day.
    return tarvelo::util::wallClock(now.date(), QTime(qMax(0, now.time().hour() - 2), 0));
}

void TKelDBFormListEventos::ActionRefrescarExecute(QObject *Sender)
{
    // The adapter is off while the base refresh rereads the query, and is turned on again
    // afterwards.
    TMSFNCPlannerDatabaseAdapter->setActive(false);
    TKelDBFormList::ActionRefrescarExecute(Sender);
    TMSFNCPlannerDatabaseAdapter->setActive(true);
}

void TKelDBFormListEventos::SpeedButtonDiaClick(QObject *Sender)
{
    // Day and week views start at 05:00 of the system's current date. The month view keeps its
    // view start.
    const QDateTime fiveToday = tarvelo::util::wallClock(QDate::currentDate(), QTime(5, 0));
    PlannerBatch batch(TMSFNCPlanner);
    if (Sender == SpeedButtonDia) {
        TMSFNCPlanner->setMode(Planner::Mode::MultiDay);
        TMSFNCPlanner->setPositionsCount(1);
        TMSFNCPlanner->setPositionsFormat(QStringLiteral("d dddd, yyyy"));
        TMSFNCPlanner->setViewStart(fiveToday);
    } else if (Sender == SpeedButtonSemana) {
        TMSFNCPlanner->setMode(Planner::Mode::MultiDay);
        TMSFNCPlanner->setPositionsCount(7);
        TMSFNCPlanner->setPositionsFormat(QStringLiteral("dddd d"));
        TMSFNCPlanner->setViewStart(fiveToday);
    } else if (Sender == SpeedButtonMes) {
        TMSFNCPlanner->setMode(Planner::Mode::MultiMonth);
        TMSFNCPlanner->setPositionsCount(1);
        TMSFNCPlanner->setPositionsFormat(QStringLiteral("mmmm yyyy"));
    }
}

void TKelDBFormListEventos::MenuItem1Click(QObject *Sender)
{
    // Slot lengths do not apply to month views, so the menu does nothing there.
    if (TMSFNCPlanner->mode() == Planner::Mode::Month || TMSFNCPlanner->mode() == Planner::Mode::MultiMonth)
        return;
    static const int minutes[] = {5, 10, 12, 15, 20, 30, 60};
    const int tag = tarvelo::component::tag(Sender);
    // A tag outside 0..6 is ignored rather than indexing past the table.
    if (tag < 0 || tag > 6)
        return;
    PlannerBatch batch(TMSFNCPlanner);
    TMSFNCPlanner->setTimeLineUnit(minutes[tag]);
    TMSFNCPlanner->setDisplayEnd(10000);
}

void TKelDBFormListEventos::ComboBoxFiltrarClosePopup(QObject *)
{
    QString filter;
    switch (ComboBoxFiltrar->currentIndex()) {
    case 1:
        // An event never ticked has no value at all: it is pending too.
        filter = QStringLiteral("Realizado = false OR Realizado IS NULL");
        break;
    case 2:
        filter = QStringLiteral("Realizado = true");
        break;
    default:
        break;
    }
    // The rows are read again once, when they change, and that reloads the planner
    // (QueryMasterAfterOpen); a filter of the filter panel is replaced.
    if (filter.isEmpty()) {
        QueryMaster->setFiltered(false);
        QueryMaster->setFilter(QString());
    } else {
        QueryMaster->setFilter(filter);
        QueryMaster->setFiltered(true);
    }
}

void TKelDBFormListEventos::QueryMasterAfterOpen(QObject *)
{
    // The adapter rebuilds every planner item from the rows now in QueryMaster.
    TMSFNCPlannerDatabaseAdapter->load();
}

void TKelDBFormListEventos::QueryMasterAfterPost(QObject *)
{
    // A posted row stays in the rows until they are read again, filter or not: a new pending
    // task must not show under "Realizados". Reading them again reloads the planner.
    if (QueryMaster->Filtered())
        QueryMaster->Refresh();
    else
        TMSFNCPlannerDatabaseAdapter->load();
}

void TKelDBFormListEventos::QueryMasterAfterDelete(QObject *)
{
    // A deleted row is removed from the planner by rebuilding it from the remaining rows.
    TMSFNCPlannerDatabaseAdapter->load();
}

void TKelDBFormListEventos::TMSFNCPlannerAfterNavigateToDateTime(QObject *)
{
    // Each navigation rebuilds the items for the new date range.
    TMSFNCPlannerDatabaseAdapter->load();
}

void TKelDBFormListEventos::TMSFNCPlannerDatabaseAdapterItemRead(QObject *, PlannerItem &AItem)
{
    // Reads QueryMaster's current row, the row the adapter is turning into this item.
    AItem.color = activityColor(QueryMaster->FieldByName(QStringLiteral("ID_ACTIVIDADES"))->Value());
    AItem.userFlag = QueryMaster->FieldByName(QStringLiteral("Realizado"))->AsBoolean();
}

void TKelDBFormListEventos::TMSFNCPlannerDblClick(QObject *)
{
    // Edits the selected planner item, or inserts a new event when there is none.
    if (TMSFNCPlanner->activeItem())
        DataSetEdit1->Execute();
    else
        DataSetInsert1->Execute();
}

bool TKelDBFormListEventos::gridHasFocus() const
{
    const QWidget *focus = QApplication::focusWidget();
    // True when the focus is on the grid itself or on any widget inside it, such as a cell editor.
    return focus && (focus == wwDataGrid || wwDataGrid->isAncestorOf(focus));
}

void TKelDBFormListEventos::applyPlannerRule(FormAction *action)
{
    // With focus in the grid, the base conditions apply: actions enabled, query open and not
    // empty. With focus elsewhere, the action follows the planner's active item instead. Example:
    // with focus in the planner, three rows and no item selected, the action is disabled. Either
    // way a read-only account disables it.
    bool enabled = bEnabledActions && QueryMaster->Active() && !QueryMaster->IsEmpty();
    if (!gridHasFocus())
        enabled = TMSFNCPlanner->activeItem() != nullptr;
    action->setEnabled(enabled && accountWritable());
}

void TKelDBFormListEventos::DataSetEdit1Update(QObject *Sender)
{
    if (auto *action = qobject_cast<FormAction *>(Sender))
        applyPlannerRule(action);
}

// The planner rule starts from the base rule and settles the state in one step: setting the base
// state first and then the planner's would flip the action on every idle pass.
void TKelDBFormListEventos::DataSetDelete1Update(QObject *)
{
    applyPlannerRule(DataSetDelete1);
}

void TKelDBFormListEventos::wwDataGridCustomDrawCell(QObject *, CellAttributes &cell)
{
    // The ID_ACTIVIDADES cell is emptied so that the number is not written;
    // wwDataGridCustomAfterDrawCell paints a colour bar in its place.
    if (cell.type == CellType::Data && cell.column
        && cell.column->fieldName().compare(QLatin1String("ID_ACTIVIDADES"), Qt::CaseInsensitive) == 0) {
        cell.value = QVariant();
        cell.text.clear();
    }
}

void TKelDBFormListEventos::wwDataGridCustomAfterDrawCell(QObject *Sender, CellAttributes &cell)
{
    // The base after-draw runs first, so the bar is painted over whatever it drew.
    TKelDBFormList::wwDataGridCustomAfterDrawCell(Sender, cell);
    if (cell.type != CellType::Data || !cell.column || !cell.painter || cell.row < 0
        || cell.column->fieldName().compare(QLatin1String("ID_ACTIVIDADES"), Qt::CaseInsensitive) != 0)
        return;
    const Field *field = QueryMaster->FindField(QStringLiteral("ID_ACTIVIDADES"));
    // A missing field or a row past the query's end draws nothing.
    if (!field || cell.row >= QueryMaster->rowCount())
        return;
    // The value was emptied before drawing so that the number is not written: read the row.
    const QColor color = activityColor(QueryMaster->valueAt(cell.row, field->Index()));
    QPainter &painter = *cell.painter;
    painter.save();
    // Example: a 100 by 20 cell gives h = 10. The bar then starts 5 pixels in from the left and
    // top and is 90 by 10, centred in the cell.
    const qreal h = cell.rect.height() / 2.0;
    const QRectF bar(cell.rect.left() + h / 2, cell.rect.top() + h / 2, cell.rect.width() - h, h);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.setOpacity(1);
    painter.drawRoundedRect(bar, 1, 1);
    painter.restore();
}

void TKelDBFormListEventos::CrearActividad(const QString &sContacto, const QString &sActividad)
{
    TDataModuleMain *dm = DataModuleMain;
    // If the insert leaves the buffer browsing, Edit puts it into editing so that the fields below
    // can be set.
    DataSetInsert1->Execute();
    tarvelo::dataset::DataSet *buffer = ClientDataSetMaster;
    if (buffer->State() == tarvelo::dataset::DataSet::DataSetState::Browse)
        buffer->Edit();
    using Opt = tarvelo::dataset::DataSet::LocateOption;
    tarvelo::dataset::TableObject *activities = dm->Actividades;
    // The located row's name must equal sActividad apart from case; otherwise the activity fields
    // stay unset.
    if (activities->Active() && activities->Locate(QStringLiteral("Nombre"), sActividad, Opt::CaseInsensitive)
        && activities->FieldByName(QStringLiteral("Nombre"))->AsString().compare(sActividad, Qt::CaseInsensitive) == 0) {
        const QVariant key = activities->FieldByName(QStringLiteral("ID_ACTIVIDADES"))->Value();
        // The key is stored as a double, the same value activityColor turns into the grid bar's
        // colour.
        buffer->FieldByName(QStringLiteral("ID_ACTIVIDADES"))->setValue(key.toDouble());
        buffer->FieldByName(QStringLiteral("Actividad"))->setAsString(activities->FieldByName(QStringLiteral("Nombre"))->AsString());
        if (pFormEdit)
            if (auto *swatch = pFormEdit->findChild<tarvelo::widgets::Rectangle *>(QStringLiteral("RectangleActividad")))
                swatch->setFillColor(activityColor(key));
    }
    tarvelo::dataset::TableObject *contacts = dm->Contactos;
    // The contact is matched by the same rule as the activity, and is left out when no name equals
    // sContacto apart from case.
    if (contacts->Active() && contacts->Locate(QStringLiteral("Nombre"), sContacto, Opt::CaseInsensitive)
        && contacts->FieldByName(QStringLiteral("Nombre"))->AsString().compare(sContacto, Qt::CaseInsensitive) == 0) {
        buffer->FieldByName(QStringLiteral("ID_CONTACTOS"))->setAsString(contacts->FieldByName(QStringLiteral("ID_CONTACTOS"))->AsString());
        buffer->FieldByName(QStringLiteral("Nombre"))->setAsString(contacts->FieldByName(QStringLiteral("Nombre"))->AsString());
    }
}
