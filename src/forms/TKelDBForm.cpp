// The record form base: showing in an edit mode, the modal-result poll, the after-show script
// request, closing into the list's save step, keys, and the load and store of nested tables.

#include "TKelDBForm.h"
#include "EditMode.h"

#include "FormActionList.h"
#include "GeneratedFields.h"
#include "GeneratedPlacement.h"
#include "TKelDBFormList.h"

#include "data/TDataModuleMain.h"
#include "data/TKelScript.h"
#include "platform/component/ClassKind.h"
#include "platform/component/Ownership.h"
#include "platform/component/Timer.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Field.h"
#include "platform/script/ScriptEngine.h"
#include "platform/script/ScriptError.h"
#include "platform/script/StringList.h"
#include "platform/widgets/BindSourceDB.h"
#include "platform/widgets/CustomEdit.h"
#include "platform/widgets/DataChangeHandler.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridCell.h"
#include "platform/widgets/DataGridColumn.h"
#include "platform/widgets/FieldDataLink.h"
#include "platform/widgets/SignaturePad.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/KeepOnScreen.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolBar>

using tarvelo::component::isKind;
using tarvelo::component::Kind;
using tarvelo::component::Timer;
using tarvelo::dataset::ClientDataSet;
using tarvelo::dataset::Field;

namespace {

using tarvelo::forms::kModeDelete;
// A dynamic property set on buttons by setButtonModalResult. switchedByMode reads it: a button
// that carries a non-zero result stays enabled even in the delete view.
constexpr char kModalResultProperty[] = "ModalResult";

// A function-local static holds one builder shared by every TKelDBForm.
// setRelatedComponentsBuilder replaces it, and CreateRelatedComponents calls it only when it is
// set.
TKelDBForm::RelatedComponentsBuilder &relatedBuilder()
{
    static TKelDBForm::RelatedComponentsBuilder builder;
    return builder;
}

// The class name a control goes by in the read-only switch. Plain Qt controls stand for the
// platform's plain controls of the same role; exact classes only, so a subclass keeps its own.
QString controlClassName(const QObject *object)
{
    // The metaObject is compared for identity, so a subclass of QLineEdit does not map to "TEdit"
    // and falls through to its component class name.
    static const std::pair<const QMetaObject *, const char *> plain[] = {
        {&QLineEdit::staticMetaObject, "TEdit"},      {&QCheckBox::staticMetaObject, "TCheckBox"},
        {&QComboBox::staticMetaObject, "TComboEdit"}, {&QPlainTextEdit::staticMetaObject, "TMemo"},
        {&QLabel::staticMetaObject, "TLabel"},        {&QDateEdit::staticMetaObject, "TDateEdit"},
        {&QToolBar::staticMetaObject, "TToolbar"},    {&QPushButton::staticMetaObject, "TButton"},
        {&QListWidget::staticMetaObject, "TListView"},
    };
    for (const auto &[meta, name] : plain)
        if (object->metaObject() == meta)
            return QString::fromLatin1(name);
    return tarvelo::component::componentClassName(object);
}

// The controls that the edit mode switches (enabled unless the row is shown for deletion).
bool switchedByMode(const QObject *object)
{
    static const QStringList names = {
        QStringLiteral("TEdit"),          QStringLiteral("TCheckBox"),          QStringLiteral("TComboEdit"),
        QStringLiteral("TMemo"),          QStringLiteral("TLabel"),             QStringLiteral("TwwEdit"),
        QStringLiteral("TwwCheckBox"),    QStringLiteral("TwwComboEdit"),       QStringLiteral("TwwLookupComboEdit"),
        QStringLiteral("TwwDataGrid"),    QStringLiteral("TDateEdit"),          QStringLiteral("TwwCalendarEdit"),
        QStringLiteral("TToolbar"),       QStringLiteral("TLayout"),            QStringLiteral("TTMSFMXDateTimeEdit"),
        // Also read-only in the delete view: they change the record as much as the ones above.
        QStringLiteral("TTimeEdit"),      QStringLiteral("TColorComboBox"),     QStringLiteral("TListView"),
    };
    const QString name = controlClassName(object);
    if (names.contains(name, Qt::CaseInsensitive))
        return true;
    // A plain button is switched only when its ModalResult property is 0 or missing. Example: a
    // button given result 1 stays usable while deleting, while a button with no result is
    // disabled.
    return name.compare(QLatin1String("TButton"), Qt::CaseInsensitive) == 0
           && object->property(kModalResultProperty).toInt() == 0;
}

// The window the record forms are centred on.
QWidget *mainWindow()
{
    // Returns the first top-level widget whose component class is TMainForm. When there is none,
    // centreOnMainWindow uses the primary screen instead.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (tarvelo::component::componentClassName(widget) == QLatin1String("TMainForm"))
            return widget;
    return nullptr;
}

} // namespace

