#pragma once

#include "platform/cloud/CloudRow.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tarvelo::dataset { class Database; }

// The program's local tables are made by the program alone, from the account's schema: a fresh
// table on a first login, and every table of a restored database file again, so that nothing
// the file declares (types, defaults, constraints, collations, generated columns, STRICT,
// WITHOUT ROWID, triggers, views, indexes, other tables) reaches the local database.
namespace tarvelo::data {

// One of the program's tables as the account's schema entity names its columns.
struct SchemaTable {
    QString name;
    QList<cloud::CloudColumn> columns;
};

// The local type of a schema column: chosen by the column's name and type word only.
QString localColumnType(const cloud::CloudColumn &column);

// The statement that makes the local table `table` with `columns`. Names are quoted; the types
// are the program's own (localColumnType).
QString createTableSql(const QString &table, const QList<cloud::CloudColumn> &columns);

// After a database file was restored into `db`: drops everything but the tables of `tables`
// and the pull watermarks (names compared exactly), and makes each of these again, from its
// schema columns, unless its definition is already exactly the one the program writes. Its
// rows are copied across by column name: a column the schema does not name keeps its values in
// a plain text column; a row without a key is left out, and of rows sharing a key one is kept.
// A table made again has its watermark forgotten, so that it is pulled whole: what the file's
// rules refused or changed comes from the cloud. When anything was dropped or made again, the
// freed pages are given back, so that a saved copy holds only what the program keeps.
// Throws DatabaseError (the database then is unusable; the caller discards it).
void remakeRestoredTables(dataset::Database &db, const QList<SchemaTable> &tables);

// Whether any of `tables` holds a row of another partition than `partition`: a file another
// account left in this data folder.
bool holdsAnotherPartition(dataset::Database &db, const QList<SchemaTable> &tables, const QString &partition);

} // namespace tarvelo::data
