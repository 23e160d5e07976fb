#pragma once

#include <QList>
#include <QPointer>
#include <QThread>

#include <functional>

// The data module's anonymous worker threads (the post-login pull, the account copy). Each is a
// child of its owner, named so that the owner can find and wait for the ones still alive, and
// frees itself once it has ended.
class WorkerThreads {
public:
    // Starts `work` on a new thread owned by `owner` (an object of the main thread). `work` must
    // not throw: nobody on the worker would catch it.
    static void start(QObject *owner, std::function<void()> work);

    // The owner's workers that have not been freed yet (some may have ended already).
    static QList<QPointer<QThread>> of(const QObject *owner);
};