// The form is a parentless top-level widget. Its owner is recorded only through component
// ownership, and ownerList reads it back from there to find the list form.
TKelDBForm::TKelDBForm(QObject *owner) : QWidget(nullptr)
{
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    resize(795, 555);

    using tarvelo::forms::FormAction;
    // Each action is added to the form with a window shortcut context, so Escape anywhere in the
    // form runs ActionCloseExecute. ActionLayout gets F2 but is given no handler here.
    ActionListGeneral = new tarvelo::forms::FormActionList(this, QStringLiteral("ActionListGeneral"));
    ActionLayout = new FormAction(ActionListGeneral, QStringLiteral("ActionLayout"), QStringLiteral("ActionLayout"));
    ActionLayout->setShortcut(QKeySequence(Qt::Key_F2));
    ActionClose = new FormAction(ActionListGeneral, QStringLiteral("ActionClose"), QStringLiteral("ActionClose"));
    ActionClose->setShortcut(QKeySequence(Qt::Key_Escape));
    ActionClose->setOnExecute([this](FormAction *sender) { ActionCloseExecute(sender); });
    for (FormAction *action : {ActionLayout, ActionClose}) {
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
    }

    BindSourceDBMaster = new tarvelo::widgets::BindSourceDB(this);
    BindSourceDBMaster->setObjectName(QStringLiteral("BindSourceDBMaster"));
    BindingsList = new QObject(this);
    BindingsList->setObjectName(QStringLiteral("BindingsList"));
    tarvelo::component::addComponent(this, BindingsList);

    // TimerModalResult polls every 100 ms and closes the form once a modal result is set.
    // TimerAfterShow fires once, 10 ms after showing, and disables itself in its handler.
    TimerModalResult = new Timer(this);
    TimerModalResult->setObjectName(QStringLiteral("TimerModalResult"));
    TimerModalResult->setEnabled(false);
    TimerModalResult->setInterval(100);
    TimerModalResult->setOnTimer([this] { TimerModalResultTimer(TimerModalResult); });
    TimerAfterShow = new Timer(this);
    TimerAfterShow->setObjectName(QStringLiteral("TimerAfterShow"));
    TimerAfterShow->setEnabled(false);
    TimerAfterShow->setInterval(10);
    TimerAfterShow->setOnTimer([this] { TimerAfterShowTimer(TimerAfterShow); });

    // keyPressEvent passes keys through dispatchKeyDown to this handler, which may rewrite the key
    // or the character before the default handling sees them.
    setOnKeyDown([this](QObject *sender, int &key, QChar &keyChar, Qt::KeyboardModifiers shift) {
        FormKeyDown(sender, key, keyChar, shift);
    });
    if (owner)
        tarvelo::component::addComponent(owner, this);
}

TKelDBForm::~TKelDBForm() = default;

void TKelDBForm::setButtonModalResult(QAbstractButton *button, int result)
{
    button->setProperty(kModalResultProperty, result);
    // The result is read from the property at click time, so a later call with another result
    // takes effect without a second connection.
    connect(button, &QAbstractButton::clicked, this, [this, button] {
        setModalResult(button->property(kModalResultProperty).toInt());
    });
}

TKelDBFormList *TKelDBForm::ownerList() const
{
    return qobject_cast<TKelDBFormList *>(tarvelo::component::ownerOf(this));
}

void TKelDBForm::setRelatedComponentsBuilder(RelatedComponentsBuilder builder)
{
    relatedBuilder() = std::move(builder);
}

