#include "platform/script/RoutineLimits.h"

#include <QJSEngine>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tarvelo::script::routinelimits {

using Clock = std::chrono::steady_clock;

// Runs watched together: the outermost run and those nested in it on the same thread. Guarded
// by the watchdog's mutex. A chain that passed a bound is never paused, so on one thread only
// the newest chain can be the one past a bound.
struct Chain {
    std::thread::id thread;
    Clock::time_point deadline;
    Clock::duration remaining{}; // what was left when the clock was paused
    std::int64_t residentAtStart = 0; // moved on by what the program grew while paused
    std::int64_t residentAtPause = 0;
    std::int64_t held = 0;       // what the engines of the chain kept from their earlier runs
    int depth = 0;               // runs alive in it
    int pauses = 0;
    Limit passed = Limit::None;
    std::vector<QJSEngine *> engines; // alive while a run of the chain runs on them
};

namespace {

// How often the watchdog looks at the memory while a run goes on; growth between two looks is
// what a run can take beyond the bound.
constexpr std::chrono::milliseconds kMemoryCheckInterval{20};

// The program's resident memory in bytes, or 0 where the system does not tell it.
std::int64_t residentBytes()
{
    std::FILE *statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return 0;
    long long size = 0, resident = 0;
    const int read = std::fscanf(statm, "%lld %lld", &size, &resident);
    std::fclose(statm);
    return read == 2 ? std::int64_t(resident) * sysconf(_SC_PAGESIZE) : 0;
}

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

    Chain *begin(QJSEngine &engine, std::int64_t held)
    {
        std::scoped_lock lock(m_mutex);
        if (!m_thread.joinable())
            m_thread = std::thread([this] { watch(); });
        Chain *chain = newestOfThisThread();
        if (!chain || chain->pauses > 0) {
            m_chains.push_back(std::make_unique<Chain>());
            m_chainCount = int(m_chains.size());
            chain = m_chains.back().get();
            chain->thread = std::this_thread::get_id();
            chain->deadline = Clock::now() + std::chrono::milliseconds(m_timeLimit.load());
            chain->residentAtStart = residentBytes();
        }
        ++chain->depth;
        if (std::find(chain->engines.begin(), chain->engines.end(), &engine) == chain->engines.end()) {
            chain->engines.push_back(&engine);
            chain->held += held;
            // Joining a run that is already over: the new engine stops at once too.
            if (chain->passed != Limit::None)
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
        if (chain->passed != Limit::None) {
            for (QJSEngine *engine : chain->engines)
                engine->setInterrupted(false);
        }
        m_chains.erase(std::find_if(m_chains.begin(), m_chains.end(),
                                    [chain](const auto &held) { return held.get() == chain; }));
        m_chainCount = int(m_chains.size());
        m_anyExpired = std::any_of(m_chains.begin(), m_chains.end(),
                                   [](const auto &held) { return held->passed != Limit::None; });
        m_wake.notify_all();
    }

    Chain *pause()
    {
        std::scoped_lock lock(m_mutex);
        Chain *chain = newestOfThisThread();
        if (!chain || chain->passed != Limit::None)
            return nullptr;
        if (chain->pauses++ == 0) {
            chain->remaining = std::max(Clock::duration::zero(), chain->deadline - Clock::now());
            chain->residentAtPause = residentBytes();
        }
        m_wake.notify_all();
        return chain;
    }

    void resume(Chain *chain)
    {
        std::scoped_lock lock(m_mutex);
        if (--chain->pauses == 0) {
            chain->deadline = Clock::now() + chain->remaining;
            chain->residentAtStart += residentBytes() - chain->residentAtPause;
        }
        m_wake.notify_all();
    }

    Limit passed(const Chain *chain)
    {
        std::scoped_lock lock(m_mutex);
        return chain->passed;
    }

    bool statementsMustStop()
    {
        if (!m_anyExpired.load(std::memory_order_relaxed))
            return false;
        std::scoped_lock lock(m_mutex);
        const Chain *chain = newestOfThisThread();
        return chain && chain->passed != Limit::None;
    }

    bool runningScriptCode()
    {
        if (m_chainCount.load(std::memory_order_relaxed) == 0)
            return false;
        std::scoped_lock lock(m_mutex);
        const Chain *chain = newestOfThisThread();
        return chain && chain->pauses == 0;
    }

    std::chrono::milliseconds timeLimit() const { return std::chrono::milliseconds(m_timeLimit.load()); }
    void setTimeLimit(std::chrono::milliseconds limit) { m_timeLimit = limit.count(); }
    std::int64_t memoryLimit() const { return m_memoryLimit.load(); }
    void setMemoryLimit(std::int64_t bytes) { m_memoryLimit = bytes; }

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
            std::int64_t resident = -1; // read once per round, when a run needs it
            for (const auto &chain : m_chains) {
                if (chain->passed != Limit::None || chain->pauses > 0)
                    continue;
                if (now >= chain->deadline) {
                    stop(*chain, Limit::Time);
                    continue;
                }
                if (resident < 0)
                    resident = residentBytes();
                if (resident > 0 && chain->residentAtStart > 0
                    && resident - chain->residentAtStart + chain->held > m_memoryLimit.load()) {
                    stop(*chain, Limit::Memory);
                    continue;
                }
                const Clock::time_point due = std::min(chain->deadline, now + kMemoryCheckInterval);
                if (!next || due < *next)
                    next = due;
            }
            if (next)
                m_wake.wait_until(lock, *next);
            else
                m_wake.wait(lock);
        }
    }

    // Hold m_mutex. setInterrupted is made to be called from another thread: the engine stops
    // at its next check, and a script's try/catch does not catch it.
    void stop(Chain &chain, Limit passed)
    {
        chain.passed = passed;
        m_anyExpired = true;
        for (QJSEngine *engine : chain.engines)
            engine->setInterrupted(true);
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<std::unique_ptr<Chain>> m_chains;
    std::atomic<bool> m_anyExpired{false};
    std::atomic<int> m_chainCount{0};
    std::atomic<long long> m_timeLimit{kDefaultTimeLimit.count()};
    std::atomic<std::int64_t> m_memoryLimit{kDefaultMemoryLimit};
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace

std::chrono::milliseconds timeLimit()
{
    return Watchdog::instance().timeLimit();
}

void setTimeLimit(std::chrono::milliseconds limit)
{
    Watchdog::instance().setTimeLimit(limit);
}

std::int64_t memoryLimit()
{
    return Watchdog::instance().memoryLimit();
}

void setMemoryLimit(std::int64_t bytes)
{
    Watchdog::instance().setMemoryLimit(bytes);
}

Run::Run(QJSEngine &engine, std::int64_t held) : m_chain(Watchdog::instance().begin(engine, held)) {}

Run::~Run()
{
    Watchdog::instance().end(m_chain);
}

Limit Run::passed() const
{
    return Watchdog::instance().passed(m_chain);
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

bool runningScriptCode()
{
    return Watchdog::instance().runningScriptCode();
}

} // namespace tarvelo::script::routinelimits
