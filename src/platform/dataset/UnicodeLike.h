#pragma once

#include <QList>

struct sqlite3;

namespace tarvelo::dataset {

// Replaces the LIKE operator of `db` with one that compares letters without regard to case or
// accents in all of Unicode (SQLite's own ignores case for ASCII only): "nunez" matches "Núñez",
// "JOSE" matches "José". Same syntax: % any run, _ one character, an optional ESCAPE
// character; NULL in gives NULL out. Sorting and = keep their own collation.
void installUnicodeLike(sqlite3 *db);

// The match itself, on text folded as the operator folds it. `escape` 0 means none.
bool likeMatches(const QList<uint> &pattern, const QList<uint> &text, uint escape);

} // namespace tarvelo::dataset
