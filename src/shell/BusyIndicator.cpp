#include "BusyIndicator.h"

BusyIndicator::BusyIndicator(QWidget *parent) : QProgressBar(parent)
{
    setTextVisible(false);
    setFixedSize(48, 12);
    setRange(0, 1);
    setValue(0);
}

void BusyIndicator::setRunning(bool running)
{
    m_running = running;
    // A range of 0 to 0 is the bar's own sweeping mode.
    setRange(0, running ? 0 : 1);
}
