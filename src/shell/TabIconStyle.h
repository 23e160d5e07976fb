#pragma once

#include <QProxyStyle>

// Draws the icon of each tab inside the strip at the tab's left edge where a click closes it
// (the main window's list tabs), so that a click anywhere on the icon closes the tab. The icon is
// drawn no larger than the strip less a small margin; the text stays where it would stand after
// an icon of the bar's icon size.
class TabIconStyle : public QProxyStyle {
public:
    // `closeStrip`: the width of the strip, from the tab's left edge.
    explicit TabIconStyle(int closeStrip);

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;

private:
    int m_closeStrip;
};
