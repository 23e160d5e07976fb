#pragma once

#include <QObject>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

namespace tarvelo::component {

// Runs `work` once, `milliseconds` from now, on `context`'s thread. Nothing runs when
// `context` is destroyed before then.
void singleShot(QObject *context, int milliseconds, std::function<void()> work);

// Runs `work` on the main (GUI) thread and waits for it: directly when called on the main
// thread, otherwise through a blocking queued call. An exception thrown by `work` is rethrown
// in the calling thread. The main thread must not be waiting for the caller meanwhile
// (joining it, say), or both wait forever. Needs the application object.
void runOnMainThreadAndWait(const std::function<void()> &work);

// The same, handing back what `work` returns.
template <typename Work>
auto runOnMainThreadAndWait(Work &&work) -> std::invoke_result_t<Work>
    requires(!std::is_void_v<std::invoke_result_t<Work>>)
{
    std::optional<std::invoke_result_t<Work>> result;
    runOnMainThreadAndWait(std::function<void()>([&] { result.emplace(work()); }));
    return std::move(*result);
}

bool isMainThread();

} // namespace tarvelo::component
