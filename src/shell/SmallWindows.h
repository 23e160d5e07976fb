#pragma once

#include "platform/ui/KeepOnScreen.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

namespace smallwindows {

// Places a window of its current size in the middle of the screen it will show on.
inline void centreOnScreen(QWidget *window)
{
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    window->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window->size(),
                                            screen->availableGeometry()));
    tarvelo::ui::keepOnScreen(window);
}

} // namespace smallwindows
