/*
 * Writes one-file zip archives and extracts zip archives through libzip. Handles are held by
 * unique_ptrs whose deleters discard an archive without writing it, so any throw leaves the file
 * untouched, and only closeArchive commits a write. Extraction checks every entry's name and kind
 * before writing anything. Each file then goes through extractFile: it is streamed into a
 * temporary file in its destination folder under a size limit and renamed onto its final name.
 * Every folder used is checked to lie inside the canonical target root.
 */
#include "ZipArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <zip.h>

namespace tarvelo::zip {

namespace {

struct ArchiveCloser {
    // zip_discard frees the handle without writing pending changes.
    void operator()(zip_t *archive) const { zip_discard(archive); }
};
using ArchiveHandle = std::unique_ptr<zip_t, ArchiveCloser>;

struct EntryCloser {
    void operator()(zip_file_t *file) const { zip_fclose(file); }
};
using EntryHandle = std::unique_ptr<zip_file_t, EntryCloser>;

QString archiveError(zip_t *archive)
{
    return QString::fromUtf8(zip_error_strerror(zip_get_error(archive)));
}

ArchiveHandle openArchive(const QString &path, int flags)
{
    int code = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), flags, &code);
    if (!archive) {
        zip_error_t error;
        // zip_open reports failure only as an integer code, so it is wrapped in a zip_error_t to
        // get its message.
        zip_error_init_with_code(&error, code);
        const QString reason = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        throw ZipError(QStringLiteral("Cannot open the zip archive %1: %2").arg(path, reason));
    }
    return ArchiveHandle(archive);
}

// Closing writes the archive; zip_close frees the handle only when it succeeds.
void closeArchive(ArchiveHandle &archive, const QString &path)
{
    if (zip_close(archive.get()) != 0)
        throw ZipError(QStringLiteral("Cannot write the zip archive %1: %2").arg(path, archiveError(archive.get())));
    // Released only after success: on failure the handle is still owned, and the deleter discards
    // it.
    archive.release();
}

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

struct Entry {
    // The entry's position in the archive, used for every later libzip call.
    zip_uint64_t index = 0;
    QString relativePath;
    // Taken from a trailing slash or backslash in the raw name, and checked against the recorded
    // mode.
    bool directory = false;
};

// Unix-made archives keep the file mode in the high half of the external attributes; anything
// but a regular file or a folder (links above all) is refused. Other makers record no kind.
bool isRegularFileOrFolder(zip_t *archive, zip_uint64_t index, bool namedAsFolder)
{
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    // Attributes that cannot be read count as unsafe.
    if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) != 0)
        return false;
    if (opsys != ZIP_OPSYS_UNIX)
        return true;
    const mode_t mode = mode_t(attributes >> 16);
    // A mode of 0 records no kind, so the entry is accepted as its name says.
    if (mode == 0)
        return true;
    switch (mode & S_IFMT) {
    case S_IFREG:
        // An entry whose name ends in "/" but whose mode says regular file is refused, and so is
        // the reverse case.
        return !namedAsFolder;
    case S_IFDIR:
        return namedAsFolder;
    default:
        return false;
    }
}

QList<Entry> checkedEntries(zip_t *archive, const QString &archivePath)
{
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    QList<Entry> entries;
    // The whole pass finishes before anything is written, so a single bad entry rejects the
    // archive with nothing created.
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = zip_uint64_t(i);
        const char *rawName = zip_get_name(archive, index, ZIP_FL_ENC_GUESS);
        if (!rawName)
            throw ZipError(QStringLiteral("Cannot read the zip archive %1: %2").arg(archivePath, archiveError(archive)));
        const QString name = QString::fromUtf8(rawName);
        Entry entry;
        entry.index = index;
        entry.directory = name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\'));
        entry.relativePath = safeRelativePath(name);
        if (entry.relativePath.isEmpty() || !isRegularFileOrFolder(archive, index, entry.directory))
            throw ZipError(QStringLiteral("The zip archive %1 holds an entry that cannot be extracted safely: %2")
                               .arg(archivePath, name));
        entries << entry;
    }
    return entries;
}

QString canonicalFolder(const QString &path)
{
    // canonicalFilePath resolves links and is empty for a path that does not exist.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty())
        throw ZipError(QStringLiteral("Cannot use the folder %1").arg(path));
    return canonical;
}

// Folders of the target may be links made before the extraction; whatever they point to, a file
// must end up inside the target.
void requireInside(const QString &folder, const QString &root)
{
    const QString canonical = canonicalFolder(folder);
    // Requiring the "/" after the root keeps a sibling such as "/tmp/out2" from passing as inside
    // "/tmp/out".
    if (canonical != root && !canonical.startsWith(root + QLatin1Char('/')))
        throw ZipError(QStringLiteral("The folder %1 lies outside %2").arg(folder, root));
}

