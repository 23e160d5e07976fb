#pragma once

#include <QString>

// Six decimal digits, each uniformly distributed, from the system's cryptographic random source;
// leading zeros are kept. Throws std::runtime_error when the source gives no bytes.
QString newConfirmationCode();
