#pragma once

#include "ZipError.h"

#include <QString>
#include <QStringList>

namespace tarvelo::zip {

// The largest entry extracted unless the caller says otherwise: far more than any file the
// program zips, far less than a disk filled by a crafted archive.
inline constexpr qint64 kMaxEntryBytes = qint64(2) << 30;

// Writes the zip archive `archivePath` holding the one file `sourceFile` as the entry
// `entryName`, compressed with deflate (its fastest level), readable by its owner only. The
// archive is written beside its final name and moved over it only when complete. Throws ZipError when the source cannot be
// read or the archive cannot be written.
void writeSingleEntry(const QString &sourceFile, const QString &archivePath, const QString &entryName);

// Extracts every entry of `archivePath` into `targetDir` (created when missing), replacing files
// of the same names, and returns the paths written. Only regular files and folders are extracted,
// and only inside `targetDir`: before anything is written every entry is checked, and an archive
// holding an absolute name, a drive letter, a ".." step, a symbolic link or any other special
// entry is refused whole (ZipError, nothing written). Each file is written beside its final name
// and moved over it, so an existing file (or a link of that name) is replaced, never written
// through, and a failure leaves it as it was. Files are written readable by their owner only. An
// entry larger than `maxEntryBytes` (as its header says, or as it turns out while it is read:
// the writing stops there) is refused. Throws ZipError on any failure.
QStringList extractAll(const QString &archivePath, const QString &targetDir, qint64 maxEntryBytes = kMaxEntryBytes);

// Extracts only the entry named `entryName` (its name as safeRelativePath gives it, compared
// exactly) into `targetDir`, as extractAll writes a file, and returns the path written; the other
// entries are neither extracted nor looked at. Throws ZipError when the archive holds no such
// entry, or it is no regular file, or on any other failure (the target is then left as it was).
QString extractEntry(const QString &archivePath, const QString &entryName, const QString &targetDir,
                     qint64 maxEntryBytes = kMaxEntryBytes);

// The entry name as a relative path of plain steps joined by "/" (backslashes count as
// separators; "." steps and repeated separators drop out); empty when the name is unsafe:
// absolute, with a drive letter, with a ".." step, or with nothing left.
QString safeRelativePath(const QString &entryName);

} // namespace tarvelo::zip
