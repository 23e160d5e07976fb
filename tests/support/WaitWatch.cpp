/*
 * ScopedNetworkLimits saves the current network limits, sets all three to one value and restores
 * the saved limits when destroyed. WaitWatch's 20 ms timer runs tick(), which records the longest
 * gap between ticks. During network waits, tick() also repaints the watched widget and collects
 * the steps shown by busy windows. eventFilter() counts the paints that arrive meanwhile.
 */
#include "WaitWatch.h"

#include "platform/net/NetworkWait.h"
#include "platform/ui/BusyWindow.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace tarvelo::test {

ScopedNetworkLimits::ScopedNetworkLimits(int seconds) : m_before(net::networkLimits())
{
    net::setNetworkLimits({seconds, seconds, seconds});
}

ScopedNetworkLimits::~ScopedNetworkLimits()
{
    net::setNetworkLimits(m_before);
}

WaitWatch::WaitWatch(QWidget *widget) : m_widget(widget)
{
    if (widget)
        widget->installEventFilter(this);
    connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    m_timer.start(20);
    m_sinceTick.start();
}

void WaitWatch::tick()
{
    // The gap is measured on every tick, not only during waits; restart() returns the milliseconds
    // since the previous tick.
    m_longestGap = qMax(m_longestGap, m_sinceTick.restart());
    if (!net::isWaiting())
        return;
    if (m_widget)
        m_widget->update();
    for (QWidget *window : QApplication::topLevelWidgets()) {
        const auto *busy = qobject_cast<ui::BusyWindow *>(window);
        // Each step is kept once, in the order it was first seen.
        if (busy && busy->isVisible() && !m_steps.contains(busy->step()))
            m_steps << busy->step();
    }
}

bool WaitWatch::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::Paint && net::isWaiting())
        ++m_paints;
    // Returning false lets the widget still receive its paint event.
    return false;
}

} // namespace tarvelo::test
