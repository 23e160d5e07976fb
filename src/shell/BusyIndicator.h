#pragma once

#include <QProgressBar>

// The small busy indicator of the shell's windows: a bar that sweeps while it runs. Running and
// visible are separate states, as the windows set them apart (one may run while hidden).
class BusyIndicator : public QProgressBar {
    Q_OBJECT
    Q_PROPERTY(bool running READ isRunning WRITE setRunning)
public:
    explicit BusyIndicator(QWidget *parent = nullptr);

    bool isRunning() const { return m_running; }
    void setRunning(bool running);

private:
    bool m_running = false;
};
