#include "EmbeddedList.h"

#include "TKelDBFormList.h"

#include "platform/dataset/Query.h"
#include "platform/widgets/DataGrid.h"

#include <QBoxLayout>
#include <QLayout>
#include <QLineEdit>

namespace tarvelo::forms {

namespace {

constexpr int kEmbeddedMargin = 10;

void fitGrid(TKelDBFormList *list)
{
    list->wwDataGrid->setUpdatesEnabled(false);
    if (auto *gridLayout = list->PanelContainer->findChild<QBoxLayout *>(QStringLiteral("LayoutGrid"))) {
        if (gridLayout->indexOf(list->wwDataGrid) < 0)
            gridLayout->insertWidget(0, list->wwDataGrid, 1);
        list->wwDataGrid->show();
        gridLayout->setContentsMargins(kEmbeddedMargin, kEmbeddedMargin, kEmbeddedMargin, kEmbeddedMargin);
    }
    if (QLayout *container = list->PanelContainer->layout()) {
        const int at = container->indexOf(list->wwSearchBox);
        if (auto *box = qobject_cast<QBoxLayout *>(container); box && at >= 0) {
            // The box is kept in place, inset at left, top and right.
            auto *row = new QHBoxLayout;
            row->setContentsMargins(kEmbeddedMargin, kEmbeddedMargin, kEmbeddedMargin, 0);
            box->removeWidget(list->wwSearchBox);
            row->addWidget(list->wwSearchBox);
            box->insertLayout(at, row);
        }
    }
    list->wwDataGrid->setUpdatesEnabled(true);
}

} // namespace

void embedListInTab(TKelDBFormList *list, QWidget *tab)
{
    list->QueryMaster->Close();
    tab->layout()->addWidget(list->PanelContainer);
    list->PanelContainer->show();
    list->setFormStyle(TKelDBFormList::FormStyleKind::Normal);
    // In a tab the header only repeats what the tab says, and its height is the room of several
    // rows of the list.
    list->UniPanelLogo->hide();
    // A record form is narrower than a list's window: the tool bar's buttons stand side by side
    // so that they fit the event form without widening it.
    if (QLayout *tools = list->ToolBarNav->layout())
        tools->setSpacing(0);
    fitGrid(list);
}

} // namespace tarvelo::forms
