#pragma once

class QWidget;

namespace tarvelo::ui {

// Moves a top-level window, frame included, fully into the available area (QScreen::
// availableGeometry) of the screen under its centre, or of its own screen when no screen is under
// it. A window larger than that area is first made smaller, down to its minimum size; one that
// still does not fit keeps its top left corner, and so its title bar, on the screen. Called right
// after the program places a window; a maximised, full-screen or child widget is left alone.
void keepOnScreen(QWidget *window);

} // namespace tarvelo::ui
