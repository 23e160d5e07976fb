#pragma once

#include "platform/util/FailureCause.h"

#include <QString>

namespace tarvelo::mail {

// Raised when a mail cannot be built or sent: an unreadable file, a refused connection,
// login or recipient, a failed TLS negotiation, a web service that cannot be reached.
// The message is Spanish, ready to be shown to the user, and never holds a password; the network
// library's own words, when there are some, are the detail().
class MailError : public util::DetailedFailure {
public:
    explicit MailError(const QString &message, const QString &detail = {});
};

} // namespace tarvelo::mail
