/*
 * Makes a click in a date or time edit's text, or a bare Home or End, select the section at the
 * caret. Each such event is first delivered to its own target and only then, if no text is
 * selected, is the section chosen and caretPlaced() emitted.
 */
#include "ClickedSections.h"

#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

namespace tarvelo::widgets {

bool selectsSectionAtCaret(const QKeyEvent *event)
{
    // With Shift, Ctrl, Alt or Meta held the key does not count and is left to the edit's own
    // handling.
    return (event->key() == Qt::Key_Home || event->key() == Qt::Key_End)
           && !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

// Parented to the edit, so the filter is freed with it.
ClickedSections::ClickedSections(QDateTimeEdit *edit, QLineEdit *line) : QObject(edit), m_edit(edit), m_line(line)
{
    // Clicks are matched only on the line and keys only on the edit, so both are watched.
    line->installEventFilter(this);
    edit->installEventFilter(this);
}

bool ClickedSections::eventFilter(QObject *watched, QEvent *event)
{
    const bool click = watched == m_line && event->type() == QEvent::MouseButtonRelease
                       && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
    const bool homeOrEnd = watched == m_edit && event->type() == QEvent::KeyPress
                           && selectsSectionAtCaret(static_cast<QKeyEvent *>(event));
    if (!click && !homeOrEnd)
        return false;
    // The edit deals with the event first, so that the caret stands where the user put it (or a
    // dragged selection is complete).
    static_cast<QObject *>(watched)->event(event);
    // A drag leaves text selected; then the selection stays and caretPlaced() is not emitted
    // either.
    if (!m_line->hasSelectedText())
        selectSectionAtCaret();
    // The event was already delivered above, so it is stopped here rather than delivered a second
    // time.
    return true;
}

void ClickedSections::selectSectionAtCaret()
{
    const QDateTimeEdit::Section section = m_edit->currentSection();
    // No section is forced when the caret is at none or while the edit shows its special-value
    // text; the signal is emitted in every case.
    if (section != QDateTimeEdit::NoSection && m_edit->text() != m_edit->specialValueText())
        m_edit->setSelectedSection(section);
    emit caretPlaced();
}

} // namespace tarvelo::widgets
