#pragma once

#include <QString>
#include <QStringList>

namespace tarvelo::dataset { class Database; }

namespace tarvelo::data {

// Whether the local database's table `table` has the shape the program relies on: `columns` among
// its columns and `key` as its only key column (names compared without regard to case). True when
// the database holds nothing of that name; false when something else (a view, an index) takes it.
bool hasShapeWhenPresent(dataset::Database &db, const QString &table, const QStringList &columns,
                         const QString &key);

// Drops every trigger, view and index of the local database, and every table not named in
// `tables` (compared exactly: the program makes its tables under these very names); SQLite's own
// tables stay. All or nothing: throws DatabaseError, the database left as it was, when SQLite
// refuses to drop one.
void keepOnlyTables(dataset::Database &db, const QStringList &tables);

} // namespace tarvelo::data
