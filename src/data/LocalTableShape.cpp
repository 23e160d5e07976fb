#include "LocalTableShape.h"

#include "platform/dataset/Database.h"
#include "platform/dataset/Savepoint.h"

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

// A trigger or an index fires or checks on every write of the pull, so one brought by a file can
// refuse every entity of a table for good; the program makes none, nor any view.
void keepOnlyTables(Database &db, const QStringList &tables)
{
    QList<Database::SchemaObject> objects;
    for (const Database::SchemaObject &object : db.schemaObjects())
        if (object.type != QLatin1String("table") || !tables.contains(object.name))
            objects.append(object);
    // Triggers and views may name the tables, and a virtual table takes its own tables with it.
    const auto rank = [](const Database::SchemaObject &object) {
        if (object.type == QLatin1String("trigger") || object.type == QLatin1String("view"))
            return 0;
        if (object.type == QLatin1String("index"))
            return 1;
        return object.virtualTable ? 2 : 3;
    };
    std::stable_sort(objects.begin(), objects.end(),
                     [&rank](const Database::SchemaObject &a, const Database::SchemaObject &b) { return rank(a) < rank(b); });
    dataset::Savepoint savepoint(db);
    for (const Database::SchemaObject &object : std::as_const(objects))
        db.drop(object);
    savepoint.release();
}

} // namespace tarvelo::data
