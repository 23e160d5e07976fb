#pragma once

struct sqlite3;

namespace tarvelo::dataset {

// Replaces printf() and format() of `db` with SQLite's own, run on a private connection, that
// fail with SQLITE_TOOBIG when the text they make would pass the connection's longest value
// (SQLITE_LIMIT_LENGTH). SQLite's own give up such a text and answer NULL, so a statement that
// asked for too much would go on as if it had got an empty value.
void installBoundedPrintf(sqlite3 *db);

} // namespace tarvelo::dataset