QString makeFolder(const QString &root, const QString &relative)
{
    // An empty relative path means the root itself, used for files at the top of the archive.
    const QString folder = relative.isEmpty() ? root : root + QLatin1Char('/') + relative;
    if (!QDir().mkpath(folder))
        throw ZipError(QStringLiteral("Cannot create the folder %1").arg(folder));
    // mkpath follows links that already exist, so the check comes after creation, on the resolved
    // path.
    requireInside(folder, root);
    return folder;
}

void extractFile(zip_t *archive, const Entry &entry, const QString &root, const QString &archivePath,
                 qint64 maxBytes, QStringList &written)
{
    // The size in the header is only a claim: it refuses the entry early, and the writing below
    // stops at the limit whatever the header says.
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, entry.index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE)
        && stat.size > zip_uint64_t(maxBytes))
        throw ZipError(QStringLiteral("%1 in %2 is larger than %3 bytes").arg(entry.relativePath, archivePath).arg(maxBytes));

    const int slash = int(entry.relativePath.lastIndexOf(QLatin1Char('/')));
    // The file's parent folder is created here, so a file entry does not need a folder entry
    // before it in the archive.
    const QString folder = makeFolder(root, slash < 0 ? QString() : entry.relativePath.left(slash));
    const QString target = root + QLatin1Char('/') + entry.relativePath;
    // A folder of that name cannot be replaced by rename and is refused. A link of that name
    // passes on, to be replaced by the rename below.
    if (QFileInfo(target).isDir() && !QFileInfo(target).isSymLink())
        throw ZipError(QStringLiteral("Cannot replace the folder %1 by a file").arg(target));

    EntryHandle source(zip_fopen_index(archive, entry.index, 0));
    if (!source)
        throw ZipError(QStringLiteral("Cannot read %1 in %2: %3")
                           .arg(entry.relativePath, archivePath, archiveError(archive)));

    // Made in the destination folder, so the rename below stays on one filesystem. QTemporaryFile
    // creates its file readable and writable by its owner only, and that mode carries over to the
    // target.
    QTemporaryFile partial(folder + QStringLiteral("/.unzip-XXXXXX"));
    if (!partial.open())
        throw ZipError(QStringLiteral("Cannot write in %1: %2").arg(folder, partial.errorString()));
    char buffer[64 * 1024];
    qint64 total = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(source.get(), buffer, sizeof buffer);
        if (n < 0)
            throw ZipError(QStringLiteral("Cannot read %1 in %2: %3")
                               .arg(entry.relativePath, archivePath,
                                    QString::fromUtf8(zip_error_strerror(zip_file_get_error(source.get())))));
        if (n == 0)
            break;
        total += n;
        // Checked before the chunk is written. For example, with maxBytes 100 and a total reaching
        // 130, nothing past the earlier 100 bytes is written, and the partial file is removed when
        // `partial` is destroyed.
        if (total > maxBytes)
            throw ZipError(QStringLiteral("%1 in %2 is larger than %3 bytes").arg(entry.relativePath, archivePath).arg(maxBytes));
        if (partial.write(buffer, n) != n)
            throw ZipError(QStringLiteral("Cannot write %1: %2").arg(target, partial.errorString()));
    }
    // The data is flushed and the file closed before the rename, so the target never names a file
    // that is still being written.
    if (!partial.flush())
        throw ZipError(QStringLiteral("Cannot write %1: %2").arg(target, partial.errorString()));
    partial.close();

    // rename() replaces the directory entry itself: a link of that name is not followed.
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(partial.fileName()).toStdString(),
                            QFile::encodeName(target).toStdString(), error);
    if (error)
        throw ZipError(QStringLiteral("Cannot write %1: %2").arg(target, QString::fromStdString(error.message())));
    // After the rename the temporary name no longer exists, so the automatic removal is turned
    // off.
    partial.setAutoRemove(false);
    // The path is recorded only after the file is in place.
    written << target;
}

} // namespace

QString safeRelativePath(const QString &entryName)
{
    QString name = entryName;
    // Backslashes are turned into slashes first, so "a\\..\\b" is caught by the ".." check like
    // "a/../b".
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    static const QRegularExpression driveLetter(QStringLiteral("^[A-Za-z]:"));
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || driveLetter.match(name).hasMatch())
        return {};
    QStringList steps;
    // Empty steps are dropped by the split and "." steps are skipped. For example "a/./b//c" gives
    // "a/b/c", while "." alone leaves no steps and yields empty.
    for (const QString &step : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (step == QLatin1String(".."))
            return {};
        if (step == QLatin1String("."))
            continue;
        // A step holding a NUL character is refused whole, as the name would be cut short at that
        // point once encoded for the system.
        if (step.contains(QChar(0)))
            return {};
        steps << step;
    }
    return steps.join(QLatin1Char('/'));
}

