/*
 * A table view over a DataGridModel that holds the column list, with its own header, a footer
 * below the rows and a cell delegate. The column list decides order, width and visibility:
 * syncHeader() copies them to the header, and user moves and resizes in the header are turned back
 * into column changes, with m_syncing breaking the loop between them. The current row follows the
 * data set through the model's currentRowChanged, and a row the user picks moves the data set by
 * RecNo. Editing keys, key-down handlers, mouse reports and exports are handled here.
 */
#include "DataGrid.h"

#include "DataGridDelegate.h"
#include "DataGridFooter.h"
#include "DataGridHeader.h"
#include "DataGridModel.h"
#include "GridExport.h"

#include "platform/dataset/DataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Errors.h"
#include "platform/dataset/Field.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>

namespace tarvelo::widgets {

using dataset::DataSet;

namespace {

// Only ASCII letters fold: field names with other letters must match exactly.
bool sameAscii(const QString &a, const QString &b)
{
    // Different lengths never match. Only a to z fold to upper case, so "Name" matches "NAME" but
    // "é" does not match "É".
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        const auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
        if (fold(x) != fold(y))
            return false;
    }
    return true;
}

} // namespace

DataGrid::DataGrid(QWidget *parent)
    : QTableView(parent), m_model(new DataGridModel(this)), m_header(new DataGridHeader(this)),
      m_footer(new DataGridFooter(this))
{
    setModel(m_model);
    setHorizontalHeader(m_header);
    setItemDelegate(new DataGridDelegate(this));

    // Row heights come from m_rowHeight and are not user-resizable.
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(8);
    verticalHeader()->setDefaultSectionSize(m_rowHeight);
    // Starts read-only with whole-row selection; setEditable() changes both.
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // Without tab navigation Tab moves the focus out of the grid.
    setTabKeyNavigation(false);

    m_header->setSectionsMovable(true);
    m_header->setSectionsClickable(true);
    m_header->setHighlightSections(false);
    m_header->setStretchLastSection(false);
    m_header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_header->setMinimumSectionSize(0);
    connect(m_header, &QHeaderView::sectionMoved, this, &DataGrid::sectionMovedByUser);
    connect(m_header, &QHeaderView::sectionResized, this, &DataGrid::sectionResizedByUser);
    // Clicks past the last column emit nothing.
    connect(m_header, &QHeaderView::sectionClicked, this, [this](int logical) {
        if (DataGridColumn *col = column(logical))
            emit titleClicked(col);
    });

    connect(m_model, &DataGridModel::currentRowChanged, this, &DataGrid::followCurrentRow);
    // The header is realigned after every structural change of the model.
    connect(m_model, &QAbstractItemModel::modelReset, this, &DataGrid::syncHeader);
    connect(m_model, &QAbstractItemModel::columnsInserted, this, &DataGrid::syncHeader);
    connect(m_model, &QAbstractItemModel::columnsMoved, this, &DataGrid::syncHeader);
    connect(m_model, &QAbstractItemModel::columnsRemoved, this, &DataGrid::syncHeader);

    // Tracking lets moves without a pressed button reach the filter, so mouseMoved is emitted for
    // them too.
    viewport()->setMouseTracking(true);
    viewport()->installEventFilter(this);
    m_header->viewport()->setMouseTracking(true);
    m_header->viewport()->installEventFilter(this);
    // Hidden until setFooterHeight() gives a positive height.
    m_footer->hide();
}

DataGrid::~DataGrid() = default;

// ---------------------------------------------------------------------------------------------
// Data

dataset::DataSource *DataGrid::dataSource() const
{
    return m_model->dataSource();
}

void DataGrid::setDataSource(dataset::DataSource *source)
{
    m_model->setDataSource(source);
}

DataSet *DataGrid::dataSet() const
{
    return m_model->dataSet();
}

// ---------------------------------------------------------------------------------------------
// Columns

int DataGrid::columnCount() const
{
    return int(m_model->columns().size());
}

DataGridColumn *DataGrid::column(int index) const
{
    // QList::value() gives null for an index out of range.
    return m_model->columns().value(index);
}

QList<DataGridColumn *> DataGrid::columns() const
{
    return m_model->columns();
}

int DataGrid::columnIndex(const DataGridColumn *col) const
{
    // -1 when the column is not in this grid.
    return int(m_model->columns().indexOf(const_cast<DataGridColumn *>(col)));
}

void DataGrid::adoptColumn(DataGridColumn *col)
{
    // Column changes reach the model and the header through columnChanged().
    connect(col, &DataGridColumn::changed, this, &DataGrid::columnChanged);
}

