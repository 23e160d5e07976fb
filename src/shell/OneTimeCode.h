#pragma once

#include <QString>

#include <chrono>
#include <functional>

// The code mailed to prove an address (a new account, a new password): it holds for 15 minutes
// and for 5 wrong tries; issuing a new code replaces the old one.
class OneTimeCode {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::minutes kLifetime{15};
    static constexpr int kMaxWrongTries = 5;

    explicit OneTimeCode(Clock clock = &std::chrono::steady_clock::now) : m_clock(std::move(clock)) {}
    void setClock(Clock clock) { m_clock = std::move(clock); }

    void issue(const QString &code);
    void clear() { m_code.clear(); }
    bool isPending() const { return !m_code.isEmpty(); }

    enum class Check {
        Accepted,     // the code as mailed, in time (clear() it once the step it opens is done)
        Wrong,        // another text; tries remain
        TooManyTries, // the last allowed wrong try: the code is gone
        Expired,      // too late: the code is gone
        NonePending,  // no code was issued, or it is gone
    };
    // Compares `typed` exactly (a trailing blank is wrong).
    Check check(const QString &typed);

private:
    Clock m_clock;
    QString m_code;
    std::chrono::steady_clock::time_point m_issued;
    int m_wrongTries = 0;
};
