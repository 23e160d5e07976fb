#pragma once

#include <QMainWindow>
#include <QString>

class BusyIndicator;
class QLabel;
namespace tarvelo::component { class Timer; }

// The main window. It is reached through the global MainForm.
//
// Once shown it runs the login dialog; any result but Accepted ends the program. After a
// successful login it polls the data module's sync-done flag every 500 ms and shows the pull's
// progress in its status line until the flag is 1.
class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(QWidget *parent = nullptr);

    // Where the login dialog looks for the "cfg.ini" beside the program (the executable's folder
    // when empty).
    QString sProgramFolder;

    QWidget *LayoutStatus = nullptr;
    QLabel *LabelSync = nullptr;
    BusyIndicator *AniIndicator = nullptr;
    tarvelo::component::Timer *TimerAfterShow = nullptr;
    tarvelo::component::Timer *TimerLogin = nullptr;

    // Runs the login dialog; a login that succeeded dresses the window and starts the poll.
    void TimerAfterShowTimer();
    // One tick of the poll of the sync-done flag.
    void TimerLoginTimer();

protected:
    void showEvent(QShowEvent *event) override;
    // Ends the event loop, and so the program.
    virtual void Terminate();
};

extern TMainForm *MainForm;