DataGridColumn *DataGrid::addColumn(const QString &fieldName, const QString &title, int width)
{
    return insertColumn(columnCount(), fieldName, title, width);
}

DataGridColumn *DataGrid::insertColumn(int at, const QString &fieldName, const QString &title, int width)
{
    auto *col = new DataGridColumn(this, fieldName);
    col->setTitle(title);
    col->setWidth(width);
    adoptColumn(col);
    m_model->insertColumn(at, col);
    syncHeader();
    return col;
}

void DataGrid::addColumnsForFields()
{
    const DataSet *set = dataSet();
    if (!set)
        return;
    beginColumnsUpdate();
    for (const dataset::Field *field : set->fields()) {
        // Width is DisplayWidth characters times the average character width, at least 40: 10
        // characters of 7 give 70, 3 give 21 and so 40.
        DataGridColumn *col = addColumn(field->FieldName(), field->DisplayLabel(),
                                        std::max(40, field->DisplayWidth() * fontMetrics().averageCharWidth()));
        col->setVisible(field->Visible());
        // Boolean, date and time fields get their control type; others keep the column's default.
        if (field->kind() == dataset::FieldKind::Boolean)
            col->setControlType(ColumnControl::CheckBox);
        else if (field->kind() == dataset::FieldKind::Date || field->kind() == dataset::FieldKind::DateTime)
            col->setControlType(ColumnControl::DateTime);
        else if (field->kind() == dataset::FieldKind::Time)
            col->setControlType(ColumnControl::Time);
    }
    endColumnsUpdate();
}

void DataGrid::moveColumn(int from, int to)
{
    m_model->moveColumn(from, to);
    syncHeader();
}

void DataGrid::removeColumn(int index)
{
    m_model->removeColumn(index);
    syncHeader();
}

void DataGrid::clearColumns()
{
    beginColumnsUpdate();
    while (columnCount() > 0)
        m_model->removeColumn(columnCount() - 1);
    endColumnsUpdate();
}

DataGridColumn *DataGrid::findColumn(const QString &fieldName, int from) const
{
    const QList<DataGridColumn *> &all = m_model->columns();
    // A negative start counts as 0; the first match at or after `from` is returned, so searching
    // again from its index plus 1 finds the next.
    for (qsizetype i = std::max(from, 0); i < all.size(); ++i)
        if (sameAscii(all.at(i)->fieldName(), fieldName))
            return all.at(i);
    return nullptr;
}

void DataGrid::beginColumnsUpdate()
{
    m_model->beginColumnsUpdate();
}

void DataGrid::endColumnsUpdate()
{
    m_model->endColumnsUpdate();
    syncHeader();
}

void DataGrid::columnChanged(DataGridColumn *col, DataGridColumn::Change change)
{
    m_model->columnChanged(col, change);
    // Skipped while the grid itself writes a user's resize into the column, where the header
    // already has the size.
    if (change == DataGridColumn::Change::Layout && !m_syncing)
        syncHeader();
}

DataGridColumn *DataGrid::selectedColumn() const
{
    // Null when there is no current cell.
    return column(currentIndex().column());
}

void DataGrid::setSelectedColumn(int index)
{
    // Without a current row, row 0 is used; nothing happens for a bad index or no rows. NoUpdate
    // moves the current cell without touching the selection.
    const int row = std::max(m_model->currentRow(), 0);
    if (index >= 0 && index < columnCount() && row < m_model->rowCount())
        selectionModel()->setCurrentIndex(m_model->index(row, index), QItemSelectionModel::NoUpdate);
}

// The header always shows the columns in their list order (logical = visual) with their widths
// and visibility; moves go through the column list instead of the header's own mapping.
void DataGrid::syncHeader()
{
    // Skipped while isUpdating(); endUpdate() syncs once.
    if (isUpdating())
        return;
    // Restored rather than cleared, so a sync nested in another keeps the outer flag.
    const bool wasSyncing = m_syncing;
    m_syncing = true;
    // Each logical section is moved to its own visual place, left to right. Visual order [2,0,1]:
    // section 0 moves 1→0 giving [0,2,1], then section 1 moves 2→1 giving [0,1,2].
    for (int i = 0; i < columnCount(); ++i) {
        const int visual = m_header->visualIndex(i);
        if (visual != i && visual >= 0)
            m_header->moveSection(visual, i);
    }
    for (int i = 0; i < columnCount(); ++i) {
        const DataGridColumn *col = column(i);
        // A title is never cut short: the section is at least as wide as its title.
        m_header->resizeSection(i, std::max(col->width(), m_header->titleWidth(i)));
        // Hiding leaves the column's width untouched for when it is shown again.
        m_header->setSectionHidden(i, !col->isVisible());
    }
    m_syncing = wasSyncing;
    // The footer repaints to follow the new widths.
    m_footer->update();
}

