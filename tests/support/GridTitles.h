#pragma once

#include "platform/widgets/DataGrid.h"

#include <QHeaderView>
#include <QStringList>
#include <QTest>

namespace tarvelo::test {

// The middle of a grid's title cell, in its header's viewport.
inline QPoint titlePoint(widgets::DataGrid *grid, int column)
{
    QHeaderView *header = grid->horizontalHeader();
    return {header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2};
}

inline void clickTitle(widgets::DataGrid *grid, int column)
{
    QTest::mouseClick(grid->horizontalHeader()->viewport(), Qt::LeftButton, {}, titlePoint(grid, column));
}

// The grid's visible columns in their order, each as its title, a blank and its width.
inline QStringList titlesAndWidths(const widgets::DataGrid *grid)
{
    QStringList shown;
    for (const widgets::DataGridColumn *column : grid->columns())
        if (column->isVisible())
            shown << column->title() + QLatin1Char(' ') + QString::number(column->width());
    return shown;
}

// Drags the mouse across the header from `from` to `to` with the left button held, in steps, as
// a user drags a title or its edge.
inline void dragInTitles(widgets::DataGrid *grid, QPoint from, QPoint to)
{
    QWidget *viewport = grid->horizontalHeader()->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    constexpr int steps = 8;
    for (int i = 1; i <= steps; ++i)
        QTest::mouseMove(viewport, from + (to - from) * i / steps);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
}

// Drags the title of column `column` and drops it on the left half of column `before`.
inline void dragTitleBefore(widgets::DataGrid *grid, int column, int before)
{
    QHeaderView *header = grid->horizontalHeader();
    dragInTitles(grid, titlePoint(grid, column),
                 QPoint(header->sectionViewportPosition(before) + 3, header->height() / 2));
}

// Drags the right edge of column `column`'s title by `dx` pixels.
inline void dragTitleEdge(widgets::DataGrid *grid, int column, int dx)
{
    QHeaderView *header = grid->horizontalHeader();
    const QPoint edge(header->sectionViewportPosition(column) + header->sectionSize(column) - 1, header->height() / 2);
    dragInTitles(grid, edge, edge + QPoint(dx, 0));
}

} // namespace tarvelo::test
