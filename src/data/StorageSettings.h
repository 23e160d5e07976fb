#pragma once

#include "platform/cloud/StorageAccount.h"

#include <QString>

// Where the storage account comes from: the environment variable TARVELO_STORAGE_CONNECTION,
// else key ConnectionString of section [Storage] in "tarvelo.ini" in `settingsFolder` (the
// executable's folder). Throws tarvelo::cloud::ConnectionStringError with a Spanish message when
// neither holds a connection string or the one found is malformed.
tarvelo::cloud::StorageAccount loadStorageAccount(const QString &settingsFolder);
