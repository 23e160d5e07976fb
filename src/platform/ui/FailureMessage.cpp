/*
 * Turns an exception into the text and detail the user reads, and shows them. failureText() tries
 * three routes in order: a DetailedFailure's own message, then a cause that util::failureCause
 * recognises, then the raw what() text, either as detail behind the lead or alone.
 */
#include "FailureMessage.h"

#include "platform/dataset/Errors.h"
#include "platform/util/FailureCause.h"

namespace tarvelo::ui {

namespace {

using util::FailureCause;
using util::LibraryFailure;

// Adds a space only when both parts have text, so a lead with an empty message gives the lead
// alone.
QString joined(const QString &lead, const QString &text)
{
    if (lead.isEmpty() || text.isEmpty())
        return lead + text;
    return lead + QLatin1Char(' ') + text;
}

} // namespace

FailureText failureText(const std::exception &error, const QString &lead)
{
    if (const auto *told = dynamic_cast<const util::DetailedFailure *>(&error))
        return {joined(lead, told->message()), told->detail()};

    const QString raw = QString::fromUtf8(error.what());
    const auto *database = dynamic_cast<const dataset::DatabaseError *>(&error);
    // A database error is classified by its SQLite extended code as well as its text; any other
    // exception by its text alone, with code 0.
    const FailureCause cause = database
        ? util::failureCause({LibraryFailure::Source::Sqlite, database->extendedCode(), raw})
        : util::failureCause({LibraryFailure::Source::Text, 0, raw});
    if (cause != FailureCause::Other)
        return {util::withFailureCause(lead.isEmpty() ? QStringLiteral("No se pudo completar la operación.") : lead,
                                       cause),
                raw};
    if (!lead.isEmpty())
        return {lead, raw};
    // The program's own messages, and the database's words about a query the user wrote, are
    // what the user needs to read.
    return {raw, {}};
}

void showFailure(const std::exception &error, const QString &lead, MessageKind kind)
{
    const FailureText told = failureText(error, lead);
    dialogs().messageWithDetail(kind, told.text, told.detail, Button::Ok);
}

} // namespace tarvelo::ui
