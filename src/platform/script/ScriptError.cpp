#include "platform/script/ScriptError.h"

#include <QLocale>

namespace tarvelo::script {

namespace {

QString describe(const QString &message, int line)
{
    return line > 0 ? QStringLiteral("%1 (línea %2)").arg(message).arg(line) : message;
}

QString describeLimit(std::chrono::milliseconds limit)
{
    if (limit == std::chrono::seconds(1))
        return QStringLiteral("1 segundo");
    const double seconds = double(limit.count()) / 1000.0;
    return QStringLiteral("%1 segundos").arg(QLocale(QLocale::Spanish, QLocale::Spain).toString(seconds, 'g', 6));
}

QString describeTimeLimit(const QString &script, const QString &routine, std::chrono::milliseconds limit)
{
    const QString stopped = script.isEmpty() ? QStringLiteral("El guion se detuvo")
                                             : QStringLiteral("El guion «%1» se detuvo").arg(script);
    const QString what = routine.isEmpty() ? QStringLiteral("el bloque principal")
                                           : QStringLiteral("la rutina «%1»").arg(routine);
    return QStringLiteral("%1: %2 tardó más de %3.").arg(stopped, what, describeLimit(limit));
}

} // namespace

ScriptError::ScriptError(const QString &message, int line, const QString &kind)
    : std::runtime_error(describe(message, line).toStdString()), m_message(message), m_line(line),
      m_kind(kind)
{
}

ScriptTimeLimit::ScriptTimeLimit(const QString &script, const QString &routine, std::chrono::milliseconds limit)
    : ScriptError(describeTimeLimit(script, routine, limit), 0, QStringLiteral("TimeLimit"))
{
}

} // namespace tarvelo::script
