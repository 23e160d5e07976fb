/*
 * A white pad that records signature strokes in one QPainterPath. Mouse and tablet events both go
 * through beginStroke, extendStroke and endStroke, which share m_last and m_drawing. A press
 * starts a subpath with a tiny dot, moves append quadratic curves, and a release finishes with a
 * straight line to the last sample. paintEvent and toPng both draw the path through drawStrokes,
 * so the screen and the exported image use the same pen.
 */
#include "SignaturePad.h"

#include <QBuffer>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTabletEvent>

namespace tarvelo::widgets {

SignaturePad::SignaturePad(QWidget *parent) : QWidget(parent)
{
    // With static contents, a pad that grows only repaints the newly exposed area.
    setAttribute(Qt::WA_StaticContents);
    setCursor(Qt::CrossCursor);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    setPalette(colours);
}

void SignaturePad::setCaption(const QString &caption)
{
    m_caption = caption;
    update();
}

void SignaturePad::setPenColor(const QColor &color)
{
    m_penColor = color;
    update();
}

void SignaturePad::setPenWidth(qreal width)
{
    // A width of zero or less is ignored and the old width is kept, but the pad still repaints.
    if (width > 0)
        m_penWidth = width;
    update();
}

void SignaturePad::clear()
{
    // Resetting m_drawing means a move with the button still held after clear() adds nothing until
    // the next press.
    m_strokes = QPainterPath();
    m_drawing = false;
    update();
}

QByteArray SignaturePad::toPng() const
{
    if (isEmpty())
        return {};
    // Stroke positions are widget coordinates, so they map one to one onto the image's pixels.
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawStrokes(painter);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void SignaturePad::drawStrokes(QPainter &painter) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_penColor, m_penWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(m_strokes);
}

void SignaturePad::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    if (isEmpty()) {
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(rect(), Qt::AlignCenter, m_caption);
        return;
    }
    drawStrokes(painter);
}

void SignaturePad::beginStroke(const QPointF &at)
{
    // A disabled pad starts no stroke, and because m_drawing stays false, its moves and releases
    // are ignored too.
    if (!isEnabled())
        return;
    m_drawing = true;
    m_last = at;
    m_strokes.moveTo(at);
    // A dot: a touch without a move still leaves a mark.
    m_strokes.lineTo(at + QPointF(0.01, 0.01));
    m_strokes.moveTo(at);
    update();
}

void SignaturePad::extendStroke(const QPointF &at)
{
    if (!m_drawing)
        return;
    // A quadratic curve through the midpoints smooths the corners between mouse samples.
    const QPointF middle = (m_last + at) / 2;
    // Example: with m_last at (0,0) and a sample at (10,4), the curve bends toward (0,0) and ends
    // at (5,2). The next sample continues from (5,2), so the path trails half a segment behind the
    // pointer.
    m_strokes.quadTo(m_last, middle);
    m_last = at;
    update();
}

void SignaturePad::endStroke()
{
    if (!m_drawing)
        return;
    // The path last ended at a midpoint, and this line reaches the final sample itself.
    m_strokes.lineTo(m_last);
    m_drawing = false;
    update();
}

void SignaturePad::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        beginStroke(event->position());
}

void SignaturePad::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton)
        extendStroke(event->position());
}

void SignaturePad::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        endStroke();
}

void SignaturePad::tabletEvent(QTabletEvent *event)
{
    switch (event->type()) {
    case QEvent::TabletPress:
        beginStroke(event->position());
        break;
    case QEvent::TabletMove:
        // A hovering pen with no pressure draws nothing.
        if (event->pressure() > 0)
            extendStroke(event->position());
        break;
    case QEvent::TabletRelease:
        endStroke();
        break;
    default:
        break;
    }
    // Accepting the event stops Qt from resending it as a mouse event, which would otherwise feed
    // the same stroke a second time.
    event->accept();
}

void SignaturePad::leaveEvent(QEvent *event)
{
    // Ending the stroke here means that dragging out of the pad and back in draws nothing more
    // until the next press.
    endStroke();
    QWidget::leaveEvent(event);
    emit left();
}

} // namespace tarvelo::widgets
