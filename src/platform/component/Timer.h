#pragma once

#include "Tags.h"

#include <QTimer>

#include <functional>

namespace tarvelo::component {

// The timer component the forms use (class name "TTimer"): owned by its owner, found by name,
// with the Tag slots, and the usual Enabled / Interval / OnTimer behaviour:
//  - it runs while Enabled is true, Interval is above 0 and an OnTimer handler is set, and then
//    fires every Interval ms until disabled (one-shot timers disable themselves in the handler);
//  - Enabled starts true and Interval 1000, so a timer meant to wait must be disabled;
//  - changing Enabled, Interval or the handler restarts the count; setting Enabled to the value
//    it already has does nothing. "Stop and start again" is setEnabled(false); setEnabled(true);
//  - while a DeferredHold lives (the main thread waits for the network) its ticks are skipped.
// Use Enabled rather than QTimer::start()/stop(), which would bypass that state.
class Timer : public QTimer {
    Q_OBJECT
    Q_CLASSINFO("DelphiClass", "TTimer")
    TARVELO_COMPONENT_TAGS
    Q_PROPERTY(bool Enabled READ isEnabled WRITE setEnabled)
    Q_PROPERTY(int Interval READ interval WRITE setInterval)

public:
    explicit Timer(QObject *owner = nullptr);

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    // Hides QTimer::setInterval so that the running state follows the rules above.
    void setInterval(int milliseconds);

    void setOnTimer(std::function<void()> handler);
    bool hasOnTimer() const { return bool(m_onTimer); }

private:
    void updateTimer();
    void fire();

    bool m_enabled = true;
    std::function<void()> m_onTimer;
};

} // namespace tarvelo::component
