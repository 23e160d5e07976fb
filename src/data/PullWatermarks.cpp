#include "PullWatermarks.h"

#include "LocalTableShape.h"

#include "platform/dataset/Database.h"

namespace tarvelo::data::pullwatermarks {

using dataset::Database;

namespace {

const QString kTable = QString::fromLatin1(kTableName);

void ensureTable(Database &db)
{
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS ") + Database::quoteIdentifier(kTable)
            + QStringLiteral(" (TableName TEXT PRIMARY KEY COLLATE NOCASE, Since TEXT NOT NULL)"));
}

} // namespace

QString timestampText(const QDateTime &utc)
{
    return utc.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QStringLiteral("0000Z");
}

QString startOf(Database &db, const QString &table)
{
    const bool hasRows = !db.scalar(QStringLiteral("SELECT 1 FROM ") + Database::quoteIdentifier(table)
                                    + QStringLiteral(" LIMIT 1"))
                              .isNull();
    if (!hasRows || !db.hasTable(kTable))
        return {};
    return db.scalar(QStringLiteral("SELECT Since FROM ") + Database::quoteIdentifier(kTable)
                         + QStringLiteral(" WHERE TableName = ?"),
                     {table})
        .toString();
}

void recordCompletePull(Database &db, const QString &table, const QDateTime &serviceStart, int margin)
{
    ensureTable(db);
    const QString since = timestampText(serviceStart.addSecs(-margin));
    // Timestamp texts of one form compare as text.
    db.execute(QStringLiteral("INSERT INTO ") + Database::quoteIdentifier(kTable)
                   + QStringLiteral(" (TableName, Since) VALUES (?, ?) ON CONFLICT (TableName) "
                                    "DO UPDATE SET Since = max(Since, excluded.Since)"),
               {table, since});
}

bool hasExpectedShape(Database &db)
{
    // The upsert needs the table name to be the key.
    return hasShapeWhenPresent(db, kTable, {QStringLiteral("Since")}, QStringLiteral("TableName"));
}

} // namespace tarvelo::data::pullwatermarks
