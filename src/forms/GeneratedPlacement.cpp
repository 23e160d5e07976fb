// Where generated fields go when their definition does not say: a captioned tab of their own,
// one under the other, on a page that scrolls.

#include "GeneratedPlacement.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLayout>

#include <algorithm>

namespace tarvelo::forms {

namespace {

// The space between a control and the next one below it, and around the area's last control.
constexpr int kGap = 6;

} // namespace

FieldsPage::FieldsPage(QWidget *parent) : QScrollArea(parent)
{
    // No frame: a control at (x, y) is where it would be on a plain page.
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    auto *area = new QWidget;
    area->setAutoFillBackground(false);
    setWidget(area);
    viewport()->setAutoFillBackground(false);
}

void FieldsPage::fitArea()
{
    QWidget *area = widget();
    // A control that fills the page (Align=alClient) sizes the area through its layout.
    if (area->layout())
        return;
    QRect used;
    for (QObject *child : area->children())
        if (auto *control = qobject_cast<QWidget *>(child); control && !control->isHidden())
            used |= control->geometry();
    if (used.isValid())
        area->setMinimumSize(used.right() + 1 + kGap, used.bottom() + 1 + kGap);
}

QWidget *placementArea(QWidget *page)
{
    if (auto *fields = qobject_cast<FieldsPage *>(page))
        return fields->widget();
    return page;
}

int FieldFlow::nextTop(const QWidget *area) const
{
    const auto found = m_bottoms.constFind(area);
    return found == m_bottoms.cend() ? 0 : *found + kGap;
}

void FieldFlow::occupy(const QWidget *area, const QRect &box)
{
    const int bottom = box.bottom() + 1;
    auto found = m_bottoms.find(area);
    if (found == m_bottoms.end())
        m_bottoms.insert(area, bottom);
    else
        *found = std::max(*found, bottom);
}

void fitLabel(QLabel *label, int room)
{
    const QString text = label->text();
    const QFontMetrics metrics(label->font());
    if (metrics.horizontalAdvance(text) > room) {
        label->setToolTip(text);
        label->setText(metrics.elidedText(text, Qt::ElideRight, room));
    }
    label->adjustSize();
    label->resize(std::min(label->width(), room), label->height());
}

} // namespace tarvelo::forms
