#pragma once

#include <QFile>
#include <QString>

#include <sys/stat.h>

namespace tarvelo::test {

// The permission bits of `path` as the system has them (0600, 0700…); -1 when there is no such file.
inline int unixMode(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

} // namespace tarvelo::test
