#include "platform/util/HeapPolicy.h"

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

namespace tarvelo::util {

namespace {

// Freed memory kept at the top of the heap before any goes back to the system: a few reads of a
// large list.
constexpr int kTrimThreshold = 128 * 1024 * 1024;
// Extra room taken whenever the heap grows, so a growing list does not ask the system at every step.
constexpr int kTopPad = 32 * 1024 * 1024;
// Blocks up to this size come from the heap (and are reused) rather than from a mapping of their
// own that is returned at each free: the row arrays of a large list are a few megabytes.
constexpr int kMmapThreshold = 32 * 1024 * 1024;

} // namespace

void keepFreedHeapForReuse()
{
#if defined(M_TRIM_THRESHOLD) && defined(M_TOP_PAD) && defined(M_MMAP_THRESHOLD)
    mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
    mallopt(M_TOP_PAD, kTopPad);
    mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
#endif
}

} // namespace tarvelo::util
