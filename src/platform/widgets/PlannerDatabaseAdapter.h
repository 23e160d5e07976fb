#pragma once

#include "platform/widgets/PlannerLayout.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace tarvelo::dataset { class DataSet; }

namespace tarvelo::widgets {

class Planner;

// Builds a planner's items from the rows of a data set, one item per row, through a mapping of
// fields, and keeps the data set's current row and the planner's active item on the same record:
// - every time the user chooses an item (also one that already was active) the data set moves
//   to its row;
// - while the planner has an active item, a move of the data set's cursor (the grid, a script)
//   makes the item of the new row the active one, or none when the row has no item;
// - after a load, an active item whose row is gone is dropped, and one that survived follows the
//   current row as above.
// So whenever the planner has an active item, it is the current row's.
class PlannerDatabaseAdapter : public QObject {
    Q_OBJECT

public:
    struct Mapping {
        QString title, text, start, end, resource, key, recurrence;
    };
    // Run once per item built, with the data set on the item's row.
    using ItemReadHandler = std::function<void(PlannerItem &item, tarvelo::dataset::DataSet *row)>;

    explicit PlannerDatabaseAdapter(QObject *parent = nullptr);

    void setPlanner(Planner *planner);
    Planner *planner() const { return m_planner; }
    void setDataSet(tarvelo::dataset::DataSet *dataSet);
    tarvelo::dataset::DataSet *dataSet() const { return m_dataSet; }
    void setMapping(const Mapping &mapping) { m_mapping = mapping; }
    void setOnItemRead(ItemReadHandler handler) { m_onItemRead = std::move(handler); }

    bool isActive() const { return m_active; }
    // Switching on loads the items; switching off empties the planner.
    void setActive(bool active);
    // Rebuilds every item from the data set's rows (nothing while inactive); the data set's
    // current row is kept.
    void load();

private:
    void followActiveItem(int index);
    void followCurrentRow();
    QVariant currentKey() const;

    QPointer<Planner> m_planner;
    QPointer<tarvelo::dataset::DataSet> m_dataSet;
    Mapping m_mapping;
    ItemReadHandler m_onItemRead;
    bool m_active = false;
    bool m_syncing = false; // while one direction of the sync runs: the other must not feed it back
};

} // namespace tarvelo::widgets