void TKelDBForm::CreateRelatedComponents(const QString &sTableName, tarvelo::dataset::DataSource *pDSM)
{
    if (const RelatedComponentsBuilder &builder = relatedBuilder())
        builder(this, sTableName, pDSM);
}

void TKelDBForm::nameFieldsAsShown(tarvelo::dataset::DataSet *buffer)
{
    if (!buffer)
        return;
    const tarvelo::dataset::DataSource *source = BindSourceDBMaster->dataSource();
    // Only controls bound to this form's BindSourceDBMaster are renamed. The text is cleaned
    // first: "&Móvil: " becomes "Móvil".
    const auto name = [buffer, source](const QWidget *control, QString text) {
        const auto *bound = dynamic_cast<const tarvelo::widgets::FieldBinding *>(control);
        // Controls of embedded lists are bound to their own lists.
        if (!bound || bound->dataSource() != source)
            return;
        text.remove(QLatin1Char('&'));
        text = text.trimmed();
        if (text.endsWith(QLatin1Char(':')))
            text = text.chopped(1).trimmed();
        Field *field = buffer->FindField(bound->dataField());
        if (field && !text.isEmpty())
            field->setDisplayLabel(text);
    };
    // Check boxes are named by their own caption; each label names its buddy control. A label
    // without a buddy passes null, and the cast then rejects it.
    for (const QCheckBox *box : findChildren<QCheckBox *>())
        name(box, box->text());
    // A label cut to fit keeps its whole text as its tooltip.
    for (const QLabel *label : findChildren<QLabel *>())
        name(label->buddy(), label->toolTip().isEmpty() ? label->text() : label->toolTip());
}

void TKelDBForm::AddFieldsToGrid(tarvelo::widgets::DataGrid *wwDataGrid, const QString &sT)
{
    tarvelo::forms::AddFieldsToGrid(this, wwDataGrid, sT);
}

// ---------------------------------------------------------------------------------------------
// Creation and showing

void TKelDBForm::FormCreate(QObject *)
{
    if (DataModuleMain)
        DataModuleMain->SetMainConfig(this);
}

void TKelDBForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events, such as restoring a minimised window, do not rerun FormShow. A
    // system re-show therefore does not reset the modal result or reload nested tables.
    if (!event->spontaneous())
        FormShow(this);
}

void TKelDBForm::FormShow(QObject *)
{
    // The result is cleared before the poll restarts; otherwise the previous record's result would
    // close the form at the first tick.
    setModalResult(0);
    // Cleared until TimerAfterShowTimer records the new record, so hasUnsavedChanges reports
    // nothing during that gap.
    m_shownValues.reset();
    TimerModalResult->setEnabled(true);

    // Every showing starts on the first tab, with focus on its page.
    if (auto *tabs = tarvelo::component::findComponent<QTabWidget>(this, u"TabControl")) {
        tabs->setCurrentIndex(0);
        if (QWidget *page = tabs->currentWidget())
            page->setFocus();
    }
    // Each record starts at the top of the generated fields' pages, wherever the last one was left.
    for (QAbstractScrollArea *page : findChildren<tarvelo::forms::FieldsPage *>()) {
        page->verticalScrollBar()->setValue(0);
        page->horizontalScrollBar()->setValue(0);
    }
    enableForMode();
    // Strokes drawn for the previous record are not this record's signature.
    for (QObject *component : tarvelo::component::components(this))
        if (auto *pad = qobject_cast<tarvelo::widgets::SignaturePad *>(component))
            pad->clear();
    // Loads the nested tables' grids from their master fields, or from their default packet.
    NoDBAwareComponents(this, false);
    TimerAfterShow->setEnabled(true);
    centreOnMainWindow();
}

void TKelDBForm::enableForMode()
{
    // The form's tag holds the edit mode. Only kModeDelete makes switched controls read-only.
    const bool editable = tarvelo::component::tag(this) != kModeDelete;
    for (QObject *component : tarvelo::component::components(this)) {
        auto *control = qobject_cast<QWidget *>(component);
        if (control && switchedByMode(control))
            // A generated field marked "Deshabilitado" stays disabled in every mode.
            control->setEnabled(editable && !control->property("Deshabilitado").toBool());
        // Every data grid gets the lookup-text drawing hook, whatever the mode.
        if (auto *grid = qobject_cast<tarvelo::widgets::DataGrid *>(component); grid && isKind(grid, Kind::DataGrid))
            grid->setOnCustomDrawCell([this](tarvelo::widgets::DataGrid *sender, tarvelo::widgets::CellAttributes &cell) {
                GridCustomDrawCell(sender, cell);
            });
    }
}

