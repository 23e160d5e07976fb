#include "platform/script/ScriptError.h"

namespace tarvelo::script {

namespace {

QString describe(const QString &message, int line)
{
    return line > 0 ? QStringLiteral("%1 (línea %2)").arg(message).arg(line) : message;
}

} // namespace

ScriptError::ScriptError(const QString &message, int line, const QString &kind)
    : std::runtime_error(describe(message, line).toStdString()), m_message(message), m_line(line),
      m_kind(kind)
{
}

} // namespace tarvelo::script
