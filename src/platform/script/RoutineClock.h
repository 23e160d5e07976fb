#pragma once

#include <chrono>

class QJSEngine;

namespace tarvelo::script::routineclock {

struct Chain; // the runs timed together (RoutineClock.cpp)

// The time limit of script code. Scripts come from the account, so a routine that never ends
// (an endless loop, an endless query) must not freeze the program: every run of script code is
// timed, and once it passes the limit a watchdog thread interrupts the engines it runs on
// (QJSEngine::setInterrupted) and the statements sent on its thread stop too
// (statementsMustStop, which the local database asks while a statement runs).
//
// Runs nest: script code that calls C++ that runs script code again (a close-query handler, a
// member calling a routine) is one run, timed from its outermost start. Time spent waiting for
// the user (a message box, a modal form a script shows) is not counted: a Pause holds the
// clock, and script code that runs meanwhile (a timer firing while the box is open) is timed as
// a run of its own.
//
// Threads: runs and pauses belong to the thread that runs scripts (the main thread); the
// watchdog is a thread of its own, so it fires while the main thread is busy in script code.

// Ten seconds: the routines of the program's scripts fill in a default, look a value up or ask a
// question, in well under a second on the local tables; a routine still busy after ten seconds
// is not doing what a script is for, and the user should not wait any longer for it.
constexpr std::chrono::milliseconds kDefaultLimit{10'000};

std::chrono::milliseconds limit();
// Changes the limit for the runs that start afterwards (tests lower it).
void setLimit(std::chrono::milliseconds limit);

// One run of script code on `engine`. While it lives, the engine is interrupted when the run
// passes the limit; the outermost run takes the interruption off every engine it touched when
// it ends, so the engines can run later code again.
class Run {
public:
    explicit Run(QJSEngine &engine);
    ~Run();
    Run(const Run &) = delete;
    Run &operator=(const Run &) = delete;

    // Whether the run (or the run it is nested in) passed the limit.
    bool expired() const;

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

// True when the calling thread is running script code that has passed the limit: a statement it
// sends must stop. Cheap while no run has passed it (one atomic read). Any thread may ask.
bool statementsMustStop();

} // namespace tarvelo::script::routineclock
