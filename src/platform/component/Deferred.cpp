#include "Deferred.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

namespace tarvelo::component {

void singleShot(QObject *context, int milliseconds, std::function<void()> work)
{
    Q_ASSERT(context);
    QTimer::singleShot(milliseconds, context, std::move(work));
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
