#pragma once

namespace tarvelo::util {

// Initialises libsodium once per process (thread-safe); every caller of the library goes
// through it first. Throws std::runtime_error when the library cannot start.
void ensureSodium();

} // namespace tarvelo::util
