/*
 * Keeps an ordered list of entries, each a file path or a ready QIcon, and turns them into pixmaps
 * only when asked. icon() builds a QIcon from the file on first use. pixmap() renders at the
 * requested size, SVG files through QSvgRenderer and other files through QImageReader, and caches
 * each result under its index and size. draw() centres that cached pixmap in a rectangle. clear()
 * drops the entries and the cache together, because the cache keys are indices.
 */
#include "ImageList.h"

#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRect>
#include <QSvgRenderer>

namespace tarvelo::ui {

namespace {

// The index goes in the high 32 bits and the size in the low 32, so (3, 16) and (3, 32) get
// different keys.
quint64 pixmapKey(int index, int size)
{
    return (quint64(quint32(index)) << 32) | quint32(size);
}

bool isSvg(const QString &file)
{
    return file.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)
        || file.endsWith(QLatin1String(".svgz"), Qt::CaseInsensitive);
}

// Rendered straight from the SVG rather than through QIcon, so the size is exact and no icon
// engine plugin is needed.
QPixmap renderSvg(const QString &file, int size)
{
    QSvgRenderer renderer(file);
    if (!renderer.isValid())
        return {};
    // A square transparent canvas; any part the drawing leaves uncovered stays transparent.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.setAspectRatioMode(Qt::KeepAspectRatio);
    renderer.render(&painter, QRectF(0, 0, size, size));
    painter.end();
    return QPixmap::fromImage(image);
}

QPixmap renderPicture(const QString &file, int size)
{
    QImageReader reader(file);
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    // Unlike the SVG route, the result need not be square: a 200×100 picture asked for at 32 gives
    // 32×16.
    return QPixmap::fromImage(
        image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

} // namespace

ImageList::ImageList(QObject *owner, const QString &name, int imageSize)
    : Component(owner), m_imageSize(imageSize)
{
    setObjectName(name);
}

void ImageList::addFile(const QString &path)
{
    Entry entry;
    entry.file = path;
    // Nothing is read here; a bad path shows up only later, as a null icon or pixmap.
    m_entries.push_back(std::move(entry));
}

void ImageList::addIcon(const QIcon &icon)
{
    Entry entry;
    entry.icon = icon;
    // Marked as built so that icon() never replaces it with a QIcon made from the empty file name.
    entry.iconBuilt = true;
    m_entries.push_back(std::move(entry));
}

void ImageList::clear()
{
    m_entries.clear();
    // The cache has to go as well, since its keys name indices that new entries will reuse.
    m_pixmaps.clear();
}

QString ImageList::source(int index) const
{
    return validIndex(index) ? m_entries[std::size_t(index)].file : QString();
}

QIcon ImageList::icon(int index) const
{
    if (!validIndex(index))
        return {};
    const Entry &entry = m_entries[std::size_t(index)];
    // The entry's fields are mutable, so this const lookup can fill in the icon once.
    if (!entry.iconBuilt) {
        entry.icon = QIcon(entry.file);
        entry.iconBuilt = true;
    }
    return entry.icon;
}

QPixmap ImageList::pixmap(int index, int size) const
{
    if (!validIndex(index) || size <= 0)
        return {};
    const quint64 key = pixmapKey(index, size);
    const auto cached = m_pixmaps.constFind(key);
    // A failed render is cached too, as a null pixmap, so a missing file is not read again at that
    // size.
    if (cached != m_pixmaps.constEnd())
        return *cached;
    QPixmap result = render(m_entries[std::size_t(index)], size);
    m_pixmaps.insert(key, result);
    return result;
}

QPixmap ImageList::render(const Entry &entry, int size) const
{
    // An empty file name means an added icon; it is asked for at ratio 1 so that its pixel size
    // matches the key.
    if (entry.file.isEmpty())
        return entry.icon.pixmap(QSize(size, size), 1.0);
    return isSvg(entry.file) ? renderSvg(entry.file, size) : renderPicture(entry.file, size);
}

void ImageList::draw(QPainter &painter, const QRect &target, int index, int size) const
{
    const QPixmap image = pixmap(index, size);
    if (image.isNull())
        return;
    // A 32-pixel image in a 40-pixel-wide target starts 4 pixels in; an image larger than the
    // target gets a negative offset and spills over both sides.
    const QRect place(target.x() + (target.width() - image.width()) / 2,
                      target.y() + (target.height() - image.height()) / 2, image.width(),
                      image.height());
    painter.drawPixmap(place, image);
}

} // namespace tarvelo::ui
