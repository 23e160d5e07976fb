/*
 * Builds the event record form. It binds the edits to the master dataset, keeps start and end in
 * split date and time edits, and resolves contact and activity names to keys when their combos
 * lose focus. A swatch drawn inside the activity combo shows the activity's colour. At each
 * non-spontaneous show, FormShow clears the combo choices, fills a new event's start and end from
 * the owning list's planner or the current half hour, and puts the names of the stored contact and
 * activity in the combos. Field changes reach the date and time edits through two field links,
 * guarded by m_feeding so the edits do not write back. User changes reach the buffer only while it
 * is in Edit or Insert, and both OK and Guardar refuse an end before the start.
 */
#include "TKelDBFormEventos.h"
#include "EditMode.h"
#include "EmbeddedList.h"

// The tab control of the design keeps a guarded pointer to its image list.
#include "platform/ui/ImageList.h"
#include "ui_TKelDBFormEventos.h"

#include "TKelDBFormList.h"
#include "TKelDBFormListBinarios.h"

#include "data/TComboBoxObjectStrings.h"
#include "data/TDataModuleMain.h"
#include "platform/component/Ownership.h"
#include "platform/component/Tags.h"
#include "platform/component/Timer.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/Query.h"
#include "platform/dataset/TableObject.h"
#include "platform/script/RuntimeClasses.h"
#include "platform/ui/Dialogs.h"
#include "platform/util/WallClock.h"
#include "platform/widgets/BindSourceDB.h"
#include "platform/widgets/ComboEdit.h"
#include "platform/widgets/CustomEdit.h"
#include "platform/widgets/DataCheckBox.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DateEdit.h"
#include "platform/widgets/EditButton.h"
#include "platform/widgets/FieldDataLink.h"
#include "platform/widgets/Memo.h"
#include "platform/widgets/Planner.h"
#include "platform/widgets/Rectangle.h"
#include "platform/widgets/TabControl.h"

#include <QEvent>
#include <QLayout>
#include <QPushButton>
#include <QShowEvent>

using tarvelo::dataset::DataSet;
using tarvelo::dataset::Field;

// Scripts, and a list that makes its record form by class name, find the form here.
static const tarvelo::script::RuntimeClass registration(&TKelDBFormEventos::staticMetaObject);

namespace {

using tarvelo::forms::kModeIdle;
using tarvelo::forms::kModeInsert;
using tarvelo::forms::kModeDelete;
using tarvelo::forms::kModalResultOk;
using tarvelo::forms::kModalResultCancel;
// Length of a new event when nothing chooses its end.
constexpr int kDefaultMinutes = 30;

// FormCreate stores these in the tag strings of the two combos.
const QString kLookupContactos = QStringLiteral("Table=Contactos,KeyFrom=Nombre");
const QString kLookupActividades = QStringLiteral("Table=Actividades,KeyFrom=Nombre");

// The key a lookup item carries, or empty for none.
QString itemKey(const tarvelo::widgets::ComboEdit *combo)
{
    const int index = combo->itemIndex();
    const auto *item = index < 0 ? nullptr : qobject_cast<const TComboBoxObjectStrings *>(combo->itemObject(index));
    return item ? item->Key : QString();
}

// Only Browse moves to Edit; a buffer in Insert or Edit is left as it is.
void editIfBrowsing(DataSet *set)
{
    if (set->State() == DataSet::DataSetState::Browse)
        set->Edit();
}

// An activity key as text, read as a whole number (a number column may give "4294901760.0").
qint64 keyNumber(const QString &text)
{
    bool ok = false;
    const qint64 whole = text.trimmed().toLongLong(&ok);
    return ok ? whole : qint64(text.trimmed().toDouble());
}

} // namespace