void TKelDBForm::centreOnMainWindow()
{
    const QWidget *main = mainWindow();
    const QRect outer = frameGeometry();
    if (main) {
        const QRect area = main->frameGeometry();
        // Centres the frame on the main window, using integer halves. Example: a main window at
        // 0,0 sized 1000x800 and a 795x555 form give move(103, 123).
        move(area.left() + area.width() / 2 - outer.width() / 2, area.top() + area.height() / 2 - outer.height() / 2);
    } else if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.left() + area.width() / 2 - outer.width() / 2, area.top() + area.height() / 2 - outer.height() / 2);
    }
    // A main window near a screen edge would put part of the form off the screen.
    tarvelo::ui::keepOnScreen(this);
}

QWidget *TKelDBForm::activeWindowParentList() const
{
    // The active window's parent counts as a list form only when it owns a DataSourceMaster
    // component that is a DataSource.
    QWidget *active = QApplication::activeWindow();
    QWidget *parent = active ? active->parentWidget() : nullptr;
    if (!parent || !qobject_cast<tarvelo::dataset::DataSource *>(tarvelo::component::findComponent(parent, u"DataSourceMaster")))
        return nullptr;
    return parent;
}

void TKelDBForm::refreshFromOwner()
{
    // Copies the table name and the old key value from the owning list; without an owner, the
    // values from the last refresh are kept.
    if (const TKelDBFormList *list = ownerList()) {
        sTabla = list->sTabla;
        sOldKeyValue = list->sOldKeyValue;
    }
}

void TKelDBForm::TimerAfterShowTimer(QObject *)
{
    // Disables itself first, which makes this timer one-shot per showing.
    TimerAfterShow->setEnabled(false);
    // The record as shown, defaults of a new one included: Escape asks only about later changes.
    m_shownValues = bufferValues();
    QWidget *list = activeWindowParentList();
    if (!list)
        return;
    refreshFromOwner();
    // Builds a two-line request, "FormShow" and "Tabla=<table>, Clave=<key>", and passes it to the
    // data change handler of the list's DataSourceMaster.
    tarvelo::script::StringList request;
    request.Add(QStringLiteral("FormShow"));
    request.Add(QStringLiteral("Tabla=") + sTabla + QStringLiteral(", Clave=") + sOldKeyValue);
    tarvelo::widgets::callDataChangeHandler(
        tarvelo::component::findComponent<tarvelo::dataset::DataSource>(list, u"DataSourceMaster"), &request, nullptr);
}

void TKelDBForm::TimerModalResultTimer(QObject *)
{
    // While no result is set the poll keeps running. Once one is set, the timer stops before
    // close(), and keepEditingAfterRefusedSave restarts it if the close is refused.
    if (ModalResult() == 0)
        return;
    TimerModalResult->setEnabled(false);
    close();
}

// Field values in field order. The list is empty when there is no buffer or it is inactive.
QVariantList TKelDBForm::bufferValues() const
{
    QVariantList values;
    const tarvelo::dataset::DataSet *buffer = BindSourceDBMaster->dataSet();
    if (buffer && buffer->Active())
        for (const Field *field : buffer->fields())
            values.append(field->Value());
    return values;
}

bool TKelDBForm::hasUnsavedChanges()
{
    const tarvelo::dataset::DataSet *buffer = BindSourceDBMaster->dataSet();
    // The delete view, a missing or inactive buffer, and a buffer in Browse state all count as
    // having no unsaved changes.
    if (tarvelo::component::tag(this) == kModeDelete || !buffer || !buffer->Active()
        || buffer->State() == tarvelo::dataset::DataSet::DataSetState::Browse)
        return false;
    // What is still being typed in the focused control counts: leaving it writes it.
    if (QWidget *focused = focusWidget()) {
        // Moving the focus out and back makes the focused editor write its pending text into the
        // buffer before the values are compared.
        focused->clearFocus();
        focused->setFocus();
    }
    // Before the record as shown is known (the first 10 ms) nothing can have been typed.
    return m_shownValues && bufferValues() != *m_shownValues;
}

