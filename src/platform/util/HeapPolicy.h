#pragma once

namespace tarvelo::util {

// How the process's heap treats freed memory. The lists hold every row in memory as many small
// values (tens of megabytes for a large contacts list) and read them again on every open, search,
// filter and sort. By default the C library hands freed memory at the top of the heap back to the
// system at once, so each reading takes it back page by page (a page fault per page) and big
// arrays come from fresh mappings every time. Called once at start-up, before the first list is
// read: freed memory stays with the process (up to a bound) for the next reading.
void keepFreedHeapForReuse();

} // namespace tarvelo::util
