/*
 * A tool button that takes its icon from an image list by index and, when checkable, acts as a
 * radio group with siblings of the same group name. refreshIcon rebuilds the icon whenever the
 * list or the index changes. The toggled connection calls releaseGroup each time this button
 * becomes checked.
 */
#include "SpeedButton.h"

#include "platform/ui/ImageList.h"

namespace tarvelo::widgets {

SpeedButton::SpeedButton(QWidget *parent) : QToolButton(parent)
{
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QToolButton::toggled, this, [this](bool on) {
        if (on)
            releaseGroup();
    });
}

void SpeedButton::setImages(ui::ImageList *images)
{
    m_images = images;
    refreshIcon();
}

void SpeedButton::setImageIndex(int index)
{
    m_imageIndex = index;
    refreshIcon();
}

void SpeedButton::setGroupName(const QString &name)
{
    m_groupName = name;
}

void SpeedButton::refreshIcon()
{
    // The icon is cleared when there is no list (or the list has been destroyed, since m_images is
    // a QPointer) or when the index is negative.
    if (!m_images || m_imageIndex < 0) {
        setIcon(QIcon());
        return;
    }
    setIconSize(QSize(m_images->imageSize(), m_images->imageSize()));
    setIcon(m_images->icon(m_imageIndex));
}

void SpeedButton::releaseGroup()
{
    if (m_groupName.isEmpty() || !parentWidget())
        return;
    // Only direct children of the same parent count. Unchecking them emits toggled(false), which
    // releases nothing further.
    const auto siblings = parentWidget()->findChildren<SpeedButton *>(Qt::FindDirectChildrenOnly);
    for (SpeedButton *other : siblings) {
        if (other != this && other->m_groupName == m_groupName && other->isChecked())
            other->setChecked(false);
    }
}

} // namespace tarvelo::widgets
