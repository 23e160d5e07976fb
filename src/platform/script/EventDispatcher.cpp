/*
 * Holds the part shared by every event adapter: whether a routine is assigned, and calling it on
 * the bound engine.
 */
#include "platform/script/EventDispatcher.h"

#include "platform/script/ScriptEngine.h"
#include "platform/script/ScriptError.h"

namespace tarvelo::script {

EventDispatcher::~EventDispatcher() = default;

bool EventDispatcher::isAssigned() const
{
    return Scripter && (Routine.isCallable() || (Routine.isString() && !Routine.toString().isEmpty()));
}

QJSValue EventDispatcher::callRoutine(const QJSValueList &args) const
{
    if (!Scripter)
        throw ScriptError(QStringLiteral("El evento no tiene motor de script"));
    // A function value is called directly; anything else is passed by its text as a routine name.
    if (Routine.isCallable())
        return Scripter->callFunction(Routine, args);
    return Scripter->callRoutine(Routine.toString(), args);
}

} // namespace tarvelo::script
