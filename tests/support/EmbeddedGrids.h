#pragma once

#include "platform/widgets/DataGrid.h"

#include <QHeaderView>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

namespace tarvelo::test {

// Clicks the tab of `page` in `tabs`, as the user picks it.
inline void clickTab(QTabWidget *tabs, QWidget *page)
{
    QTabBar *bar = tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tabs->indexOf(page)).center());
}

// How many whole rows the grid's data area shows at its present size.
inline int wholeRowsShown(const widgets::DataGrid *grid)
{
    return grid->viewport()->height() / grid->verticalHeader()->defaultSectionSize();
}

} // namespace tarvelo::test
