#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>

namespace tarvelo::util {

// An iCalendar recurrence (RFC 5545): one RRULE, optionally with EXDATE lines, expanded by
// libical. Times are wall-clock times without a zone, as the agenda stores them (WallClock.h): only
// the date and the time of day of the arguments are read, whatever their time spec, and so an
// occurrence keeps its time of day across a summer-time change; results are wall-clock values.
//
// Accepted text: the rule alone ("FREQ=WEEKLY;BYDAY=MO,WE"), or lines ("RRULE:FREQ=DAILY;COUNT=5",
// "EXDATE:20260310T090000,20260312T090000", "EXDATE;VALUE=DATE:20260311"); lines are separated
// by CR, LF or both. An EXDATE date-time removes the occurrence that starts then; an EXDATE date
// removes every occurrence starting on that day.
class Recurrence {
public:
    // An empty recurrence: no rule, not valid.
    Recurrence();
    ~Recurrence();
    Recurrence(const Recurrence &other);
    Recurrence &operator=(const Recurrence &other);

    // Reads `text`. The result is invalid, with error() saying why, when there is no rule or
    // libical cannot read the rule or an EXDATE value.
    static Recurrence parse(const QString &text);

    bool isValid() const { return m_rule != nullptr; }
    QString error() const { return m_error; }

    // The starts of the occurrences of an event that starts at `first` and lasts `seconds`
    // (0 for an instant) whose time overlaps [from, to), in order, at most `limit` of them. An
    // instant overlaps when from <= start < to. Nothing for an invalid recurrence.
    QList<QDateTime> occurrences(const QDateTime &first, qint64 seconds, const QDateTime &from,
                                 const QDateTime &to, int limit = 1000) const;

private:
    struct Rule;
    std::unique_ptr<Rule> m_rule;
    QList<QDateTime> m_excludedTimes;
    QList<QDate> m_excludedDays;
    QString m_error;
};

} // namespace tarvelo::util
