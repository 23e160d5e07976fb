#include "platform/mail/MailError.h"

namespace tarvelo::mail {

MailError::MailError(const QString &message)
    : std::runtime_error(message.toUtf8().toStdString())
{
}

} // namespace tarvelo::mail
