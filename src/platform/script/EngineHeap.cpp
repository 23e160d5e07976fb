#include "platform/script/EngineHeap.h"

#include <QJSEngine>

// Qt tells what a script engine holds only through its memory manager, which is not public API;
// the figures below are the ones the engine itself uses to decide when to collect garbage.
#include <private/qv4engine_p.h>
#include <private/qv4mm_p.h>

namespace tarvelo::script {

std::int64_t engineHeapBytes(const QJSEngine &engine)
{
    const QV4::ExecutionEngine *v4 = engine.handle();
    if (!v4 || !v4->memoryManager)
        return 0;
    const QV4::MemoryManager &heap = *v4->memoryManager;
    return std::int64_t(heap.getUsedMem() + heap.getLargeItemsMem() + heap.unmanagedHeapSize);
}

} // namespace tarvelo::script
