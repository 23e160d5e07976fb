#include "TMainForm.h"

#include "data/TDataModuleMain.h"

TMainForm *MainForm = nullptr;

TMainForm::TMainForm(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(DataModuleMain ? DataModuleMain->sSoftware : QStringLiteral("Tarvelo Cloud"));
    resize(1024, 700);
}
