#include "FieldDefinitions.h"

#include "TDataModuleMain.h"

namespace tarvelo::data {

// A row key begins with the time it was made counted down, so the oldest definition has the
// greatest key, and every machine sorts the keys alike. The local table's own row order is no
// guide: rows made here are appended oldest first, while a pull appends them as the cloud lists
// them, newest first.
QString fieldDefinitionsOrderBy()
{
    return QStringLiteral(" ORDER BY RowKey DESC");
}

QString fieldDefinitionsSql(const QString &table)
{
    return QStringLiteral("SELECT * FROM CAMPOS WHERE Tabla = '") + TDataModuleMain::ParseQuery(table) + u'\''
        + fieldDefinitionsOrderBy();
}

} // namespace tarvelo::data
