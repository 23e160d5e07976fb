#pragma once

#include <QColor>
#include <QtGlobal>

namespace tarvelo::widgets {

// Colours kept as integers in 0x00BBGGRR order (red in the lowest byte), as the account settings
// store them. Shown, one is that integer with its lowest and third-lowest bytes exchanged plus
// 0xFF000000, modulo 2^32: 0x00BBGGRR shows as the opaque 0xFFRRGGBB, while a value that already
// carries a top byte wraps (0x01000000 shows as 0x00000000, transparent). Only the low 32 bits of
// `stored` count.
QRgb argbFromIntegerColor(qint64 stored);
QColor colorFromIntegerColor(qint64 stored);

// A chosen colour as it is stored: alpha dropped, red and blue exchanged (0x00BBGGRR).
qint64 integerColorFromColor(const QColor &color);

} // namespace tarvelo::widgets
