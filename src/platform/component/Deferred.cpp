/*
 * Keeps a main-thread count of live DeferredHolds. singleShot work that comes due under a hold
 * checks again every 10 ms until no hold remains. runOnMainThreadAndWait runs work directly on the
 * main thread, and otherwise through a blocking queued call that carries any exception back.
 */
#include "Deferred.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

namespace tarvelo::component {

namespace {

// The count is only changed on the main thread, so it needs no lock, and holds created on other
// threads leave it alone.
int g_holds = 0; // main thread only

// Work that comes due during a hold looks again a moment later.
constexpr int kHeldRetryMs = 10;

void runUnlessHeld(QObject *context, std::function<void()> work)
{
    if (DeferredHold::active()) {
        // The retry timer uses the same context, so held work is dropped if the context dies while
        // waiting.
        QTimer::singleShot(kHeldRetryMs, context, [context, work = std::move(work)]() mutable {
            runUnlessHeld(context, std::move(work));
        });
        return;
    }
    work();
}

} // namespace

DeferredHold::DeferredHold()
{
    if (isMainThread())
        ++g_holds;
}

DeferredHold::~DeferredHold()
{
    if (isMainThread())
        --g_holds;
}

bool DeferredHold::active()
{
    return g_holds > 0 && isMainThread();
}

void singleShot(QObject *context, int milliseconds, std::function<void()> work)
{
    Q_ASSERT(context);
    QTimer::singleShot(milliseconds, context, [context, work = std::move(work)]() mutable {
        runUnlessHeld(context, std::move(work));
    });
}

bool isMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void runOnMainThreadAndWait(const std::function<void()> &work)
{
    QCoreApplication *app = QCoreApplication::instance();
    Q_ASSERT(app);
    if (QThread::currentThread() == app->thread()) {
        work();
        return;
    }
    // An exception must not unwind through the main thread's event loop; carry it back.
    std::exception_ptr error;
    // The call blocks until the lambda has run, which keeps the by-reference capture of error
    // valid.
    QMetaObject::invokeMethod(
        app,
        [&] {
            try {
                work();
            } catch (...) {
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (error)
        std::rethrow_exception(error);
}

} // namespace tarvelo::component
