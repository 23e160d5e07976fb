/*
 * Turns planner items into per-day pieces and pixel rectangles for one view. Times are handled as
 * whole wall-clock minutes counted from Julian day zero, so all arithmetic is integer and seconds
 * are dropped. layout clears the previous results, and cutIntoDays expands each item into its
 * occurrences inside the view and splits them at midnight. Each day's pieces then go to
 * layoutDayColumn, which gives them lanes and rectangles, or to layoutMonthDay, which lists them
 * and records a "+n" overflow. Recurrence rules are parsed once per text through the cache kept by
 * rule.
 */
#include "PlannerLayout.h"

#include "platform/util/WallClock.h"

#include <QDebug>

#include <algorithm>

namespace tarvelo::widgets {

namespace {

constexpr qint64 kDay = 24 * 60;

qint64 wallMinutes(const QDate &day)
{
    // Day number times 1440: Julian day 2460000 gives 3542400000 minutes.
    return day.toJulianDay() * kDay;
}

qint64 wallMinutes(const QDateTime &time)
{
    return wallMinutes(time.date()) + time.time().hour() * 60 + time.time().minute();
}

QDateTime fromWallMinutes(qint64 minutes)
{
    // This is the inverse of wallMinutes: 2460000 * 1440 + 90 gives Julian day 2460000 at 01:30.
    return util::wallClock(QDate::fromJulianDay(minutes / kDay), QTime(0, 0).addSecs(int(minutes % kDay) * 60));
}

// Past this many parsed rules the cache starts again (each account has few distinct rules).
constexpr int kMaxCachedRules = 1000;

} // namespace

int PlannerView::weeks() const
{
    // Qt numbers Monday as 1, so the offset is the count of cells before the first day in its
    // week. A month starting on a Wednesday (offset 2) with 31 days needs (2 + 31 + 6) / 7 = 5
    // rows.
    const int offset = firstDay.dayOfWeek() - 1;
    return (offset + dayCount + 6) / 7;
}

QRect PlannerView::monthCell(const QDate &day) const
{
    // The cell is counted from the Monday of the first row. With offset 2, the tenth day (daysTo
    // 9) is cell 11, which is column 4, row 1.
    const int cell = firstDay.dayOfWeek() - 1 + int(firstDay.daysTo(day));
    const int colWidth = area.width() / 7;
    const int rowHeight = area.height() / qMax(1, weeks());
    return QRect(area.left() + (cell % 7) * colWidth, area.top() + (cell / 7) * rowHeight, colWidth, rowHeight);
}

QDate PlannerView::monthDayAt(const QPoint &pos) const
{
    if (!area.contains(pos))
        return {};
    const int colWidth = qMax(1, area.width() / 7);
    const int rowHeight = qMax(1, area.height() / qMax(1, weeks()));
    const int column = (pos.x() - area.left()) / colWidth;
    const int row = (pos.y() - area.top()) / rowHeight;
    // Pixels left over when the area's size is not a multiple of the cell size give a column past
    // 6 or a row past the last one, and belong to no day.
    if (column > 6 || row >= weeks())
        return {};
    // Grid cells before the first day or after the last give an invalid date.
    const int day = row * 7 + column - (firstDay.dayOfWeek() - 1);
    return day >= 0 && day < dayCount ? firstDay.addDays(day) : QDate();
}

const util::Recurrence &PlannerLayout::rule(const QString &text)
{
    auto found = m_rules.constFind(text);
    if (found != m_rules.constEnd())
        return *found;
    // The whole cache is dropped at the limit and then refilled.
    if (m_rules.size() >= kMaxCachedRules)
        m_rules.clear();
    util::Recurrence parsed = util::Recurrence::parse(text);
    // An invalid rule is cached as well, so its warning appears once per text while the cache
    // holds it, and occurrences falls back to showing the item once.
    if (!parsed.isValid())
        qWarning().noquote() << "Recurrencia no válida, el elemento se muestra una vez:" << parsed.error();
    return *m_rules.insert(text, parsed);
}

QList<PlannerLayout::Span> PlannerLayout::occurrences(const PlannerItem &item, int unit, qint64 from, qint64 to)
{
    QList<Span> found;
    if (!item.start.isValid())
        return found;
    const qint64 start = wallMinutes(item.start);
    // An item without a length is shown as one slot long.
    const qint64 end = item.end.isValid() ? wallMinutes(item.end) : start;
    // A missing end, or an end not after the start, gives one unit, for example 30 minutes.
    const qint64 minutes = end > start ? end - start : unit;
    if (!item.recurrence.trimmed().isEmpty()) {
        const util::Recurrence &recurrence = rule(item.recurrence);
        if (recurrence.isValid()) {
            for (const QDateTime &next : recurrence.occurrences(item.start, minutes * 60, fromWallMinutes(from),
                                                                fromWallMinutes(to))) {
                const qint64 at = wallMinutes(next);
                found.append({at, at + minutes});
            }
            return found;
        }
    }
    // This is a half-open overlap test: the item is kept when it starts before the view ends and
    // ends after the view starts.
    if (start < to && start + minutes > from)
        found.append({start, start + minutes});
    return found;
}

QList<QList<PlannerLayout::Piece>> PlannerLayout::cutIntoDays(const QList<PlannerItem> &items, const PlannerView &view)
{
    QList<QList<Piece>> days(view.dayCount);
    const qint64 from = wallMinutes(view.firstDay);
    const qint64 to = from + view.dayCount * kDay;
    for (int i = 0; i < items.size(); ++i) {
        for (const Span &span : occurrences(items.at(i), view.unit, from, to)) {
            const qint64 firstDay = qMax(span.start, from) / kDay;
            // The span's end is exclusive, so an occurrence ending exactly at midnight, such as
            // 23:00 to 24:00, does not make an empty piece on the next day.
            const qint64 lastDay = qMin(span.end - 1, to - 1) / kDay;
            for (qint64 day = firstDay; day <= lastDay; ++day) {
                // Each piece's from and to are cut to its own day's midnights, while occurrence
                // keeps the whole span for the placement's start and end.
                Piece piece{i, span, qMax(span.start, day * kDay), qMin(span.end, (day + 1) * kDay)};
                // from / kDay is the Julian number of the view's first day, so this gives the
                // column index.
                days[int(day - from / kDay)].append(piece);
            }
        }
    }
    for (QList<Piece> &pieces : days)
        std::stable_sort(pieces.begin(), pieces.end(), [](const Piece &a, const Piece &b) {
            // Pieces are sorted by start, and longer pieces come first on equal starts. The stable
            // sort keeps the item order on full ties.
            return a.from != b.from ? a.from < b.from : a.to > b.to;
        });
    return days;
}

PlannerPlacement PlannerLayout::placementOf(const Piece &piece, const QDate &day, const QRect &rect)
{
    PlannerPlacement p;
    p.item = piece.item;
    p.start = fromWallMinutes(piece.occurrence.start);
    p.end = fromWallMinutes(piece.occurrence.end);
    p.day = day;
    p.lane = piece.lane;
    p.lanes = piece.lanes;
    p.rect = rect;
    return p;
}

void PlannerLayout::layoutDayColumn(QList<Piece> &pieces, int column, const PlannerView &view)
{
    // Pieces that overlap, directly or through others, form a cluster that shares the column's
    // width: each takes the first lane free at its start.
    QList<qint64> laneEnds;
    int clusterStart = 0;
    qint64 clusterEnd = 0;
    const auto closeCluster = [&](int endIndex) {
        for (int k = clusterStart; k < endIndex; ++k)
            pieces[k].lanes = int(laneEnds.size());
        laneEnds.clear();
        clusterStart = endIndex;
    };
    for (int k = 0; k < pieces.size(); ++k) {
        Piece &piece = pieces[k];
        // Pieces are sorted by start, so one starting at or after the cluster's latest end
        // overlaps none of it and begins a new cluster.
        if (!laneEnds.isEmpty() && piece.from >= clusterEnd)
            closeCluster(k);
        int lane = 0;
        // Takes the first lane whose last piece has ended. With lanes ending at 10:00 and 11:00, a
        // piece at 10:30 takes lane 0.
        while (lane < laneEnds.size() && laneEnds.at(lane) > piece.from)
            ++lane;
        if (lane == laneEnds.size())
            laneEnds.append(piece.to);
        else
            laneEnds[lane] = piece.to;
        piece.lane = lane;
        clusterEnd = k == clusterStart ? piece.to : qMax(clusterEnd, piece.to);
    }
    closeCluster(int(pieces.size()));

    const QDate day = view.firstDay.addDays(column);
    const qint64 midnight = wallMinutes(day);
    const int colWidth = view.columnWidth();
    const int left = view.area.left() + column * colWidth + 2;
    const int inner = qMax(4, colWidth - 4);
    // Slots from midnight minus the top slot, times the slot height. With a unit of 30, topSlot 16
    // and slotHeight 25, 09:00 gives (18 - 16) * 25 = 50 px.
    const auto y = [&](qint64 minutes) { return int(((minutes - midnight) / double(view.unit) - view.topSlot) * view.slotHeight); };
    for (const Piece &piece : pieces) {
        const int laneWidth = inner / qMax(1, piece.lanes);
        const int top = y(piece.from);
        // Very short pieces are kept at least half a slot high so they can still be seen and
        // clicked.
        const int height = qMax(view.slotHeight / 2, y(piece.to) - top);
        // Side-by-side lanes keep a one-pixel gap.
        const QRect rect(left + piece.lane * laneWidth, view.area.top() + top, laneWidth - (piece.lanes > 1 ? 1 : 0), height);
        m_placements.append(placementOf(piece, day, rect));
    }
}

void PlannerLayout::layoutMonthDay(QList<Piece> &pieces, const QDate &day, const PlannerView &view)
{
    const QRect cell = view.monthCell(day);
    // The first line holds the day number, so only the lines below it count. A cell 100 px high
    // with 18 px lines holds (100 - 18) / 18 = 4 items.
    const int capacity = qMax(0, (cell.height() - view.lineHeight) / view.lineHeight);
    const int count = int(pieces.size());
    const int shown = qMin(count, capacity);
    for (int k = 0; k < shown; ++k) {
        const QRect rect(cell.left() + 2, cell.top() + view.lineHeight * (k + 1), cell.width() - 4, view.lineHeight - 1);
        m_placements.append(placementOf(pieces.at(k), day, rect));
    }
    if (shown < count) {
        // The "+n" shares the day number's line, at the right, so every line below lists an item.
        const QRect rect(cell.left() + cell.width() / 2, cell.top(), cell.width() / 2 - 4, view.lineHeight - 1);
        m_more.insert(day, More{count - shown, rect});
    }
}

void PlannerLayout::layout(const QList<PlannerItem> &items, const PlannerView &view)
{
    m_placements.clear();
    m_more.clear();
    // With no valid first day or no days, the placements and "+n" markers stay empty.
    if (!view.firstDay.isValid() || view.dayCount < 1)
        return;
    QList<QList<Piece>> days = cutIntoDays(items, view);
    for (int column = 0; column < days.size(); ++column) {
        if (view.days)
            layoutDayColumn(days[column], column, view);
        else
            layoutMonthDay(days[column], view.firstDay.addDays(column), view);
    }
}

} // namespace tarvelo::widgets
