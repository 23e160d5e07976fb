#pragma once

#include "platform/script/ScriptEngine.h"

#include <QObject>
#include <QString>

#include <exception>
#include <type_traits>

namespace tarvelo::script {

// Runs `work`, a member that scripts call, so that no C++ exception crosses the script engine
// (that would end the program): while a script runs, an exception becomes a script error of the
// engine running it and the call returns a default value; otherwise (a C++ caller) the exception
// goes on as usual. `object` is the object called (for the reader; the running engine decides).
template <typename F>
auto guardScriptCall(const QObject *object, F &&work) -> std::invoke_result_t<F>
{
    using Result = std::invoke_result_t<F>;
    try {
        return work();
    } catch (const std::exception &error) {
        Q_UNUSED(object);
        ScriptEngine *engine = ScriptEngine::running();
        if (!engine)
            throw;
        engine->throwScriptError(QString::fromUtf8(error.what()));
    }
    if constexpr (!std::is_void_v<Result>)
        return Result{};
}

} // namespace tarvelo::script