// Copies the design's widgets into the members, adds the search buttons and the swatch, binds the
// edits and wires the handlers, then runs FormCreate last.
TKelDBFormEventos::TKelDBFormEventos(QObject *owner)
    : TKelDBForm(owner), ui(std::make_unique<Ui::TKelDBFormEventos>())
{
    ui->setupUi(this);
    TabControl = ui->TabControl;
    TabItem1 = ui->TabItem1;
    TabItemDocumentos = ui->TabItemDocumentos;
    wwComboEditContacto = ui->wwComboEditContacto;
    wwColorComboEditActividad = ui->wwColorComboEditActividad;
    CheckBoxRealizado = ui->CheckBoxRealizado;
    DateEditInicio = ui->DateEditInicio;
    TimeEditInicio = ui->TimeEditInicio;
    DateEditFin = ui->DateEditFin;
    TimeEditFin = ui->TimeEditFin;
    wwEditAsunto = ui->wwEditAsunto;
    MemoTexto = ui->MemoTexto;
    ButtonGuardar = ui->ButtonGuardar;
    ButtonAceptar = ui->ButtonAceptar;
    ButtonCancel = ui->ButtonCancel;

    // The search button asks the events list's script to choose a contact; its twin is unused.
    SearchEditButton2 = new tarvelo::widgets::SearchEditButton(wwComboEditContacto);
    SearchEditButton2->setObjectName(QStringLiteral("SearchEditButton2"));
    SearchEditButton2->setText(QStringLiteral("Function=SeleccionarContacto,Field=ID_CONTACTOS"));
    SearchEditButton4 = new tarvelo::widgets::SearchEditButton(wwComboEditContacto);
    SearchEditButton4->setObjectName(QStringLiteral("SearchEditButton4"));
    SearchEditButton4->setVisible(false);

    // A child of the activity combo, drawn over its right end; mouse events pass through it to the
    // combo.
    RectangleActividad = new tarvelo::widgets::Rectangle(wwColorComboEditActividad);
    RectangleActividad->setObjectName(QStringLiteral("RectangleActividad"));
    RectangleActividad->resize(50, 14);
    RectangleActividad->setAttribute(Qt::WA_TransparentForMouseEvents);
    RectangleActividad->setFillColor(activityColor(0));
    // The right margin of 84 keeps the typed text clear of the 50-wide swatch, the 30 that
    // placeSwatch leaves at the right edge and 4 more.
    wwColorComboEditActividad->setTextMargins(0, 0, 50 + 30 + 4, 0);

    tarvelo::dataset::DataSource *source = BindSourceDBMaster->dataSource();
    const std::pair<tarvelo::widgets::FieldBinding *, const char *> bound[] = {
        {wwComboEditContacto, "Nombre"}, {wwColorComboEditActividad, "Actividad"}, {CheckBoxRealizado, "Realizado"},
        {wwEditAsunto, "Asunto"},        {MemoTexto, "Mensaje"},
    };
    for (const auto &[control, field] : bound) {
        control->setDataSource(source);
        control->setDataField(QString::fromLatin1(field));
    }
    // Start and end reach their edits from the fields only; the change handlers write them.
    m_comienzoLink = new tarvelo::widgets::FieldDataLink(this);
    m_comienzoLink->setDataSource(source);
    m_comienzoLink->setFieldName(QStringLiteral("Comienzo"));
    // Each change the link reports refills both start edits from Comienzo; the Fin link below does
    // the same for the end edits.
    connect(m_comienzoLink, &tarvelo::widgets::FieldDataLink::changed, this,
            [this] { showDateTimeOfField(m_comienzoLink, DateEditInicio, TimeEditInicio); });
    m_finLink = new tarvelo::widgets::FieldDataLink(this);
    m_finLink->setDataSource(source);
    m_finLink->setFieldName(QStringLiteral("Fin"));
    connect(m_finLink, &tarvelo::widgets::FieldDataLink::changed, this,
            [this] { showDateTimeOfField(m_finLink, DateEditFin, TimeEditFin); });

    // A typed date or time arrives once its edit is completed, never half typed.
    for (tarvelo::widgets::DateEdit *date : {DateEditInicio, DateEditFin})
        connect(date, &tarvelo::widgets::DateEdit::valueCommitted, this, [this, date] { DateEditInicioChange(date); });
    // Start and end share one handler each, which tells the pair apart by its sender.
    for (tarvelo::widgets::TimeEdit *time : {TimeEditInicio, TimeEditFin})
        connect(time, &tarvelo::widgets::TimeEdit::valueCommitted, this, [this, time] { TimeEditInicioChange(time); });
    // Focus-out and resize of the two combos are handled in eventFilter.
    wwComboEditContacto->installEventFilter(this);
    wwColorComboEditActividad->installEventFilter(this);
    connect(TabControl, &QTabWidget::currentChanged, this, [this] { TabControlChange(TabControl); });
    connect(ButtonGuardar, &QPushButton::clicked, this, [this] { ButtonGuardarClick(ButtonGuardar); });
    setButtonModalResult(ButtonAceptar, kModalResultOk);
    // When the end is before the start, the modal result goes back to 0, so this OK click does not
    // close the form.
    connect(ButtonAceptar, &QPushButton::clicked, this, [this] {
        if (refuseEndBeforeStart())
            setModalResult(0);
    });
    setButtonModalResult(ButtonCancel, kModalResultCancel);

    tarvelo::component::ownDesignedChildren(this);
    FormCreate(this);
}

