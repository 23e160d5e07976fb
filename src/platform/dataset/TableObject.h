#pragma once

#include "platform/dataset/SqlDataSet.h"

#include <memory>

namespace tarvelo::dataset {

// The table object ("TFDTable"): all rows of one local table, in memory. Posts and deletes write
// through at once by the table's primary key (RowKey for the synchronised tables) or, without
// one, by row id. Field kinds follow the columns' declared types (FieldKind.h). IndexFieldNames
// gives the default ordering (the activities table is ordered by "Nombre").
//
// Threads: a table object belongs to one thread. For a worker that writes into a table while the
// main thread shows it, the worker makes its own copy with cloneForWorker() on its own thread,
// opens it and writes through it, one row (or one entity, inside a Savepoint) at a time; every
// write is one atomic step of the shared Database, so the main thread never reads a half-written
// row. The main thread's object keeps showing what it read until told to Refresh (for instance
// when the worker reports a table done).
class TableObject : public SqlDataSet {
    Q_OBJECT
    Q_CLASSINFO("DelphiClass", "TFDTable")
    Q_PROPERTY(QString TableName READ TableName WRITE setTableName)

public:
    explicit TableObject(Database *database = nullptr, QObject *owner = nullptr);

    QString TableName() const { return m_tableName; }
    // Binding to another table closes the object first. May be empty until bound.
    void setTableName(const QString &tableName);

    // A closed copy for another thread: same database, table, name and ordering, no filter,
    // upsertPosts on (so that a row the other thread inserted or deleted meanwhile is written
    // rather than refused), no owner. Call it on the thread that will use the copy.
    std::unique_ptr<TableObject> cloneForWorker() const;

protected:
    BaseSelect baseSelect() const override;

private:
    QString m_tableName;
};

} // namespace tarvelo::dataset
