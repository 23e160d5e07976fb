/*
 * Paints the data cells of a DataGrid and supplies their editors. paint fills a CellAttributes,
 * lets the grid's before-draw hook change it, then draws the background and either a centred check
 * box or elided text, and finally hands the painter to the after-draw hook. createEditor picks an
 * editor by the column's control. setEditorData and setModelData move values between the model's
 * roles and that editor, telling editors apart by their class. editorEvent toggles check boxes
 * without any editor, and eventFilter makes Enter commit and move on as Tab does.
 */
#include "DataGridDelegate.h"

#include "ClickedSections.h"
#include "DataGrid.h"
#include "DataGridModel.h"
#include "LookupComboEdit.h"
#include "ShortYear.h"

#include "platform/component/Tags.h"
#include "platform/dataset/ValueConversion.h"
#include "platform/util/WallClock.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTimeEdit>

namespace tarvelo::widgets {

namespace {

// Pixels kept clear on each side of cell text, so a 100-pixel cell draws its text in 92 pixels.
constexpr int kTextPadding = 4;

// A column is often narrower than its longest choice: the drop-down list shows every item whole.
void widenListToItems(QComboBox *combo)
{
    QAbstractItemView *list = combo->view();
    // A character's width more, so that the longest item does not touch the list's border.
    int width = list->sizeHintForColumn(0) + 2 * list->frameWidth() + list->fontMetrics().averageCharWidth();
    if (combo->count() > combo->maxVisibleItems())
        width += list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
    list->setMinimumWidth(width);
}

DataGridColumn *columnOf(const DataGrid *grid, const QModelIndex &index)
{
    // Yields null when the model column lies outside the grid's columns.
    return grid->column(index.column());
}

ColumnControl controlOf(const DataGrid *grid, const QModelIndex &index)
{
    const DataGridColumn *column = columnOf(grid, index);
    // A cell with no column is treated as plain text, so callers never see a null column for the
    // other controls.
    return column ? column->controlType() : ColumnControl::Text;
}

} // namespace

DataGridDelegate::DataGridDelegate(DataGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

void DataGridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    const bool selected = option.state & QStyle::State_Selected;
    // Selection and base colours come from the active or inactive palette group, depending on
    // whether the view's window is active.
    const QPalette::ColorGroup group = option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;

    CellAttributes cell;
    cell.type = CellType::Data;
    cell.column = columnOf(m_grid, index);
    cell.row = index.row();
    cell.value = index.data(DataGridModel::ValueRole);
    cell.text = index.data(Qt::DisplayRole).toString();
    cell.rect = option.rect;
    cell.selected = selected;
    cell.background = selected ? option.palette.color(group, QPalette::Highlight)
                               : option.palette.color(group, (option.features & QStyleOptionViewItem::Alternate)
                                                                 ? QPalette::AlternateBase
                                                                 : QPalette::Base);
    cell.textColor = option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    cell.font = option.font;
    // The before-draw hook runs before anything is painted, so the background, text, colours,
    // font, rect and value it leaves are the ones drawn.
    m_grid->runCustomDrawCell(cell);

    painter->save();
    painter->fillRect(cell.rect, cell.background);
    if (controlOf(m_grid, index) == ColumnControl::CheckBox) {
        // A check box without a value (a row never ticked) shows unticked, not as an empty cell.
        QStyleOptionButton box;
        const int side = m_grid->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, m_grid);
        // The indicator is centred in the cell: with a 13-pixel indicator it starts 6 pixels left
        // of and above the cell's centre.
        box.rect = QRect(cell.rect.center().x() - side / 2, cell.rect.center().y() - side / 2, side, side);
        box.state = QStyle::State_Enabled | (cell.value.toBool() ? QStyle::State_On : QStyle::State_Off);
        box.palette = option.palette;
        m_grid->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, m_grid);
    } else if (cell.value.isValid() && !cell.text.isEmpty()) {
        painter->setFont(cell.font);
        painter->setPen(cell.textColor);
        const QRect textRect = cell.rect.adjusted(kTextPadding, 0, -kTextPadding, 0);
        const auto alignment = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());
        // Text too wide for the padded rect is cut and ends in an ellipsis, on a single line.
        const QString shown = QFontMetrics(cell.font).elidedText(cell.text, Qt::ElideRight, textRect.width());
        painter->drawText(textRect, int(alignment | Qt::TextSingleLine), shown);
    }
    painter->restore();

    // The painter is back in its state from before the save, and the after-draw hook can paint
    // over the finished cell.
    cell.painter = painter;
    m_grid->runCustomAfterDrawCell(cell);
}

