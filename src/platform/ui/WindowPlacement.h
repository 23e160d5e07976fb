#pragma once

#include <QString>

class QWidget;

namespace tarvelo::ui {

// A top-level window's size, place and maximised state kept in a section of a settings file, so
// that it comes back as the user left it.
//
// restoreWindowPlacement: gives `window` the placement stored under `section` of the file at
// `path`. Nothing stored, or a value that does not read as a placement, leaves the window as it
// is; a placement on a screen that is gone, or beyond every screen, is moved onto a screen.
// Returns whether a stored placement was applied.
bool restoreWindowPlacement(QWidget *window, const QString &path, const QString &section);

// saveWindowPlacement: stores the placement of `window` under `section` of the file at `path`,
// keeping the rest of the file. For a maximised window this is also the size and place it returns
// to when it is restored down. Returns false when the file cannot be written.
bool saveWindowPlacement(const QWidget *window, const QString &path, const QString &section);

} // namespace tarvelo::ui
