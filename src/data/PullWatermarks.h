#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace tarvelo::dataset { class Database; }

// Where each table's next incremental pull starts. Pages arrive in row-key order, not in
// timestamp order, so the newest timestamp among the local rows says nothing about what a pull
// has not seen yet; instead each table keeps the service's time at which its last complete pull
// began (less a margin), in a table of the local database, so that it travels with the backup.
namespace tarvelo::data::pullwatermarks {

// The local table that holds the watermarks.
inline constexpr char kTableName[] = "PullWatermarks";

// Where the next pull of `table` starts, as a timestamp text that compares with the stored
// ones; empty when the table must be pulled whole: it has no rows, no complete pull of it was
// recorded (a backup from before the watermarks, whose rows may lack entities), or the stored
// text is not one that timestampText writes.
QString startOf(dataset::Database &db, const QString &table);

// Whether the watermark `since` (as startOf gives it) lies after `serviceTime`, the service's
// clock as its Date header tells it, in whole seconds.
bool isAhead(const QString &since, const QDateTime &serviceTime);

// Removes the watermark of `table`, so that its next pull is whole until one completes.
void forget(dataset::Database &db, const QString &table);

// Records a complete pull of `table` that began at `serviceStart` (the service's clock), less
// `margin` seconds; never moves a watermark back, but replaces a stored text that
// timestampText did not write. Throws DatabaseError when the database refuses the write.
void recordCompletePull(dataset::Database &db, const QString &table, const QDateTime &serviceStart, int margin);

// The watermark text of a time: the service's timestamp form with seven fraction digits.
QString timestampText(const QDateTime &utc);

// The statement that makes the watermark table under the name `name` (kTableName, or a scratch
// name while a restored table is made anew), and the table's columns.
QString createTableSql(const QString &name);
QStringList columns();

} // namespace tarvelo::data::pullwatermarks
