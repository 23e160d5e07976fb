#pragma once

class QWidget;

namespace tarvelo::ui {

// Which window a message box raised now belongs to. From the moment the application object
// exists, the top-level windows are followed as they are shown and activated: a window just
// shown stands in front even before the desktop has activated it (a record form whose opening
// fails), and one the user clicked comes back to the front.

// The window a dialog raised now belongs to: the modal one that holds the input, else the one
// the user saw come up or chose last (frontWindow), which may not be active yet (a record form
// whose opening fails), else the active one.
QWidget *dialogParent();

// The visible top-level window shown or activated last (menus, tool tips and splash windows
// aside); null when there is none.
QWidget *frontWindow();

// Whether a visible top-level window other than `except` keeps itself above the others: a box
// that did not do the same could stand behind it.
bool anyWindowStaysOnTop(const QWidget *except = nullptr);

} // namespace tarvelo::ui
