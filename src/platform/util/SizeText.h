#pragma once

#include <QString>
#include <QtGlobal>

namespace tarvelo::util {

// A bound in bytes as the program's messages name it: "64 MB", or "512 KB" below a megabyte.
QString sizeText(qint64 bytes);

} // namespace tarvelo::util
