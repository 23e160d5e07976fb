/*
 * Builds a planner's items from a data set's rows and keeps the planner's active item and the data
 * set's current row on the same key. setPlanner and setDataSet connect the planner's active-item
 * signals to followActiveItem and the data set's cursor and change signals to followCurrentRow.
 * load rebuilds the items and then runs followCurrentRow. Each direction sets m_syncing through a
 * scoped rollback, and the other direction returns at once while it is set, so a Locate or
 * setActiveItem it causes is not fed back.
 */
#include "PlannerDatabaseAdapter.h"

#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"
#include "platform/widgets/Planner.h"

#include <QScopedValueRollback>

namespace tarvelo::widgets {

using tarvelo::dataset::DataSet;
using tarvelo::dataset::Field;

PlannerDatabaseAdapter::PlannerDatabaseAdapter(QObject *parent) : QObject(parent) {}

void PlannerDatabaseAdapter::setPlanner(Planner *planner)
{
    // Removes every connection from the previous planner to this object, so a replaced planner no
    // longer moves the data set.
    if (m_planner)
        disconnect(m_planner, nullptr, this, nullptr);
    m_planner = planner;
    if (planner) {
        // Both a change and a repeated choice of the active item reach followActiveItem. That
        // method skips the move when the current row already holds the item's key.
        connect(planner, &Planner::activeItemChanged, this, &PlannerDatabaseAdapter::followActiveItem);
        connect(planner, &Planner::activeItemChosen, this, &PlannerDatabaseAdapter::followActiveItem);
    }
}

void PlannerDatabaseAdapter::setDataSet(DataSet *dataSet)
{
    if (m_dataSet)
        disconnect(m_dataSet, nullptr, this, nullptr);
    m_dataSet = dataSet;
    if (dataSet) {
        // A cursor move and a change of the data both make the active item follow the current row.
        connect(dataSet, &DataSet::scrolled, this, &PlannerDatabaseAdapter::followCurrentRow);
        connect(dataSet, &DataSet::dataSetChanged, this, &PlannerDatabaseAdapter::followCurrentRow);
    }
}

void PlannerDatabaseAdapter::setActive(bool active)
{
    m_active = active;
    // load does nothing unless m_active is set, so the flag is stored before the call.
    if (active)
        load();
    else if (m_planner)
        m_planner->setItems({});
}

void PlannerDatabaseAdapter::load()
{
    if (!m_active || !m_planner)
        return;
    QList<PlannerItem> items;
    if (m_dataSet && m_dataSet->Active() && m_dataSet->State() == DataSet::DataSetState::Browse) {
        // This is held for the whole walk over the rows, because First and Next move the cursor,
        // and a move that is still signalled must not reach followCurrentRow.
        const QScopedValueRollback syncing(m_syncing, true);
        // Fields are looked up once, not per row.
        const auto field = [this](const QString &name) { return name.isEmpty() ? nullptr : m_dataSet->FindField(name); };
        const Field *title = field(m_mapping.title);
        const Field *text = field(m_mapping.text);
        const Field *start = field(m_mapping.start);
        const Field *end = field(m_mapping.end);
        const Field *resource = field(m_mapping.resource);
        const Field *key = field(m_mapping.key);
        const Field *recurrence = field(m_mapping.recurrence);
        const auto asText = [](const Field *f) { return f ? f->AsString() : QString(); };
        const auto asTime = [](const Field *f) { return f ? f->AsDateTime() : QDateTime(); };
        // The cursor is put back after the walk only when the saved record number is still within
        // 1..RecordCount.
        const int current = m_dataSet->RecNo();
        items.reserve(m_dataSet->RecordCount());
        m_dataSet->DisableControls();
        for (m_dataSet->First(); !m_dataSet->Eof(); m_dataSet->Next()) {
            PlannerItem item;
            item.title = asText(title);
            item.text = asText(text);
            item.start = asTime(start);
            item.end = asTime(end);
            item.resource = asText(resource);
            item.key = asText(key);
            item.recurrence = asText(recurrence);
            if (m_onItemRead)
                m_onItemRead(item, m_dataSet);
            items << item;
        }
        // For example, RecNo 0 on an empty set is not restored.
        if (current >= 1 && current <= m_dataSet->RecordCount())
            m_dataSet->setRecNo(current);
        m_dataSet->EnableControls();
    }
    // setItems keeps the active item when an item with the same key survives. By this point the
    // syncing scope has ended, so followCurrentRow can then align that item with the current row.
    m_planner->setItems(items);
    followCurrentRow();
}

QVariant PlannerDatabaseAdapter::currentKey() const
{
    const Field *key = m_dataSet && !m_mapping.key.isEmpty() ? m_dataSet->FindField(m_mapping.key) : nullptr;
    // An invalid QVariant means no key field or no rows. The key is read as text, as the items'
    // keys are, so the two can be compared with ==.
    return key && !m_dataSet->IsEmpty() ? QVariant(key->AsString()) : QVariant();
}

void PlannerDatabaseAdapter::followActiveItem(int index)
{
    const PlannerItem *item = m_planner ? m_planner->activeItem() : nullptr;
    if (m_syncing || index < 0 || !item || !m_dataSet || !m_dataSet->Active() || m_mapping.key.isEmpty())
        return;
    if (m_dataSet->State() != DataSet::DataSetState::Browse || currentKey() == item->key)
        return;
    const QScopedValueRollback syncing(m_syncing, true);
    // When no row has the item's key, the active item is cleared so the planner never shows an
    // item that is not the current row's. m_syncing stops the resulting signal from running this
    // method again.
    if (!m_dataSet->Locate(m_mapping.key, item->key))
        m_planner->setActiveItem(-1);
}

void PlannerDatabaseAdapter::followCurrentRow()
{
    const PlannerItem *item = m_planner ? m_planner->activeItem() : nullptr;
    if (m_syncing || !item || !m_dataSet || !m_dataSet->Active() || m_dataSet->State() != DataSet::DataSetState::Browse)
        return;
    const QVariant key = currentKey();
    if (key == item->key)
        return;
    const QScopedValueRollback syncing(m_syncing, true);
    // indexOfKey gives -1 for an invalid key or a key that no item has, and passing -1 clears the
    // active item.
    m_planner->setActiveItem(m_planner->indexOfKey(key));
}

} // namespace tarvelo::widgets
