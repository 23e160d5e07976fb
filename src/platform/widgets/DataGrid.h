#pragma once

#include "DataGridCell.h"
#include "DataGridColumn.h"
#include "KeyHandling.h"

#include "platform/component/Tags.h"

#include <QPointer>
#include <QTableView>

#include <functional>

namespace tarvelo::dataset {
class DataSet;
class DataSource;
}

namespace tarvelo::widgets {

class DataGridFooter;
class DataGridHeader;
class DataGridModel;

// The data grid ("TwwDataGrid"): the rows of a data source's data set in columns of the grid's
// own (field, title, width, visibility, position, display format, control). The grid's current
// row is the data set's current record, both ways. Rows are painted from the data set's rows in
// memory, only those on screen, so tens of thousands of rows scroll smoothly.
//
// Columns: their order in the grid is their position (hidden ones included); a column the user
// drags moves in that order, a width the user drags is the column's width. Column changes made
// between beginColumnsUpdate/endColumnsUpdate show at once at the end. beginUpdate/endUpdate
// suspend the whole grid's layout and painting.
//
// Hooks: onCustomDrawCell runs before a title, data or footer cell is drawn (and may change what
// is drawn), onCustomAfterDrawCell after it (and may paint over it). onColEnter runs, with the
// grid, each time the current cell moves into another column, before an editor opens there.
// onBeforeKeyDown and the key-down handler (KeyDownHandlerHost, the one the per-form set-up step
// hands over) see every key press, in that order. Mouse moves, releases and double clicks are
// reported with positions in the grid's coordinates; cellAt() tells which cell, title row
// included, lies there.
//
// Read-only unless setEditable(true): then cells edit their field (text, pick list, date, time,
// check box, lookup list; a blob is never typed into), Enter moves to the next cell like Tab,
// Insert appends a row, Ctrl+Delete deletes the current one, Down on the last row appends, Escape
// cancels the row's changes, and a new row left untouched is cancelled when the focus leaves the
// grid.
class DataGrid : public QTableView, public KeyDownHandlerHost {
    Q_OBJECT
    Q_CLASSINFO("DelphiClass", "TwwDataGrid")
    TARVELO_COMPONENT_TAGS
    Q_PROPERTY(int ColumnCount READ columnCount)
    Q_PROPERTY(QString SortField READ sortField WRITE setSortField)

public:
    using DrawCellHandler = std::function<void(DataGrid *grid, CellAttributes &cell)>;
    using ColEnterHandler = std::function<void(QObject *grid)>;

    // A cell under a point: row -1 is the title row, -2 the footer, -3 no row; column -1 none.
    struct Cell {
        int row = -1;
        int column = -1;
        bool isTitle() const { return row == -1 && column >= 0; }
        bool operator==(const Cell &) const = default;
    };

    explicit DataGrid(QWidget *parent = nullptr);
    ~DataGrid() override;

    // --- data
    tarvelo::dataset::DataSource *dataSource() const;
    void setDataSource(tarvelo::dataset::DataSource *source);
    tarvelo::dataset::DataSet *dataSet() const;
    DataGridModel *gridModel() const { return m_model; }

    // --- columns
    int columnCount() const;
    DataGridColumn *column(int index) const; // null out of range
    QList<DataGridColumn *> columns() const;
    int columnIndex(const DataGridColumn *column) const;
    DataGridColumn *addColumn(const QString &fieldName, const QString &title = {}, int width = 100);
    DataGridColumn *insertColumn(int at, const QString &fieldName, const QString &title = {},
                                 int width = 100);
    // One column per field of the data set, titled with the fields' display labels and as wide as
    // their display widths; hidden fields give hidden columns.
    void addColumnsForFields();
    void moveColumn(int from, int to);
    void removeColumn(int index);
    void clearColumns();
    // The first column showing the field (ASCII letters compared without regard to case), at
    // position `from` or after.
    DataGridColumn *findColumn(const QString &fieldName, int from = 0) const;
    void beginColumnsUpdate();
    void endColumnsUpdate();

    // The column of the current cell, null when none.
    DataGridColumn *selectedColumn() const;
    void setSelectedColumn(int index);

