#pragma once

#include "platform/component/Tags.h"

#include <QPointer>
#include <QToolButton>

namespace tarvelo::ui { class ImageList; }

namespace tarvelo::widgets {

// A tool-bar button ("TSpeedButton") showing an image of an image list by index, and its text.
// Buttons of one group name that stay pressed behave as radio buttons. Giving it another list
// (the larger twin on a scaled screen) shows the same index from that list at its size.
class SpeedButton : public QToolButton {
    Q_OBJECT
    Q_CLASSINFO("DelphiClass", "TSpeedButton")
    TARVELO_COMPONENT_TAGS
    Q_PROPERTY(int ImageIndex READ imageIndex WRITE setImageIndex)
    Q_PROPERTY(bool StaysPressed READ staysPressed WRITE setStaysPressed)
    Q_PROPERTY(bool IsPressed READ isChecked WRITE setChecked)

public:
    explicit SpeedButton(QWidget *parent = nullptr);

    tarvelo::ui::ImageList *images() const { return m_images; }
    void setImages(tarvelo::ui::ImageList *images);
    int imageIndex() const { return m_imageIndex; }
    void setImageIndex(int index);

    bool staysPressed() const { return isCheckable(); }
    void setStaysPressed(bool stays) { setCheckable(stays); }
    // Buttons with the same group name under one parent: pressing one releases the others.
    QString groupName() const { return m_groupName; }
    void setGroupName(const QString &name);

private:
    void refreshIcon();
    void releaseGroup();

    QPointer<tarvelo::ui::ImageList> m_images;
    int m_imageIndex = -1;
    QString m_groupName;
};

} // namespace tarvelo::widgets
