#include "FormSplash.h"

#include "data/ImageLists.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>

FormSplash::FormSplash(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("FormSplash"));
    initDataResources();
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(440, 248);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void FormSplash::paintEvent(QPaintEvent *)
{
    // Drawn from the vector picture, so a scaled screen gets a sharp image at its resolution.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QSvgRenderer renderer(splashPicturePath());
    renderer.render(&painter, rect());
}
