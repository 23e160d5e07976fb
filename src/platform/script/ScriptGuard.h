#pragma once

#include "platform/dataset/ScriptCall.h"

#include <QObject>

#include <type_traits>

namespace tarvelo::script {

// Runs `work`, a member that scripts call, so that no C++ exception crosses the script engine
// (that would end the program): while a script runs, an exception becomes a script error of the
// engine running it and the call returns a default value; otherwise (a C++ caller) the exception
// goes on as usual. The engine running the script gets the error; without one, the engine
// `object` is exposed to (see tarvelo::dataset::script::call).
template <typename F>
auto guardScriptCall(const QObject *object, F &&work) -> std::invoke_result_t<F>
{
    return tarvelo::dataset::script::call(object, std::forward<F>(work));
}

} // namespace tarvelo::script
