#pragma once

class QWidget;

namespace tarvelo::widgets {

// The program's main window. The system recognises it by identity (the per-form set-up step
// dresses it apart from every other window); the shell registers it when it creates it. Null
// until then and again once it is destroyed.
QWidget *mainForm();
void setMainForm(QWidget *form);

} // namespace tarvelo::widgets
