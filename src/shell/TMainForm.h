#pragma once

#include <QMainWindow>

// The main window. It is reached through the global MainForm.
class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(QWidget *parent = nullptr);
};

extern TMainForm *MainForm;
