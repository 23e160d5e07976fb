#pragma once

#include <QString>

// Walking SQL text as SQLite reads it, for code that looks for something in it (a clause, a
// comparison) without parsing it: quoted runs and comments are skipped whole.
namespace tarvelo::dataset::sqltext {

// Whether `c` opens a quoted run: a string literal ('text') or a quoted name ("name", `name`,
// [name]).
bool opensQuote(QChar c);

// The character that closes a quoted run opened by `open`.
QChar closingQuote(QChar open);

// One past the end of the quoted run opened at `i`; a doubled closing quote (not "]]") stays
// inside. The end of the text when the run is never closed.
qsizetype quotedEnd(const QString &sql, qsizetype i);

// Where the comment that starts at `i` ends: at the line break of "--" (or the end of the text),
// one past the "*/" of "/*" (or the end of the text); `i` itself when no comment starts there.
qsizetype commentEnd(const QString &sql, qsizetype i);

// Whether `name` reads in SQL as that name without quotes: letters, digits and "_", not starting
// with a digit, and no SQL keyword.
bool isPlainName(const QString &name);

// `name` as SQL reads it: as it stands when it is a plain name, else between double quotes with
// double quotes doubled, so that whatever it holds it stays one name.
QString nameInSql(const QString &name);

} // namespace tarvelo::dataset::sqltext
