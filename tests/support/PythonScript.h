#pragma once

#include <QJsonArray>
#include <QString>
#include <QStringList>

namespace tarvelo::test {

// Runs `script` with python3 (`-c`, then `arguments` as sys.argv[1:]); its standard output must
// be one JSON array, which is returned. Empty, with `error` filled, when Python fails or prints
// anything else. Tests use it to read what the program wrote with a parser of another maker.
QJsonArray runPython(const char *script, const QStringList &arguments, QString &error);

} // namespace tarvelo::test
