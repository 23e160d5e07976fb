#pragma once

#include <QString>

#include <functional>

namespace tarvelo::dataset {

// A filter text with its date comparisons made to compare dates. Wherever a field for which
// `isDateField` is true is compared (=, ==, <>, !=, <, >, <=, >=) with a quoted text that reads as
// a date in the user's short date format or as ISO ("01/02/2000", "1/2/00", "2000-02-01"), the
// comparison is rewritten to compare the field's day with that day, so that "igual" finds every
// row of the day whatever its time; a text with a time of day compares to the millisecond. Everything
// else, text that is no date included, stays as written.
QString dateAwareFilter(const QString &filter, const std::function<bool(const QString &field)> &isDateField);

} // namespace tarvelo::dataset
