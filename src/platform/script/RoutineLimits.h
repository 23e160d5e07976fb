#pragma once

#include <chrono>
#include <cstdint>

class QJSEngine;

namespace tarvelo::script::routinelimits {

// The bounds of script code. Scripts come from the account, so a routine that never ends (an
// endless loop, an endless query) or that only grows (an array filled forever, an endless query
// whose rows are kept) must not freeze the program or exhaust the machine: every run of script
// code is watched, and once it passes a bound a watchdog thread interrupts the engines it runs
// on (QJSEngine::setInterrupted) and the statements sent on its thread stop too
// (statementsMustStop, which the local database asks while a statement runs).
//
// Runs nest: script code that calls C++ that runs script code again (a close-query handler, a
// member calling a routine) is one run, watched from its outermost start. Time spent waiting for
// the user (a message box, a modal form a script shows) is not counted: a Pause holds the clock,
// and script code that runs meanwhile (a timer firing while the box is open) is watched as a run
// of its own.
//
// Threads: runs and pauses belong to the thread that runs scripts (the main thread); the
// watchdog is a thread of its own, so it fires while the main thread is busy in script code.

// Ten seconds: the routines of the program's scripts fill in a default, look a value up or ask a
// question, in well under a second on the local tables; a routine still busy after ten seconds
// is not doing what a script is for, and the user should not wait any longer for it.
constexpr std::chrono::milliseconds kDefaultTimeLimit{10'000};
// How much memory a script may hold: what its engine keeps between runs together with what the
// program's resident memory grew by while a run goes on. 256 MiB is far beyond what a script
// needs (reopening a list's query over the local tables frees the rows it held; the program's
// scripts keep a list form or two between calls), and well below what a machine running the
// program has. An endless row query reached about 900 MB, and a script array filled in a loop
// 1.6 GB, within ten seconds; a routine that kept 40 MB at each call held 1 GB after 25 calls.
constexpr std::int64_t kDefaultMemoryLimit = 256 * 1024 * 1024;

enum class Limit { None, Time, Memory };

std::chrono::milliseconds timeLimit();
// Changes the limit for the runs that start afterwards (tests lower it).
void setTimeLimit(std::chrono::milliseconds limit);
std::int64_t memoryLimit();
void setMemoryLimit(std::int64_t bytes);

struct Chain; // the runs watched together (RoutineLimits.cpp)

// One run of script code on `engine`. While it lives, the engine is interrupted when the run
// passes a bound; the outermost run takes the interruption off every engine it touched when it
// ends, so the engines can run later code again. `held` is what the engine kept from its earlier
// runs (its script's variables): it counts against the memory bound together with what the
// program grows by during the run.
class Run {
public:
    explicit Run(QJSEngine &engine, std::int64_t held = 0);
    ~Run();
    Run(const Run &) = delete;
    Run &operator=(const Run &) = delete;

    // The bound the run (or the run it is nested in) passed, else Limit::None.
    Limit passed() const;

private:
    Chain *m_chain = nullptr;
};

// Holds the clock of the current run while the user is asked something; nothing when no run is
// going on.
class Pause {
public:
    Pause();
    ~Pause();
    Pause(const Pause &) = delete;
    Pause &operator=(const Pause &) = delete;

private:
    Chain *m_chain = nullptr;
};

// True when the calling thread is running script code that has passed a bound: a statement it
// sends must stop. Cheap while no run has passed one (one atomic read). Any thread may ask.
bool statementsMustStop();

// True while the calling thread runs script code (not while a run waits for the user): a
// statement it sends is the script's. Cheap while no script runs (one atomic read). Any thread
// may ask.
bool runningScriptCode();

} // namespace tarvelo::script::routinelimits
