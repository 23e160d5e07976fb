#include "PullWatermarks.h"

#include "platform/dataset/Database.h"
#include "platform/dataset/Savepoint.h"

namespace tarvelo::data::pullwatermarks {

using dataset::Database;

namespace {

const QString kTable = QString::fromLatin1(kTableName);

void ensureTable(Database &db)
{
    if (!db.hasTable(kTable))
        db.exec(createTableSql(kTable));
}

// The time of a watermark text; invalid unless timestampText wrote it. The service's date-time
// type starts in 1601: an earlier time is none the program ever recorded.
QDateTime timeOf(const QString &since)
{
    static const QDateTime earliest(QDate(1601, 1, 1), QTime(0, 0), Qt::UTC);
    const QDateTime time = QDateTime::fromString(since, Qt::ISODateWithMs);
    return time.isValid() && time >= earliest && timestampText(time) == since ? time : QDateTime();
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

QString createTableSql(const QString &name)
{
    // The upsert of recordCompletePull needs the table name to be the key.
    return QStringLiteral("CREATE TABLE ") + Database::quoteIdentifier(name)
        + QStringLiteral(" (TableName TEXT PRIMARY KEY COLLATE NOCASE, Since TEXT NOT NULL)");
}

QStringList columns()
{
    return {QStringLiteral("TableName"), QStringLiteral("Since")};
}

} // namespace tarvelo::data::pullwatermarks
