#include "LocalTables.h"

#include "OrderedText.h"
#include "PullWatermarks.h"

#include "platform/dataset/Database.h"
#include "platform/dataset/Savepoint.h"
#include "platform/dataset/Statement.h"
#include "platform/dataset/UnicodeCollation.h"

#include <QHash>

#include <algorithm>
#include <functional>

namespace tarvelo::data {

using cloud::CloudColumn;
using dataset::Database;

namespace {

// Made under this name, filled, then renamed over the table it replaces; nothing else of that
// name is left once the restored file holds only the program's tables.
const QString kScratchTable = QStringLiteral("tarvelo_remade");

// Makes the table under the name given; the program's statement, never the file's.
using CreateSql = std::function<QString(const QString &name)>;

// The columns of a table that hold stored values: a generated column of the file's has none of
// its own, and its values are not the cloud's.
QStringList storedColumns(Database &db, const QString &table)
{
    dataset::Statement statement(db, QStringLiteral("SELECT name FROM pragma_table_xinfo(?1) WHERE hidden = 0"));
    statement.bind(1, table);
    QStringList names;
    while (statement.step())
        names.append(statement.value(0).toString());
    return names;
}

QString storedDefinition(Database &db, const QString &table)
{
    return db.scalar(QStringLiteral("SELECT sql FROM sqlite_schema WHERE type = 'table' AND name = ?1"), {table})
        .toString();
}

// `name` as `names` spell it (SQLite compares column names without regard to case), or empty.
QString spelledAs(const QStringList &names, const QString &name)
{
    for (const QString &candidate : names)
        if (candidate.compare(name, Qt::CaseInsensitive) == 0)
            return candidate;
    return {};
}

// Copies the rows of `table` into the scratch table by column name: every column of `wanted`
// that the file's table has. Names are quoted; no value passes through the statement's text.
// Rows without the key are left out; of rows sharing a key, the first is kept.
void copyRows(Database &db, const QString &table, const QStringList &present, const QStringList &wanted,
              const QString &key)
{
    const QString sourceKey = spelledAs(present, key);
    if (sourceKey.isEmpty())
        return;
    QStringList targets;
    QStringList sources;
    for (const QString &column : wanted) {
        const QString source = spelledAs(present, column);
        if (source.isEmpty())
            continue;
        targets << Database::quoteIdentifier(column);
        sources << Database::quoteIdentifier(source);
    }
    db.exec(QStringLiteral("INSERT OR IGNORE INTO ") + Database::quoteIdentifier(kScratchTable) + u'('
            + targets.join(u',') + QStringLiteral(") SELECT ") + sources.join(u',') + QStringLiteral(" FROM ")
            + Database::quoteIdentifier(table) + QStringLiteral(" WHERE ") + Database::quoteIdentifier(sourceKey)
            + QStringLiteral(" IS NOT NULL"));
}

// Keeps `table` when its definition is exactly what createSql writes; otherwise makes it again
// with createSql and copies its rows across. Returns whether it was made again.
bool keepOrRemake(Database &db, const QString &table, const CreateSql &createSql, const QStringList &wanted,
                  const QString &key, const QStringList &present)
{
    if (storedDefinition(db, table) == createSql(table).trimmed())
        return false;
    db.exec(createSql(kScratchTable));
    copyRows(db, table, present, wanted, key);
    db.exec(QStringLiteral("DROP TABLE ") + Database::quoteIdentifier(table));
    db.exec(QStringLiteral("ALTER TABLE ") + Database::quoteIdentifier(kScratchTable) + QStringLiteral(" RENAME TO ")
            + Database::quoteIdentifier(table));
    return true;
}

// The schema's columns, then those of the file's table that the schema does not name (one the
// schema dropped keeps its values), with the type of a column without a type word.
QList<CloudColumn> columnsToMake(const SchemaTable &table, const QStringList &present)
{
    QList<CloudColumn> columns = table.columns;
    QStringList named;
    for (const CloudColumn &column : table.columns)
        named << column.name;
    for (const QString &column : present)
        if (spelledAs(named, column).isEmpty())
            columns.append({column, QString(), QString()});
    return columns;
}

bool keepOrRemake(Database &db, const SchemaTable &table)
{
    const QStringList present = storedColumns(db, table.name);
    const QList<CloudColumn> columns = columnsToMake(table, present);
    QStringList names;
    for (const CloudColumn &column : columns)
        names << column.name;
    return keepOrRemake(
        db, table.name, [&columns](const QString &name) { return createTableSql(name, columns); }, names,
        QStringLiteral("RowKey"), present);
}

bool keepOrRemakeWatermarks(Database &db)
{
    const QString table = QString::fromLatin1(pullwatermarks::kTableName);
    return keepOrRemake(db, table, &pullwatermarks::createTableSql, pullwatermarks::columns(),
                        QStringLiteral("TableName"), storedColumns(db, table));
}

// Tables under SQLite's own prefix that a file may bring: the planner's statistics (which would
// steer it by the file's word), or, written around SQLite, anything else, which SQLite then
// refuses to drop, and the file is given up. The sequence table names only tables and numbers.
QStringList systemTablesToDrop(Database &db)
{
    dataset::Statement statement(db, QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table' "
                                                    "AND name LIKE 'sqlite\\_%' ESCAPE '\\' AND name <> 'sqlite_sequence'"));
    QStringList names;
    while (statement.step())
        names.append(statement.value(0).toString());
    return names;
}

// Drops every trigger, view, index and virtual table, and every table not named in `tables`
// (compared exactly: the program makes its tables under these very names). An index goes
// whatever its name, one under SQLite's prefix too (written around SQLite's name check, it would
// refuse the cloud's rows); only the indexes SQLite makes for a table's own keys stay. Returns
// how many entries it dropped.
int keepOnlyTables(Database &db, const QStringList &tables)
{
    QList<Database::SchemaObject> objects;
    for (const Database::SchemaObject &object : db.schemaObjects())
        if (object.type != QLatin1String("table") || object.virtualTable || !tables.contains(object.name))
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
    for (const Database::SchemaObject &object : std::as_const(objects))
        db.drop(object);
    const QStringList system = systemTablesToDrop(db);
    for (const QString &table : system)
        db.exec(QStringLiteral("DROP TABLE ") + Database::quoteIdentifier(table));
    return int(objects.size() + system.size());
}

} // namespace