bool TKelDBForm::escapeInEditedGrid()
{
    QWidget *focused = focusWidget();
    tarvelo::widgets::DataGrid *grid = nullptr;
    // Walks up from the focused widget to the nearest enclosing data grid, stopping at the form
    // itself.
    for (QWidget *widget = focused; widget && widget != this && !grid; widget = widget->parentWidget())
        grid = qobject_cast<tarvelo::widgets::DataGrid *>(widget);
    if (!grid)
        return false;
    tarvelo::dataset::DataSet *rows = grid->dataSet();
    const bool rowEdited = rows && rows->Active() && rows->State() != tarvelo::dataset::DataSet::DataSetState::Browse;
    // When the grid itself has focus and its row is not being edited, Escape belongs to the form
    // and closes it.
    if (!rowEdited && focused == grid)
        return false;
    // The focus is inside a cell editor of the grid.
    if (focused != grid) {
        // An open cell editor reverts its cell.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(focused, &escape);
    }
    // Cancels the nested row's edit. Returning true keeps the form open for this key press.
    if (rowEdited)
        rows->Cancel();
    return true;
}

void TKelDBForm::ActionCloseExecute(QObject *)
{
    // Escape in a grid row being edited (a nested table) belongs to that row.
    if (escapeInEditedGrid())
        return;
    // One key press must not throw away what was typed.
    if (hasUnsavedChanges()
        && tarvelo::ui::dialogs().confirm(QStringLiteral("¿Descartar los cambios?")) != tarvelo::ui::ModalResult::Yes)
        return;
    // close() leads to closeEvent, which runs FormClose and may still refuse to close.
    close();
}

// ---------------------------------------------------------------------------------------------
// Closing

void TKelDBForm::closeEvent(QCloseEvent *event)
{
    // FormClose runs the list's save step first; closeRefused then reads that step's outcome.
    FormClose(this);
    if (closeRefused()) {
        keepEditingAfterRefusedSave();
        event->ignore();
        return;
    }
    event->accept();
}

bool TKelDBForm::closeRefused() const
{
    const TKelDBFormList *list = ownerList();
    // A form without an owning list is never refused.
    return list && list->SaveRefused();
}

// The cloud did not take the record: the form stays open with everything typed, in the mode it
// had, so that the user can correct it and save again, or cancel.
void TKelDBForm::keepEditingAfterRefusedSave()
{
    // The result is cleared so the restarted poll does not close the form again at once. A buffer
    // that the failed save left in Browse goes back to Edit, but only in insert or update mode.
    setModalResult(0);
    const int mode = tarvelo::component::tag(this);
    if (tarvelo::dataset::DataSet *buffer = BindSourceDBMaster->dataSet();
        buffer && buffer->Active() && (mode == tarvelo::forms::kModeInsert || mode == tarvelo::forms::kModeUpdate)
        && buffer->State() == tarvelo::dataset::DataSet::DataSetState::Browse)
        buffer->Edit();
    TimerModalResult->setEnabled(true);
}

void TKelDBForm::FormClose(QObject *)
{
    // A value still being typed (a button pressed by its shortcut keeps the focus where it was)
    // reaches the buffer before the save step.
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    TKelDBFormList *list = ownerList();
    // What an earlier close step decided says nothing about this one.
    if (list)
        list->forgetSaveOutcome();
    // The close script runs only for an OK result (1), only when the active window sits under a
    // list, and only when the list script's source mentions "FormCloseQuery".
    if (activeWindowParentList() && list && list->kelScript && ModalResult() == 1
        && list->kelScript->FS->sourceCode().contains(QLatin1String("FormCloseQuery"))) {
        refreshFromOwner();
        // Uses the same table and key fields as the FormShow request, separated by CRLF.
        const QString request = QStringLiteral("FormCloseQuery\r\nTabla=") + sTabla + QStringLiteral(", Clave=")
                                + sOldKeyValue + QStringLiteral("\r\n");
        // Its value is not used; an error ends the close here, before anything is saved, and the
        // form keeps the edit as a refused save does.
        try {
            list->kelScript->ExecScript(QStringLiteral("FormCloseQuery"), request);
        } catch (const tarvelo::script::ScriptError &error) {
            // Records the refusal on the list, so closeRefused keeps the form open with the edit.
            list->refuseSave(
                QStringLiteral("No se ha guardado el registro: el script de la lista dio un error al cerrar: %1")
                    .arg(error.message()));
            // Returns before the nested tables are stored and before kelApplyUpdates runs.
            return;
        }
    }
    // Passes the form's tag string to SetGridLayout along with the form.
    if (DataModuleMain)
        DataModuleMain->SetGridLayout(this, tarvelo::component::tagString(this), true);
    // Nested tables are written into their master fields before the list applies its updates, so
    // those updates include them.
    NoDBAwareComponents(this, true);
    if (list)
        list->kelApplyUpdates();
}

