/*
 * Runs a Python script passed inline with `-c` and waits up to 60 s for it to finish. Its standard
 * output is parsed as JSON. A timeout, crash or non-zero exit puts standard error into `error`,
 * and output that is not JSON puts the parse message there.
 */
#include "support/PythonScript.h"

#include <QJsonDocument>
#include <QProcess>

namespace tarvelo::test {

QJsonArray runPython(const char *script, const QStringList &arguments, QString &error)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 QStringList{QStringLiteral("-c"), QString::fromUtf8(script)} + arguments);
    if (!python.waitForFinished(60000) || python.exitStatus() != QProcess::NormalExit
        || python.exitCode() != 0) {
        error = QStringLiteral("python3 falló: %1").arg(QString::fromUtf8(python.readAllStandardError()));
        return {};
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(python.readAllStandardOutput(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        error = QStringLiteral("salida de python3 ilegible: %1").arg(parseError.errorString());
        return {};
    }
    // Valid JSON that is not an array gives an empty array with no error.
    return doc.array();
}

} // namespace tarvelo::test
