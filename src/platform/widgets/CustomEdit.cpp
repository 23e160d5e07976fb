/*
 * Binds a line edit to a field through its data link: the link's changed signal shows the field
 * again, and Enter or leaving the edit commits the typed text. Showing goes through shownText()
 * and writing through writeText(), both replaceable by subclasses; writeText() retries a float
 * with the other decimal separator. m_committing keeps a refresh from overwriting the text while
 * it is being written, and the update depth defers refreshes to endUpdate().
 */
#include "CustomEdit.h"

#include "DisplayFormat.h"
#include "FieldDataLink.h"

#include "platform/dataset/DataSet.h"
#include "platform/dataset/Errors.h"
#include "platform/dataset/Field.h"

#include <QKeyEvent>
#include <QLocale>
#include <QScopeGuard>

namespace tarvelo::widgets {

using dataset::Field;
using dataset::FieldKind;

CustomEdit::CustomEdit(QWidget *parent) : QLineEdit(parent), FieldBinding(new FieldDataLink(this))
{
    connect(dataLink(), &FieldDataLink::changed, this, &CustomEdit::refreshFromField);
    connect(this, &QLineEdit::returnPressed, this, &CustomEdit::commit);
}

CustomEdit::~CustomEdit() = default;

Field *CustomEdit::field() const
{
    return dataLink()->field();
}

void CustomEdit::setDisplayFormat(const QString &format)
{
    m_displayFormat = format;
    refreshFromField();
}

void CustomEdit::setEditWithDisplayFormat(bool on)
{
    m_editWithDisplayFormat = on;
    refreshFromField();
}

void CustomEdit::beginUpdate()
{
    ++m_updateDepth;
}

void CustomEdit::endUpdate()
{
    // An unmatched end is ignored; the field is shown again only if a refresh was asked for
    // meanwhile.
    if (m_updateDepth > 0 && --m_updateDepth == 0 && m_refreshPending)
        refreshFromField();
}

QString CustomEdit::effectiveDisplayFormat() const
{
    // An empty own format falls back to the field's; unbound, the format is empty.
    if (!m_displayFormat.isEmpty())
        return m_displayFormat;
    const Field *f = field();
    return f ? f->DisplayFormat() : QString();
}

QString CustomEdit::shownText(bool editing) const
{
    const Field *f = field();
    if (!f)
        return QString();
    // Focused with EditWithDisplayFormat off: the plain AsString text; otherwise the formatted
    // value.
    if (editing && !m_editWithDisplayFormat)
        return f->AsString();
    return displayformat::formatValue(effectiveDisplayFormat(), f->Value(), f->kind());
}

void CustomEdit::refreshFromField()
{
    if (isUpdating()) {
        m_refreshPending = true;
        return;
    }
    m_refreshPending = false;
    // Unbound, or during a commit: the typed text stays in place.
    if (dataLink()->fieldName().isEmpty() || m_committing)
        return;
    const QString text = shownText(hasFocus());
    // setText() only on a real difference, since it also moves the caret.
    if (text != QLineEdit::text())
        setText(text);
    // The shown value counts as unchanged, so commit() writes nothing until the user types.
    setModified(false);
}

void CustomEdit::writeText(const QString &text)
{
    const Field *f = field();
    try {
        dataLink()->writeText(text);
    } catch (const dataset::DataSetError &) {
        // A number typed with the other decimal separator ("12.5" in Spain) is still a number.
        if (!f || f->kind() != FieldKind::Float)
            throw;
        const QString point = QLocale().decimalPoint();
        const QString other = point == QLatin1String(",") ? QStringLiteral(".") : QStringLiteral(",");
        // Retried only when the text has the other separator and none of the locale's: with a
        // comma locale "12.5" becomes "12,5", while "1.234,5" is rethrown. A second refusal
        // propagates from the retry.
        if (!text.contains(other) || text.contains(point))
            throw;
        QString swapped = text;
        swapped.replace(other, point);
        dataLink()->writeText(swapped);
    }
}

void CustomEdit::commit()
{
    // Nothing is written when unchanged, unbound or already committing.
    if (!isModified() || !field() || m_committing)
        return;
    m_committing = true;
    // Clears the flag on every exit, including exceptions other than DataSetError.
    const auto done = qScopeGuard([this] { m_committing = false; });
    const QString typed = text();
    try {
        writeText(typed);
        setModified(false);
    } catch (const dataset::DataSetError &) {
        // Cleared before the refresh, which would otherwise be skipped; the field's value comes
        // back and the refused text is reported.
        m_committing = false;
        setModified(false);
        refreshFromField();
        emit inputRefused(typed);
    }
}

void CustomEdit::keyPressEvent(QKeyEvent *event)
{
    dispatchKeyDown(this, event, onKeyDown(), [this](QKeyEvent *e) { QLineEdit::keyPressEvent(e); });
}

void CustomEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    // With EditWithDisplayFormat off, gaining the focus swaps the formatted text for the plain
    // one.
    if (!m_editWithDisplayFormat)
        refreshFromField();
}

void CustomEdit::focusOutEvent(QFocusEvent *event)
{
    // The typed text is written before the base handling, and the field is shown again afterwards
    // for the unfocused state.
    commit();
    QLineEdit::focusOutEvent(event);
    refreshFromField();
}

DataEdit::DataEdit(QWidget *parent) : CustomEdit(parent) {}

} // namespace tarvelo::widgets
