#pragma once

#include "platform/script/RoutineLimits.h"

#include <QString>

#include <stdexcept>

namespace tarvelo::script {

// An error of the script engine: a script text that does not compile, or an error raised while
// a script runs (an error thrown by the script or by a host function, an unknown name, a routine
// the script does not define). Carries the engine's message, the kind of error ("SyntaxError",
// "ReferenceError", "Error", ...) and the line of the script text it points at (1-based; 0 when
// the engine gave none). what() is the message followed by the line.
class ScriptError : public std::runtime_error {
public:
    explicit ScriptError(const QString &message, int line = 0, const QString &kind = {});

    QString message() const { return m_message; }
    int line() const { return m_line; }
    QString kind() const { return m_kind; }

private:
    QString m_message;
    int m_line;
    QString m_kind;
};

// A run of script code stopped because it passed a bound (RoutineLimits.h). The message names
// the script (its SCRIPTS name; left out when empty), the routine (empty: the main block) and
// the bound, for the user: "El guion «X» se detuvo: la rutina «FormShow» tardó más de 10
// segundos." or "... ocupó más de 256 MB de memoria.". Its kind is "TimeLimit" or
// "MemoryLimit" and it has no line.
class ScriptStopped : public ScriptError {
public:
    ScriptStopped(const QString &script, const QString &routine, routinelimits::Limit passed);

    routinelimits::Limit passed() const { return m_passed; }

private:
    routinelimits::Limit m_passed;
};

} // namespace tarvelo::script
