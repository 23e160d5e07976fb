#include "platform/script/RoutineClock.h"

#include <QJSEngine>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tarvelo::script::routineclock {

using Clock = std::chrono::steady_clock;

// Runs timed together: the outermost run and those nested in it on the same thread. Guarded by
// the watchdog's mutex. A chain that passed its limit is never paused, so on one thread only the
// newest chain can be the one past its limit.
struct Chain {
    std::thread::id thread;
    Clock::time_point deadline;
    Clock::duration remaining{}; // what was left when the clock was paused
    int depth = 0;               // runs alive in it
    int pauses = 0;
    bool expired = false;
    std::vector<QJSEngine *> engines; // alive while a run of the chain runs on them
};

namespace {

// One thread for the whole process, started with the first run. A QTimer would not do: its
// thread is the one busy in the script.
class Watchdog {
public:
    static Watchdog &instance()
    {
        static Watchdog watchdog;
        return watchdog;
    }

    ~Watchdog()
    {
        {
            std::scoped_lock lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    Chain *begin(QJSEngine &engine)
    {
        std::scoped_lock lock(m_mutex);
        if (!m_thread.joinable())
            m_thread = std::thread([this] { watch(); });
        Chain *chain = newestOfThisThread();
        if (!chain || chain->pauses > 0) {
            m_chains.push_back(std::make_unique<Chain>());
            chain = m_chains.back().get();
            chain->thread = std::this_thread::get_id();
            chain->deadline = Clock::now() + std::chrono::milliseconds(m_limit.load());
        }
        ++chain->depth;
        if (std::find(chain->engines.begin(), chain->engines.end(), &engine) == chain->engines.end()) {
            chain->engines.push_back(&engine);
            // Joining a run that is already over: the new engine stops at once too.
            if (chain->expired)
                engine.setInterrupted(true);
        }
        m_wake.notify_all();
        return chain;
    }

    void end(Chain *chain)
    {
        std::scoped_lock lock(m_mutex);
        if (--chain->depth > 0)
            return;
        if (chain->expired) {
            for (QJSEngine *engine : chain->engines)
                engine->setInterrupted(false);
        }
        m_chains.erase(std::find_if(m_chains.begin(), m_chains.end(),
                                    [chain](const auto &held) { return held.get() == chain; }));
        m_anyExpired = std::any_of(m_chains.begin(), m_chains.end(),
                                   [](const auto &held) { return held->expired; });
        m_wake.notify_all();
    }

    Chain *pause()
    {
        std::scoped_lock lock(m_mutex);
        Chain *chain = newestOfThisThread();
        if (!chain || chain->expired)
            return nullptr;
        if (chain->pauses++ == 0)
            chain->remaining = std::max(Clock::duration::zero(), chain->deadline - Clock::now());
        m_wake.notify_all();
        return chain;
    }

    void resume(Chain *chain)
    {
        std::scoped_lock lock(m_mutex);
        if (--chain->pauses == 0)
            chain->deadline = Clock::now() + chain->remaining;
        m_wake.notify_all();
    }

    bool expired(const Chain *chain)
    {
        std::scoped_lock lock(m_mutex);
        return chain->expired;
    }

    bool statementsMustStop()
    {
        if (!m_anyExpired.load(std::memory_order_relaxed))
            return false;
        std::scoped_lock lock(m_mutex);
        const Chain *chain = newestOfThisThread();
        return chain && chain->expired;
    }

    std::chrono::milliseconds limit() const { return std::chrono::milliseconds(m_limit.load()); }
    void setLimit(std::chrono::milliseconds limit) { m_limit = limit.count(); }

private:
    Watchdog() = default;

    // Hold m_mutex.
    Chain *newestOfThisThread() const
    {
        const std::thread::id self = std::this_thread::get_id();
        for (auto it = m_chains.rbegin(); it != m_chains.rend(); ++it) {
            if ((*it)->thread == self)
                return it->get();
        }
        return nullptr;
    }

    void watch()
    {
        std::unique_lock lock(m_mutex);
        while (!m_stopping) {
            const Clock::time_point now = Clock::now();
            std::optional<Clock::time_point> next;
            for (const auto &chain : m_chains) {
                if (chain->expired || chain->pauses > 0)
                    continue;
                if (now >= chain->deadline) {
                    expire(*chain);
                    continue;
                }
                if (!next || chain->deadline < *next)
                    next = chain->deadline;
            }
            if (next)
                m_wake.wait_until(lock, *next);
            else
                m_wake.wait(lock);
        }
    }

    // Hold m_mutex. setInterrupted is made to be called from another thread: the engine stops
    // at its next check, and a script's try/catch does not catch it.
    void expire(Chain &chain)
    {
        chain.expired = true;
        m_anyExpired = true;
        for (QJSEngine *engine : chain.engines)
            engine->setInterrupted(true);
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<std::unique_ptr<Chain>> m_chains;
    std::atomic<bool> m_anyExpired{false};
    std::atomic<long long> m_limit{kDefaultLimit.count()};
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace

std::chrono::milliseconds limit()
{
    return Watchdog::instance().limit();
}

void setLimit(std::chrono::milliseconds limit)
{
    Watchdog::instance().setLimit(limit);
}

Run::Run(QJSEngine &engine) : m_chain(Watchdog::instance().begin(engine)) {}

Run::~Run()
{
    Watchdog::instance().end(m_chain);
}

bool Run::expired() const
{
    return Watchdog::instance().expired(m_chain);
}

Pause::Pause() : m_chain(Watchdog::instance().pause()) {}

Pause::~Pause()
{
    if (m_chain)
        Watchdog::instance().resume(m_chain);
}

bool statementsMustStop()
{
    return Watchdog::instance().statementsMustStop();
}

} // namespace tarvelo::script::routineclock