void DataGrid::sectionMovedByUser(int, int oldVisual, int newVisual)
{
    if (m_syncing)
        return;
    m_syncing = true;
    // The header move is undone and the column list moved instead, keeping logical equal to
    // visual; dragging visual 1 to 3 moves column 1 to index 3, and moveColumn() syncs the header.
    m_header->moveSection(newVisual, oldVisual);
    m_syncing = false;
    moveColumn(oldVisual, newVisual);
    emit columnMovedByUser(oldVisual, newVisual);
}

void DataGrid::sectionResizedByUser(int logical, int, int newSize)
{
    // A hidden section's size is never written into its column's width.
    if (m_syncing || isUpdating() || m_header->isSectionHidden(logical))
        return;
    if (DataGridColumn *col = column(logical)) {
        // Set so the Layout change from setWidth() does not send the size back to the header while
        // the user drags.
        m_syncing = true;
        col->setWidth(newSize);
        m_syncing = false;
    }
    m_footer->update();
}

// ---------------------------------------------------------------------------------------------
// Layout and options

void DataGrid::beginUpdate()
{
    // Only the outermost begin disables painting; nested ones only count.
    if (m_updateDepth++ == 0)
        setUpdatesEnabled(false);
}

void DataGrid::endUpdate()
{
    // An unmatched end is ignored; only the outermost end syncs and repaints.
    if (m_updateDepth == 0 || --m_updateDepth > 0)
        return;
    syncHeader();
    setUpdatesEnabled(true);
    viewport()->update();
}

void DataGrid::refreshDisplay()
{
    syncHeader();
    m_header->viewport()->update();
    viewport()->update();
    m_footer->update();
}

void DataGrid::setEditable(bool editable)
{
    m_model->setEditable(editable);
    // Editable: editing starts on double click, the edit key, any typed key or a click on the
    // selected cell; single cells are selected and Tab moves between them.
    setEditTriggers(editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                   | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked
                             : QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(editable ? QAbstractItemView::SelectItems : QAbstractItemView::SelectRows);
    setTabKeyNavigation(editable);
}

bool DataGrid::isEditable() const
{
    return m_model->isEditable();
}

void DataGrid::setShowTitles(bool show)
{
    m_header->setVisible(show);
}

void DataGrid::setTitleLines(int lines)
{
    m_header->setTitleLines(lines);
}

void DataGrid::setColumnsMovable(bool movable)
{
    m_header->setSectionsMovable(movable);
}

void DataGrid::setColumnsResizable(bool resizable)
{
    m_header->setSectionResizeMode(resizable ? QHeaderView::Interactive : QHeaderView::Fixed);
}

void DataGrid::setRowSelect(bool rowSelect)
{
    setSelectionBehavior(rowSelect ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

void DataGrid::setAlwaysShowSelection(bool always)
{
    QPalette p = palette();
    const QPalette defaults = QApplication::palette(this);
    // On, the unfocused selection keeps the active colours; off, it takes the application's
    // inactive ones.
    p.setColor(QPalette::Inactive, QPalette::Highlight,
               always ? p.color(QPalette::Active, QPalette::Highlight) : defaults.color(QPalette::Inactive, QPalette::Highlight));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText,
               always ? p.color(QPalette::Active, QPalette::HighlightedText)
                      : defaults.color(QPalette::Inactive, QPalette::HighlightedText));
    setPalette(p);
}

void DataGrid::setSelectionColor(const QColor &color)
{
    QPalette p = palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Highlight, color);
        // Black text on a light colour (lightness above 128), white on a dark one.
        p.setColor(group, QPalette::HighlightedText, color.lightness() > 128 ? Qt::black : Qt::white);
    }
    setPalette(p);
}

void DataGrid::setFooterHeight(int height)
{
    // A negative height becomes 0, which hides the footer.
    m_footerHeight = std::max(0, height);
    m_footer->setVisible(m_footerHeight > 0);
    updateGeometries();
}

