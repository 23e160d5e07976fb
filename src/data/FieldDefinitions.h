#pragma once

#include <QString>

// The account's field definitions (CAMPOS rows) are read in one order everywhere: the field
// editor's list, the generated controls of the record forms and the generated columns of the
// lists, on every machine and after every login.
namespace tarvelo::data {

// The ordering clause of that order, the order the definitions were made in (oldest first):
// " ORDER BY RowKey DESC".
QString fieldDefinitionsOrderBy();

// All CAMPOS rows of `table` in that order; the table name's quotes are doubled.
QString fieldDefinitionsSql(const QString &table);

} // namespace tarvelo::data
