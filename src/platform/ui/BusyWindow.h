#pragma once

#include <QDialog>

class QLabel;

namespace tarvelo::ui {

// A small window that names what the program is waiting for, over a sweeping bar. It is
// application-modal, so that the windows behind it take no input while it is up, and the user
// cannot close it (no close button; Escape and the desktop's close request do nothing): it goes
// when the wait ends, by its owner's delete.
class BusyWindow : public QDialog {
    Q_OBJECT
public:
    BusyWindow(const QString &step, QWidget *parent);

    QString step() const;

protected:
    void closeEvent(QCloseEvent *event) override;

public slots:
    void reject() override;

private:
    QLabel *m_step = nullptr;
};

} // namespace tarvelo::ui
