#pragma once

#include "data/TDataModuleMain.h"
#include "platform/cloud/CloudRow.h"
#include "platform/cloud/StorageAccount.h"

#include <QString>

#include <functional>
#include <memory>

namespace tarvelo::test {

// Ends the data module's workers before it goes, as the program does.
struct DataModuleDeleter {
    void operator()(TDataModuleMain *module) const;
};
using DataModulePtr = std::unique_ptr<TDataModuleMain, DataModuleDeleter>;

// A data module whose program folder (and so data folder, with no cfg.ini) is `folder`; its
// pulls start exactly where the last complete one began (no overlap).
DataModulePtr createDataModule(const QString &folder);

// While it lives, the data module reaches the table service at `endpoint` (a proxy in front of
// it, or an address where nothing answers); its own endpoint comes back when it goes, also when
// an assertion ends the test early.
class ScopedTableEndpoint {
public:
    ScopedTableEndpoint(TDataModuleMain &module, const QString &endpoint);
    ~ScopedTableEndpoint();
    ScopedTableEndpoint(const ScopedTableEndpoint &) = delete;
    ScopedTableEndpoint &operator=(const ScopedTableEndpoint &) = delete;

private:
    TDataModuleMain &m_module;
    QString m_own;
};

// A user name no other test uses: lower case, e-mail form.
QString uniqueUserName(const QString &stem = QStringLiteral("u"));

// Waits (running the event loop, which the end of the pull needs) until the sync-done flag is 1.
// False on time-out.
bool waitForSync(TDataModuleMain &module, int timeoutMs = 120000);

// Runs CreateAccount and waits until the copy worker has ended. False on time-out.
bool createAccountAndWait(TDataModuleMain &module, const QString &user, const QString &pass,
                          int timeoutMs = 120000);

// Creates the account, logs in to it and waits for the first pull. False when any step fails.
bool loginToNewAccount(TDataModuleMain &module, const QString &user, const QString &pass = QStringLiteral("clave"));

// Saves `password` as the logged-in account's mail password, sealed as the settings dialog
// saves it, into the local settings row and the cloud. False when the cloud refused.
bool saveMailPassword(TDataModuleMain &module, const QString &password);

// Inserts `count` entities into `table` under `partition`; `fill(i, row)` adds the properties
// of entity i (PartitionKey and RowKey are set). Returns how many the service accepted.
int insertEntities(const cloud::StorageAccount &account, const QString &table, const QString &partition,
                   int count, const std::function<void(int, cloud::CloudRow &)> &fill);

// A contact of the template's schema, numbered i.
void fillContact(int i, cloud::CloudRow &row);
// An event of the template's schema, numbered i.
void fillEvent(int i, cloud::CloudRow &row);

// Every entity of `table` under `partition`, all pages.
cloud::CloudRowList allEntities(const cloud::StorageAccount &account, const QString &table,
                                const QString &partition);

// Rows of the local table `table`.
int localRowCount(TDataModuleMain &module, const QString &table);

} // namespace tarvelo::test
