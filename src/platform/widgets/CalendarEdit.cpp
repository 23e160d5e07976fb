/*
 * Implements the calendar edit. The button or a key opens a popup calendar that is built on first
 * use, and a clicked or activated day is written through the data link. Typed text is checked as a
 * date before it is written, and refused input shows a warning through the inputRefused signal.
 * Key and mouse handling pass day, month and year selection to m_sections once the base edit has
 * processed the event.
 */
#include "CalendarEdit.h"

#include "DropDownPopup.h"
#include "EditButton.h"
#include "FieldDataLink.h"
#include "ClickedSections.h"
#include "TypedEntry.h"

#include "platform/dataset/Errors.h"
#include "platform/dataset/Field.h"
#include "platform/ui/Dialogs.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QMouseEvent>

namespace tarvelo::widgets {

CalendarEdit::CalendarEdit(QWidget *parent) : CustomEdit(parent)
{
    m_button = new EditButton(this);
    m_button->setText(QString());
    m_button->setArrowType(Qt::DownArrow);
    m_button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // The button toggles: a click while the popup is open closes it.
    connect(m_button, &QToolButton::clicked, this, [this] { isDroppedDown() ? closeUp() : dropDown(); });
    connect(this, &CustomEdit::inputRefused, this, [](const QString &typed) {
        ui::dialogs().message(ui::MessageKind::Warning,
                              QStringLiteral("«%1» no es una fecha válida. Escriba una fecha existente (dd/mm/aaaa).").arg(typed),
                              ui::Button::Ok);
    });
}

void CalendarEdit::writeText(const QString &text)
{
    dataset::Field *f = field();
    // No value from typedDate sends the text to the base writer. A value that is present but
    // invalid is refused with DataSetError.
    const std::optional<QDate> date = typedDate(text.trimmed());
    if (!f || text.trimmed().isEmpty() || !date) {
        // Anything else is read as the field reads text (a date with its time, say).
        CustomEdit::writeText(text);
        return;
    }
    if (!date->isValid())
        throw dataset::DataSetError(QStringLiteral("«%1» no es una fecha válida").arg(text));
    dataLink()->writeDate(*date);
}

bool CalendarEdit::isDroppedDown() const
{
    return m_popup && m_popup->isOpen();
}

void CalendarEdit::ensurePopup()
{
    // The popup is built on first opening only; later openings reuse the same popup and calendar.
    if (m_popup)
        return;
    m_popup = new DropDownPopup(this);
    m_calendar = new QCalendarWidget;
    m_calendar->setGridVisible(true);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_popup->setContent(m_calendar);
    connect(m_calendar, &QCalendarWidget::clicked, this, &CalendarEdit::choose);
    connect(m_calendar, &QCalendarWidget::activated, this, &CalendarEdit::choose);
    // The popup's dismissed signal closes it the same way the button does.
    connect(m_popup, &DropDownPopup::dismissed, this, &CalendarEdit::closeUp);
}

void CalendarEdit::dropDown()
{
    ensurePopup();
    const dataset::Field *f = field();
    // The calendar opens on the field's date, or on today when there is no field or the field is
    // null.
    const QDate current = f && !f->IsNull() ? f->AsDateTime().date() : QDate::currentDate();
    m_calendar->setSelectedDate(current);
    m_popup->popUp(m_calendar->sizeHint() + QSize(4, 4));
}

void CalendarEdit::closeUp()
{
    if (m_popup)
        m_popup->hide();
}

void CalendarEdit::choose(const QDate &date)
{
    closeUp();
    dataset::Field *f = field();
    // Without a field the date is only shown, in the locale's short format, and nothing is
    // written.
    if (!f) {
        setText(date.toString(QLocale().dateFormat(QLocale::ShortFormat)));
        return;
    }
    dataLink()->writeDate(date);
    // The edit is marked unmodified before the field's value is shown again, so the shown text
    // does not count as typed.
    setModified(false);
    refreshFromField();
}

void CalendarEdit::keyPressEvent(QKeyEvent *event)
{
    // F4 or Alt+Down toggles the popup and goes no further.
    if (event->key() == Qt::Key_F4 || (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier))) {
        isDroppedDown() ? closeUp() : dropDown();
        return;
    }
    // Escape closes an open popup; otherwise it reaches the base edit.
    if (event->key() == Qt::Key_Escape && isDroppedDown()) {
        closeUp();
        return;
    }
    // Keys that m_sections handles itself are consumed here.
    if (m_sections.keyPress(event)) {
        event->accept();
        return;
    }
    CustomEdit::keyPressEvent(event);
    // Once the base edit has moved the caret, m_sections is told of the key. For keys that select
    // at the caret, it then selects the section there unless text is already selected.
    m_sections.keyPressed();
    if (selectsSectionAtCaret(event) && !hasSelectedText())
        m_sections.selectAtCaret();
}

void CalendarEdit::mouseReleaseEvent(QMouseEvent *event)
{
    CustomEdit::mouseReleaseEvent(event);
    // A dragged selection is left as it is.
    if (event->button() == Qt::LeftButton && !hasSelectedText())
        m_sections.selectAtCaret();
}

} // namespace tarvelo::widgets
