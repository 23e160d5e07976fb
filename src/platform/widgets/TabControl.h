#pragma once

#include "platform/component/Tags.h"

#include <QPointer>
#include <QTabWidget>

namespace tarvelo::ui { class ImageList; }

namespace tarvelo::widgets {

// A tab control ("TTabControl") whose tabs may show an image of its image list by index. Giving
// it another list (the larger twin on a scaled screen) redraws every tab's image from that list.
class TabControl : public QTabWidget {
    Q_OBJECT
    Q_CLASSINFO("DelphiClass", "TTabControl")
    TARVELO_COMPONENT_TAGS

public:
    explicit TabControl(QWidget *parent = nullptr);

    tarvelo::ui::ImageList *images() const { return m_images; }
    void setImages(tarvelo::ui::ImageList *images);

    // -1: no image.
    int tabImageIndex(int tab) const;
    void setTabImageIndex(int tab, int imageIndex);

private:
    void refreshIcons();

    QPointer<tarvelo::ui::ImageList> m_images;
};

} // namespace tarvelo::widgets