// The table view sets the viewport margins for its headers each time; the footer's room below
// the rows is added here, after it.
void DataGrid::updateGeometries()
{
    QTableView::updateGeometries();
    const QMargins margins = viewportMargins();
    // The bottom margin is set only when it differs from the footer height.
    if (margins.bottom() != m_footerHeight)
        setViewportMargins(margins.left(), margins.top(), margins.right(), m_footerHeight);
    placeFooter();
}

void DataGrid::setRowHeight(int height)
{
    m_rowHeight = std::max(8, height);
    verticalHeader()->setDefaultSectionSize(m_rowHeight);
}

void DataGrid::placeFooter()
{
    if (m_footerHeight <= 0)
        return;
    const QRect vp = viewport()->geometry();
    // Just below the viewport's bottom edge and as wide as it; raised to stay above the view's
    // other children.
    m_footer->setGeometry(vp.left(), vp.bottom() + 1, vp.width(), m_footerHeight);
    m_footer->raise();
}

void DataGrid::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    placeFooter();
}

void DataGrid::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    // Only horizontal scrolling shifts the columns under the footer.
    if (dx != 0)
        m_footer->update();
}

// ---------------------------------------------------------------------------------------------
// Hooks

void DataGrid::setOnCustomDrawCell(DrawCellHandler handler)
{
    m_onCustomDrawCell = std::move(handler);
    // Repaints so the new handler applies at once; the same holds for the after-draw handler.
    viewport()->update();
}

void DataGrid::setOnCustomAfterDrawCell(DrawCellHandler handler)
{
    m_onCustomAfterDrawCell = std::move(handler);
    viewport()->update();
}

void DataGrid::runCustomDrawCell(CellAttributes &cell)
{
    // Without a handler the cell stays as the delegate prepared it.
    if (m_onCustomDrawCell)
        m_onCustomDrawCell(this, cell);
}

void DataGrid::runCustomAfterDrawCell(CellAttributes &cell)
{
    if (m_onCustomAfterDrawCell)
        m_onCustomAfterDrawCell(this, cell);
}

DataGrid::Cell DataGrid::cellAt(const QPoint &pos) const
{
    // Rows -1 and -2 mean the header and the footer, -3 a point on no cell. The column is the
    // header's logical index at that x, -1 past the last column.
    constexpr int kNone = -3;
    if (m_header->isVisible() && m_header->geometry().contains(pos)) {
        const int x = pos.x() - m_header->x();
        return {-1, m_header->logicalIndexAt(x)};
    }
    if (m_footer->isVisible() && m_footer->geometry().contains(pos))
        return {-2, m_header->logicalIndexAt(pos.x() - m_footer->x())};
    const QPoint inViewport = viewport()->mapFrom(this, pos);
    const QModelIndex index = indexAt(inViewport);
    if (!index.isValid())
        return {kNone, m_header->logicalIndexAt(inViewport.x())};
    return {index.row(), index.column()};
}

// ---------------------------------------------------------------------------------------------
// Current row

void DataGrid::followCurrentRow(int row)
{
    // Marks the move as coming from the data set, so currentChanged() does not set RecNo back.
    m_followingDataSet = true;
    if (row >= 0 && row < m_model->rowCount()) {
        // The current column is kept; a hidden one gives way to the next visible one to the right,
        // stopping at the last column.
        int col = currentIndex().isValid() ? currentIndex().column() : 0;
        while (col < columnCount() - 1 && isColumnHidden(col))
            ++col;
        const QModelIndex target = m_model->index(row, std::clamp(col, 0, std::max(0, columnCount() - 1)));
        // With no columns the index is invalid and nothing is selected.
        if (target.isValid()) {
            const auto flags = selectionBehavior() == SelectRows
                ? QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows
                : QItemSelectionModel::ClearAndSelect;
            selectionModel()->setCurrentIndex(target, flags);
            scrollTo(target);
        }
    } else {
        // A row out of range, such as -1 for an empty data set, clears the selection.
        selectionModel()->clearSelection();
    }
    m_followingDataSet = false;
}

void DataGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    // Column entry is reported for every current-cell change, including those that follow the data
    // set.
    enterColumn(column(current.column()));
    if (m_followingDataSet || !current.isValid())
        return;
    DataSet *set = dataSet();
    const int row = current.row();
    // The insert row and the row the data set already stands on cause no move.
    if (!set || !set->Active() || row == m_model->currentRow() || row == m_model->insertRow())
        return;
    try {
        // RecNo counts from 1: row 0 is record 1.
        set->setRecNo(row + 1);
    } catch (const dataset::DataSetError &) {
        // The pending edit could not be posted: stay where the data set is.
        followCurrentRow(m_model->currentRow());
    }
}

