/*
 * Builds the Spanish, user-facing texts carried by ScriptError and ScriptStopped: a message with
 * its line appended, and a stop message that names the script, the routine or main block, and the
 * bound that was passed. The bound's figure is read from routinelimits when the exception is built
 * and is formatted in the Spanish locale.
 */
#include "platform/script/ScriptError.h"

#include <QLocale>

namespace tarvelo::script {

namespace {

QString describe(const QString &message, int line)
{
    return line > 0 ? QStringLiteral("%1 (línea %2)").arg(message).arg(line) : message;
}

QString number(double value)
{
    // The Spanish locale writes a decimal comma and 'g' keeps six significant digits, so 1.5
    // prints as "1,5".
    return QLocale(QLocale::Spanish, QLocale::Spain).toString(value, 'g', 6);
}

QString describeBound(routinelimits::Limit passed)
{
    if (passed == routinelimits::Limit::Memory) {
        const double megabytes = double(routinelimits::memoryLimit()) / (1024.0 * 1024.0);
        return QStringLiteral("ocupó más de %1 MB de memoria").arg(number(megabytes));
    }
    const auto limit = routinelimits::timeLimit();
    if (limit == std::chrono::seconds(1))
        return QStringLiteral("tardó más de 1 segundo");
    // The count is taken as thousandths of a second: 10000 gives "10 segundos" and 1500 gives "1,5
    // segundos"; exactly one second takes the singular text above.
    return QStringLiteral("tardó más de %1 segundos").arg(number(double(limit.count()) / 1000.0));
}

QString describeStop(const QString &script, const QString &routine, routinelimits::Limit passed)
{
    const QString stopped = script.isEmpty() ? QStringLiteral("El guion se detuvo")
                                             : QStringLiteral("El guion «%1» se detuvo").arg(script);
    const QString what = routine.isEmpty() ? QStringLiteral("el bloque principal")
                                           : QStringLiteral("la rutina «%1»").arg(routine);
    return QStringLiteral("%1: %2 %3.").arg(stopped, what, describeBound(passed));
}

} // namespace

ScriptError::ScriptError(const QString &message, int line, const QString &kind)
    : std::runtime_error(describe(message, line).toStdString()), m_message(message), m_line(line),
      m_kind(kind)
{
}

// No line is passed, so what() is exactly the stop message.
ScriptStopped::ScriptStopped(const QString &script, const QString &routine, routinelimits::Limit passed)
    : ScriptError(describeStop(script, routine, passed), 0,
                  passed == routinelimits::Limit::Memory ? QStringLiteral("MemoryLimit") : QStringLiteral("TimeLimit")),
      m_passed(passed)
{
}

} // namespace tarvelo::script
