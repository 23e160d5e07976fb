#include "DigitSections.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace tarvelo::widgets {

namespace {

bool plainKey(const QKeyEvent *event)
{
    return !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

bool typesDigit(const QKeyEvent *event)
{
    return plainKey(event) && event->text().size() == 1 && event->text().at(0).isDigit();
}

bool typesSeparator(const QKeyEvent *event)
{
    return plainKey(event) && event->text().size() == 1 && event->text().at(0).isPrint()
           && !event->text().at(0).isDigit();
}

} // namespace

bool DigitSections::selectAtCaret()
{
    const QString text = m_line->text();
    int start = m_line->cursorPosition();
    // The run the caret is in, or the one it ends ("02|/03" is the day's).
    if (start >= text.size() || !text.at(start).isDigit())
        --start;
    if (start < 0 || !text.at(start).isDigit()) {
        stop();
        return false;
    }
    while (start > 0 && text.at(start - 1).isDigit())
        --start;
    int end = start;
    while (end < text.size() && text.at(end).isDigit())
        ++end;
    return select(start, end - start);
}

bool DigitSections::select(int start, int width)
{
    m_line->setSelection(start, width);
    m_start = start;
    m_width = width;
    m_typed = 0;
    m_text = m_line->text();
    return true;
}

bool DigitSections::selectNextAfter(int position)
{
    const QString text = m_line->text();
    int start = position;
    while (start < text.size() && !text.at(start).isDigit())
        ++start;
    if (start >= text.size()) {
        stop();
        return false;
    }
    int end = start;
    while (end < text.size() && text.at(end).isDigit())
        ++end;
    return select(start, end - start);
}

// The line edit is still as the sectioned typing left it: the section selected whole, or the
// caret right after the digits typed into it.
bool DigitSections::isTyping() const
{
    if (m_start < 0 || m_line->text() != m_text)
        return false;
    if (m_typed == 0)
        return m_line->selectionStart() == m_start && m_line->selectedText().size() == m_width;
    return !m_line->hasSelectedText() && m_line->cursorPosition() == m_start + m_typed;
}

bool DigitSections::keyPress(const QKeyEvent *event)
{
    m_digitKey = false;
    if (!isTyping()) {
        stop();
        return false;
    }
    if (typesDigit(event)) {
        m_digitKey = true;
        return false;
    }
    if (typesSeparator(event)) {
        selectNextAfter(m_start + (m_typed == 0 ? m_width : m_typed));
        return true;
    }
    stop();
    return false;
}

void DigitSections::keyPressed()
{
    if (!m_digitKey)
        return;
    m_digitKey = false;
    // The key handler may have turned the digit into something else, or refused it.
    if (m_line->cursorPosition() != m_start + m_typed + 1 || !m_line->text().at(m_start + m_typed).isDigit()) {
        stop();
        return;
    }
    ++m_typed;
    m_text = m_line->text();
    if (m_typed >= m_width)
        selectNextAfter(m_start + m_typed);
}

} // namespace tarvelo::widgets
