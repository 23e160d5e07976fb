#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace tarvelo::util {

// A wall-clock date-time: the date and time of day a user types and reads, with no time zone.
// The agenda keeps every date-time this way. It is held in a QDateTime of UTC time spec, which
// Qt never moves: arithmetic (addSecs, addDays, secsTo), comparison and the date and time edits
// (whose spec is UTC as well) work on the figures alone. A QDateTime of local time spec would
// bring in the computer's zone: comparing or mixing it with one of these converts, a day with a
// summer-time change has 23 or 25 hours, and a time that does not exist there (02:30 on the
// night summer time starts in Spain) cannot be held at all. Local time spec is made only where
// something outside needs an instant (a script's Date).

// `date` at `time` (midnight when left out); invalid when the date is.
QDateTime wallClock(const QDate &date, const QTime &time = QTime(0, 0));

// The figures of `value`, whatever its time spec, as a wall-clock date-time; invalid stays invalid.
QDateTime wallClockOf(const QDateTime &value);

// The computer's current date and time as its clock shows them.
QDateTime wallClockNow();

// A wall-clock value as a local-time QDateTime that shows the same figures, for a script's Date,
// which is an instant read in the computer's zone. A time that does not exist there comes out
// as a script's own Date would make it: moved forward by the length of the gap.
QDateTime scriptDateTime(const QDateTime &wall);

} // namespace tarvelo::util
