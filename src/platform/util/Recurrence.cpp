/*
 * Turns RRULE and EXDATE text into a libical recurrence and expands it over a range of wall-clock
 * times. parse() fills the excluded times and days and keeps the parsed rule in a Rule held by
 * unique_ptr, which the copy operations duplicate. occurrences() reads its arguments through
 * wallClockOf and builds a libical iterator from the rule and the first start. It may jump that
 * iterator close to the range, then walks it, keeping only occurrences that overlap the range and
 * are not excluded. Times cross to and from libical as zone-less values through toIcal and
 * fromIcal.
 */
#include "Recurrence.h"
#include "WallClock.h"

#include <libical/ical.h>

#include <QRegularExpression>

namespace tarvelo::util {

// Keeps the libical type out of the header, which only forward-declares Rule.
struct Recurrence::Rule {
    icalrecurrencetype value;
};

namespace {

// Floating (zone-less) times: the agenda's times are wall-clock times.
icaltimetype toIcal(const QDateTime &time)
{
    // Starting from the null time leaves the zone unset, so libical treats the value as floating.
    icaltimetype t = icaltime_null_time();
    t.year = time.date().year();
    t.month = time.date().month();
    t.day = time.date().day();
    t.hour = time.time().hour();
    t.minute = time.time().minute();
    t.second = time.time().second();
    t.is_date = 0;
    return t;
}

QDateTime fromIcal(const icaltimetype &t)
{
    // A date-only value comes back at midnight of that day.
    return wallClock(QDate(t.year, t.month, t.day), t.is_date ? QTime(0, 0) : QTime(t.hour, t.minute, t.second));
}

// Past this many steps an expansion stops: a rule that yields nothing in the range (BYMONTHDAY=31
// with BYMONTH=2, say) would otherwise keep libical looking for ever.
constexpr int kMaxSteps = 100000;

// Lets a unique_ptr free the libical iterator on every return path of occurrences().
struct IteratorDeleter {
    void operator()(icalrecur_iterator *it) const { icalrecur_iterator_free(it); }
};

} // namespace

Recurrence::Recurrence() = default;
Recurrence::~Recurrence() = default;

// Deep copy: each copy gets its own Rule, since a unique_ptr cannot be shared. A copy of an empty
// recurrence stays without a rule.
Recurrence::Recurrence(const Recurrence &other)
    : m_rule(other.m_rule ? std::make_unique<Rule>(*other.m_rule) : nullptr), m_excludedTimes(other.m_excludedTimes),
      m_excludedDays(other.m_excludedDays), m_error(other.m_error)
{
}

Recurrence &Recurrence::operator=(const Recurrence &other)
{
    // Self-assignment is skipped, and the rule is rebuilt by copying rather than shared.
    if (this != &other) {
        m_rule = other.m_rule ? std::make_unique<Rule>(*other.m_rule) : nullptr;
        m_excludedTimes = other.m_excludedTimes;
        m_excludedDays = other.m_excludedDays;
        m_error = other.m_error;
    }
    return *this;
}

Recurrence Recurrence::parse(const QString &text)
{
    Recurrence result;
    QString ruleText;
    // Splitting on runs of CR and LF with SkipEmptyParts accepts CRLF, a lone CR or LF, and blank
    // lines between entries.
    static const QRegularExpression lineBreaks(QStringLiteral("[\\r\\n]+"));
    for (const QString &raw : text.split(lineBreaks, Qt::SkipEmptyParts)) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        const int colon = line.indexOf(QLatin1Char(':'));
        // The name is the text before the colon, cut at the first parameter: for
        // "EXDATE;VALUE=DATE:20260311" it is "EXDATE". A line with no colon gets an empty name.
        const QString name = colon < 0 ? QString() : line.left(colon).section(QLatin1Char(';'), 0, 0).trimmed().toUpper();
        if (name == QLatin1String("EXDATE")) {
            // The first unreadable value stops parsing and returns a result with no rule, so the
            // result is invalid.
            for (const QString &value : line.mid(colon + 1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                const icaltimetype t = icaltime_from_string(value.trimmed().toLatin1().constData());
                if (icaltime_is_null_time(t) || !icaltime_is_valid_time(t)) {
                    result.m_error = QStringLiteral("EXDATE ilegible: %1").arg(value.trimmed());
                    return result;
                }
                // A bare date excludes the whole day. A date-time excludes only the occurrence
                // that starts at exactly that wall-clock time.
                if (t.is_date)
                    result.m_excludedDays << QDate(t.year, t.month, t.day);
                else
                    result.m_excludedTimes << fromIcal(t);
            }
        } else if (name == QLatin1String("RRULE")) {
            // A later RRULE line replaces an earlier one.
            ruleText = line.mid(colon + 1).trimmed();
        } else if (colon < 0 && ruleText.isEmpty()) {
            // A bare line is taken as the rule only while no rule has been seen. After an RRULE
            // line or an earlier bare line, another bare line falls to the error below.
            ruleText = line;
        } else {
            result.m_error = QStringLiteral("línea no reconocida: %1").arg(line);
            return result;
        }
    }
    if (ruleText.isEmpty()) {
        result.m_error = QStringLiteral("no hay regla RRULE");
        return result;
    }
    // The error number is cleared before and after, so a stale error cannot fail this parse or
    // leak into the next libical call.
    icalerror_clear_errno();
    const icalrecurrencetype rule = icalrecurrencetype_from_string(ruleText.toLatin1().constData());
    // Either sign of failure counts: a rule with no frequency, or libical setting its error
    // number.
    if (rule.freq == ICAL_NO_RECURRENCE || icalerrno != ICAL_NO_ERROR) {
        result.m_error = QStringLiteral("regla RRULE ilegible: %1").arg(ruleText);
        icalerror_clear_errno();
        return result;
    }
    result.m_rule = std::make_unique<Rule>(Rule{rule});
    return result;
}

QList<QDateTime> Recurrence::occurrences(const QDateTime &first, qint64 seconds, const QDateTime &from,
                                         const QDateTime &to, int limit) const
{
    QList<QDateTime> found;
    // No rule, an invalid argument or a non-positive limit gives an empty list.
    if (!m_rule || !first.isValid() || !from.isValid() || !to.isValid() || limit <= 0)
        return found;
    const QDateTime start = wallClockOf(first);
    const QDateTime rangeStart = wallClockOf(from);
    const QDateTime rangeEnd = wallClockOf(to);
    // An empty or reversed range has nothing to overlap.
    if (rangeStart >= rangeEnd)
        return found;
    std::unique_ptr<icalrecur_iterator, IteratorDeleter> it(icalrecur_iterator_new(m_rule->value, toIcal(start)));
    if (!it)
        return found;
    // Jump close to the range instead of walking from the first occurrence. libical refuses the
    // jump for COUNT rules, which must be counted from the start, and lands off the rule's phase
    // for hourly and finer rules with an interval, so those walk as well.
    const QDateTime earliest = rangeStart.addSecs(-qMax<qint64>(seconds, 0));
    // The jump target, earliest, is the range start moved back by the duration, so an event still
    // running at the range start is found. With seconds = 3600 and a range from 10:00, the
    // iterator restarts at 09:00, and an occurrence at 09:30, which ends at 10:30, is kept.
    const icalrecurrencetype_frequency freq = m_rule->value.freq;
    const bool jumpable = freq == ICAL_DAILY_RECURRENCE || freq == ICAL_WEEKLY_RECURRENCE
                          || freq == ICAL_MONTHLY_RECURRENCE || freq == ICAL_YEARLY_RECURRENCE;
    // The jump is made only when the range lies past the first start and the rule has no COUNT.
    // UNTIL rules may still jump.
    if (earliest > start && m_rule->value.count == 0 && jumpable)
        icalrecur_iterator_set_start(it.get(), toIcal(earliest));
    // kMaxSteps counts every occurrence looked at, excluded or not, so a result can stop short of
    // both the range end and the limit.
    for (int step = 0; step < kMaxSteps; ++step) {
        const icaltimetype next = icalrecur_iterator_next(it.get());
        // libical signals the end of the rule with a null time.
        if (icaltime_is_null_time(next))
            break;
        const QDateTime occurrence = fromIcal(next);
        // Occurrences come in increasing order, so the first one at or past the end ends the walk.
        if (occurrence >= rangeEnd)
            break;
        // With a duration, an occurrence overlaps when it ends after the range start: 09:30
        // lasting 3600 s ends at 10:30, which is after 10:00. An instant must start inside the
        // range.
        const bool overlaps = seconds > 0 ? occurrence.addSecs(seconds) > rangeStart : occurrence >= rangeStart;
        // Skipped occurrences do not count toward limit.
        if (!overlaps || m_excludedTimes.contains(occurrence) || m_excludedDays.contains(occurrence.date()))
            continue;
        found << occurrence;
        if (found.size() >= limit)
            break;
    }
    return found;
}

} // namespace tarvelo::util
