/*
 * Paints a data grid's column titles. Each section gets the style's header frame, then a bold
 * title whose text, colour and font the grid's draw hook may change, and the after-draw hook gets
 * the painter last. The number of title lines sets the header height through sizeHint. It also
 * decides whether titles wrap or are cut to one line with an ellipsis. titleWidth measures the
 * single-line width a title needs.
 */
#include "DataGridHeader.h"

#include "DataGrid.h"

#include <QPainter>
#include <QStyleOptionHeader>

namespace tarvelo::widgets {

namespace {
constexpr int kPadding = 4;
}

DataGridHeader::DataGridHeader(DataGrid *grid) : QHeaderView(Qt::Horizontal, grid), m_grid(grid) {}

void DataGridHeader::setTitleLines(int lines)
{
    // Values below one are clamped to one. updateGeometry makes the owning view ask sizeHint
    // again, so the header height follows.
    m_lines = std::max(1, lines);
    updateGeometry();
    viewport()->update();
}

QSize DataGridHeader::sizeHint() const
{
    QSize size = QHeaderView::sizeHint();
    // Example with 15 px line spacing and 2 lines: 15 * 2 + 2 * 4 + 2 = 40 px.
    size.setHeight(fontMetrics().lineSpacing() * m_lines + 2 * kPadding + 2);
    return size;
}

int DataGridHeader::titleWidth(int logicalIndex) const
{
    if (m_lines > 1 || !model())
        return 0;
    QFont bold = font();
    bold.setBold(true);
    const QString title = model()->headerData(logicalIndex, Qt::Horizontal).toString();
    // Measured in bold because titles are painted bold. Both paddings and 2 pixels are added,
    // matching the space paintSection leaves around the text.
    return QFontMetrics(bold).horizontalAdvance(title) + 2 * kPadding + 2;
}

void DataGridHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    if (!rect.isValid())
        return;
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.rect = rect;
    option.section = logicalIndex;
    option.state |= QStyle::State_Enabled;

    CellAttributes cell;
    cell.type = CellType::Title;
    cell.column = m_grid->column(logicalIndex);
    cell.text = model() ? model()->headerData(logicalIndex, Qt::Horizontal).toString() : QString();
    cell.rect = rect;
    cell.background = palette().color(QPalette::Button);
    cell.textColor = palette().color(QPalette::ButtonText);
    cell.font = font();
    cell.font.setBold(true);
    m_grid->runCustomDrawCell(cell);

    painter->save();
    // The frame and background come from the style and the option. Only the font, the pen and the
    // text come from the hook's cell.
    style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);
    painter->setFont(cell.font);
    painter->setPen(cell.textColor);
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | (m_lines > 1 ? Qt::TextWordWrap : Qt::TextSingleLine);
    const QRect textRect = rect.adjusted(kPadding, 0, -kPadding, 0);
    // Wrapped titles are drawn whole and clipped by the rectangle. Single-line titles are cut to
    // the padded width with a trailing ellipsis.
    const QString text = m_lines > 1 ? cell.text
                                     : QFontMetrics(cell.font).elidedText(cell.text, Qt::ElideRight, textRect.width());
    painter->drawText(textRect, flags, text);
    painter->restore();

    cell.painter = painter;
    m_grid->runCustomAfterDrawCell(cell);
}

} // namespace tarvelo::widgets
