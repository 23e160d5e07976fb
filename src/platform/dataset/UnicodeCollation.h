#pragma once

#include <QString>

struct sqlite3;

namespace tarvelo::dataset {

// Registers two collations on `db` that order text as people read it in the default QLocale
// (accents next to their letters, lower and upper case together): unicodeCollation() and
// unicodeNoCaseCollation(), which also ignores case. The data sets use them for the text fields
// of IndexFieldNames; SQL written by callers keeps the database's own binary order unless it
// names them ("ORDER BY Nombre COLLATE UNICODE").
void installUnicodeCollations(sqlite3 *db);

QString unicodeCollation();
QString unicodeNoCaseCollation();

} // namespace tarvelo::dataset
