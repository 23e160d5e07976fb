#include "platform/mail/ChosenImages.h"

#include "platform/util/WholeFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QSaveFile>

#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvelo::mail {

namespace {

// The extension the mail's part type is taken from: the original one when it is plain, else
// the one of the bytes' image type.
QString extensionFor(const QByteArray &bytes, const QString &originalName)
{
    static const QRegularExpression plain(QStringLiteral("^[a-z0-9]{1,8}$"));
    const QString suffix = QFileInfo(originalName).suffix().toLower();
    if (plain.match(suffix).hasMatch())
        return suffix;
    const QString fromBytes = QMimeDatabase().mimeTypeForData(bytes).preferredSuffix().toLower();
    return plain.match(fromBytes).hasMatch() ? fromBytes : QStringLiteral("bin");
}

QString hexSha256(QByteArrayView bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

void makeOwnerOnlyFolder(const QString &folder)
{
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()
        || !QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        throw std::runtime_error(QStringLiteral("no se puede crear la carpeta %1")
                                     .arg(QDir::toNativeSeparators(folder))
                                     .toStdString());
}

} // namespace

ChosenImages::ChosenImages(const QString &folder)
    : m_folder(folder)
{
}

QString ChosenImages::keep(const QByteArray &bytes, const QString &originalName) const
{
    if (m_folder.isEmpty())
        throw std::runtime_error("no hay carpeta de datos donde guardar la imagen");
    makeOwnerOnlyFolder(m_folder);
    const QString name = hexSha256(bytes) + QLatin1Char('.') + extensionFor(bytes, originalName);
    const QString path = QDir(m_folder).absoluteFilePath(name);
    // A copy of that name that still holds these very bytes is kept; any other file of that
    // name is replaced (a new file, so no hard link to it survives).
    if (read(path, bytes.size()))
        return QDir::cleanPath(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !util::commitWhole(file))
        throw std::runtime_error(QStringLiteral("no se puede guardar una copia en %1")
                                     .arg(QDir::toNativeSeparators(m_folder))
                                     .toStdString());
    return QDir::cleanPath(path);
}

std::optional<QString> ChosenImages::find(const QString &fileName) const
{
    if (m_folder.isEmpty() || fileName.isEmpty())
        return std::nullopt;
    const QString folder = QDir(m_folder).canonicalPath();
    const QString file = QFileInfo(fileName).canonicalFilePath(); // empty when it does not exist
    if (folder.isEmpty() || file.isEmpty() || !QFileInfo(file).isFile())
        return std::nullopt;
    if (QFileInfo(file).absolutePath() != folder)
        return std::nullopt;
    return file;
}

std::optional<QByteArray> ChosenImages::read(const QString &fileName, qint64 maxBytes) const
{
    const std::optional<QString> path = find(fileName);
    if (!path)
        return std::nullopt;
    // What is checked below is the file this descriptor holds, whatever happens to the name.
    const int fd = ::open(QFile::encodeName(*path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    QFile file;
    struct stat status {};
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_nlink != 1 || status.st_size > maxBytes)
        return std::nullopt;
    // One byte more than it had: a file still growing is not the copy either.
    QByteArray bytes = file.read(qint64(status.st_size) + 1);
    if (bytes.size() != status.st_size)
        return std::nullopt;
    if (hexSha256(bytes) != QFileInfo(*path).fileName().section(QLatin1Char('.'), 0, 0))
        return std::nullopt;
    return bytes;
}

} // namespace tarvelo::mail
