#pragma once

#include "CustomEdit.h"

#include <QPointer>

#include <functional>
#include <vector>

class QListWidget;

namespace tarvelo::widgets {

class DropDownPopup;
class EditButton;

// The data-aware combo edit ("TwwComboEdit"): an edit with a drop-down list of items, each item a
// text and optionally an object. Choosing an item puts its text into the edit and, when bound,
// into the field.
//
// Items own their objects: an object given to addItem() becomes the combo's and is freed when
// its item goes (clearItems(), a new list) or with the combo.
//
// Handlers (one each, replaceable at run time, called with the combo as sender):
//  - onTyping: after every change of the text by the user;
//  - onDropDown(sender, doDefault): before the list opens, by the user or dropDown(); the list
//    opens only when doDefault stays true, with the items as they are after the handler;
//  - onClosePopup: after the list closed, whether an item was chosen or not, by the user or
//    closeUp().
// While the list is open, the keyboard stays in the edit: Up and Down move in the list, Enter
// chooses, Escape closes; F4 or Alt+Down opens and closes it.
class ComboEdit : public CustomEdit {
    Q_OBJECT
    Q_CLASSINFO("DelphiClass", "TwwComboEdit")
    Q_PROPERTY(int ItemIndex READ itemIndex WRITE setItemIndex)
    Q_PROPERTY(bool DroppedDown READ isDroppedDown)

public:
    using TypingHandler = std::function<void(QObject *sender)>;
    using DropDownHandler = std::function<void(QObject *sender, bool &doDefault)>;
    using ClosePopupHandler = std::function<void(QObject *sender)>;

    explicit ComboEdit(QWidget *parent = nullptr);
    ~ComboEdit() override;

    // --- items
    int itemCount() const { return int(m_items.size()); }
    QString itemText(int index) const;
    QObject *itemObject(int index) const;
    int addItem(const QString &text, QObject *object = nullptr);
    void addItems(const QStringList &texts);
    void clearItems();
    // While suspended the open list is not rebuilt for each change.
    void beginItemsUpdate();
    void endItemsUpdate();

    // -1: no item chosen. Choosing one shows its text (and writes it into the field).
    int itemIndex() const { return m_itemIndex; }
    void setItemIndex(int index);

    // --- the list
    bool isDroppedDown() const { return m_droppedDown; }
    void dropDown();
    void closeUp();

    const TypingHandler &onTyping() const { return m_onTyping; }
    void setOnTyping(TypingHandler handler) { m_onTyping = std::move(handler); }
    const DropDownHandler &onDropDown() const { return m_onDropDown; }
    void setOnDropDown(DropDownHandler handler) { m_onDropDown = std::move(handler); }
    const ClosePopupHandler &onClosePopup() const { return m_onClosePopup; }
    void setOnClosePopup(ClosePopupHandler handler) { m_onClosePopup = std::move(handler); }

    // The list widget while the list exists (for tests and look); null before the first opening.
    QListWidget *listWidget() const { return m_list; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct Item {
        QString text;
        QPointer<QObject> object;
    };

    void ensurePopup();
    void rebuildList();
    void chooseFromList(int row);
    void userEdited();

    std::vector<Item> m_items;
    int m_itemIndex = -1;
    int m_itemsUpdateDepth = 0;
    bool m_droppedDown = false;
    EditButton *m_button = nullptr;
    DropDownPopup *m_popup = nullptr;
    QListWidget *m_list = nullptr;
    TypingHandler m_onTyping;
    DropDownHandler m_onDropDown;
    ClosePopupHandler m_onClosePopup;
};

} // namespace tarvelo::widgets
