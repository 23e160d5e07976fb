/*
 * Puts small tool buttons inside a line edit's right end and keeps them placed. Each button
 * filters its edit's resize and show events and re-runs one layout over all the edit's direct
 * EditButton children, which also reserves the right text margin they cover. A click runs the one
 * stored handler. SearchEditButton draws a magnifying glass with the text pen over the plain
 * button face.
 */
#include "EditButton.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace tarvelo::widgets {

EditButton::EditButton(QLineEdit *edit) : QToolButton(edit)
{
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
    setAutoRaise(true);
    setText(QStringLiteral("..."));
    connect(this, &QToolButton::clicked, this, [this] {
        // The copy keeps the running function alive if the handler assigns a new one to m_onClick
        // during the call.
        const ClickHandler handler = m_onClick; // may replace itself
        if (handler)
            handler(this);
    });
    if (edit)
        attach(edit);
}

void EditButton::attach(QLineEdit *edit)
{
    if (parentWidget() != edit)
        setParent(edit);
    // Removing first leaves exactly one registration when a button is attached again.
    edit->removeEventFilter(this);
    edit->installEventFilter(this);
    show();
    layoutButtons(edit);
}

QSize EditButton::sizeHint() const
{
    // Example: an edit 30 high gives 26 by 26, while an edit 10 high gives the 16 by 16 minimum.
    const int side = parentWidget() ? parentWidget()->height() - 4 : 20;
    return {std::max(side, 16), std::max(side, 16)};
}

bool EditButton::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
        if (auto *edit = qobject_cast<QLineEdit *>(watched))
            layoutButtons(edit);
    }
    return QToolButton::eventFilter(watched, event);
}

// The visible buttons stand side by side from the right edge inwards, in creation order.
void EditButton::layoutButtons(QLineEdit *edit)
{
    // Example: a 100 by 24 edit with two visible buttons gives side 20. The first button goes at x
    // 78, y 2, the second at x 58, and the right text margin becomes 40.
    int right = edit->width() - 2;
    int used = 0;
    const auto buttons = edit->findChildren<EditButton *>(Qt::FindDirectChildrenOnly);
    for (EditButton *button : buttons) {
        if (button->isHidden())
            continue;
        const int side = std::max(edit->height() - 4, 16);
        right -= side;
        button->setGeometry(right, (edit->height() - side) / 2, side, side);
        used += side;
    }
    const QMargins margins = edit->textMargins();
    edit->setTextMargins(margins.left(), margins.top(), used, margins.bottom());
}

SearchEditButton::SearchEditButton(QLineEdit *edit) : EditButton(edit)
{
    setText(QString());
}

void SearchEditButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    option.text.clear();
    option.icon = QIcon();
    painter.drawComplexControl(QStyle::CC_ToolButton, option);

    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height());
    const qreal r = side * 0.22;
    const QPointF centre(width() / 2.0 - r * 0.35, height() / 2.0 - r * 0.35);
    QPen pen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    pen.setWidthF(std::max(1.5, side / 12.0));
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.drawEllipse(centre, r, r);
    const QPointF handleStart = centre + QPointF(r * 0.72, r * 0.72);
    painter.drawLine(handleStart, handleStart + QPointF(r * 0.9, r * 0.9));
}

} // namespace tarvelo::widgets
