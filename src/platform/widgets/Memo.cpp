/*
 * Shows a field's text in a multi-line editor and writes edits back when the focus leaves.
 * Data-link changes reload the text through refreshFromField; user edits set m_dirty. m_refreshing
 * keeps reloads from counting as edits.
 */
#include "Memo.h"

#include "FieldDataLink.h"

#include "platform/dataset/Field.h"

namespace tarvelo::widgets {

Memo::Memo(QWidget *parent) : QPlainTextEdit(parent), FieldBinding(new FieldDataLink(this))
{
    connect(dataLink(), &FieldDataLink::changed, this, &Memo::refreshFromField);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_refreshing)
            m_dirty = true;
    });
}

void Memo::refreshFromField()
{
    const dataset::Field *f = dataLink()->field();
    if (!f)
        return;
    m_refreshing = true;
    // Comparing first avoids setPlainText when nothing changed, which would clear the undo history
    // and move the cursor.
    if (toPlainText() != f->AsString())
        setPlainText(f->AsString());
    m_refreshing = false;
    m_dirty = false;
}

void Memo::focusOutEvent(QFocusEvent *event)
{
    if (m_dirty && dataLink()->canModify()) {
        // The text is written only if the link allows a change; otherwise it stays dirty.
        m_dirty = false;
        dataLink()->writeText(toPlainText());
    }
    QPlainTextEdit::focusOutEvent(event);
}

} // namespace tarvelo::widgets
