/*
 * Paints the strip under a data grid's rows, with one cell per visible column that shows that
 * column's footer value. For each cell it first fills a cell record with the palette colours and
 * the widget font, then lets the grid's draw hook change the text, colours, font or rectangle. It
 * then paints the cell and passes the painter to the after-draw hook. Each rectangle comes from
 * the header section's viewport position and size, so footer cells stay lined up with the columns
 * as they scroll and resize.
 */
#include "DataGridFooter.h"

#include "DataGrid.h"
#include "DataGridModel.h"

#include <QHeaderView>
#include <QPainter>

namespace tarvelo::widgets {

namespace {
constexpr int kPadding = 4;
}

DataGridFooter::DataGridFooter(DataGrid *grid) : QWidget(grid), m_grid(grid) {}

void DataGridFooter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    const QHeaderView *header = m_grid->horizontalHeader();
    for (int i = 0; i < m_grid->columnCount(); ++i) {
        if (header->isSectionHidden(i))
            continue;
        CellAttributes cell;
        cell.type = CellType::Footer;
        cell.column = m_grid->column(i);
        cell.text = cell.column->footerValue();
        // sectionViewportPosition already allows for horizontal scrolling, so the footer keeps no
        // scroll offset of its own.
        cell.rect = QRect(header->sectionViewportPosition(i), 0, header->sectionSize(i), height());
        cell.background = palette().color(QPalette::Window);
        cell.textColor = palette().color(QPalette::WindowText);
        cell.font = font();
        m_grid->runCustomDrawCell(cell);

        // Painted only after the draw hook has run, so the hook's background and rectangle take
        // effect.
        painter.fillRect(cell.rect, cell.background);
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(cell.rect.topRight(), cell.rect.bottomRight());
        painter.setFont(cell.font);
        painter.setPen(cell.textColor);
        const QRect textRect = cell.rect.adjusted(kPadding, 0, -kPadding, 0);
        // Alignment comes from the model's column alignment, so footer numbers line up with the
        // numbers in the cells above.
        painter.drawText(textRect, int(m_grid->gridModel()->columnAlignment(i) | Qt::TextSingleLine),
                         QFontMetrics(cell.font).elidedText(cell.text, Qt::ElideRight, textRect.width()));

        // The painter is handed over after the cell is drawn, so the after-draw hook paints on top
        // of it.
        cell.painter = &painter;
        m_grid->runCustomAfterDrawCell(cell);
    }
    painter.setPen(palette().color(QPalette::Mid));
    // A line across the top separates the footer from the rows.
    painter.drawLine(rect().topLeft(), rect().topRight());
}

} // namespace tarvelo::widgets
