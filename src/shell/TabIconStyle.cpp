#include "TabIconStyle.h"

#include <QPainter>
#include <QStyleOptionTab>

#include <algorithm>

namespace {

// The room left between the icon and the strip's edges.
constexpr int kMargin = 2;

} // namespace

TabIconStyle::TabIconStyle(int closeStrip) : m_closeStrip(closeStrip) {}

void TabIconStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                               const QWidget *widget) const
{
    const auto *tab = element == CE_TabBarTabLabel ? qstyleoption_cast<const QStyleOptionTab *>(option) : nullptr;
    if (!tab || tab->icon.isNull()) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    const int side = std::min({tab->iconSize.width(), tab->iconSize.height(), m_closeStrip - 2 * kMargin});
    const QRect icon(tab->rect.left() + (m_closeStrip - side) / 2, tab->rect.center().y() - side / 2, side, side);
    const QIcon::Mode mode = !(tab->state & State_Enabled) ? QIcon::Disabled : QIcon::Normal;
    tab->icon.paint(painter, icon, Qt::AlignCenter, mode, (tab->state & State_Selected) ? QIcon::On : QIcon::Off);

    // The text as the style places it after an icon: the label's area starts past the icon.
    QStyleOptionTab label(*tab);
    label.icon = QIcon();
    label.rect.setLeft(tab->rect.left() + tab->iconSize.width() + 4);
    QProxyStyle::drawControl(element, &label, painter, widget);
}