TKelDBFormEventos::~TKelDBFormEventos()
{
    // The components go after this body; their removal must not reach the handlers any more.
    TabControl->disconnect(this);
    // Removed so that focus changes during teardown do not reach the exit handlers.
    wwComboEditContacto->removeEventFilter(this);
    wwColorComboEditActividad->removeEventFilter(this);
    // Cuts the committed-value connections made in the constructor.
    for (QObject *edit : {static_cast<QObject *>(DateEditInicio), static_cast<QObject *>(DateEditFin),
                          static_cast<QObject *>(TimeEditInicio), static_cast<QObject *>(TimeEditFin)})
        edit->disconnect(this);
}

// The key's low 32 bits are read as an ARGB value with alpha in the top byte. Key 0 gives alpha 0,
// a fully transparent swatch, which the form uses when there is no activity.
QColor TKelDBFormEventos::activityColor(qint64 key)
{
    return QColor::fromRgba(QRgb(quint32(quint64(key) & 0xFFFFFFFFu)));
}

// Runs from the constructor before the base step. It clears both combo choices and stores each
// combo's lookup description in its tag string.
void TKelDBFormEventos::FormCreate(QObject *Sender)
{
    wwComboEditContacto->setItemIndex(-1);
    wwColorComboEditActividad->setItemIndex(-1);
    tarvelo::component::setTagString(wwComboEditContacto, kLookupContactos);
    tarvelo::component::setTagString(wwColorComboEditActividad, kLookupActividades);
    pFormListBinarios = nullptr;
    TKelDBForm::FormCreate(Sender);
}

// Only shows the program asks for run FormShow. A spontaneous show sent by the window system, such
// as restoring a minimised window, does not refill the buffer.
void TKelDBFormEventos::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        FormShow(this);
}

// Takes the selection of the first planner among the owning list's components.
std::pair<QDateTime, QDateTime> TKelDBFormEventos::plannerSelection() const
{
    // The planner of the owning events list; a list without one (or nothing selected) starts the
    // event at the current half hour.
    QDateTime start;
    QDateTime end;
    if (const TKelDBFormList *list = ownerList()) {
        for (QObject *component : tarvelo::component::components(list)) {
            if (const auto *planner = qobject_cast<const tarvelo::widgets::Planner *>(component)) {
                start = planner->selectedStart();
                end = planner->selectedEnd();
                break;
            }
        }
    }
    if (!start.isValid()) {
        const QDateTime now = tarvelo::util::wallClockNow();
        // Rounds down to the half hour: at 10:47 the start is 10:30 and the end 11:00, and at
        // 10:12 the span is 10:00 to 10:30.
        start = tarvelo::util::wallClock(now.date(), QTime(now.time().hour(), now.time().minute() < 30 ? 0 : 30));
        // An end the planner gave without a start is dropped, so the default length applies from
        // the rounded start.
        end = QDateTime();
    }
    // A planner start with no end also gets the default 30 minutes.
    if (!end.isValid())
        end = start.addSecs(kDefaultMinutes * 60);
    return {start, end};
}

