/*
 * Formats a byte count by truncating shifts: 1,572,864 bytes gives "1 MB", and 1,500 gives "1 KB".
 */
#include "platform/util/SizeText.h"

namespace tarvelo::util {

QString sizeText(qint64 bytes)
{
    return bytes >= (1 << 20) ? QStringLiteral("%1 MB").arg(bytes >> 20) : QStringLiteral("%1 KB").arg(bytes >> 10);
}

} // namespace tarvelo::util
