#pragma once

#include "Dialogs.h"

#include <QString>

#include <exception>

namespace tarvelo::ui {

// What the user reads of a failure: a Spanish text that names the cause (util::failureCause),
// and the library's own words apart, as the detail shown on request.
struct FailureText {
    QString text;
    QString detail;
};

// `lead` is a Spanish sentence saying what failed, ending with a full stop, or empty. A failure
// that already tells itself in Spanish (util::DetailedFailure: the cloud, mail, files) follows
// the lead; a database or file failure of a usual cause gets the sentence of that cause; any
// other error is shown after the lead as its detail, or as it is when there is no lead.
FailureText failureText(const std::exception &error, const QString &lead = {});

// Shows failureText() through the dialogs service, with one "Aceptar" button.
void showFailure(const std::exception &error, const QString &lead = {}, MessageKind kind = MessageKind::Error);

} // namespace tarvelo::ui
