#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <type_traits>

namespace tarvelo::net {

// Names, for the user, what the main thread waits for while its network calls last. The
// outermost step living wins: it says what the user asked for ("Guardando en la nube…"); an inner
// one only what a lower layer does, and shows when nothing above named the wait. Off the main
// thread it does nothing.
class BusyStep {
public:
    explicit BusyStep(const QString &text);
    ~BusyStep();
    BusyStep(const BusyStep &) = delete;
    BusyStep &operator=(const BusyStep &) = delete;

private:
    bool m_pushed = false;
};

// The text of the outermost BusyStep living on the main thread; empty when there is none.
QString currentBusyStep();

// How long a wait lasts (counted from the start of its outermost BusyStep) before the busy window
// shows: a quick call shows nothing.
constexpr int kBusyWindowDelayMs = 400;

// What the busy window says when no BusyStep names the wait.
QString defaultBusyStep();

// Runs `call`, a network call that may wait long, without freezing the windows. Called on the
// main thread of a widget application, `call` runs on the one thread that serves the main
// thread's network calls, one at a time in the order they come, while this thread waits in a
// local event loop: windows keep painting, the program's deferred work waits
// (component::DeferredHold), the user's clicks, keys and close requests are dropped, and once the
// wait has lasted kBusyWindowDelayMs a small modal window that the user cannot close
// (ui::BusyWindow) names the outermost BusyStep. A call started from inside the wait (by a
// worker's hand-over to the main thread, say) waits its turn behind the first. Anywhere else `call` runs directly. What `call`
// throws reaches the caller. The time limits of the call itself (NetworkLimits) bound the wait.
void runWithoutFreezing(const std::function<void()> &call);

template <typename Call>
auto runWithoutFreezing(Call &&call) -> std::invoke_result_t<Call>
    requires(!std::is_void_v<std::invoke_result_t<Call>>)
{
    std::optional<std::invoke_result_t<Call>> result;
    runWithoutFreezing(std::function<void()>([&] { result.emplace(call()); }));
    return std::move(*result);
}

// True on the main thread while it waits inside runWithoutFreezing.
bool isWaiting();

} // namespace tarvelo::net
