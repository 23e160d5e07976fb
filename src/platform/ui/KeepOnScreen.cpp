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

// Whether Qt knows the window's frame. Some window managers leave Qt with a frame smaller than
// the window it holds, which is taken as not known.
bool framed(const QWidget *window)
{
    const QRect frame = window->frameGeometry();
    return frame != window->geometry() && frame.contains(window->geometry());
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
    const bool frameKnown = framed(window);
    const QMargins margins = frameMargins(window);
    QRect frame = frameKnown ? window->frameGeometry() : window->geometry().marginsAdded(margins);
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
    if (at == frame.topLeft())
        return;
    // Qt moves a window by its frame only once it knows that frame; before, by its client area.
    if (frameKnown)
        window->move(at);
    else
        window->setGeometry(QRect(at + QPoint(margins.left(), margins.top()), window->size()));
}

} // namespace tarvelo::ui
