#include "LocalTableShape.h"

#include "platform/dataset/Database.h"

#include <algorithm>

namespace tarvelo::data {

using dataset::Database;

bool hasShapeWhenPresent(Database &db, const QString &table, const QStringList &columns, const QString &key)
{
    if (!db.hasTable(table))
        return db.scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = ? COLLATE NOCASE"), {table})
            .isNull();
    const Database::TableInfo info = db.tableInfo(table);
    const auto hasColumn = [&info](const QString &name) {
        return std::any_of(info.columns.cbegin(), info.columns.cend(), [&name](const Database::ColumnInfo &column) {
            return column.name.compare(name, Qt::CaseInsensitive) == 0;
        });
    };
    const QStringList primaryKey = info.primaryKey();
    return std::all_of(columns.cbegin(), columns.cend(), hasColumn) && primaryKey.size() == 1
           && primaryKey.constFirst().compare(key, Qt::CaseInsensitive) == 0;
}

} // namespace tarvelo::data