// ---------------------------------------------------------------------------------------------
// Keys

void TKelDBForm::keyPressEvent(QKeyEvent *event)
{
    // A key that a control left to the form (Enter in a generated edit, which has no key handler
    // of its own) moves the focus on from that control, not from the form's first one.
    QWidget *focused = focusWidget();
    // Dispatch starts from the focused control, or from the form when nothing has focus. Keys left
    // unhandled fall back to QWidget's default handling.
    tarvelo::widgets::dispatchKeyDown(focused ? focused : this, event, onKeyDown(),
                                      [this](QKeyEvent *e) { QWidget::keyPressEvent(e); });
}

void TKelDBForm::FormKeyDown(QObject *Sender, int &Key, QChar &KeyChar, Qt::KeyboardModifiers)
{
    // A typed '.' becomes ',' in a grid column bound to a Float field, or in a custom edit that
    // has a display format. The early return skips the Enter check, which does not apply to '.'.
    if (KeyChar == QLatin1Char('.')) {
        bool decimal = false;
        if (auto *grid = qobject_cast<tarvelo::widgets::DataGrid *>(Sender); grid && isKind(grid, Kind::DataGrid)) {
            const tarvelo::widgets::DataGridColumn *column = grid->selectedColumn();
            const tarvelo::dataset::DataSource *source = grid->dataSource();
            const Field *field = column && source && source->dataSet()
                                     ? source->dataSet()->FindField(column->fieldName())
                                     : nullptr;
            decimal = field && field->kind() == tarvelo::dataset::FieldKind::Float;
        } else if (tarvelo::component::inheritsKind(Sender, Kind::CustomEdit)) {
            const auto *edit = qobject_cast<const tarvelo::widgets::CustomEdit *>(Sender);
            decimal = edit && !edit->displayFormat().isEmpty();
        }
        if (decimal) {
            KeyChar = QLatin1Char(',');
            return;
        }
    }
    // Enter and Return are rewritten as Tab, so they move the focus to the next control.
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter)
        Key = Qt::Key_Tab;
}

// ---------------------------------------------------------------------------------------------
// Lookups and image fields

tarvelo::dataset::DataSet *TKelDBForm::lookupQuery(const QObject *component) const
{
    // A component's tag object is its lookup query; the query is used only while it is open.
    auto *query = qobject_cast<tarvelo::dataset::DataSet *>(tarvelo::component::tagObject(component));
    return query && query->Active() ? query : nullptr;
}

ClientDataSet *TKelDBForm::lookupList(const tarvelo::dataset::DataSet *query) const
{
    // The lookup list is found by name, as the query's name plus "CDS"; any other kind of
    // component yields null.
    QObject *list = tarvelo::component::findComponent(this, query->objectName() + QStringLiteral("CDS"));
    return isKind(list, Kind::ClientDataSet) ? static_cast<ClientDataSet *>(list) : nullptr;
}

QString TKelDBForm::lookupText(const tarvelo::dataset::DataSet *query, const QString &key)
{
    // Column 0 holds the key and column 1 the text. The search is linear and the first match wins:
    // key "3" with row ("3", "Madrid") gives "Madrid". A query with fewer than two fields, or with
    // no match, gives an empty string.
    if (query->FieldCount() < 2)
        return {};
    for (int row = 0; row < query->rowCount(); ++row)
        if (query->textAt(row, 0) == key)
            return query->textAt(row, 1);
    return {};
}

