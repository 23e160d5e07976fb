#include "PlannerLayout.h"

#include <QDebug>

#include <algorithm>

namespace tarvelo::widgets {

namespace {

QDateTime midnight(const QDate &day)
{
    return QDateTime(day, QTime(0, 0));
}

int minutesOfDay(const QDateTime &time, const QDate &day)
{
    // The end of a piece that runs to the next midnight is the day's last minute mark, 24:00.
    return time.date() > day ? 24 * 60 : time.time().hour() * 60 + time.time().minute();
}

// Past this many parsed rules the cache starts again (each account has few distinct rules).
constexpr int kMaxCachedRules = 1000;

} // namespace

int PlannerView::weeks() const
{
    const int offset = firstDay.dayOfWeek() - 1;
    return (offset + dayCount + 6) / 7;
}

QRect PlannerView::monthCell(const QDate &day) const
{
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
    if (column > 6 || row >= weeks())
        return {};
    const int day = row * 7 + column - (firstDay.dayOfWeek() - 1);
    return day >= 0 && day < dayCount ? firstDay.addDays(day) : QDate();
}

const util::Recurrence &PlannerLayout::rule(const QString &text)
{
    auto found = m_rules.constFind(text);
    if (found != m_rules.constEnd())
        return *found;
    if (m_rules.size() >= kMaxCachedRules)
        m_rules.clear();
    util::Recurrence parsed = util::Recurrence::parse(text);
    if (!parsed.isValid())
        qWarning().noquote() << "Recurrencia no válida, el elemento se muestra una vez:" << parsed.error();
    return *m_rules.insert(text, parsed);
}

QList<std::pair<QDateTime, QDateTime>> PlannerLayout::occurrences(const PlannerItem &item, int unit,
                                                                  const QDateTime &from, const QDateTime &to)
{
    QList<std::pair<QDateTime, QDateTime>> found;
    if (!item.start.isValid())
        return found;
    // An item without a length is shown as one slot long.
    const qint64 seconds = item.end.isValid() && item.end > item.start ? item.start.secsTo(item.end) : qint64(unit) * 60;
    if (!item.recurrence.trimmed().isEmpty()) {
        const util::Recurrence &recurrence = rule(item.recurrence);
        if (recurrence.isValid()) {
            for (const QDateTime &start : recurrence.occurrences(item.start, seconds, from, to))
                found.append({start, start.addSecs(seconds)});
            return found;
        }
    }
    const QDateTime end = item.start.addSecs(seconds);
    if (item.start < to && end > from)
        found.append({item.start, end});
    return found;
}

QList<QList<PlannerLayout::Piece>> PlannerLayout::cutIntoDays(const QList<PlannerItem> &items, const PlannerView &view)
{
    QList<QList<Piece>> days(view.dayCount);
    const QDateTime from = midnight(view.firstDay);
    const QDateTime to = midnight(view.lastDay().addDays(1));
    for (int i = 0; i < items.size(); ++i) {
        for (const auto &[start, end] : occurrences(items.at(i), view.unit, from, to)) {
            const QDate lastDay = qMin(view.lastDay(), end.addMSecs(-1).date());
            for (QDate day = qMax(start.date(), view.firstDay); day <= lastDay; day = day.addDays(1)) {
                Piece piece;
                piece.placement.item = i;
                piece.placement.start = start;
                piece.placement.end = end;
                piece.placement.day = day;
                piece.from = qMax(start, midnight(day));
                piece.to = qMin(end, midnight(day.addDays(1)));
                days[int(view.firstDay.daysTo(day))].append(piece);
            }
        }
    }
    for (QList<Piece> &pieces : days)
        std::stable_sort(pieces.begin(), pieces.end(), [](const Piece &a, const Piece &b) {
            return a.from != b.from ? a.from < b.from : a.to > b.to;
        });
    return days;
}

void PlannerLayout::layoutDayColumn(QList<Piece> &pieces, int column, const PlannerView &view)
{
    // Pieces that overlap, directly or through others, form a cluster that shares the column's
    // width: each takes the first lane free at its start.
    QList<QDateTime> laneEnds;
    int clusterStart = 0;
    QDateTime clusterEnd;
    const auto closeCluster = [&](int endIndex) {
        for (int k = clusterStart; k < endIndex; ++k)
            pieces[k].placement.lanes = int(laneEnds.size());
        laneEnds.clear();
        clusterStart = endIndex;
    };
    for (int k = 0; k < pieces.size(); ++k) {
        Piece &piece = pieces[k];
        if (!laneEnds.isEmpty() && piece.from >= clusterEnd)
            closeCluster(k);
        int lane = 0;
        while (lane < laneEnds.size() && laneEnds.at(lane) > piece.from)
            ++lane;
        if (lane == laneEnds.size())
            laneEnds.append(piece.to);
        else
            laneEnds[lane] = piece.to;
        piece.placement.lane = lane;
        clusterEnd = k == clusterStart ? piece.to : qMax(clusterEnd, piece.to);
    }
    closeCluster(int(pieces.size()));

    const int colWidth = view.columnWidth();
    const int left = view.area.left() + column * colWidth + 2;
    const int inner = qMax(4, colWidth - 4);
    for (Piece &piece : pieces) {
        PlannerPlacement &p = piece.placement;
        const int laneWidth = inner / qMax(1, p.lanes);
        const double top = (minutesOfDay(piece.from, p.day) / double(view.unit) - view.topSlot) * view.slotHeight;
        const double bottom = (minutesOfDay(piece.to, p.day) / double(view.unit) - view.topSlot) * view.slotHeight;
        const int y = view.area.top() + int(top);
        const int height = qMax(view.slotHeight / 2, int(bottom) - int(top));
        p.rect = QRect(left + p.lane * laneWidth, y, laneWidth - (p.lanes > 1 ? 1 : 0), height);
        m_placements.append(p);
    }
}

void PlannerLayout::layoutMonthDay(QList<Piece> &pieces, const QDate &day, const PlannerView &view)
{
    const QRect cell = view.monthCell(day);
    const int capacity = qMax(0, (cell.height() - view.lineHeight) / view.lineHeight);
    const int count = int(pieces.size());
    const int shown = count <= capacity ? count : qMax(0, capacity - 1);
    for (int k = 0; k < shown; ++k) {
        PlannerPlacement p = pieces.at(k).placement;
        p.rect = QRect(cell.left() + 2, cell.top() + view.lineHeight * (k + 1), cell.width() - 4, view.lineHeight - 1);
        m_placements.append(p);
    }
    if (shown < count) {
        // No line left for the "+n" itself: it shares the day number's line, at the right.
        const QRect rect = capacity > 0
            ? QRect(cell.left() + 2, cell.top() + view.lineHeight * (shown + 1), cell.width() - 4, view.lineHeight - 1)
            : QRect(cell.left() + cell.width() / 2, cell.top(), cell.width() / 2 - 2, view.lineHeight - 1);
        m_more.insert(day, More{count - shown, rect});
    }
}

void PlannerLayout::layout(const QList<PlannerItem> &items, const PlannerView &view)
{
    m_placements.clear();
    m_more.clear();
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