void writeSingleEntry(const QString &sourceFile, const QString &archivePath, const QString &entryName)
{
    if (!QFileInfo(sourceFile).isFile())
        throw ZipError(QStringLiteral("Cannot zip %1: no such file").arg(sourceFile));
    // Compared by absolute path, since the truncating open below would otherwise empty the very
    // file being zipped.
    if (QFileInfo(sourceFile).absoluteFilePath() == QFileInfo(archivePath).absoluteFilePath())
        throw ZipError(QStringLiteral("Cannot zip %1 into itself").arg(sourceFile));

    // The archive is made readable by its owner only before anything is written: the writer
    // gives its temporary file the mode of the file it replaces. Opened for appending, so an
    // archive already there keeps its content until the new one is moved over it.
    {
        QFile file(archivePath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || !file.setPermissions(kOwnerOnly))
            throw ZipError(QStringLiteral("Cannot write the zip archive %1: %2").arg(archivePath, file.errorString()));
    }
    ArchiveHandle archive = openArchive(archivePath, ZIP_CREATE | ZIP_TRUNCATE);
    // Offset 0 with length -1 takes the whole file. libzip reads it only when the archive is
    // closed.
    zip_source_t *source = zip_source_file(archive.get(), QFile::encodeName(sourceFile).constData(), 0, -1);
    if (!source)
        throw ZipError(QStringLiteral("Cannot read %1: %2").arg(sourceFile, archiveError(archive.get())));
    const zip_int64_t index = zip_file_add(archive.get(), entryName.toUtf8().constData(), source,
                                           ZIP_FL_OVERWRITE | ZIP_FL_ENC_GUESS);
    if (index < 0) {
        // A failed zip_file_add does not take ownership of the source, so it is freed here.
        zip_source_free(source);
        throw ZipError(QStringLiteral("Cannot add %1 to %2: %3").arg(entryName, archivePath, archiveError(archive.get())));
    }
    // The fastest level: a database compresses about ten times quicker than at the default
    // level, for an archive about an eighth larger.
    if (zip_set_file_compression(archive.get(), zip_uint64_t(index), ZIP_CM_DEFLATE, 1) != 0)
        throw ZipError(QStringLiteral("Cannot compress %1: %2").arg(entryName, archiveError(archive.get())));
    closeArchive(archive, archivePath);
    // Applied again to the file that zip_close has put in place.
    if (!QFile::setPermissions(archivePath, kOwnerOnly))
        throw ZipError(QStringLiteral("Cannot restrict the zip archive %1 to its owner").arg(archivePath));
}

QStringList extractAll(const QString &archivePath, const QString &targetDir, qint64 maxEntryBytes)
{
    // ZIP_CHECKCONS makes the open check the archive's consistency, so damaged archives fail here.
    ArchiveHandle archive = openArchive(archivePath, ZIP_RDONLY | ZIP_CHECKCONS);
    const QList<Entry> entries = checkedEntries(archive.get(), archivePath);

    // Created only after every entry has passed its check, so a refused archive leaves no new
    // folder behind.
    if (!QDir().mkpath(targetDir))
        throw ZipError(QStringLiteral("Cannot create the folder %1").arg(targetDir));
    // Resolved once; every folder used later is compared with this root.
    const QString root = canonicalFolder(targetDir);

    QStringList written;
    for (const Entry &entry : entries) {
        if (entry.directory)
            makeFolder(root, entry.relativePath);
        else
            extractFile(archive.get(), entry, root, archivePath, maxEntryBytes, written);
    }
    return written;
}

QString extractEntry(const QString &archivePath, const QString &entryName, const QString &targetDir,
                     qint64 maxEntryBytes)
{
    ArchiveHandle archive = openArchive(archivePath, ZIP_RDONLY | ZIP_CHECKCONS);
    // An unsafe requested name gives an empty `wanted`, which matches nothing, so the loop ends
    // with the "no entry" error.
    const QString wanted = safeRelativePath(entryName);
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = zip_uint64_t(i);
        const char *rawName = zip_get_name(archive.get(), index, ZIP_FL_ENC_GUESS);
        if (!rawName)
            throw ZipError(QStringLiteral("Cannot read the zip archive %1: %2").arg(archivePath, archiveError(archive.get())));
        const QString name = QString::fromUtf8(rawName);
        // Folder entries are skipped, and the first file whose normalised name equals `wanted` is
        // the one extracted.
        if (wanted.isEmpty() || name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\'))
            || safeRelativePath(name) != wanted)
            continue;
        // Only the matching entry's kind is checked; the other entries are not inspected.
        if (!isRegularFileOrFolder(archive.get(), index, false))
            throw ZipError(QStringLiteral("The zip archive %1 holds an entry that cannot be extracted safely: %2")
                               .arg(archivePath, name));
        if (!QDir().mkpath(targetDir))
            throw ZipError(QStringLiteral("Cannot create the folder %1").arg(targetDir));
        QStringList written;
        extractFile(archive.get(), Entry{index, wanted, false}, canonicalFolder(targetDir), archivePath,
                    maxEntryBytes, written);
        // extractFile adds exactly one path on success, so this is the target path.
        return written.value(0);
    }
    throw ZipError(QStringLiteral("The zip archive %1 holds no entry %2").arg(archivePath, entryName));
}

} // namespace tarvelo::zip
