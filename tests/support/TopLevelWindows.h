#pragma once

#include <QApplication>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace tarvelo::test {

// Runs the deferred deletions a closed window asked for, and what they set going.
inline void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The top-level windows that are a `Window`.
template <typename Window>
QList<Window *> windowsOf()
{
    QList<Window *> found;
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *typed = qobject_cast<Window *>(window))
            found << typed;
    return found;
}

// Deletes every top-level window that is one of `Windows`, then flushes the deletions they
// asked for. A window may take another with it, hence the guarded pointers.
template <typename... Windows>
void deleteWindowsOf()
{
    QList<QPointer<QWidget>> doomed;
    for (QWidget *window : QApplication::topLevelWidgets())
        if (((qobject_cast<Windows *>(window) != nullptr) || ...))
            doomed << window;
    for (const QPointer<QWidget> &window : std::as_const(doomed))
        delete window.data();
    flushDeletes();
}

} // namespace tarvelo::test
