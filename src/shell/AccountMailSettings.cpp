/*
 * Finds the operator's copy address for the new-account mail. The environment variable is read
 * first, then the program's INI file; each value is trimmed of surrounding spaces.
 */
#include "AccountMailSettings.h"

#include "platform/util/IniFile.h"

#include <QCoreApplication>
#include <QDir>

QString accountMailCopyAddress(const QString &programFolder)
{
    const QString fromEnvironment = qEnvironmentVariable("TARVELO_ACCOUNT_MAIL_COPY");
    // A variable holding only spaces is not empty, so it still wins, and the trimmed result is
    // empty.
    if (!fromEnvironment.isEmpty())
        return fromEnvironment.trimmed();
    const QString folder = programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : programFolder;
    const tarvelo::util::IniFile ini(QDir(folder).filePath(QStringLiteral("tarvelo.ini")));
    return ini.value(QStringLiteral("Mail"), QStringLiteral("AccountMailCopy")).trimmed();
}
