#pragma once

#include <QString>

// Where the copy of the new-account mail goes: the service operator's address, from the
// environment (TARVELO_ACCOUNT_MAIL_COPY) or else key AccountMailCopy of section [Mail] in
// "tarvelo.ini" of `programFolder` (the executable's folder when empty). Empty when neither
// names one: the mail then goes without a copy.
QString accountMailCopyAddress(const QString &programFolder = {});
