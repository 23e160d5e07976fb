#include "ConfirmationCode.h"

#include <openssl/rand.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>

QString newConfirmationCode()
{
    constexpr std::uint32_t kCodes = 1000000;
    // Values at or above the last whole multiple of a million are drawn again, so that no code
    // is likelier than another.
    constexpr std::uint32_t kLimit = std::uint32_t(0x100000000ULL / kCodes * kCodes);
    for (;;) {
        unsigned char bytes[4];
        if (RAND_bytes(bytes, sizeof bytes) != 1)
            throw std::runtime_error("No se puede generar el código de validación.");
        std::uint32_t value;
        std::memcpy(&value, bytes, sizeof value);
        if (value < kLimit)
            return QStringLiteral("%1").arg(value % kCodes, 6, 10, QLatin1Char('0'));
    }
}
