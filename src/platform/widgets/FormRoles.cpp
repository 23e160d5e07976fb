/*
 * Holds the main window in a function-local QPointer, created on first use, so it reads null once
 * that window is destroyed.
 */
#include "FormRoles.h"

#include <QPointer>
#include <QWidget>

namespace tarvelo::widgets {

namespace {
QPointer<QWidget> &mainFormSlot()
{
    static QPointer<QWidget> form;
    return form;
}
} // namespace

QWidget *mainForm()
{
    return mainFormSlot().data();
}

void setMainForm(QWidget *form)
{
    mainFormSlot() = form;
}

} // namespace tarvelo::widgets
