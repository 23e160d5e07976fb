#pragma once

#include <QString>

#include <exception>
#include <type_traits>

class QObject;

namespace tarvelo::dataset {

// What scripts reach on the data sets (the Q_INVOKABLE members of DataSetScripting,
// FieldScripting and QueryScripting, and the accessors behind the Q_PROPERTY names such as
// AsString or Filter) runs the C++ member of the same name through script::call. A C++ exception
// must never cross the script engine (it ends the program), so an error becomes a script error
// of the engine the object is exposed to, which the script can catch and which otherwise reaches
// the script host; the call then returns a default value. Without an engine the exception goes on
// as usual. C++ code calling DataSet::Post, Field::setAsString, … directly gets the exception.
namespace script {

// True when the error was handed to an engine; false when `object` has none.
bool reportError(const QObject *object, const QString &message);

template<typename F>
auto call(const QObject *object, F &&function) -> std::invoke_result_t<F>
{
    using Result = std::invoke_result_t<F>;
    try {
        return function();
    } catch (const std::exception &error) {
        if (!reportError(object, QString::fromUtf8(error.what())))
            throw;
    }
    if constexpr (!std::is_void_v<Result>)
        return Result{};
}

} // namespace script

} // namespace tarvelo::dataset
