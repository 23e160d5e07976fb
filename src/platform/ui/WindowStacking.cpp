/*
 * Follows the order in which ordinary top-level windows come forward, so that a dialog can find
 * the window it belongs to. A single WindowOrder, created when the application object starts,
 * watches every event of the application and moves a window to the end of its list on Show or
 * WindowActivate. frontWindow reads the last visible entry of that list, and dialogParent prefers
 * the modal widget, then that entry, then the active window.
 */
#include "WindowStacking.h"

#include <QApplication>
#include <QEvent>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace tarvelo::ui {

namespace {

// Menus, tool tips, splash screens and the desktop are never taken as the window a dialog belongs
// to.
bool isOrdinaryWindow(const QWidget *widget)
{
    if (!widget || !widget->isWindow())
        return false;
    switch (widget->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::SplashScreen:
    case Qt::Desktop:
        return false;
    default:
        return true;
    }
}

// Keeps the windows in the order they came to the front, the last one in front.
class WindowOrder : public QObject {
public:
    static WindowOrder &instance()
    {
        static auto *order = new WindowOrder;
        return *order;
    }

    QWidget *front() const
    {
        // Walks from the end: destroyed windows stay behind as null pointers until the next
        // change, and hidden ones are passed over.
        for (qsizetype i = m_windows.size() - 1; i >= 0; --i) {
            QWidget *window = m_windows.at(i);
            if (window && window->isVisible())
                return window;
        }
        return nullptr;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::Show || type == QEvent::WindowActivate) {
            auto *widget = qobject_cast<QWidget *>(watched);
            if (isOrdinaryWindow(widget))
                bringToFront(widget);
        }
        // Never consumes the event; it is only observed.
        return false;
    }

private:
    WindowOrder() { QCoreApplication::instance()->installEventFilter(this); }

    void bringToFront(QWidget *window)
    {
        // Drops destroyed windows and the window's earlier entry, so each window appears in the
        // list once.
        m_windows.removeIf([window](const QPointer<QWidget> &known) { return !known || known == window; });
        m_windows.append(window);
    }

    QList<QPointer<QWidget>> m_windows;
};

void followWindows()
{
    WindowOrder::instance();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(followWindows)

QWidget *frontWindow()
{
    return WindowOrder::instance().front();
}

QWidget *dialogParent()
{
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget *front = frontWindow())
        return front;
    return QApplication::activeWindow();
}

bool anyWindowStaysOnTop(const QWidget *except)
{
    for (const QWidget *window : QApplication::topLevelWidgets())
        if (window != except && isOrdinaryWindow(window) && window->isVisible()
            && window->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
            return true;
    return false;
}

} // namespace tarvelo::ui
