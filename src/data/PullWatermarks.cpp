#include "PullWatermarks.h"

#include "LocalTableShape.h"

#include "platform/dataset/Database.h"
#include "platform/dataset/Savepoint.h"

namespace tarvelo::data::pullwatermarks {

using dataset::Database;

namespace {

const QString kTable = QString::fromLatin1(kTableName);

void ensureTable(Database &db)
{
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS ") + Database::quoteIdentifier(kTable)
            + QStringLiteral(" (TableName TEXT PRIMARY KEY COLLATE NOCASE, Since TEXT NOT NULL)"));
}

// The time of a watermark text; invalid unless timestampText wrote it.
QDateTime timeOf(const QString &since)
{
    const QDateTime time = QDateTime::fromString(since, Qt::ISODateWithMs);
    return time.isValid() && timestampText(time) == since ? time : QDateTime();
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
    const QString since = db.scalar(QStringLiteral("SELECT Since FROM ") + Database::quoteIdentifier(kTable)
                                        + QStringLiteral(" WHERE TableName = ?"),
                                    {table})
                              .toString();
    // The text comes with the backup: one the service would refuse in a filter would refuse
    // every pull of the table.
    return timeOf(since).isValid() ? since : QString();
}

bool isAhead(const QString &since, const QDateTime &serviceTime)
{
    // The header drops the milliseconds: only a watermark past the whole second is ahead.
    return timeOf(since) > serviceTime.addMSecs(999);
}

void forget(Database &db, const QString &table)
{
    if (db.hasTable(kTable))
        db.execute(QStringLiteral("DELETE FROM ") + Database::quoteIdentifier(kTable)
                       + QStringLiteral(" WHERE TableName = ?"),
                   {table});
}

void recordCompletePull(Database &db, const QString &table, const QDateTime &serviceStart, int margin)
{
    dataset::Savepoint savepoint(db);
    ensureTable(db);
    const QString since = timestampText(serviceStart.addSecs(-margin));
    // A text of another form would win the comparison below and stay for good.
    const QVariant stored = db.scalar(QStringLiteral("SELECT Since FROM ") + Database::quoteIdentifier(kTable)
                                          + QStringLiteral(" WHERE TableName = ?"),
                                      {table});
    if (!stored.isNull() && !timeOf(stored.toString()).isValid())
        forget(db, table);
    // Timestamp texts of one form compare as text.
    db.execute(QStringLiteral("INSERT INTO ") + Database::quoteIdentifier(kTable)
                   + QStringLiteral(" (TableName, Since) VALUES (?, ?) ON CONFLICT (TableName) "
                                    "DO UPDATE SET Since = max(Since, excluded.Since)"),
               {table, since});
    savepoint.release();
}

bool hasExpectedShape(Database &db)
{
    // The upsert needs the table name to be the key.
    return hasShapeWhenPresent(db, kTable, {QStringLiteral("Since")}, QStringLiteral("TableName"));
}

} // namespace tarvelo::data::pullwatermarks
