/*
 * A tab widget whose tabs show icons from an image list. Each tab's image index is stored as a
 * dynamic property on its page widget, so it travels with the page. refreshIcons redraws every tab
 * from the current list whenever the list or an index changes.
 */
#include "TabControl.h"

#include "platform/ui/ImageList.h"

namespace tarvelo::widgets {

namespace {
constexpr char kImageIndex[] = "_tarvelo_ImageIndex";
}

TabControl::TabControl(QWidget *parent) : QTabWidget(parent) {}

void TabControl::setImages(ui::ImageList *images)
{
    m_images = images;
    refreshIcons();
}

int TabControl::tabImageIndex(int tab) const
{
    const QWidget *page = widget(tab);
    // A tab out of range has no page and reads as -1, the same as a page that was never given an
    // index.
    const QVariant index = page ? page->property(kImageIndex) : QVariant();
    return index.isValid() ? index.toInt() : -1;
}

void TabControl::setTabImageIndex(int tab, int imageIndex)
{
    if (QWidget *page = widget(tab)) {
        page->setProperty(kImageIndex, imageIndex);
        refreshIcons();
    }
}

void TabControl::refreshIcons()
{
    // Without a list, the icon size stays as it was and every tab's icon is cleared.
    if (m_images)
        setIconSize(QSize(m_images->imageSize(), m_images->imageSize()));
    for (int i = 0; i < count(); ++i) {
        const int index = tabImageIndex(i);
        setTabIcon(i, m_images && index >= 0 ? m_images->icon(index) : QIcon());
    }
}

} // namespace tarvelo::widgets