void TKelDBFormEventos::FormShow(QObject *Sender)
{
    TKelDBForm::FormShow(Sender);
    // A choice left from the previous event must not give this one its key when the combo is left.
    wwComboEditContacto->setItemIndex(-1);
    wwColorComboEditActividad->setItemIndex(-1);

    const int mode = tarvelo::component::tag(this);
    DataSet *buffer = BindSourceDBMaster->dataSet();
    // Nothing below runs without an open buffer.
    if (!buffer || !buffer->Active())
        return;

    if (mode == kModeInsert) {
        const auto [start, end] = plannerSelection();
        editIfBrowsing(buffer);
        buffer->FieldByName(QStringLiteral("Recurso"))->setAsString(QStringLiteral("0"));
        buffer->FieldByName(QStringLiteral("Comienzo"))->setAsDateTime(start);
        buffer->FieldByName(QStringLiteral("Fin"))->setAsDateTime(end);
        DateEditInicio->setDate(start.date());
        DateEditFin->setDate(end.date());
    }

    // Reset first, so the previous event's colour does not stay when this event has no activity or
    // its activity is not found.
    RectangleActividad->setFillColor(activityColor(0));
    const Field *actividad = buffer->FieldByName(QStringLiteral("ID_ACTIVIDADES"));
    DataSet *actividades = DataModuleMain ? DataModuleMain->Actividades : nullptr;
    // Locate moves the shared Actividades cursor to the event's activity. The name comes from that
    // row, but the colour comes from the event's own key text.
    if (!actividad->AsString().isEmpty() && actividades && actividades->Active()
        && actividades->Locate(QStringLiteral("ID_ACTIVIDADES"), actividad->Value())) {
        wwColorComboEditActividad->setText(actividades->FieldByName(QStringLiteral("Nombre"))->AsString());
        RectangleActividad->setFillColor(activityColor(keyNumber(actividad->AsString())));
    }
    const Field *contacto = buffer->FieldByName(QStringLiteral("ID_CONTACTOS"));
    DataSet *contactos = DataModuleMain ? DataModuleMain->Contactos : nullptr;
    if (!contacto->AsString().isEmpty() && contactos && contactos->Active()
        && contactos->Locate(QStringLiteral("ID_CONTACTOS"), contacto->Value()))
        wwComboEditContacto->setText(contactos->FieldByName(QStringLiteral("Nombre"))->AsString());

    // In delete mode focus is not moved to the contact combo.
    if (mode != kModeDelete)
        wwComboEditContacto->setFocus();
}

// False in idle mode, without a buffer, and when the buffer is in neither Edit nor Insert. Every
// write the user triggers checks it first.
bool TKelDBFormEventos::editingBuffer() const
{
    const DataSet *buffer = BindSourceDBMaster->dataSet();
    if (tarvelo::component::tag(this) == kModeIdle || !buffer)
        return false;
    const DataSet::DataSetState state = buffer->State();
    return state == DataSet::DataSetState::Edit || state == DataSet::DataSetState::Insert;
}

// A null or invalid field value shows the date edit's minimum date and midnight.
void TKelDBFormEventos::showDateTimeOfField(tarvelo::widgets::FieldDataLink *link, tarvelo::widgets::DateEdit *date,
                                            tarvelo::widgets::TimeEdit *time)
{
    const Field *field = link->field();
    if (!field)
        return;
    const QDateTime value = field->AsDateTime();
    // The old flag is saved and restored rather than cleared, so a nested call does not end an
    // outer call's guard.
    const bool feeding = std::exchange(m_feeding, true);
    date->setDate(value.isValid() ? value.date() : date->minimumDate());
    time->setTime(value.isValid() ? value.time() : QTime(0, 0));
    m_feeding = feeding;
}

// Copies the chosen date into its paired time edit, keeping that edit's time, then writes the
// field through TimeEditInicioChange with the time edit as sender, so start and end stay apart.
void TKelDBFormEventos::DateEditInicioChange(QObject *Sender)
{
    if (m_feeding || !editingBuffer())
        return;
    const bool start = Sender == DateEditInicio;
    tarvelo::widgets::DateEdit *date = start ? DateEditInicio : DateEditFin;
    tarvelo::widgets::TimeEdit *time = start ? TimeEditInicio : TimeEditFin;
    time->setDateTime(tarvelo::util::wallClock(date->date(), time->time()));
    // Only the date moved, which a time edit does not report as a change of its time.
    TimeEditInicioChange(time);
}

// Writes Comienzo or Fin from both edits of the pair, so a changed time keeps the date already
// shown.
void TKelDBFormEventos::TimeEditInicioChange(QObject *Sender)
{
    if (m_feeding || !editingBuffer())
        return;
    const bool start = Sender == TimeEditInicio;
    const tarvelo::widgets::DateEdit *date = start ? DateEditInicio : DateEditFin;
    const tarvelo::widgets::TimeEdit *time = start ? TimeEditInicio : TimeEditFin;
    DataSet *buffer = BindSourceDBMaster->dataSet();
    buffer->FieldByName(start ? QStringLiteral("Comienzo") : QStringLiteral("Fin"))
        ->setAsDateTime(tarvelo::util::wallClock(date->date(), time->time()));
}

