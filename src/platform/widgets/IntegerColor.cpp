/*
 * Converts between the stored red-lowest integer colours and Qt's ARGB values.
 */
#include "IntegerColor.h"

namespace tarvelo::widgets {

QRgb argbFromIntegerColor(qint64 stored)
{
    const auto value = quint32(stored);
    // Example: 0x000000FF, pure red as stored, becomes 0x00FF0000, then the opaque 0xFFFF0000.
    const quint32 swapped = (value & 0xFF00FF00u) | ((value & 0xFFu) << 16) | ((value >> 16) & 0xFFu);
    return swapped + 0xFF000000u; // added, not or-ed: unsigned arithmetic wraps modulo 2^32
}

QColor colorFromIntegerColor(qint64 stored)
{
    return QColor::fromRgba(argbFromIntegerColor(stored));
}

qint64 integerColorFromColor(const QColor &color)
{
    const QRgb rgb = color.rgb();
    return qint64(qRed(rgb)) | (qint64(qGreen(rgb)) << 8) | (qint64(qBlue(rgb)) << 16);
}

} // namespace tarvelo::widgets
