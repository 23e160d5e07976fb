/*
 * Loads the edit password and the scramble key into SecuritySettings. Each one comes from its
 * environment variable when that is non-empty, or else from the [Security] section of tarvelo.ini
 * in the given folder. A scramble key with any character outside printable ASCII is then dropped.
 */
#include "SecuritySettings.h"

#include "platform/util/IniFile.h"

#include <QDir>

namespace {

bool isPrintableAscii(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    return true;
}

} // namespace

SecuritySettings SecuritySettings::load(const QString &settingsFolder)
{
    const tarvelo::util::IniFile ini(QDir(settingsFolder).filePath(QStringLiteral("tarvelo.ini")));
    const QString section = QStringLiteral("Security");
    // An unreadable file reads as empty: the secrets then count as missing.
    auto setting = [&](const char *variable, const char *key) {
        // An environment variable set to empty text counts as unset, so the file value is used.
        const QString fromEnvironment = qEnvironmentVariable(variable);
        if (!fromEnvironment.isEmpty())
            return fromEnvironment;
        return ini.value(section, QString::fromLatin1(key));
    };

    SecuritySettings settings;
    settings.editPassword = setting("TARVELO_EDIT_PASSWORD", "EditPassword");
    settings.scrambleKey = setting("TARVELO_SCRAMBLE_KEY", "ScrambleKey");
    // A key holding "é" (above 0x7e) or a tab (below 0x20) fails and is cleared, but an empty key
    // passes as it is.
    if (!isPrintableAscii(settings.scrambleKey))
        settings.scrambleKey.clear();
    return settings;
}
