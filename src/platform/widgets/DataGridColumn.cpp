/*
 * Keeps one grid column's settings and reports each change by emitting changed with its kind:
 * Layout for width, visibility and footer text, Content for field, format, control, alignment and
 * lookup, and Title for the title. Most setters return early when the value is unchanged, so
 * assigning the same value emits nothing. setAlignment, setFooterValue and setLookup emit even
 * when nothing changes. setPickList and setReadOnly emit nothing.
 */
#include "DataGridColumn.h"

#include "DataGrid.h"

namespace tarvelo::widgets {

DataGridColumn::DataGridColumn(DataGrid *grid, const QString &fieldName)
    : QObject(grid), m_grid(grid), m_fieldName(fieldName)
{
}

int DataGridColumn::index() const
{
    // A column whose grid pointer is null has no position and reports -1; otherwise the grid's
    // list decides the position.
    return m_grid ? m_grid->columnIndex(this) : -1;
}

void DataGridColumn::setFieldName(const QString &name)
{
    if (name == m_fieldName)
        return;
    m_fieldName = name;
    notify(Change::Content);
}

void DataGridColumn::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    notify(Change::Title);
}

void DataGridColumn::setWidth(int width)
{
    // Negative widths are clamped to 0 before comparing, so setWidth(-5) on a column already 0
    // wide emits nothing.
    width = std::max(width, 0);
    if (width == m_width)
        return;
    m_width = width;
    notify(Change::Layout);
}

void DataGridColumn::setVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    notify(Change::Layout);
}

void DataGridColumn::setDisplayFormat(const QString &format)
{
    if (format == m_displayFormat)
        return;
    m_displayFormat = format;
    notify(Change::Content);
}

void DataGridColumn::setControlType(ColumnControl control)
{
    if (control == m_control)
        return;
    m_control = control;
    notify(Change::Content);
}

void DataGridColumn::setPickList(const QStringList &items)
{
    // Emits no change: the list is read only when createEditor builds a combo editor.
    m_pickList = items;
}

void DataGridColumn::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    notify(Change::Content);
}

void DataGridColumn::setFooterValue(const QString &text)
{
    m_footerValue = text;
    notify(Change::Layout);
}

void DataGridColumn::setLookup(dataset::DataSource *source, const QString &keyField,
                               const QString &displayField)
{
    m_lookupSource = source;
    m_lookupKeyField = keyField;
    m_lookupDisplayField = displayField;
    notify(Change::Content);
}

} // namespace tarvelo::widgets