void TKelDBForm::GridCustomDrawCell(QObject *, tarvelo::widgets::CellAttributes &CellAttributes)
{
    if (CellAttributes.type != tarvelo::widgets::CellType::Data || !CellAttributes.column)
        return;
    const tarvelo::dataset::DataSet *query = lookupQuery(CellAttributes.column);
    // Columns backed by a client dataset list keep their own text; only plain query lookups are
    // replaced here.
    if (!query || lookupList(query))
        return;
    CellAttributes.text = lookupText(query, CellAttributes.value.toString());
}

void TKelDBForm::GridColEnter(QObject *Sender)
{
    auto *grid = qobject_cast<tarvelo::widgets::DataGrid *>(Sender);
    tarvelo::widgets::DataGridColumn *column = grid ? grid->selectedColumn() : nullptr;
    // Only columns that carry a tag object get their lookup popup refreshed.
    if (column && tarvelo::component::tagObject(column))
        kelLookupInitPopup(column);
}

void TKelDBForm::kelLookupInitPopup(QObject *Sender)
{
    auto *query = qobject_cast<tarvelo::dataset::DataSet *>(tarvelo::component::tagObject(Sender));
    ClientDataSet *list = query ? lookupList(query) : nullptr;
    if (!list)
        return;
    // The query is reopened to fetch current data. Its first field in the current row holds an XML
    // packet for the list; an empty result empties a list that is already active.
    query->Close();
    query->Open();
    const QString packet = query->FieldCount() > 0 && !query->IsEmpty() ? query->Fields(0)->AsString() : QString();
    if (!packet.isEmpty())
        list->setXMLData(packet);
    else if (list->Active())
        list->EmptyDataSet();
}

void TKelDBForm::DataSetFieldGetText(QObject *Sender, QString &Text, bool)
{
    const auto *field = qobject_cast<const Field *>(Sender);
    const tarvelo::dataset::DataSet *query = field ? lookupQuery(field) : nullptr;
    if (query)
        Text = lookupText(query, field->AsString());
}

namespace {

// The pictures the field can show come first; any file may still be chosen.
QString pictureFileFilter()
{
    QStringList patterns;
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    return QStringLiteral("Imágenes (%1);;Todos los archivos (*)").arg(patterns.join(QLatin1Char(' ')));
}

} // namespace

void TKelDBForm::ButtonImageChange(QObject *Sender)
{
    auto *link = qobject_cast<tarvelo::widgets::FieldDataLink *>(tarvelo::component::tagObject(Sender));
    if (!link || !link->dataSource() || !link->dataSource()->dataSet())
        return;
    QString file = tarvelo::ui::dialogs().openFileName(QString(), QString(), pictureFileFilter());
    if (file.isEmpty())
        return;
    if (!file.contains(QLatin1String("://")))
        file.prepend(QStringLiteral("file://"));
    tarvelo::dataset::DataSet *set = link->dataSource()->dataSet();
    Field *field = set->FieldByName(link->fieldName());
    // The dataset is put into Edit before the field is written, since writing in Browse state is
    // not allowed.
    if (set->State() == tarvelo::dataset::DataSet::DataSetState::Browse)
        set->Edit();
    field->setAsString(file);
}

namespace {

// The record field behind a signature capture.
Field *signatureField(const QObject *capture)
{
    auto *link = qobject_cast<tarvelo::widgets::FieldDataLink *>(tarvelo::component::tagObject(capture));
    return link ? link->field() : nullptr;
}

} // namespace

void TKelDBForm::ButtonImageClear(QObject *Sender)
{
    // Two tag hops: the button's tag object is the capture, and the capture's tag object is the
    // field link.
    Field *field = signatureField(tarvelo::component::tagObject(Sender));
    if (!field)
        return;
    tarvelo::dataset::DataSet *set = field->dataSet();
    if (set->State() == tarvelo::dataset::DataSet::DataSetState::Browse)
        set->Edit();
    field->Clear();
}

void TKelDBForm::SignatureLeave(QObject *Sender)
{
    auto *capture = qobject_cast<tarvelo::widgets::SignaturePad *>(Sender);
    Field *field = signatureField(Sender);
    // An empty pad leaves the stored signature untouched.
    if (!capture || capture->isEmpty() || !field)
        return;
    tarvelo::dataset::DataSet *set = field->dataSet();
    if (set->State() == tarvelo::dataset::DataSet::DataSetState::Browse)
        set->Edit();
    field->setAsBytes(capture->toPng());
}

