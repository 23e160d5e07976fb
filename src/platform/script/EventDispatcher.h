#pragma once

#include <QJSValue>
#include <QPointer>

namespace tarvelo::script {

class ScriptEngine;

// The base of the adapters between an event of an object and a script routine: what a script
// assigned to the event (a routine, as a function value or as its name) and the engine it runs
// on. Adapters for one event type derive from it and add the method that the event calls, with
// the event's own arguments (see CloseQueryEvent.h).
class EventDispatcher {
public:
    virtual ~EventDispatcher();

    QPointer<ScriptEngine> Scripter; // null once the engine is gone
    QJSValue Routine;                // a function, or the name of one of the script's routines

    // A scripter and a routine are assigned.
    bool isAssigned() const;
    // Calls the routine on the scripter; throws ScriptError (no such routine, or an error while
    // it runs).
    QJSValue callRoutine(const QJSValueList &args) const;
};

} // namespace tarvelo::script
