#pragma once

#include "platform/util/Recurrence.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QRect>
#include <QString>
#include <QVariant>

namespace tarvelo::widgets {

// One appointment shown by a planner.
struct PlannerItem {
    QString title;
    QString text;
    // Wall-clock times: only their date and time of day are read, whatever their time spec.
    QDateTime start;
    QDateTime end;
    QString resource;
    QVariant key;
    // An iCalendar recurrence (RRULE, optionally EXDATE; see util::Recurrence); empty for one
    // occurrence.
    QString recurrence;
    QColor color = QColor(0xFF, 0xFF, 0xFF);
    bool userFlag = false;
};

// One piece of an item as the current view draws it: an occurrence (the item itself when it does
// not recur) cut to one day.
struct PlannerPlacement {
    int item = -1;         // index in the planner's items
    QDateTime start;       // the whole occurrence
    QDateTime end;
    QDate day;             // the day this piece is drawn in
    int lane = 0;          // day views: place among the pieces it overlaps, side by side
    int lanes = 1;
    QRect rect;            // where it is drawn, before clipping to the view's area
};

// What a view shows and where: the input of a layout.
struct PlannerView {
    bool days = true;      // day columns on a time line; otherwise one month of day cells
    QDate firstDay;        // the first column, or the first day of the month
    int dayCount = 1;      // columns, or the days of the month
    QRect area;            // the time area, or the month's cells
    int unit = 30;         // minutes per slot
    int topSlot = 0;       // the slot of the day drawn at area.top()
    int slotHeight = 25;
    int lineHeight = 16;   // month: the day number's line and each listed item

    QDate lastDay() const { return firstDay.addDays(dayCount - 1); }
    int columnWidth() const { return area.width() / qMax(1, dayCount); }
    // Month: the weeks shown (Monday first) and the cell of a day.
    int weeks() const;
    QRect monthCell(const QDate &day) const;
    // Month: the day of the cell under `pos`, invalid outside the month's days.
    QDate monthDayAt(const QPoint &pos) const;
};

// Lays out a planner's items for one view. Recurrences are expanded with libical for the view's
// days only; a rule that cannot be read shows its item once and is logged once.
class PlannerLayout {
public:
    void layout(const QList<PlannerItem> &items, const PlannerView &view);
    const QList<PlannerPlacement> &placements() const { return m_placements; }
    // Month: items of a day that do not fit in its cell, and where their "+n" goes.
    int hiddenCount(const QDate &day) const { return m_more.value(day).count; }
    QRect moreRect(const QDate &day) const { return m_more.value(day).rect; }

private:
    // Times in whole minutes of wall-clock time (Julian day * 1440 + minute of the day): laying
    // out thousands of items must not pay a time-zone look-up per comparison.
    struct Span {
        qint64 start;
        qint64 end;
    };
    struct Piece {
        int item;
        Span occurrence;
        qint64 from; // the part of the occurrence inside its day
        qint64 to;
        int lane = 0;
        int lanes = 1;
    };
    struct More {
        int count = 0;
        QRect rect;
    };

    const util::Recurrence &rule(const QString &text);
    // The occurrences of an item that overlap [from, to).
    QList<Span> occurrences(const PlannerItem &item, int unit, qint64 from, qint64 to);
    QList<QList<Piece>> cutIntoDays(const QList<PlannerItem> &items, const PlannerView &view);
    static PlannerPlacement placementOf(const Piece &piece, const QDate &day, const QRect &rect);
    void layoutDayColumn(QList<Piece> &pieces, int column, const PlannerView &view);
    void layoutMonthDay(QList<Piece> &pieces, const QDate &day, const PlannerView &view);

    QHash<QString, util::Recurrence> m_rules;
    QList<PlannerPlacement> m_placements;
    QHash<QDate, More> m_more;
};

} // namespace tarvelo::widgets
