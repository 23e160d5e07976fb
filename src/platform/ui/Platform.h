#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace tarvelo::ui {

enum class ScreenCursor {
    Default,
    Busy, // the hourglass
};

// The few services of the desktop that the system asks for: the screen scale, the mouse
// cursor and position, opening a document or address with the desktop, and the idle moment of
// the event loop. Main thread only (they need the GUI application object).
class Platform {
public:
    // The screen's scale factor, 1 on an unscaled screen; above 1 the forms use their larger
    // images. In order: the value given to setScreenScaleOverride(), the environment variable
    // TARVELO_SCREEN_SCALE (a number above 0), the primary screen's device pixel ratio, 1.
    static double screenScale();
    static void setScreenScaleOverride(std::optional<double> scale);

    // The application-wide cursor. Not stacked: Busy shows the hourglass however often it is
    // asked for, Default takes away every override cursor, whoever set it.
    static void setScreenCursor(ScreenCursor cursor);
    static ScreenCursor screenCursor();

    // The mouse position in global screen coordinates.
    static QPoint mousePosition();

    // Hands `target` (a document, folder, program or address) to the desktop's opener and
    // returns at once: the opener runs on its own, and the window is not held up while it looks
    // for a program. When it could not open the target (it could not be started, or it ended
    // with a failure: no program for that type, no such file), `notOpened` runs later on this
    // thread, unless `context` is gone by then. An empty target is not opened either. An opener
    // still running when `context` goes is stopped.
    static void openDocument(const QString &target, QObject *context, std::function<void()> notOpened);
    // The program openDocument runs, with the local path or the address as its one argument;
    // its exit status says whether it opened it. By default the desktop's own ("xdg-open"; none
    // where the desktop opens documents itself); an empty text puts the default back.
    static void setDocumentOpenerProgram(const QString &program);
    static QString documentOpenerProgram();

    // What openDocument() hands the desktop: an address with a scheme (http:, https:, mailto:,
    // file:, ...) as it is; one that starts with "www." as http; anything else as a local path
    // (made absolute). Invalid for an empty text.
    static QUrl urlForDocument(const QString &target);

    // Runs `callback` every time the main event loop has run out of events and is about to
    // wait (also in the loops of modal dialogs), except while the program's deferred work is
    // held (component::DeferredHold: the main thread waits for the network, and the hourglass
    // and the actions stay as they were). Stops when `context` is destroyed or the
    // connection is disconnected. The callback must be quick and must not post events every
    // time, or the loop never rests.
    static QMetaObject::Connection onIdle(QObject *context, std::function<void()> callback);
};

} // namespace tarvelo::ui
