#pragma once

#include "platform/net/NetworkLimits.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

class QWidget;

namespace tarvelo::test {

// While it lives, every network client built takes `seconds` as each of its time limits
// (connect, request, stall), so that a test of a hung service takes seconds, not half a minute.
class ScopedNetworkLimits {
public:
    explicit ScopedNetworkLimits(int seconds);
    ~ScopedNetworkLimits();
    ScopedNetworkLimits(const ScopedNetworkLimits &) = delete;
    ScopedNetworkLimits &operator=(const ScopedNetworkLimits &) = delete;

private:
    net::NetworkLimits m_before;
};

// Watches the main thread from its own event loop: a timer of its own ticks every 20 ms, asks
// `widget` (when given) to repaint while the main thread waits for the network, and notes what a
// busy window says; the paint events `widget` gets during such waits are counted. longestGap()
// is the longest time between two ticks: how long the main thread's loop was held at most.
class WaitWatch : public QObject {
public:
    explicit WaitWatch(QWidget *widget = nullptr);

    int paintsWhileWaiting() const { return m_paints; }
    QStringList stepsShown() const { return m_steps; }
    qint64 longestGap() const { return m_longestGap; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void tick();

    QPointer<QWidget> m_widget;
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    qint64 m_longestGap = 0;
    int m_paints = 0;
    QStringList m_steps;
};

} // namespace tarvelo::test
