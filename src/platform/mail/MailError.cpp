/*
 * Forwards the message and optional detail to util::DetailedFailure's constructor.
 */
#include "platform/mail/MailError.h"

namespace tarvelo::mail {

MailError::MailError(const QString &message, const QString &detail) : util::DetailedFailure(message, detail)
{
}

} // namespace tarvelo::mail
