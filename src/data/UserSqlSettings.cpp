/*
 * Reads the statement time limit for user-written SQL, preferring the environment variable to the
 * settings file, and puts it into otherwise default-constructed limits.
 */
#include "UserSqlSettings.h"

#include "platform/util/IniFile.h"

#include <QDir>

tarvelo::dataset::UserSqlLimits loadUserSqlLimits(const QString &settingsFolder)
{
    constexpr int kDefaultSeconds = 10;
    constexpr int kMaxSeconds = 3600;
    QString text = qEnvironmentVariable("TARVELO_SQL_TIME_LIMIT");
    if (text.isEmpty()) {
        // The ini file is read only when the variable is unset or empty.
        const tarvelo::util::IniFile ini(QDir(settingsFolder).filePath(QStringLiteral("tarvelo.ini")));
        text = ini.value(QStringLiteral("Consultas"), QStringLiteral("TimeLimitSeconds"));
    }
    bool ok = false;
    // Trimming lets " 30 " parse as 30; "abc", "0" or "4000" all fall back to 10.
    int seconds = text.trimmed().toInt(&ok);
    if (!ok || seconds < 1 || seconds > kMaxSeconds)
        seconds = kDefaultSeconds;
    tarvelo::dataset::UserSqlLimits limits;
    limits.timeLimit = std::chrono::seconds(seconds);
    return limits;
}
