#include "DateEdit.h"

#include "FieldDataLink.h"
#include "TypedEntry.h"

#include "platform/dataset/Field.h"
#include "platform/dataset/ValueConversion.h"
#include "platform/ui/Dialogs.h"
#include "platform/util/WallClock.h"

#include <QKeyEvent>

#include <optional>

namespace tarvelo::widgets {

using dataset::Field;
using dataset::FieldKind;

namespace {

// Shown in place of the minimum date or time, which stands for a null field.
const QString kEmpty = QStringLiteral(" ");

// Escape while typing undoes the typing: the edit takes the key before the window's shortcuts.
bool claimsShortcut(QEvent *event, const TypedEntry *entry)
{
    if (event->type() != QEvent::ShortcutOverride || !entry->wantsKey(static_cast<QKeyEvent *>(event)))
        return false;
    event->accept();
    return true;
}

// Tab and Shift+Tab leave the edit, as in every other control of a form, instead of walking its
// sections (typing moves on by itself): the direction, or nothing for any other event.
std::optional<bool> tabForward(const QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return std::nullopt;
    const auto *key = static_cast<const QKeyEvent *>(event);
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return std::nullopt;
    if (key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier)))
        return false;
    if (key->key() == Qt::Key_Tab)
        return true;
    return std::nullopt;
}

} // namespace

DateEdit::DateEdit(QWidget *parent) : QDateEdit(parent), FieldBinding(new FieldDataLink(this))
{
    setCalendarPopup(true);
    // Wall-clock values in and out: a date-time given to the edit is never moved by the zone.
    setTimeSpec(Qt::UTC);
    setDisplayFormat(dataset::values::shortDateFormat());
    setMinimumDate(QDate(1753, 1, 1));
    m_entry = new TypedEntry(this, lineEdit());
    connect(dataLink(), &FieldDataLink::changed, this, &DateEdit::refreshFromField);
    connect(m_entry, &TypedEntry::committed, this, [this] {
        if (!m_refreshing)
            writeToField(date());
        emit valueCommitted();
    });
    connect(m_entry, &TypedEntry::refused, this, &DateEdit::refuse);
}

bool DateEdit::isTyping() const
{
    return m_entry->isTyping();
}

void DateEdit::refreshFromField()
{
    const Field *f = dataLink()->field();
    if (!f)
        return;
    m_refreshing = true;
    setSpecialValueText(f->IsNull() ? kEmpty : QString());
    setDate(f->IsNull() ? minimumDate() : f->AsDateTime().date());
    m_refreshing = false;
}

void DateEdit::writeToField(const QDate &date)
{
    Field *f = dataLink()->field();
    if (!f || !dataLink()->canModify())
        return;
    setSpecialValueText(QString());
    dataLink()->writeDate(date);
}

void DateEdit::refuse(const QString &typed)
{
    // The field keeps its value; an empty one shows empty again.
    refreshFromField();
    ui::dialogs().message(ui::MessageKind::Warning,
                          QStringLiteral("La fecha «%1» no existe. Escriba una fecha válida (dd/mm/aaaa).").arg(typed),
                          ui::Button::Ok);
}

bool DateEdit::event(QEvent *event)
{
    if (const std::optional<bool> forward = tabForward(event)) {
        event->accept();
        QWidget::focusNextPrevChild(*forward);
        return true;
    }
    return claimsShortcut(event, m_entry) || QDateEdit::event(event);
}

void DateEdit::keyPressEvent(QKeyEvent *event)
{
    if (m_entry->keyPress(event)) {
        refreshFromField();
        return;
    }
    if (m_entry->isTyping() && !specialValueText().isEmpty() && date() == minimumDate()) {
        // An empty date: typing starts from today's, with the day selected to be typed over.
        setSpecialValueText(QString());
        setDate(QDate::currentDate());
        setSelectedSection(QDateTimeEdit::DaySection);
    }
    dispatchKeyDown(this, event, onKeyDown(), [this](QKeyEvent *e) { QDateEdit::keyPressEvent(e); });
}

TimeEdit::TimeEdit(QWidget *parent) : QTimeEdit(parent), FieldBinding(new FieldDataLink(this))
{
    setTimeSpec(Qt::UTC);
    setDisplayFormat(QStringLiteral("HH:mm"));
    m_entry = new TypedEntry(this, lineEdit());
    connect(dataLink(), &FieldDataLink::changed, this, &TimeEdit::refreshFromField);
    connect(m_entry, &TypedEntry::committed, this, [this] {
        if (!m_refreshing)
            writeToField(time());
        emit valueCommitted();
    });
}

bool TimeEdit::isTyping() const
{
    return m_entry->isTyping();
}

void TimeEdit::refreshFromField()
{
    const Field *f = dataLink()->field();
    if (!f)
        return;
    m_refreshing = true;
    const QVariant value = f->Value();
    setTime(f->IsNull() ? QTime(0, 0)
            : f->kind() == FieldKind::Time ? value.toTime()
                                           : f->AsDateTime().time());
    m_refreshing = false;
}

void TimeEdit::writeToField(const QTime &time)
{
    Field *f = dataLink()->field();
    if (!f || !dataLink()->canModify())
        return;
    if (f->kind() == FieldKind::Time)
        dataLink()->writeValue(time);
    else
        dataLink()->writeValue(util::wallClock(f->IsNull() ? QDate::currentDate() : f->AsDateTime().date(), time));
}

bool TimeEdit::event(QEvent *event)
{
    if (const std::optional<bool> forward = tabForward(event)) {
        event->accept();
        QWidget::focusNextPrevChild(*forward);
        return true;
    }
    return claimsShortcut(event, m_entry) || QTimeEdit::event(event);
}

void TimeEdit::keyPressEvent(QKeyEvent *event)
{
    if (m_entry->keyPress(event)) {
        refreshFromField();
        return;
    }
    dispatchKeyDown(this, event, onKeyDown(), [this](QKeyEvent *e) { QTimeEdit::keyPressEvent(e); });
}

} // namespace tarvelo::widgets
