#include "Sodium.h"

#include <sodium.h>

#include <stdexcept>

namespace tarvelo::util {

void ensureSodium()
{
    // sodium_init() may be called more than once, but one answer for the whole process is enough.
    static const bool started = sodium_init() >= 0;
    if (!started)
        throw std::runtime_error("No se pudo iniciar la biblioteca criptográfica (libsodium).");
}

} // namespace tarvelo::util
