#pragma once

#include <cstdint>

class QJSEngine;

namespace tarvelo::script {

// The memory `engine` holds for its script values: the objects on its heap, large arrays, and
// the text of its strings. Garbage not yet collected counts until the engine collects it.
// Call on the engine's thread.
std::int64_t engineHeapBytes(const QJSEngine &engine);

} // namespace tarvelo::script
