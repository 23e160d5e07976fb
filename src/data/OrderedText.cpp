/*
 * Only the two listed text types qualify, and the PartitionKey, RowKey and ID_ key columns keep
 * exact comparison.
 */
#include "OrderedText.h"

namespace tarvelo::data {

bool isOrderedText(const QString &name, const QString &localType)
{
    if (localType != QLatin1String("NVARCHAR(255)") && localType != QLatin1String("MEMO TEXT"))
        return false;
    return name != QLatin1String("PartitionKey") && name != QLatin1String("RowKey")
        && !name.startsWith(QLatin1String("ID_"), Qt::CaseInsensitive);
}

} // namespace tarvelo::data
