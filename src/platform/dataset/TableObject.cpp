/*
 * Binds a SqlDataSet to one named table. baseSelect builds the query, and names the table to write
 * to, from the Database's description of that table. cloneForWorker copies the settings into a
 * fresh object for another thread.
 */
#include "platform/dataset/TableObject.h"

#include "platform/dataset/Database.h"
#include "platform/dataset/Errors.h"

namespace tarvelo::dataset {

TableObject::TableObject(Database *database, QObject *owner) : SqlDataSet(database, owner) {}

void TableObject::setTableName(const QString &tableName)
{
    if (tableName == m_tableName)
        return;
    // Closing first means the object never holds rows read from one table under the name of
    // another.
    Close();
    m_tableName = tableName;
}

std::unique_ptr<TableObject> TableObject::cloneForWorker() const
{
    auto copy = std::make_unique<TableObject>(database());
    copy->setObjectName(objectName());
    copy->setTableName(m_tableName);
    copy->setIndexFieldNames(IndexFieldNames());
    copy->setUpsertPosts(true);
    return copy;
}

SqlDataSet::BaseSelect TableObject::baseSelect() const
{
    if (m_tableName.trimmed().isEmpty())
        throw DataSetError(QStringLiteral("%1: no table name").arg(objectName()));
    const Database::TableInfo info = requireDatabase().tableInfo(m_tableName);
    BaseSelect select;
    select.updateTable = info.name;
    // Without a primary key the row id identifies a row; it travels as a hidden last column.
    select.hiddenRowId = info.primaryKey().isEmpty() && !info.withoutRowid;
    // For a table t without a primary key this builds SELECT *, rowid AS followed by the quoted
    // rowIdColumn(), then FROM "t"; a table with a key simply gets SELECT * FROM "t".
    select.sql = QStringLiteral("SELECT *") + (select.hiddenRowId ? QStringLiteral(", rowid AS ")
                                                   + Database::quoteIdentifier(rowIdColumn())
                                                                  : QString())
        + QStringLiteral(" FROM ") + Database::quoteIdentifier(info.name);
    return select;
}

} // namespace tarvelo::dataset