QWidget *DataGridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                        const QModelIndex &index) const
{
    const DataGridColumn *column = columnOf(m_grid, index);
    switch (controlOf(m_grid, index)) {
    case ColumnControl::CheckBox:
        // Check box cells get no editor; editorEvent toggles them in place.
        return nullptr;
    case ColumnControl::Combo: {
        auto *combo = new QComboBox(parent);
        combo->setEditable(true);
        // controlOf returns Combo or LookupCombo only for an existing column, so column is
        // non-null in these branches.
        combo->addItems(column->pickList());
        widenListToItems(combo);
        return combo;
    }
    case ColumnControl::LookupCombo: {
        // The column's own lookup combo: its list is read from the lookup source each time it
        // drops down, after the column's handler has had the chance to load that source again.
        auto *combo = new LookupComboEdit(parent);
        combo->setFrame(false);
        // The editor carries the column's tag object, so the column's drop-down handler can tell
        // which column it serves.
        component::setTagObject(combo, component::tagObject(column));
        combo->setLookupSource(column->lookupSource());
        combo->setLookupField(column->lookupKeyField());
        combo->addDisplayColumn(column->lookupDisplayField(), QString(), column->lookupListWidth());
        combo->setOnBeforeDropDown(column->onBeforeDropDown());
        return combo;
    }
    case ColumnControl::DateTime: {
        auto *edit = new QDateEdit(parent);
        edit->setTimeSpec(Qt::UTC); // wall-clock values, never moved by the zone
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(dataset::values::shortDateFormat());
        new ClickedSections(edit, edit->findChild<QLineEdit *>());
        // The short-year key handling goes only on date editors; setModelData passes the editor
        // through readShortYear before taking its date.
        new ShortYearKeys(edit);
        return edit;
    }
    case ColumnControl::Time: {
        auto *edit = new QTimeEdit(parent);
        edit->setTimeSpec(Qt::UTC);
        // Times are edited on a 24-hour clock.
        edit->setDisplayFormat(QStringLiteral("HH:mm"));
        new ClickedSections(edit, edit->findChild<QLineEdit *>());
        return edit;
    }
    case ColumnControl::Text:
    case ColumnControl::Memo:
        // Text and memo columns fall through to the single-line editor below.
        break;
    }
    auto *edit = new QLineEdit(parent);
    edit->setFrame(false);
    // The editor aligns its text as the cell draws it.
    edit->setAlignment(Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt()));
    return edit;
}

void DataGridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const QVariant value = index.data(DataGridModel::ValueRole);
    // The lookup editor is tested first, so it always takes its own value path.
    if (auto *lookup = qobject_cast<LookupComboEdit *>(editor)) {
        lookup->setValue(value);
    } else if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        if (combo->isEditable())
            combo->setCurrentText(index.data(Qt::EditRole).toString());
        else
            combo->setCurrentIndex(combo->findData(value));
    } else if (auto *time = qobject_cast<QTimeEdit *>(editor)) {
        time->setTime(value.typeId() == QMetaType::QTime ? value.toTime() : value.toDateTime().time());
    } else if (auto *date = qobject_cast<QDateEdit *>(editor)) {
        // An empty date cell opens the editor on today.
        date->setDate(value.isValid() ? value.toDateTime().date() : QDate::currentDate());
    } else if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        line->setText(index.data(Qt::EditRole).toString());
    }
}

void DataGridDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    // The old value supplies the part the editor does not edit, and it decides whether a time is
    // stored as a bare time.
    const QVariant old = index.data(DataGridModel::ValueRole);
    if (auto *lookup = qobject_cast<LookupComboEdit *>(editor)) {
        model->setData(index, lookup->value());
    } else if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        if (combo->isEditable())
            model->setData(index, combo->currentText());
        else if (combo->currentIndex() >= 0)
            model->setData(index, combo->currentData());
    } else if (auto *time = qobject_cast<QTimeEdit *>(editor)) {
        if (old.typeId() == QMetaType::QTime)
            model->setData(index, time->time());
        else
            model->setData(index, util::wallClock(old.isValid() ? old.toDateTime().date() : QDate::currentDate(), time->time()));
    } else if (auto *date = qobject_cast<QDateEdit *>(editor)) {
        readShortYear(date);
        // The new date keeps the old time of day, or midnight when the cell was empty.
        model->setData(index, util::wallClock(date->date(), old.isValid() ? old.toDateTime().time() : QTime(0, 0)));
    } else if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        model->setData(index, line->text());
    }
}

bool DataGridDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                   const QStyleOptionViewItem &option, const QModelIndex &index)
{
    // Only editable check box cells are handled here; every other cell gets the standard
    // behaviour.
    if (controlOf(m_grid, index) != ColumnControl::CheckBox || !(index.flags() & Qt::ItemIsEditable))
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    bool toggle = false;
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // The toggle happens on release of the left button, and only when the release is inside
        // the cell.
        toggle = mouse->button() == Qt::LeftButton && option.rect.contains(mouse->position().toPoint());
    } else if (event->type() == QEvent::KeyPress) {
        toggle = static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space;
    } else if (event->type() == QEvent::MouseButtonDblClick) {
        // A double click on a check box is consumed, so the view goes no further with it.
        return true;
    }
    if (!toggle)
        return false;
    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    // Returns whether the model accepted the flipped check state.
    return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

// Enter in a cell's editor commits and goes on to the next cell, as Tab does. While a lookup
// editor's list is open its keys (Enter chooses, Escape closes the list) belong to the list.
bool DataGridDelegate::eventFilter(QObject *editor, QEvent *event)
{
    if (const auto *lookup = qobject_cast<LookupComboEdit *>(editor); lookup && lookup->isDroppedDown()
        && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride))
        return false;
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        auto *widget = qobject_cast<QWidget *>(editor);
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && widget) {
            emit commitData(widget);
            // Commits before closing, so the value is stored before the current cell moves to the
            // next one.
            emit closeEditor(widget, QAbstractItemDelegate::EditNextItem);
            return true;
        }
    }
    // Every other event, Tab and Escape among them, gets the standard editor handling.
    return QStyledItemDelegate::eventFilter(editor, event);
}

} // namespace tarvelo::widgets
