#pragma once

#include <QList>

struct sqlite3;

namespace tarvelo::dataset {

// Replaces the LIKE operator of `db` with one that compares letters without regard to case in
// all of Unicode (SQLite's own does so for ASCII only). Same syntax: % any run, _ one character,
// an optional ESCAPE character; NULL in gives NULL out.
void installUnicodeLike(sqlite3 *db);

// The match itself, on case-folded UCS-4 text. `escape` 0 means none.
bool likeMatches(const QList<uint> &pattern, const QList<uint> &text, uint escape);

} // namespace tarvelo::dataset
