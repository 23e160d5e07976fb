#include "WallClock.h"

namespace tarvelo::util {

QDateTime wallClock(const QDate &date, const QTime &time)
{
    return date.isValid() ? QDateTime(date, time.isValid() ? time : QTime(0, 0), Qt::UTC) : QDateTime();
}

QDateTime wallClockOf(const QDateTime &value)
{
    if (!value.isValid())
        return {};
    if (value.timeSpec() == Qt::UTC)
        return value;
    return QDateTime(value.date(), value.time(), Qt::UTC);
}

QDateTime wallClockNow()
{
    return wallClockOf(QDateTime::currentDateTime());
}

QDateTime scriptDateTime(const QDateTime &wall)
{
    if (!wall.isValid())
        return {};
    const QDateTime local(wall.date(), wall.time(), Qt::LocalTime);
    if (local.isValid())
        return local;
    // In a gap: read the figures with the offset in force just before it, as a script's Date does.
    const QDateTime before(wall.date().addDays(-1), wall.time(), Qt::LocalTime);
    const qint64 offset = before.isValid() ? before.offsetFromUtc() : 0;
    return QDateTime::fromMSecsSinceEpoch(wall.toMSecsSinceEpoch() - offset * 1000, Qt::LocalTime);
}

} // namespace tarvelo::util
