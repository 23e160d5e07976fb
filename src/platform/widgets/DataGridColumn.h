#pragma once

#include "platform/component/Tags.h"
#include "platform/dataset/DataSource.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

namespace tarvelo::widgets {

class DataGrid;

// How a grid column shows and edits its field.
enum class ColumnControl {
    Text,        // text, through the display format
    CheckBox,    // a check box for a Boolean field
    DateTime,    // a date (the display format decides what shows; the date editor edits it)
    Time,        // the time of a date-time or time field ("hh:nn" unless a format is given)
    Combo,       // text chosen from the column's pick list (or typed)
    LookupCombo, // shows the lookup source's display field for the key the field holds
    Memo,        // multi-line text, shown on one line
};

// One column of a data grid: the field it shows, its title, width, visibility, display format and
// control. Its position is its place in the grid's column list (DataGrid::columnIndex). Created
// and owned by its grid; changes show at once (or at the grid's endColumnsUpdate).
class DataGridColumn : public QObject {
    Q_OBJECT
    TARVELO_COMPONENT_TAGS
    Q_PROPERTY(QString FieldName READ fieldName WRITE setFieldName)
    Q_PROPERTY(QString DisplayLabel READ title WRITE setTitle)
    Q_PROPERTY(int Width READ width WRITE setWidth)
    Q_PROPERTY(bool Visible READ isVisible WRITE setVisible)
    Q_PROPERTY(QString DisplayFormat READ displayFormat WRITE setDisplayFormat)
    Q_PROPERTY(bool ReadOnly READ isReadOnly WRITE setReadOnly)
    Q_PROPERTY(int Index READ index)

public:
    enum class Change { Layout, Content, Title };

    explicit DataGridColumn(DataGrid *grid, const QString &fieldName = {});

    DataGrid *grid() const { return m_grid; }
    int index() const;

    QString fieldName() const { return m_fieldName; }
    void setFieldName(const QString &name);
    // Empty: the field's display label.
    QString title() const { return m_title; }
    void setTitle(const QString &title);
    int width() const { return m_width; }
    void setWidth(int width);
    bool isVisible() const { return m_visible; }
    void setVisible(bool visible);
    QString displayFormat() const { return m_displayFormat; }
    void setDisplayFormat(const QString &format);
    ColumnControl controlType() const { return m_control; }
    void setControlType(ColumnControl control);
    QStringList pickList() const { return m_pickList; }
    void setPickList(const QStringList &items);
    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    // 0: by the field's kind (numbers right, check boxes centred, the rest left).
    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment);
    // The text of the column's footer cell.
    QString footerValue() const { return m_footerValue; }
    void setFooterValue(const QString &text);

    // Lookup combo columns: the rows to look in, the key field and the field shown.
    tarvelo::dataset::DataSource *lookupSource() const { return m_lookupSource; }
    QString lookupKeyField() const { return m_lookupKeyField; }
    QString lookupDisplayField() const { return m_lookupDisplayField; }
    void setLookup(tarvelo::dataset::DataSource *source, const QString &keyField,
                   const QString &displayField);
    // The width of the one column the lookup list shows.
    int lookupListWidth() const { return m_lookupListWidth; }
    void setLookupListWidth(int width) { m_lookupListWidth = width; }
    // Runs with the cell's lookup editor (which carries the column's TagObject) each time its
    // list is about to drop down; it may load the lookup source again.
    using DropDownHandler = std::function<void(QObject *editor)>;
    const DropDownHandler &onBeforeDropDown() const { return m_onBeforeDropDown; }
    void setOnBeforeDropDown(DropDownHandler handler) { m_onBeforeDropDown = std::move(handler); }

signals:
    void changed(tarvelo::widgets::DataGridColumn *column, tarvelo::widgets::DataGridColumn::Change change);

private:
    void notify(Change change) { emit changed(this, change); }

    DataGrid *m_grid;
    QString m_fieldName;
    QString m_title;
    int m_width = 100;
    bool m_visible = true;
    QString m_displayFormat;
    ColumnControl m_control = ColumnControl::Text;
    QStringList m_pickList;
    bool m_readOnly = false;
    Qt::Alignment m_alignment;
    QString m_footerValue;
    QPointer<tarvelo::dataset::DataSource> m_lookupSource;
    QString m_lookupKeyField;
    QString m_lookupDisplayField;
    int m_lookupListWidth = 400;
    DropDownHandler m_onBeforeDropDown;
};

} // namespace tarvelo::widgets
