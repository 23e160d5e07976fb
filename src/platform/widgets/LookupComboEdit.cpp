/*
 * Edits a key field by showing and accepting the text of a row of another data set, the list
 * source. Text shown for a key comes from displayTextFor, which looks the key up in the first
 * display column. Text typed into the edit is located in that same column, and the found row's key
 * is written through the data link. The popup and its grid are built only at the first dropDown;
 * until then, column and source changes are only stored and are applied when ensurePopup runs.
 * Unbound, the edit keeps the key in m_value and never writes through the data link.
 */
#include "LookupComboEdit.h"

#include "DataGrid.h"
#include "DropDownPopup.h"
#include "EditButton.h"
#include "FieldDataLink.h"

#include "platform/dataset/DataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Errors.h"
#include "platform/dataset/Field.h"

#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

namespace tarvelo::widgets {

using dataset::DataSet;

LookupComboEdit::LookupComboEdit(QWidget *parent) : CustomEdit(parent)
{
    m_button = new EditButton(this);
    m_button->setText(QString());
    m_button->setArrowType(Qt::DownArrow);
    m_button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // The arrow button toggles: it closes an open list and opens a closed one.
    connect(m_button, &QToolButton::clicked, this, [this] { m_droppedDown ? closeUp() : dropDown(); });
    // Typing moves the list cursor only while the list is open; with the list closed, typed text
    // is matched only when it is written or read through value().
    connect(this, &QLineEdit::textEdited, this, [this] {
        if (m_droppedDown)
            locateTyped();
    });
}

LookupComboEdit::~LookupComboEdit() = default;

void LookupComboEdit::setLookupSource(dataset::DataSource *source)
{
    m_lookupSource = source;
    // The grid exists only after the first drop-down; before that, ensurePopup hands it the source
    // stored here.
    if (m_grid)
        m_grid->setDataSource(source);
    refreshFromField();
}

void LookupComboEdit::setLookupField(const QString &field)
{
    m_lookupField = field;
    rebuildColumns();
    refreshFromField();
}

void LookupComboEdit::addDisplayColumn(const QString &field, const QString &title, int width)
{
    m_columns.append({field, title, width});
    rebuildColumns();
    refreshFromField();
}

void LookupComboEdit::clearDisplayColumns()
{
    m_columns.clear();
    rebuildColumns();
}

QStringList LookupComboEdit::displayFields() const
{
    QStringList fields;
    for (const DisplayColumn &column : m_columns)
        fields.append(column.field);
    return fields;
}

QString LookupComboEdit::displayTextFor(const QVariant &key) const
{
    const DataSet *rows = m_lookupSource ? m_lookupSource->dataSet() : nullptr;
    // Without an active list or a key field, a key is shown as its own string (key 42 shows "42"),
    // and an invalid key shows as empty.
    if (!rows || !rows->Active() || !key.isValid() || m_lookupField.isEmpty())
        return key.isValid() ? key.toString() : QString();
    // The shown field is the first display column, or the key field itself when there are no
    // columns.
    const QString shown = m_columns.isEmpty() ? m_lookupField : m_columns.first().field;
    try {
        return rows->Lookup(m_lookupField, key, shown).toString();
    } catch (const dataset::DataSetError &) {
        return QString();
    }
}

QString LookupComboEdit::shownText(bool) const
{
    const dataset::Field *f = field();
    return f ? displayTextFor(f->Value()) : QString();
}

// Typed text that is no display value of the list is not written: the field keeps its key.
void LookupComboEdit::writeText(const QString &text)
{
    DataSet *rows = m_lookupSource ? m_lookupSource->dataSet() : nullptr;
    if (!rows || !rows->Active() || m_columns.isEmpty())
        return;
    // An emptied edit writes a null key, clearing the field's link to any row.
    if (text.isEmpty()) {
        dataLink()->writeValue(QVariant());
        return;
    }
    // Locate also moves the list source's cursor, so on success FieldByName reads the key of the
    // matched row; with no match nothing is written.
    if (rows->Locate(m_columns.first().field, text, DataSet::CaseInsensitive))
        dataLink()->writeValue(rows->FieldByName(m_lookupField)->Value());
}

QVariant LookupComboEdit::value() const
{
    // Until the user types, the key last given or chosen is returned unchanged.
    if (!isModified())
        return m_value;
    const QString typed = text();
    if (typed.isEmpty())
        return {};
    DataSet *rows = m_lookupSource ? m_lookupSource->dataSet() : nullptr;
    if (rows && rows->Active() && !m_columns.isEmpty() && !m_lookupField.isEmpty()
        && rows->Locate(m_columns.first().field, typed, DataSet::CaseInsensitive))
        return rows->FieldByName(m_lookupField)->Value();
    // Typed text that matches no row leaves the previous key.
    return m_value;
}

void LookupComboEdit::setValue(const QVariant &key)
{
    m_value = key;
    setText(displayTextFor(key));
    // Cleared so that value() returns m_value until the user edits the text again.
    setModified(false);
}

void LookupComboEdit::rebuildColumns()
{
    if (!m_grid)
        return;
    // The grid's columns are rebuilt as one batch between begin and end.
    m_grid->beginColumnsUpdate();
    m_grid->clearColumns();
    bool titles = false;
    for (const DisplayColumn &column : m_columns) {
        m_grid->addColumn(column.field, column.title, column.width);
        // Titles are shown only if at least one column has a non-empty title.
        titles = titles || !column.title.isEmpty();
    }
    if (!m_lookupField.isEmpty())
        m_grid->addColumn(m_lookupField)->setVisible(false);
    m_grid->endColumnsUpdate();
    m_grid->setShowTitles(titles);
}

void LookupComboEdit::ensurePopup()
{
    if (m_popup)
        return;
    m_popup = new DropDownPopup(this);
    m_grid = new DataGrid;
    m_grid->setColumnsMovable(false);
    m_grid->setAlwaysShowSelection(true);
    m_grid->setDataSource(m_lookupSource);
    m_popup->setContent(m_grid);
    rebuildColumns();
    // With no focus on the grid's viewport, keys stay in the edit and reach the list through
    // keyPressEvent.
    m_grid->viewport()->setFocusPolicy(Qt::NoFocus);
    connect(m_grid, &DataGrid::mouseReleased, this, [this](Qt::MouseButton button, const QPoint &pos) {
        // Only a left release on an actual row (row index 0 or more) chooses; a release outside
        // the cells is ignored.
        if (button == Qt::LeftButton && m_grid->cellAt(pos).row >= 0)
            chooseCurrentRow();
    });
    // An outside dismissal goes through closeUp, so the close-up handler runs for it too.
    connect(m_popup, &DropDownPopup::dismissed, this, &LookupComboEdit::closeUp);
}

bool LookupComboEdit::isDroppedDown() const
{
    return m_droppedDown;
}

void LookupComboEdit::dropDown()
{
    if (m_droppedDown)
        return;
    // The handler is copied before the call, so it stays alive even if it replaces itself through
    // setOnBeforeDropDown while it runs.
    if (const Handler handler = m_onBeforeDropDown)
        handler(this);
    // The handler may have read the list only now (a list read at each drop-down): the field's
    // key then gets its text, unless the user is typing.
    if (!isModified())
        refreshFromField();
    ensurePopup();
    m_droppedDown = true;
    DataSet *rows = m_lookupSource ? m_lookupSource->dataSet() : nullptr;
    const dataset::Field *f = field();
    // The list cursor is placed on the current key's row; a null key or an unbound edit leaves the
    // cursor where it is.
    if (rows && rows->Active() && f && !f->IsNull() && !m_lookupField.isEmpty())
        rows->Locate(m_lookupField, f->Value());
    // Worked example: columns of width 200 and 100 give a popup 304 wide; 25 rows with row height
    // 20 and a visible header give min(25, 10) * 20 + 28 + 6 = 234 high.
    int width = 4;
    for (const DisplayColumn &column : m_columns)
        width += column.width;
    const int rowCount = rows && rows->Active() ? std::clamp(rows->rowCount(), 1, 10) : 1;
    const int height = rowCount * m_grid->rowHeight() + (m_grid->horizontalHeader()->isVisible() ? 28 : 0) + 6;
    m_popup->popUp(QSize(width, height));
}

void LookupComboEdit::closeUp()
{
    if (!m_droppedDown)
        return;
    // The flag is cleared before hiding, so any re-entry into closeUp returns at once and the
    // handler runs only once.
    m_droppedDown = false;
    if (m_popup)
        m_popup->hide();
    if (const Handler handler = m_onCloseUp)
        handler(this);
}

void LookupComboEdit::chooseCurrentRow()
{
    DataSet *rows = m_lookupSource ? m_lookupSource->dataSet() : nullptr;
    // With an empty or inactive list, or no key field, nothing is written, but the list still
    // closes.
    if (rows && rows->Active() && !rows->IsEmpty() && !m_lookupField.isEmpty()) {
        const QVariant key = rows->FieldByName(m_lookupField)->Value();
        // Bound, the key is written through the data link; unbound, it is kept in m_value and its
        // text is shown.
        if (field()) {
            dataLink()->writeValue(key);
        } else {
            m_value = key;
            setText(displayTextFor(key));
        }
        setModified(false);
        refreshFromField();
    }
    closeUp();
}

void LookupComboEdit::locateTyped()
{
    DataSet *rows = m_lookupSource ? m_lookupSource->dataSet() : nullptr;
    // PartialKey makes this a prefix match, ignoring letter case: typing "ber" moves to a row such
    // as "Berlin".
    if (rows && rows->Active() && !m_columns.isEmpty() && !text().isEmpty())
        rows->Locate(m_columns.first().field, text(), DataSet::CaseInsensitive | DataSet::PartialKey);
}

void LookupComboEdit::keyPressEvent(QKeyEvent *event)
{
    // F4 or Alt+Down toggles the list whether or not a list source is active.
    if (event->key() == Qt::Key_F4 || (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier))) {
        m_droppedDown ? closeUp() : dropDown();
        return;
    }
    DataSet *rows = m_lookupSource ? m_lookupSource->dataSet() : nullptr;
    // Navigation keys are taken over only while the list is open on an active source; otherwise
    // they reach the edit as usual.
    if (m_droppedDown && rows && rows->Active()) {
        switch (event->key()) {
        case Qt::Key_Down:
            rows->Next();
            return;
        case Qt::Key_Up:
            rows->Prior();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            chooseCurrentRow();
            return;
        case Qt::Key_Escape:
            // Escape drops the typed text: after closing, the field's key gets its display text
            // again.
            closeUp();
            refreshFromField();
            return;
        default:
            break;
        }
    }
    CustomEdit::keyPressEvent(event);
}

} // namespace tarvelo::widgets
