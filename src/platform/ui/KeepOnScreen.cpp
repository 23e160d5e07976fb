#include "KeepOnScreen.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace tarvelo::ui {

namespace {

QMargins marginsBetween(const QRect &frame, const QRect &inner)
{
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}

bool framed(const QWidget *window)
{
    return window->frameGeometry() != window->geometry();
}

// The window manager frames a window only once it is mapped; until then its frame is taken to be
// that of another window of the program, so a form placed as it is shown does not end with its
// bottom edge a title bar's height below the screen.
QMargins frameMargins(const QWidget *window)
{
    if (framed(window))
        return marginsBetween(window->frameGeometry(), window->geometry());
    if (window->windowFlags().testFlag(Qt::FramelessWindowHint))
        return {};
    for (const QWidget *other : QApplication::topLevelWidgets())
        if (other != window && other->isVisible() && framed(other))
            return marginsBetween(other->frameGeometry(), other->geometry());
    return {};
}

// `at` moved so that a span of `size` from it ends by `high` without starting before `low`; `low`
// when the span is longer than that.
int fitted(int at, int size, int low, int high)
{
    return std::max(low, std::min(at, high - size));
}

} // namespace

void keepOnScreen(QWidget *window)
{
    if (!window || !window->isWindow() || window->isMaximized() || window->isFullScreen())
        return;
    const QMargins margins = frameMargins(window);
    // For a window, pos() is where its frame starts.
    QRect frame(window->pos(), window->size().grownBy(margins));
    QScreen *screen = QGuiApplication::screenAt(frame.center());
    if (!screen)
        screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();

    const int wider = frame.width() - area.width();
    const int taller = frame.height() - area.height();
    if (wider > 0 || taller > 0) {
        window->resize(window->width() - std::max(0, wider), window->height() - std::max(0, taller));
        frame.setSize(window->size().grownBy(margins));
    }
    const QPoint at(fitted(frame.left(), frame.width(), area.left(), area.left() + area.width()),
                    fitted(frame.top(), frame.height(), area.top(), area.top() + area.height()));
    if (at != frame.topLeft())
        window->move(at);
}

} // namespace tarvelo::ui
