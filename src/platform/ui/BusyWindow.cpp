#include "BusyWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace tarvelo::ui {

BusyWindow::BusyWindow(const QString &step, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("BusyWindow"));
    setWindowTitle(QApplication::applicationName());
    setWindowModality(Qt::ApplicationModal);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(10);
    m_step = new QLabel(step, this);
    m_step->setObjectName(QStringLiteral("LabelStep"));
    layout->addWidget(m_step);
    auto *bar = new QProgressBar(this);
    bar->setObjectName(QStringLiteral("ProgressStep"));
    bar->setTextVisible(false);
    bar->setRange(0, 0); // the bar's own sweeping mode: how long is not known
    bar->setFixedHeight(12);
    layout->addWidget(bar);
    setMinimumWidth(320);
}

QString BusyWindow::step() const
{
    return m_step->text();
}

void BusyWindow::closeEvent(QCloseEvent *event)
{
    event->ignore();
}

void BusyWindow::reject()
{
    // Escape: the wait ends on its own, within the network time limits.
}

} // namespace tarvelo::ui