QString localColumnType(const CloudColumn &column)
{
    if (column.name == QLatin1String("RowKey"))
        return QStringLiteral("NVARCHAR(255)");
    if (column.name == QLatin1String("Timestamp"))
        return QStringLiteral("NVARCHAR(30)");
    static const QHash<QString, QString> types = {
        {QStringLiteral("string"), QStringLiteral("NVARCHAR(255)")},
        // "MEMO" alone gives the column numeric affinity, and SQLite would turn a memo holding
        // "007" into 7; "MEMO TEXT" keeps every text as written and still reads as a memo.
        {QStringLiteral("memo"), QStringLiteral("MEMO TEXT")},
        {QStringLiteral("number"), QStringLiteral("FLOAT")},
        {QStringLiteral("boolean"), QStringLiteral("BIT")},
        {QStringLiteral("date"), QStringLiteral("DATETIME")},
        {QStringLiteral("binary"), QStringLiteral("BLOB")},
    };
    const QString type = types.value(column.value, QStringLiteral("NVARCHAR(255)"));
    return isOrderedText(column.name, type) ? type + QStringLiteral(" COLLATE ") + dataset::unicodeNoCaseCollation()
                                            : type;
}

// Column names come from the cloud, where any machine of the account may have written them, or
// from a restored file: they are quoted, never pasted into the statement as they stand.
QString createTableSql(const QString &table, const QList<CloudColumn> &columns)
{
    const QString lineEnd = QStringLiteral("\r\n");
    QString sql = QStringLiteral("CREATE TABLE ") + Database::quoteIdentifier(table) + u'(' + lineEnd;
    for (const CloudColumn &column : columns)
        sql += Database::quoteIdentifier(column.name) + u' ' + localColumnType(column) + u',' + lineEnd;
    sql += QStringLiteral("PRIMARY KEY(`ROWKEY`))") + lineEnd;
    return sql;
}

void remakeRestoredTables(Database &db, const QList<SchemaTable> &tables)
{
    const QString watermarks = QString::fromLatin1(pullwatermarks::kTableName);
    QStringList kept{watermarks};
    for (const SchemaTable &table : tables)
        kept << table.name;

    bool changed = false;
    {
        dataset::Savepoint savepoint(db);
        changed = keepOnlyTables(db, kept) > 0;
        if (db.hasTable(watermarks))
            changed = keepOrRemakeWatermarks(db) || changed;
        for (const SchemaTable &table : tables) {
            if (!db.hasTable(table.name) || !keepOrRemake(db, table))
                continue;
            changed = true;
            pullwatermarks::forget(db, table.name);
        }
        savepoint.release();
    }
    if (changed)
        db.vacuum();
}

bool holdsAnotherPartition(Database &db, const QList<SchemaTable> &tables, const QString &partition)
{
    for (const SchemaTable &table : tables) {
        if (!db.hasTable(table.name))
            continue;
        const QVariant found = db.scalar(QStringLiteral("SELECT 1 FROM ") + Database::quoteIdentifier(table.name)
                                             + QStringLiteral(" WHERE PartitionKey IS NOT ? LIMIT 1"),
                                         {partition});
        if (found.isValid() && !found.isNull())
            return true;
    }
    return false;
}

} // namespace tarvelo::data
