#pragma once

#include "CustomEdit.h"

#include "platform/dataset/DataSource.h"

#include <QPointer>

#include <functional>

namespace tarvelo::widgets {

class DataGrid;
class DropDownPopup;
class EditButton;

// The data-aware lookup combo edit ("TwwLookupComboEdit"): its field stores a key of a list
// source (another data set), the edit shows the row's display field, and its drop-down list is a
// grid of the list source's rows (the display columns; the key as a hidden column).
//
// Choosing a row moves the list source's cursor to it and writes its key into the field. Opening
// the list places the list source's cursor on the row of the current key. Typing while the list
// is open moves to the first row whose first display field starts with the text (letter case
// ignored); Enter chooses it. Handlers (replaceable, called with the combo): onBeforeDropDown
// before the list opens (it may reload the list source), onCloseUp after it closed.
class LookupComboEdit : public CustomEdit {
    Q_OBJECT
    Q_CLASSINFO("DelphiClass", "TwwLookupComboEdit")
    Q_PROPERTY(QString LookupField READ lookupField WRITE setLookupField)
    Q_PROPERTY(bool DroppedDown READ isDroppedDown)

public:
    using Handler = std::function<void(QObject *sender)>;

    explicit LookupComboEdit(QWidget *parent = nullptr);
    ~LookupComboEdit() override;

    tarvelo::dataset::DataSource *lookupSource() const { return m_lookupSource; }
    void setLookupSource(tarvelo::dataset::DataSource *source);
    // The key field of the list source.
    QString lookupField() const { return m_lookupField; }
    void setLookupField(const QString &field);
    // The columns the list shows, in order: field, title (empty: none) and width.
    void addDisplayColumn(const QString &field, const QString &title = {}, int width = 200);
    void clearDisplayColumns();
    QStringList displayFields() const;

    bool isDroppedDown() const;
    void dropDown();
    void closeUp();

    const Handler &onBeforeDropDown() const { return m_onBeforeDropDown; }
    void setOnBeforeDropDown(Handler handler) { m_onBeforeDropDown = std::move(handler); }
    const Handler &onCloseUp() const { return m_onCloseUp; }
    void setOnCloseUp(Handler handler) { m_onCloseUp = std::move(handler); }

    // Unbound (a grid cell's editor), the edit keeps the key itself: the one given or chosen from
    // the list. Text typed and not chosen stands for the row whose display value it is (letter
    // case ignored), an emptied edit for no key; other text leaves the key as it was.
    QVariant value() const;
    void setValue(const QVariant &key);

    // The list's grid while it exists; null before the first opening.
    DataGrid *listGrid() const { return m_grid; }
    // Chooses the list source's current row (as a click on it does).
    void chooseCurrentRow();

protected:
    QString shownText(bool editing) const override;
    void writeText(const QString &text) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct DisplayColumn {
        QString field;
        QString title;
        int width;
    };

    void ensurePopup();
    void rebuildColumns();
    void locateTyped();
    QString displayTextFor(const QVariant &key) const;

    QPointer<tarvelo::dataset::DataSource> m_lookupSource;
    QString m_lookupField;
    QList<DisplayColumn> m_columns;
    EditButton *m_button = nullptr;
    DropDownPopup *m_popup = nullptr;
    DataGrid *m_grid = nullptr;
    bool m_droppedDown = false;
    QVariant m_value;
    Handler m_onBeforeDropDown;
    Handler m_onCloseUp;
};

} // namespace tarvelo::widgets
