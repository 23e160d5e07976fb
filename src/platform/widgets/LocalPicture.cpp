#include "LocalPicture.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QResizeEvent>

namespace tarvelo::widgets {

LocalPicture::LocalPicture(QWidget *parent) : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setMinimumSize(1, 1);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
}

bool LocalPicture::showFile(const QString &path)
{
    m_picture = QPixmap();
    // A network share would reach beyond this machine, a relative name depends on the working
    // folder, and ":" names the program's own resources: none is looked for.
    const bool local = QDir::isAbsolutePath(path) && !path.startsWith(QLatin1String("//"))
                       && !path.startsWith(QLatin1String("\\\\")) && !path.startsWith(u':');
    // Only a regular file is read: a device or a pipe could give bytes without end.
    const QFileInfo file(path);
    if (!local || !file.isFile()) {
        tell(QStringLiteral("La imagen no está en este equipo: %1").arg(path));
        return false;
    }
    QImageReader reader(file.absoluteFilePath());
    reader.setAutoTransform(true);
    QImage image;
    if (file.size() <= kMaxFileBytes)
        image = reader.read();
    if (image.isNull()) {
        tell(QStringLiteral("El archivo no es una imagen: %1").arg(path));
        return false;
    }
    m_picture = QPixmap::fromImage(image);
    setToolTip(path);
    fit();
    return true;
}

void LocalPicture::tell(const QString &text)
{
    setPixmap(QPixmap());
    setToolTip(QString());
    setText(text);
}

void LocalPicture::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    if (!m_picture.isNull())
        fit();
}

// Never larger than the picture itself: a small picture stays sharp.
void LocalPicture::fit()
{
    const QSize room = contentsRect().size();
    QSize shown = m_picture.size();
    if (shown.width() > room.width() || shown.height() > room.height())
        shown = m_picture.size().scaled(room, Qt::KeepAspectRatio);
    if (shown.isEmpty()) {
        setPixmap(QPixmap());
        return;
    }
    setPixmap(m_picture.scaled(shown, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

} // namespace tarvelo::widgets
