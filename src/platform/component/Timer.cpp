#include "Timer.h"

#include "Deferred.h"
#include "Ownership.h"

namespace tarvelo::component {

Timer::Timer(QObject *owner) : QTimer(owner)
{
    QTimer::setInterval(1000);
    connect(this, &QTimer::timeout, this, &Timer::fire);
    if (owner)
        addComponent(owner, this);
}

void Timer::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    updateTimer();
}

void Timer::setInterval(int milliseconds)
{
    if (milliseconds == interval())
        return;
    QTimer::setInterval(milliseconds);
    updateTimer();
}

void Timer::setOnTimer(std::function<void()> handler)
{
    m_onTimer = std::move(handler);
    updateTimer();
}

void Timer::updateTimer()
{
    QTimer::stop();
    if (m_enabled && interval() > 0 && m_onTimer)
        QTimer::start();
}

void Timer::fire()
{
    // The tick is skipped, not lost: the timer is still enabled and ticks again.
    if (DeferredHold::active())
        return;
    // A copy, because the handler may replace itself or free this timer (and so the original).
    const std::function<void()> handler = m_onTimer;
    if (handler)
        handler();
}

} // namespace tarvelo::component
