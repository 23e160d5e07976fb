#include "TMainForm.h"

#include "BusyIndicator.h"
#include "TFormLogin.h"

#include "data/TDataModuleMain.h"
#include "platform/component/Timer.h"
#include "platform/dataset/DatabaseBackup.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

TMainForm *MainForm = nullptr;

TMainForm::TMainForm(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(DataModuleMain ? DataModuleMain->sSoftware : QStringLiteral("Tarvelo Cloud"));
    resize(1024, 700);

    // The status line at the top right: the pull's progress and its busy indicator.
    auto *central = new QWidget(this);
    auto *rows = new QVBoxLayout(central);
    rows->setContentsMargins(0, 0, 8, 0);
    auto *top = new QHBoxLayout;
    top->addStretch();
    LayoutStatus = new QWidget(central);
    LayoutStatus->setObjectName(QStringLiteral("LayoutStatus"));
    LayoutStatus->setFixedHeight(22);
    auto *status = new QHBoxLayout(LayoutStatus);
    status->setContentsMargins(0, 0, 0, 0);
    LabelSync = new QLabel(QString(13, QLatin1Char(' ')), LayoutStatus);
    LabelSync->setObjectName(QStringLiteral("LabelSync"));
    LabelSync->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LabelSync->setWordWrap(false);
    status->addWidget(LabelSync);
    AniIndicator = new BusyIndicator(LayoutStatus);
    AniIndicator->setObjectName(QStringLiteral("AniIndicator"));
    // Running from the start but hidden: the window is busy until a login's pull has ended.
    AniIndicator->setRunning(true);
    AniIndicator->hide();
    status->addWidget(AniIndicator);
    top->addWidget(LayoutStatus);
    rows->addLayout(top);
    rows->addStretch();
    setCentralWidget(central);

    TimerAfterShow = new tarvelo::component::Timer(this);
    TimerAfterShow->setObjectName(QStringLiteral("TimerAfterShow"));
    TimerAfterShow->setEnabled(false);
    TimerAfterShow->setInterval(1);
    TimerAfterShow->setOnTimer([this] { TimerAfterShowTimer(); });
    TimerLogin = new tarvelo::component::Timer(this);
    TimerLogin->setObjectName(QStringLiteral("TimerLogin"));
    TimerLogin->setEnabled(false);
    TimerLogin->setInterval(500);
    TimerLogin->setOnTimer([this] { TimerLoginTimer(); });
}

void TMainForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // A window restored by the desktop is not a new show.
    if (!event->spontaneous())
        TimerAfterShow->setEnabled(true);
}

void TMainForm::Terminate()
{
    QCoreApplication::exit(0);
}

void TMainForm::TimerAfterShowTimer()
{
    TimerAfterShow->setEnabled(false);
    auto *login = new TFormLogin(this, sProgramFolder);
    if (login->exec() != QDialog::Accepted) {
        Terminate();
        return;
    }
    DataModuleMain->SetMainConfig(this);
    TimerLogin->setEnabled(true);
}

void TMainForm::TimerLoginTimer()
{
    const int syncDone = DataModuleMain->FDSQLiteBackup->Tag();
    const bool pulling = syncDone == 0;
    LabelSync->setVisible(pulling);
    if (pulling)
        LabelSync->setText(QStringLiteral("Sincronizando... ") + QString(DataModuleMain->sTableSync)
                           + QStringLiteral(" (") + QString::number(DataModuleMain->nRowsSync.load())
                           + QStringLiteral(")"));
    AniIndicator->setVisible(pulling);
    AniIndicator->setRunning(pulling);
    if (syncDone == 1)
        TimerLogin->setEnabled(false);
}
