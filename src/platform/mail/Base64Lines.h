#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace tarvelo::mail {

// Standard Base64 of `data` broken into lines of 76 characters separated by CR LF, with no
// separator after the last line (the form mail bodies and the web service expect).
QByteArray toBase64Lines(QByteArrayView data);

// The same appended to `out` a slice at a time, so that no second copy of a large file's whole
// encoding is made. `continued`: `out` already ends with lines of an earlier call for the same
// data (whose size was a multiple of 57 bytes), so a line break comes first.
void appendBase64Lines(QByteArray &out, QByteArrayView data, bool continued = false);

// How many characters appendBase64Lines writes for `size` bytes.
qint64 base64LinesSize(qint64 size);

} // namespace tarvelo::mail
