/*
 * Paints a rectangle that fills the whole widget. Each setter stores its colours and calls
 * update(). paintEvent fills the area with either the solid fill or a top-to-bottom gradient, then
 * outlines it when the stroke colour is valid. Setting a fill colour turns gradient mode off, and
 * setting a gradient turns it on.
 */
#include "Rectangle.h"

#include <QLinearGradient>
#include <QPainter>

namespace tarvelo::widgets {

Rectangle::Rectangle(QWidget *parent) : QWidget(parent) {}

void Rectangle::setFillColor(const QColor &color)
{
    m_fill = color;
    m_gradient = false;
    update();
}

void Rectangle::setGradient(const QColor &start, const QColor &stop)
{
    m_start = start;
    m_stop = stop;
    m_gradient = true;
    update();
}

void Rectangle::setStrokeColor(const QColor &color)
{
    m_stroke = color;
    update();
}

void Rectangle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect area = rect();
    if (m_gradient) {
        QLinearGradient gradient(area.topLeft(), area.bottomLeft());
        gradient.setColorAt(0, m_start);
        gradient.setColorAt(1, m_stop);
        painter.fillRect(area, gradient);
    } else {
        painter.fillRect(area, m_fill);
    }
    if (m_stroke.isValid()) {
        painter.setPen(m_stroke);
        // Shrinking by one pixel on the right and bottom keeps the pen's right and bottom edges
        // inside the widget.
        painter.drawRect(area.adjusted(0, 0, -1, -1));
    }
}

} // namespace tarvelo::widgets
