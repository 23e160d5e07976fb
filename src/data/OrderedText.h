#pragma once

#include <QString>

namespace tarvelo::data {

// Text the user reads, orders and filters is compared as Spanish is read, without regard to case,
// in every ordering, lookup and filter: its local column carries the UNICODE_NOCASE collation.
// Keys and codes (PartitionKey, RowKey, ID_… columns) keep the database's exact comparison, so key
// look-ups and the sync stay exact. `localType` is the column's local type without a collation
// ("NVARCHAR(255)", "MEMO TEXT", …). Tables made from the schema and columns the field editor
// adds follow this one rule, so a field compares alike on every machine of the account.
bool isOrderedText(const QString &name, const QString &localType);

} // namespace tarvelo::data
