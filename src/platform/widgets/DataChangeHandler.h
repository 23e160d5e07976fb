#pragma once

#include <QObject>

#include <functional>

namespace tarvelo::dataset {
class DataSource;
class Field;
}

namespace tarvelo::widgets {

// The data-change handler (OnDataChange) of a data source: one handler per data source, run with
// the data source as sender and the changed field (or null) on each of its dataChange
// notifications. Other code may call it directly with a sender of its own; the system hands a
// list form its script requests that way (a text list as sender, no field), and a record form's
// bind source gets its list form's handler by copying it.
using DataChangeHandler = std::function<void(QObject *sender, tarvelo::dataset::Field *field)>;

// Replaces the handler (an empty one removes it).
void setDataChangeHandler(tarvelo::dataset::DataSource *source, DataChangeHandler handler);
// The handler, empty when none is set.
DataChangeHandler dataChangeHandler(const tarvelo::dataset::DataSource *source);
// Runs the handler with `sender` and `field`; false (and nothing runs) when there is none.
bool callDataChangeHandler(tarvelo::dataset::DataSource *source, QObject *sender,
                           tarvelo::dataset::Field *field);

} // namespace tarvelo::widgets
