#pragma once

#include "platform/mail/MailError.h"

#include <QtGlobal>

namespace tarvelo::mail {

// The most one mail may carry: its attached files, its inline images and its text together, as
// they are on disk (before Base64). Common mail servers take about this much; a larger mail
// would only be refused by them after a long upload, or fill the program's memory.
inline constexpr qint64 kMaxMailBytes = qint64(25) << 20;

// The Spanish refusal of a mail that carries `total` bytes, more than kMaxMailBytes.
MailError mailTooLarge(qint64 total);

} // namespace tarvelo::mail
