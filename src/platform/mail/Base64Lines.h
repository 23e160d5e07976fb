#pragma once

#include <QByteArray>

namespace tarvelo::mail {

// Standard Base64 of `data` broken into lines of `lineLength` characters separated by CR LF,
// with no separator after the last line (the form mail bodies and the web service expect).
QByteArray toBase64Lines(const QByteArray &data, int lineLength = 76);

} // namespace tarvelo::mail
