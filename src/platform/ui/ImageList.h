#pragma once

#include "platform/component/Component.h"

#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QString>

#include <vector>

class QPainter;
class QRect;

namespace tarvelo::ui {

// An ordered list of square images of one size, found by its component name; forms and
// menus refer to its images by index. Images are added as files (SVG or any picture format
// Qt reads, resource paths included) and drawn only when first asked for, so that building
// lists of hundreds of icons costs nothing at start-up. An index out of range gives a null
// icon or pixmap and draws nothing (stored indices may be stale).
class ImageList : public component::Component {
    Q_OBJECT
    Q_PROPERTY(int Count READ count)
    Q_PROPERTY(int ImageSize READ imageSize)

public:
    ImageList(QObject *owner, const QString &name, int imageSize);

    int imageSize() const { return m_imageSize; }
    int count() const { return int(m_entries.size()); }

    void addFile(const QString &path);
    void addIcon(const QIcon &icon);
    void clear();

    QString source(int index) const; // the file an image came from; empty for added icons
    QIcon icon(int index) const;

    // The image at `size` pixels square (default: the list's size), device pixel ratio 1.
    // Pixmaps are kept once drawn.
    QPixmap pixmap(int index) const { return pixmap(index, m_imageSize); }
    QPixmap pixmap(int index, int size) const;

    // Draws image `index` at `size` pixels, centred in `target`.
    void draw(QPainter &painter, const QRect &target, int index, int size) const;

private:
    struct Entry {
        QString file;
        mutable QIcon icon;
        mutable bool iconBuilt = false;
    };

    bool validIndex(int index) const { return index >= 0 && index < count(); }
    QPixmap render(const Entry &entry, int size) const;

    int m_imageSize;
    std::vector<Entry> m_entries;
    mutable QHash<quint64, QPixmap> m_pixmaps; // (index, size) -> pixmap
};

} // namespace tarvelo::ui
