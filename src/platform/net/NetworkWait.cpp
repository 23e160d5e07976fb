#include "NetworkWait.h"

#include "platform/component/Deferred.h"
#include "platform/ui/BusyWindow.h"
#include "platform/ui/WindowStacking.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tarvelo::net {

namespace {

struct Step {
    QString text;
    QElapsedTimer started;
};

std::vector<Step> g_steps; // main thread only
int g_waits = 0;           // main thread only

// How long the window the user was in may take to be active again after the busy window.
constexpr qint64 kReactivationMs = 500;

bool onWidgetMainThread()
{
    const auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread();
}

// The thread that serves the main thread's network calls: one, so that they go out one at a time
// in the order they were made, and so that the connections it opens are kept alive between them
// (the transports keep their handles per thread). It ends with the application object.
class CallThread {
public:
    static CallThread &instance()
    {
        static CallThread *thread = new CallThread; // lives to the end; stopped with the application
        return *thread;
    }

    void post(std::function<void()> job)
    {
        const std::scoped_lock lock(m_mutex);
        if (!m_thread.joinable()) {
            m_stopping = false;
            m_thread = std::thread([this] { run(); });
            qAddPostRoutine(&CallThread::stopInstance);
        }
        m_jobs.push_back(std::move(job));
        m_wake.notify_one();
    }

private:
    static void stopInstance() { instance().stop(); }

    void stop()
    {
        {
            const std::scoped_lock lock(m_mutex);
            if (!m_thread.joinable())
                return;
            m_stopping = true;
            m_wake.notify_one();
        }
        m_thread.join();
        m_thread = {};
    }

    void run()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
                if (m_jobs.empty())
                    return;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            job();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs; // guarded by m_mutex
    bool m_stopping = false;                  // guarded by m_mutex
    std::thread m_thread;
};

// One call handed to the call thread, as both threads see it.
struct Handover {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;        // guarded by mutex
    std::exception_ptr error; // written before done
    QPointer<QEventLoop> loop; // main thread only
};

// Milliseconds until the busy window is due: counted from the outermost step, else from now.
int busyWindowDelay()
{
    if (g_steps.empty())
        return kBusyWindowDelayMs;
    return int(std::max<qint64>(0, kBusyWindowDelayMs - g_steps.front().started.elapsed()));
}

// The window stands over the one the user was working in, and that window has its turn again
// once it goes.
class BusyWindowSlot {
public:
    void show()
    {
        m_before = QApplication::activeWindow();
        QWidget *parent = ui::dialogParent();
        const QString step = currentBusyStep();
        m_window = new ui::BusyWindow(step.isEmpty() ? defaultBusyStep() : step, parent);
        m_window->show();
        m_shown = true;
    }

    ~BusyWindowSlot()
    {
        if (!m_shown)
            return;
        delete m_window.data(); // gone already when its parent went
        if (!m_before || !m_before->isVisible())
            return;
        // What the caller shows next (a message box takes the active window as its parent) must
        // stand over the window the user was in, so that window is active again before the wait
        // returns; the desktop gives activation back a moment after it is asked.
        m_before->activateWindow();
        QElapsedTimer asked;
        asked.start();
        while (m_before && QApplication::activeWindow() != m_before && asked.elapsed() < kReactivationMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(5);
        }
    }

    bool shown() const { return m_shown; }

private:
    QPointer<ui::BusyWindow> m_window;
    QPointer<QWidget> m_before;
    bool m_shown = false;
};

// While a wait lasts, what the user does with the mouse and the keyboard is dropped, as a modal
// window would drop it, rather than kept for afterwards: a click on "Guardar" made while the save
// waits must not save again once it has ended. The desktop's request to close a window is
// refused likewise. Held back instead (a local loop that excludes input), Qt would hand the
// queued input over out of turn later.
class InputHold : public QObject {
public:
    InputHold() { QCoreApplication::instance()->installEventFilter(this); }
    ~InputHold() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // A shortcut comes from a key the user pressed, as an event the program sends itself.
        if (event->type() == QEvent::Shortcut)
            return true;
        if (!event->spontaneous())
            return false; // the program's own
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        case QEvent::Close:
            event->ignore();
            return true;
        default:
            return false;
        }
    }
};

} // namespace

BusyStep::BusyStep(const QString &text)
{
    if (!component::isMainThread())
        return;
    Step step{text, {}};
    step.started.start();
    g_steps.push_back(std::move(step));
    m_pushed = true;
}

BusyStep::~BusyStep()
{
    if (m_pushed)
        g_steps.pop_back();
}

QString currentBusyStep()
{
    return component::isMainThread() && !g_steps.empty() ? g_steps.front().text : QString();
}

QString defaultBusyStep()
{
    return QStringLiteral("Esperando la respuesta…");
}

bool isWaiting()
{
    return g_waits > 0 && component::isMainThread();
}

void runWithoutFreezing(const std::function<void()> &call)
{
    if (!onWidgetMainThread()) {
        call();
        return;
    }
    auto handover = std::make_shared<Handover>();
    QEventLoop loop;
    handover->loop = &loop;
    CallThread::instance().post([handover, &call] {
        try {
            call();
        } catch (...) {
            handover->error = std::current_exception();
        }
        {
            const std::scoped_lock lock(handover->mutex);
            handover->done = true;
            handover->ended.notify_all();
        }
        // `call` must not be touched from here on: the main thread may have returned already.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [handover] {
                if (handover->loop)
                    handover->loop->quit();
            },
            Qt::QueuedConnection);
    });
    const auto ended = [&handover] {
        const std::scoped_lock lock(handover->mutex);
        return handover->done;
    };

    const component::DeferredHold hold;
    ++g_waits;
    const auto counted = qScopeGuard([] { --g_waits; });
    InputHold input;
    BusyWindowSlot busy;
    QTimer due;
    due.setSingleShot(true);
    QObject::connect(&due, &QTimer::timeout, &loop, [&busy] { busy.show(); });
    due.start(busyWindowDelay());
    if (!ended())
        loop.exec();
    if (!ended()) {
        // The application is ending and its loops no longer run: the call ends within its time
        // limits.
        std::unique_lock lock(handover->mutex);
        handover->ended.wait(lock, [&handover] { return handover->done; });
    }
    due.stop();
    if (handover->error)
        std::rethrow_exception(handover->error);
}

} // namespace tarvelo::net
