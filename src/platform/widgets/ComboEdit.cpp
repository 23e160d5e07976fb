/*
 * Keeps the items in a vector and mirrors their texts in a list widget that lives in a popup made
 * on the first opening. rebuildList() copies the vector into that list and is held back while an
 * items update is open. The chosen index follows the list or setItemIndex(), and user typing
 * recomputes it by text match. The arrow button and F4 or Alt+Down toggle between dropDown() and
 * closeUp(), which run the handlers around the popup; the popup's dismissed signal closes it too.
 */
#include "ComboEdit.h"

#include "DropDownPopup.h"
#include "EditButton.h"
#include "FieldDataLink.h"

#include <QKeyEvent>
#include <QListWidget>

namespace tarvelo::widgets {

ComboEdit::ComboEdit(QWidget *parent) : CustomEdit(parent)
{
    m_button = new EditButton(this);
    m_button->setText(QString());
    m_button->setArrowType(Qt::DownArrow);
    m_button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    connect(m_button, &QToolButton::clicked, this, [this] {
        if (m_droppedDown)
            closeUp();
        else
            dropDown();
    });
    // textEdited fires only for user changes, not for setText(), so showing a chosen item does not
    // reset the index.
    connect(this, &QLineEdit::textEdited, this, [this] { userEdited(); });
}

ComboEdit::~ComboEdit() = default; // the items' objects are children

QString ComboEdit::itemText(int index) const
{
    // An index outside 0..count-1 gives an empty text.
    return index >= 0 && index < itemCount() ? m_items[std::size_t(index)].text : QString();
}

QObject *ComboEdit::itemObject(int index) const
{
    // The QPointer turns null if the object was deleted elsewhere, so a stale pointer is never
    // returned.
    return index >= 0 && index < itemCount() ? m_items[std::size_t(index)].object.data() : nullptr;
}

int ComboEdit::addItem(const QString &text, QObject *object)
{
    // Reparenting makes the combo the owner, so the object is deleted with it.
    if (object)
        object->setParent(this);
    m_items.push_back({text, object});
    if (m_itemsUpdateDepth == 0)
        rebuildList();
    // The new item is last, e.g. the third item added to an empty combo returns 2.
    return itemCount() - 1;
}

void ComboEdit::addItems(const QStringList &texts)
{
    // One rebuild for the whole batch instead of one per text.
    beginItemsUpdate();
    for (const QString &text : texts)
        addItem(text);
    endItemsUpdate();
}

void ComboEdit::clearItems()
{
    // Deleting a null QPointer's data is a no-op, so objects already gone are skipped. No item
    // remains, so no index can stay chosen.
    for (Item &item : m_items)
        delete item.object.data();
    m_items.clear();
    m_itemIndex = -1;
    if (m_itemsUpdateDepth == 0)
        rebuildList();
}

void ComboEdit::beginItemsUpdate()
{
    ++m_itemsUpdateDepth;
}

void ComboEdit::endItemsUpdate()
{
    // An unmatched end leaves the depth at 0 and rebuilds nothing; with nested updates only the
    // last end rebuilds.
    if (m_itemsUpdateDepth > 0 && --m_itemsUpdateDepth == 0)
        rebuildList();
}

void ComboEdit::setItemIndex(int index)
{
    // Any out-of-range index becomes -1, e.g. 5 with three items; the list row is cleared but the
    // edit's text is left as it is.
    if (index < -1 || index >= itemCount())
        index = -1;
    m_itemIndex = index;
    if (m_list)
        m_list->setCurrentRow(index);
    if (index < 0)
        return;
    setText(itemText(index));
    // setText() clears the modified flag, so it is set again for commit() to write the chosen text
    // into the field at once.
    if (field()) {
        setModified(true);
        commit();
    }
}

void ComboEdit::ensurePopup()
{
    if (m_popup)
        return;
    // Made lazily; before the first opening there is no list widget and rebuildList() does
    // nothing.
    m_popup = new DropDownPopup(this);
    m_list = new QListWidget;
    m_list->setUniformItemSizes(true);
    m_popup->setContent(m_list);
    // Fills the new list with the items added before it existed.
    rebuildList();
    connect(m_list, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { chooseFromList(m_list->row(item)); });
    // Routes a dismissal through closeUp() so the state flag is cleared and onClosePopup runs.
    connect(m_popup, &DropDownPopup::dismissed, this, &ComboEdit::closeUp);
}

void ComboEdit::rebuildList()
{
    if (!m_list)
        return;
    m_list->clear();
    for (const Item &item : m_items)
        m_list->addItem(item.text);
    m_list->setCurrentRow(m_itemIndex);
}

void ComboEdit::dropDown()
{
    if (m_droppedDown)
        return;
    bool doDefault = true;
    // The handler is copied before the call, so it may replace the combo's handler while running.
    if (const DropDownHandler handler = m_onDropDown)
        handler(this, doDefault);
    if (!doDefault)
        return;
    // Made after the handler, so items it added are in the list.
    ensurePopup();
    m_droppedDown = true;
    // Between 1 and 12 rows: 30 items give 12 and an empty combo 1. Each row is at least the font
    // height plus 4, e.g. 16 gives 20, so 12 rows make a popup 244 high and as wide as the edit.
    const int rows = std::clamp(itemCount(), 1, 12);
    const int rowHeight = std::max(m_list->sizeHintForRow(0), fontMetrics().height() + 4);
    m_popup->popUp(QSize(width(), rows * rowHeight + 4));
}

void ComboEdit::closeUp()
{
    if (!m_droppedDown)
        return;
    // Cleared first, so a re-entrant closeUp() returns at once.
    m_droppedDown = false;
    if (m_popup)
        m_popup->hide();
    if (const ClosePopupHandler handler = m_onClosePopup)
        handler(this);
}

void ComboEdit::chooseFromList(int row)
{
    // The index is set, and committed when bound, before closing, so onClosePopup already sees the
    // choice.
    setItemIndex(row);
    closeUp();
}

void ComboEdit::userEdited()
{
    int match = -1;
    for (int i = 0; i < itemCount(); ++i) {
        // Exact, case-sensitive comparison; with duplicate texts the first item wins, and no match
        // gives -1.
        if (m_items[std::size_t(i)].text == text()) {
            match = i;
            break;
        }
    }
    m_itemIndex = match;
    if (const TypingHandler handler = m_onTyping)
        handler(this);
}

void ComboEdit::keyPressEvent(QKeyEvent *event)
{
    const bool toggle = event->key() == Qt::Key_F4
        || (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier));
    if (toggle) {
        m_droppedDown ? closeUp() : dropDown();
        return;
    }
    // Only while open do these keys move the highlight; they do not change the index. Down stops
    // at the last row, and Up from no row (-1) goes to row 0.
    if (m_droppedDown && m_list) {
        switch (event->key()) {
        case Qt::Key_Down:
            m_list->setCurrentRow(std::min(m_list->currentRow() + 1, m_list->count() - 1));
            return;
        case Qt::Key_Up:
            m_list->setCurrentRow(std::max(m_list->currentRow() - 1, 0));
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // With no highlighted row, Enter falls through to the edit, which commits the typed
            // text.
            if (m_list->currentRow() >= 0) {
                chooseFromList(m_list->currentRow());
                return;
            }
            break;
        case Qt::Key_Escape:
            closeUp();
            return;
        default:
            break;
        }
    }
    CustomEdit::keyPressEvent(event);
}

} // namespace tarvelo::widgets
