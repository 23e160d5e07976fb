#pragma once

#include <QObject>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

namespace tarvelo::component {

// Runs `work` once, `milliseconds` from now, on `context`'s thread. Nothing runs when
// `context` is destroyed before then. Work due while a DeferredHold lives runs after it.
void singleShot(QObject *context, int milliseconds, std::function<void()> work);

// While one lives on the main thread, the program's own deferred work waits: a Timer skips its
// ticks (a repeating one ticks again after its interval; one that disables itself in its handler
// is still enabled, so it runs once the hold has ended) and singleShot work runs after the hold.
// The main thread holds one while it waits for the network, so that nothing the program
// scheduled starts a second request, or closes a window, in the middle of the first. Holds nest.
class DeferredHold {
public:
    DeferredHold();
    ~DeferredHold();
    DeferredHold(const DeferredHold &) = delete;
    DeferredHold &operator=(const DeferredHold &) = delete;

    // True on the main thread while a hold lives; always false on other threads.
    static bool active();
};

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