void TKelDBForm::SignatureChange(QObject *Sender)
{
    auto *image = qobject_cast<QWidget *>(Sender);
    auto *capture = qobject_cast<QWidget *>(tarvelo::component::tagObject(Sender));
    const Field *field = signatureField(capture);
    if (!image || !capture || !field)
        return;
    // A stored picture that cannot be read counts as no signature: the pad shows for a new one.
    const auto *label = qobject_cast<QLabel *>(image);
    // The pad shows when there is no stored picture and the image shows when there is; exactly one
    // of the two is visible.
    const bool blank = field->IsNull() || (label && label->pixmap().isNull());
    if (!blank)
        if (auto *pad = qobject_cast<tarvelo::widgets::SignaturePad *>(capture))
            pad->clear(); // the drawing now lives in the field
    capture->setVisible(blank);
    image->setVisible(!blank);
}

// ---------------------------------------------------------------------------------------------
// Nested tables

void TKelDBForm::NoDBAwareComponents(QObject *ParentControl, bool bClose)
{
    // Walks the component tree recursively. Each data grid is paired with the client dataset named
    // "<grid name>CDS", and the grid's HelpKeyword property names the master field that holds the
    // table as an XML packet.
    for (QObject *component : tarvelo::component::components(ParentControl)) {
        auto *grid = qobject_cast<tarvelo::widgets::DataGrid *>(component);
        auto *table = grid && isKind(grid, Kind::DataGrid)
                          ? qobject_cast<ClientDataSet *>(tarvelo::component::findComponent(
                                this, grid->objectName() + QStringLiteral("CDS")))
                          : nullptr;
        if (table && isKind(table, Kind::ClientDataSet)) {
            // The list of the events leaves its edit buffer out of reach: nothing to load or store.
            Field *field = table->masterField(grid->property("HelpKeyword").toString());
            // On load, the stored packet is used, or the grid's Hint property when the field is
            // empty or missing. endUpdate runs on both the normal and the exception path.
            if (!bClose) {
                grid->beginUpdate();
                const QString stored = field ? field->AsString() : QString();
                const QString packet = stored.isEmpty() ? grid->property("Hint").toString() : stored;
                try {
                    if (!packet.isEmpty())
                        table->setXMLData(packet);
                } catch (...) {
                    grid->endUpdate();
                    throw;
                }
                grid->endUpdate();
            } else if (field && table->Active()) {
                table->MergeChangeLog();
                tarvelo::dataset::DataSet *buffer = field->dataSet();
                if (buffer->State() == tarvelo::dataset::DataSet::DataSetState::Browse)
                    buffer->Edit();
                field->setAsString(table->RecordCount() > 0 ? table->XMLData() : QString());
            }
        }
        // Recurses into each component, so grids on nested pages and panels are reached.
        NoDBAwareComponents(component, bClose);
    }
}

void TKelDBForm::SaveAndKeepEditing()
{
    // The poll stops so that the OK result set next cannot close the form during the save.
    TimerModalResult->setEnabled(false);
    // ModalResult stays OK while kelApplyUpdates runs.
    setModalResult(tarvelo::forms::kModalResultOk);
    TKelDBFormList *list = ownerList();
    if (list) {
        list->kelApplyUpdates();
        list->PanelContainer->setEnabled(false);
        // A refused save keeps the form open in its current mode with everything typed.
        if (list->SaveRefused()) {
            keepEditingAfterRefusedSave();
            return;
        }
    }
    // After a successful save the record exists, so the list and the form switch to update mode
    // and the buffer returns to Edit for further changes.
    setModalResult(0);
    if (list)
        tarvelo::component::setTag(list, tarvelo::forms::kModeUpdate);
    tarvelo::component::setTag(this, tarvelo::forms::kModeUpdate);
    if (tarvelo::dataset::DataSet *buffer = BindSourceDBMaster->dataSet(); buffer && buffer->Active())
        buffer->Edit();
    TimerModalResult->setEnabled(true);
}
