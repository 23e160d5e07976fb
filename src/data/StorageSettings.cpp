/*
 * Finds the storage account's connection string and turns it into a StorageAccount. The
 * TARVELO_STORAGE_CONNECTION environment variable wins when its trimmed text is non-empty.
 * Otherwise key ConnectionString in section [Storage] of tarvelo.ini is used, and an unreadable
 * file is an error of its own.
 */
#include "StorageSettings.h"

#include "platform/util/IniFile.h"

#include <QDir>

using tarvelo::cloud::ConnectionStringError;
using tarvelo::cloud::StorageAccount;

StorageAccount loadStorageAccount(const QString &settingsFolder)
{
    QString text = qEnvironmentVariable("TARVELO_STORAGE_CONNECTION").trimmed();
    if (text.isEmpty()) {
        const QString file = QDir(settingsFolder).filePath(QStringLiteral("tarvelo.ini"));
        const tarvelo::util::IniFile ini(file);
        // The file is checked only when the environment gives nothing, so a broken tarvelo.ini
        // goes unnoticed while the variable is set.
        if (!ini.readOk())
            throw ConnectionStringError(QStringLiteral("No se puede leer el archivo de configuración %1: %2")
                                            .arg(QDir::toNativeSeparators(file), ini.errorString()));
        text = ini.value(QStringLiteral("Storage"), QStringLiteral("ConnectionString")).trimmed();
    }
    // A value of only spaces trims to empty and lands here with the "not configured" message.
    if (text.isEmpty())
        throw ConnectionStringError(QStringLiteral(
            "No hay cuenta de almacenamiento configurada. Indique la cadena de conexión en la variable "
            "TARVELO_STORAGE_CONNECTION o en la clave ConnectionString de la sección [Storage] de "
            "tarvelo.ini, junto al programa."));
    // Parsing is left to StorageAccount::fromConnectionString. Any error it throws passes straight
    // to the caller.
    return StorageAccount::fromConnectionString(text);
}