    // --- layout
    void beginUpdate();
    void endUpdate();
    bool isUpdating() const { return m_updateDepth > 0; }
    // Shows the columns' widths and visibility and repaints.
    void refreshDisplay();

    // --- options
    void setEditable(bool editable);
    bool isEditable() const;
    void setShowTitles(bool show);
    void setTitleLines(int lines); // lines of title text (titles wrap), 1 by default
    void setColumnsMovable(bool movable);
    void setColumnsResizable(bool resizable);
    void setRowSelect(bool rowSelect);
    void setAlwaysShowSelection(bool always);
    void setSelectionColor(const QColor &color);
    // 0 hides the footer.
    void setFooterHeight(int height);
    int footerHeight() const { return m_footerHeight; }
    void setRowHeight(int height);
    int rowHeight() const { return m_rowHeight; }

    // --- state kept for the forms (the sort arrow, the drag flag in Tag)
    QString sortField() const { return m_sortField; }
    void setSortField(const QString &field) { m_sortField = field; viewport()->update(); }
    bool sortDescending() const { return m_sortDescending; }
    void setSortDescending(bool descending) { m_sortDescending = descending; viewport()->update(); }

    // --- hooks
    const DrawCellHandler &onCustomDrawCell() const { return m_onCustomDrawCell; }
    void setOnCustomDrawCell(DrawCellHandler handler);
    const DrawCellHandler &onCustomAfterDrawCell() const { return m_onCustomAfterDrawCell; }
    void setOnCustomAfterDrawCell(DrawCellHandler handler);
    const KeyDownHandler &onBeforeKeyDown() const { return m_onBeforeKeyDown; }
    void setOnBeforeKeyDown(KeyDownHandler handler) { m_onBeforeKeyDown = std::move(handler); }
    const ColEnterHandler &onColEnter() const { return m_onColEnter; }
    void setOnColEnter(ColEnterHandler handler) { m_onColEnter = std::move(handler); }

    Cell cellAt(const QPoint &pos) const;

    // Runs the cell hooks for one cell (the delegate, header and footer call these).
    void runCustomDrawCell(CellAttributes &cell);
    void runCustomAfterDrawCell(CellAttributes &cell);

    // --- export of the visible columns and all rows, as shown; throw std::runtime_error with a
    // Spanish message when the file cannot be written.
    // `title` names the HTML page (its <title> and heading).
    void exportHtml(const QString &fileName, const QString &title = {}) const;
    void exportSylk(const QString &fileName) const;
    void exportText(const QString &fileName) const;
    void exportXml(const QString &fileName) const;

signals:
    void titleClicked(tarvelo::widgets::DataGridColumn *column);
    void mouseMoved(Qt::MouseButtons buttons, const QPoint &pos);
    void mouseReleased(Qt::MouseButton button, const QPoint &pos);
    void cellDoubleClicked(const tarvelo::widgets::DataGrid::Cell &cell);
    void columnMovedByUser(int from, int to);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;

private:
    void syncHeader();
    void followCurrentRow(int row);
    void enterColumn(DataGridColumn *entered);
    void columnChanged(DataGridColumn *column, DataGridColumn::Change change);
    void adoptColumn(DataGridColumn *column);
    void sectionMovedByUser(int logical, int oldVisual, int newVisual);
    void sectionResizedByUser(int logical, int oldSize, int newSize);
    void placeFooter();
    bool handleEditingKey(QKeyEvent *event);
    void reportMouse(QObject *watched, QEvent *event);

    DataGridModel *m_model;
    DataGridHeader *m_header;
    DataGridFooter *m_footer;
    DrawCellHandler m_onCustomDrawCell;
    DrawCellHandler m_onCustomAfterDrawCell;
    KeyDownHandler m_onBeforeKeyDown;
    ColEnterHandler m_onColEnter;
    QPointer<DataGridColumn> m_enteredColumn;
    QString m_sortField;
    bool m_sortDescending = false;
    int m_updateDepth = 0;
    int m_footerHeight = 0;
    int m_rowHeight = 24;
    bool m_syncing = false;
    bool m_followingDataSet = false;
};

} // namespace tarvelo::widgets