// By column, not by index: a reset of the rows puts the current cell back in the same column,
// which the user never left.
void DataGrid::enterColumn(DataGridColumn *entered)
{
    if (!entered || entered == m_enteredColumn)
        return;
    m_enteredColumn = entered;
    if (const ColEnterHandler handler = m_onColEnter)
        handler(this);
}

// ---------------------------------------------------------------------------------------------
// Keys and mouse

void DataGrid::keyPressEvent(QKeyEvent *event)
{
    const KeyDownHandler before = m_onBeforeKeyDown;
    const KeyDownHandler own = onKeyDown();
    KeyDownHandler handler;
    if (before || own) {
        // Runs the before-handler first; the grid's own handler is skipped when it cleared both
        // key and character.
        handler = [before, own](QObject *sender, int &key, QChar &keyChar, Qt::KeyboardModifiers shift) {
            if (before)
                before(sender, key, keyChar, shift);
            if (own && !(key == 0 && keyChar.isNull()))
                own(sender, key, keyChar, shift);
        };
    }
    dispatchKeyDown(this, event, handler, [this](QKeyEvent *e) {
        // Keys the handlers leave go to the editing keys first, then to the table view.
        if (!handleEditingKey(e))
            QTableView::keyPressEvent(e);
    });
}

bool DataGrid::handleEditingKey(QKeyEvent *event)
{
    DataSet *set = dataSet();
    // Read-only, or no active data set: every key goes to the table view.
    if (!isEditable() || !set || !set->Active())
        return false;
    try {
        switch (event->key()) {
        case Qt::Key_Insert:
            set->Append();
            return true;
        case Qt::Key_Delete:
            // Only Ctrl+Delete deletes; on an empty data set the key is still consumed.
            if (!(event->modifiers() & Qt::ControlModifier))
                return false;
            if (!set->IsEmpty())
                set->Delete();
            return true;
        case Qt::Key_Escape:
            set->Cancel();
            return true;
        case Qt::Key_Down:
            // Down on the last row, or on an empty set, in browse state appends a record.
            if (set->State() == DataSet::DataSetState::Browse && (set->IsEmpty() || set->currentRow() == set->rowCount() - 1)) {
                set->Append();
                return true;
            }
            return false;
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            // Enter acts as Tab and moves to the next cell.
            QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
            QTableView::keyPressEvent(&tab);
            return true;
        }
        default:
            return false;
        }
    } catch (const dataset::DataSetError &) {
        // A refused operation consumes the key; the data set stays as the error left it.
        return true;
    }
}

void DataGrid::focusOutEvent(QFocusEvent *event)
{
    QTableView::focusOutEvent(event);
    DataSet *set = dataSet();
    const QWidget *now = QApplication::focusWidget();
    // Focus moving to a child of the grid, such as a cell editor, keeps the inserted record.
    if (!isEditable() || !set || !set->Active() || (now && isAncestorOf(now)))
        return;
    // Leaving the grid with an untouched inserted record cancels it; a changed one stays.
    if (set->State() == DataSet::DataSetState::Insert && !set->Modified())
        set->Cancel();
}

bool DataGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == viewport() || watched == m_header->viewport())
        reportMouse(watched, event);
    // Mouse events are only reported, never consumed here.
    return QTableView::eventFilter(watched, event);
}

void DataGrid::reportMouse(QObject *watched, QEvent *event)
{
    const auto type = event->type();
    if (type != QEvent::MouseMove && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)
        return;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    // In grid coordinates, as cellAt() takes them.
    const QPoint pos = static_cast<QWidget *>(watched)->mapTo(this, mouse->position().toPoint());
    if (type == QEvent::MouseMove)
        emit mouseMoved(mouse->buttons(), pos);
    else if (type == QEvent::MouseButtonRelease)
        emit mouseReleased(mouse->button(), pos);
    else
        emit cellDoubleClicked(cellAt(pos));
}

// ---------------------------------------------------------------------------------------------
// Export

void DataGrid::exportHtml(const QString &fileName, const QString &title) const
{
    // The export work is left to gridexport, which reads the grid as it stands.
    gridexport::writeHtml(*this, fileName, title);
}

void DataGrid::exportSylk(const QString &fileName) const
{
    gridexport::writeSylk(*this, fileName);
}

void DataGrid::exportText(const QString &fileName) const
{
    gridexport::writeText(*this, fileName);
}

void DataGrid::exportXml(const QString &fileName) const
{
    gridexport::writeXml(*this, fileName);
}

} // namespace tarvelo::widgets
