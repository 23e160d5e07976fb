#pragma once

#include "platform/component/Tags.h"

#include <QByteArray>
#include <QColor>
#include <QPainterPath>
#include <QWidget>

namespace tarvelo::widgets {

// A signature capture ("TTMSFNCSignatureCapture"): the user signs with the mouse or a pen; the
// strokes are kept as smooth curves and drawn with the pen colour and width. While empty it shows
// its caption. leaveEvent() emits `left` (the record form then stores the drawing).
class SignaturePad : public QWidget {
    Q_OBJECT
    Q_CLASSINFO("DelphiClass", "TTMSFNCSignatureCapture")
    TARVELO_COMPONENT_TAGS
    Q_PROPERTY(QString Caption READ caption WRITE setCaption)
    Q_PROPERTY(bool Empty READ isEmpty)

public:
    explicit SignaturePad(QWidget *parent = nullptr);

    QString caption() const { return m_caption; }
    void setCaption(const QString &caption);
    QColor penColor() const { return m_penColor; }
    void setPenColor(const QColor &color);
    qreal penWidth() const { return m_penWidth; }
    void setPenWidth(qreal width);

    // True while nothing has been drawn.
    bool isEmpty() const { return m_strokes.isEmpty(); }
    Q_INVOKABLE void clear();
    // The drawing at the pad's size on a transparent background, as PNG bytes; empty when
    // nothing has been drawn.
    QByteArray toPng() const;

signals:
    void left();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void tabletEvent(QTabletEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void beginStroke(const QPointF &at);
    void extendStroke(const QPointF &at);
    void endStroke();
    void drawStrokes(QPainter &painter) const;

    QString m_caption;
    QColor m_penColor = Qt::black;
    qreal m_penWidth = 2.0;
    QPainterPath m_strokes;
    QPointF m_last;
    bool m_drawing = false;
};

} // namespace tarvelo::widgets
