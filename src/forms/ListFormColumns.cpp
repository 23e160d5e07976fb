// The column chooser of the list forms: a check list of the grid's columns that shows and hides
// them. What it leaves visible is kept with the grid layout when the list closes.

#include "TKelDBFormList.h"

#include "ListFilterText.h"

#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/Query.h"
#include "platform/widgets/DataGrid.h"

#include <QListWidget>
#include <QSignalBlocker>

using tarvelo::widgets::DataGridColumn;

namespace {

constexpr int kFieldNameRole = Qt::UserRole;
constexpr int kColumnIndexRole = Qt::UserRole + 1;

// The title the grid shows for a column: its own, else its field's display label.
QString shownTitle(const DataGridColumn *column, const tarvelo::dataset::DataSet *set)
{
    if (!column->title().isEmpty())
        return column->title();
    if (const tarvelo::dataset::Field *field = set ? set->FindField(column->fieldName()) : nullptr)
        return field->DisplayLabel();
    return column->fieldName();
}

} // namespace

void TKelDBFormList::SpeedButtonConfigurarClick(QObject *)
{
    wwListBoxColumns->setVisible(wwListBoxColumns->isHidden());
    if (wwListBoxColumns->isHidden())
        return;

    const QSignalBlocker quiet(wwListBoxColumns);
    wwListBoxColumns->setUpdatesEnabled(false);
    wwListBoxColumns->clear();
    const QList<DataGridColumn *> columns = wwDataGrid->columns();
    for (int i = 0; i < columns.size(); ++i) {
        const DataGridColumn *column = columns.at(i);
        if (tarvelo::forms::listfilter::isSystemField(column->fieldName()))
            continue;
        auto *item = new QListWidgetItem(shownTitle(column, QueryMaster), wwListBoxColumns);
        item->setData(kFieldNameRole, column->fieldName());
        item->setData(kColumnIndexRole, i);
        // Read-only text: the check box is the only thing to click.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(column->isVisible() ? Qt::Checked : Qt::Unchecked);
    }
    wwListBoxColumns->setUpdatesEnabled(true);
}

void TKelDBFormList::wwListBoxColumnsItemControlClick(QObject *, int Index, bool WasTicked)
{
    const QListWidgetItem *item = wwListBoxColumns->item(Index);
    if (!item)
        return;
    DataGridColumn *column = wwDataGrid->findColumn(item->data(kFieldNameRole).toString());
    if (!column)
        return;
    column->setVisible(!WasTicked);
    wwDataGrid->refreshDisplay();
}
