#pragma once

#include <QString>
#include <stdexcept>

namespace tarvelo::mail {

// Raised when a mail cannot be built or sent: an unreadable file, a refused connection,
// login or recipient, a failed TLS negotiation, a web service that cannot be reached.
// The message is Spanish, ready to be shown to the user, and never holds a password.
class MailError : public std::runtime_error {
public:
    explicit MailError(const QString &message);

    QString message() const { return QString::fromUtf8(what()); }
};

} // namespace tarvelo::mail
