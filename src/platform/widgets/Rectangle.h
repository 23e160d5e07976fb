#pragma once

#include "platform/component/Tags.h"

#include <QColor>
#include <QWidget>

namespace tarvelo::widgets {

// A filled rectangle ("TRectangle"): a solid colour or a gradient from top to bottom between two
// colours, with an optional border; it can hold other controls (a form's header).
class Rectangle : public QWidget {
    Q_OBJECT
    Q_CLASSINFO("DelphiClass", "TRectangle")
    TARVELO_COMPONENT_TAGS

public:
    explicit Rectangle(QWidget *parent = nullptr);

    QColor fillColor() const { return m_fill; }
    void setFillColor(const QColor &color);

    bool hasGradient() const { return m_gradient; }
    QColor gradientStart() const { return m_start; }
    QColor gradientStop() const { return m_stop; }
    void setGradient(const QColor &start, const QColor &stop);

    QColor strokeColor() const { return m_stroke; } // invalid: no border
    void setStrokeColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill = Qt::white;
    bool m_gradient = false;
    QColor m_start;
    QColor m_stop;
    QColor m_stroke;
};

} // namespace tarvelo::widgets
