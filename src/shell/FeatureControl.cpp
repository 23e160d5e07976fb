/*
 * Stores and reads integer values in a user-scope INI settings file. Registry-style paths are
 * turned into settings keys, with the fixed value name as the last step.
 */
#include "FeatureControl.h"

#include <QSettings>

namespace featurecontrol {

namespace {

// The trailing backslash lets feature names be appended directly to form full paths.
const QString kFeatureControl = QStringLiteral("SOFTWARE\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\");

QSettings userSettings()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Tarvelo"),
                     QStringLiteral("registro"));
}

QString settingsKey(const QString &key)
{
    // For example, "SOFTWARE\\Microsoft\\Internet
    // Explorer\\Main\\FeatureControl\\FEATURE_96DPI_PIXEL" becomes that path with slashes,
    // followed by "/Tarvelo.exe".
    return QString(key).replace(QLatin1Char('\\'), QLatin1Char('/')) + QLatin1Char('/')
        + QLatin1String(kValueName);
}

} // namespace

void writeValues()
{
    QSettings settings = userSettings();
    settings.setValue(settingsKey(kFeatureControl + QStringLiteral("FEATURE_BROWSER_EMULATION")), 12001);
    settings.setValue(settingsKey(kFeatureControl + QStringLiteral("FEATURE_96DPI_PIXEL")), 1);
    settings.setValue(settingsKey(kFeatureControl + QStringLiteral("FEATURE_GPU_RENDERING")), 1);
    // Forces the values out to the file now rather than when `settings` is destroyed.
    settings.sync();
}

int readValue(const QString &key)
{
    bool ok = false;
    const int value = userSettings().value(settingsKey(key)).toInt(&ok);
    // An absent key gives an invalid QVariant, and a value that is not a number also fails toInt.
    // Both cases yield -1.
    return ok ? value : -1;
}

} // namespace featurecontrol
