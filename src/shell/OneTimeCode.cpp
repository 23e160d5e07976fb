/*
 * Keeps one pending code with its issue time and a count of wrong tries. issue resets all three;
 * check reads the injected clock and clears the code on expiry or on the fifth wrong try.
 */
#include "OneTimeCode.h"

void OneTimeCode::issue(const QString &code)
{
    m_code = code;
    m_issued = m_clock();
    m_wrongTries = 0;
}

OneTimeCode::Check OneTimeCode::check(const QString &typed)
{
    if (m_code.isEmpty())
        return Check::NonePending;
    if (m_clock() - m_issued >= kLifetime) {
        m_code.clear();
        return Check::Expired;
    }
    if (typed == m_code)
        return Check::Accepted;
    if (++m_wrongTries >= kMaxWrongTries) {
        m_code.clear();
        return Check::TooManyTries;
    }
    return Check::Wrong;
}