// An empty key, meaning no item was chosen, only clears the swatch; ID_ACTIVIDADES keeps its
// stored value.
void TKelDBFormEventos::wwColorComboEditActividadExit(QObject *)
{
    const QString key = itemKey(wwColorComboEditActividad);
    if (key.isEmpty()) {
        RectangleActividad->setFillColor(activityColor(0));
        return;
    }
    RectangleActividad->setFillColor(activityColor(keyNumber(key)));
    // Focus also leaves when the form closes: a saved buffer is not put into editing again.
    if (editingBuffer())
        BindSourceDBMaster->dataSet()->FieldByName(QStringLiteral("ID_ACTIVIDADES"))->setAsString(key);
}

// Without a chosen item the stored ID_CONTACTOS stays, even when the typed name has changed.
void TKelDBFormEventos::wwComboEditContactoExit(QObject *)
{
    const QString key = itemKey(wwComboEditContacto);
    if (!key.isEmpty() && editingBuffer())
        BindSourceDBMaster->dataSet()->FieldByName(QStringLiteral("ID_CONTACTOS"))->setAsString(key);
}

// The check passes when the buffer is not being edited or either time is missing; an end equal to
// the start also passes.
bool TKelDBFormEventos::refuseEndBeforeStart()
{
    if (!editingBuffer())
        return false;
    const DataSet *buffer = BindSourceDBMaster->dataSet();
    const QDateTime start = buffer->FieldByName(QStringLiteral("Comienzo"))->AsDateTime();
    const QDateTime end = buffer->FieldByName(QStringLiteral("Fin"))->AsDateTime();
    if (!start.isValid() || !end.isValid() || end >= start)
        return false;
    // The close poll must not act while the message is open.
    setModalResult(0);
    tarvelo::ui::dialogs().message(tarvelo::ui::MessageKind::Warning,
                                   QStringLiteral("El fin del evento no puede ser anterior a su comienzo."),
                                   tarvelo::ui::Button::Ok);
    return true;
}

// Applies the same end-before-start rule as OK, then saves and keeps the form open.
void TKelDBFormEventos::ButtonGuardarClick(QObject *)
{
    if (refuseEndBeforeStart())
        return;
    SaveAndKeepEditing();
}

// Follows the same rule as the contact form: refused in insert mode, otherwise the list is
// embedded once and refiltered at every visit.
void TKelDBFormEventos::TabControlChange(QObject *)
{
    if (TabControl->currentWidget() != TabItemDocumentos)
        return;
    if (tarvelo::component::tag(this) == kModeInsert) {
        TabControl->setCurrentIndex(0);
        tarvelo::ui::dialogs().showMessage(QStringLiteral("Debe guardar para poder acceder a documentos"));
        return;
    }
    if (!pFormListBinarios) {
        pFormListBinarios = new TKelDBFormListBinarios(this);
        tarvelo::forms::embedListInTab(pFormListBinarios, TabItemDocumentos);
    }
    const DataSet *buffer = BindSourceDBMaster->dataSet();
    // A closed buffer gives an empty id, so the list is filtered to ''.
    const QString id = buffer && buffer->Active() ? buffer->FieldByName(QStringLiteral("ID_EVENTOS"))->AsString()
                                                  : QString();
    pFormListBinarios->ShowDocumentsOf(QStringLiteral("EVENTOS"), id);
}

// Right-aligns the swatch 30 pixels in from the combo's edge and centres it vertically. For a
// 200×22 combo the swatch moves to x = 200 − 30 − 50 = 120 and y = (22 − 14) / 2 = 4.
void TKelDBFormEventos::placeSwatch()
{
    const QWidget *combo = wwColorComboEditActividad;
    RectangleActividad->move(combo->width() - 30 - RectangleActividad->width(),
                             (combo->height() - RectangleActividad->height()) / 2);
}

// Reacts to focus-out and resize but never consumes the event; the base filter still receives it.
bool TKelDBFormEventos::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut) {
        if (watched == wwComboEditContacto)
            wwComboEditContactoExit(watched);
        else if (watched == wwColorComboEditActividad)
            wwColorComboEditActividadExit(watched);
    } else if (event->type() == QEvent::Resize && watched == wwColorComboEditActividad) {
        placeSwatch();
    }
    return TKelDBForm::eventFilter(watched, event);
}
