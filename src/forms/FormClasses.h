#pragma once

#include <QString>

class QObject;
class QWidget;

namespace tarvelo::forms {

// Makes the form classes of this library known by name (scripts define them, the main window
// creates lists from a class name). Call once at start-up, before the first script host or list is
// made; repeated calls do nothing. Linking this call also links every form class it names.
void registerFormClasses();

// A new form of the registered class named exactly `className`, made with `owner` (may be null);
// null when no such class is registered or it cannot be made that way.
QWidget *createFormByClassName(const QString &className, QObject *owner = nullptr);

} // namespace tarvelo::forms
