#pragma once

#include "platform/cloud/StorageAccount.h"

#include <QString>
#include <QTest>

namespace tarvelo::test {

// The local cloud for tests: the account comes from TARVELO_STORAGE_CONNECTION (set by
// `scripts/services.sh env`), and every test gets table and container names of its own.
class CloudTestEnv {
public:
    // The account of TARVELO_STORAGE_CONNECTION; false with `error` filled when the variable is
    // missing or cannot be read. Test functions use TARVELO_REQUIRE_CLOUD instead.
    static bool account(cloud::StorageAccount &account, QString &error);

    // A table name no other test or test run uses: `stem` (letters and digits kept) and a
    // random part; starts with a letter, at most 63 characters.
    static QString uniqueTableName(const QString &stem = QStringLiteral("t"));

    // A container name no other test or test run uses: lower-case letters and digits.
    static QString uniqueContainerName(const QString &stem = QStringLiteral("c"));
};

} // namespace tarvelo::test

// Fills `account` from the environment, or fails the calling test function with the reason.
#define TARVELO_REQUIRE_CLOUD(account)                                                   \
    do {                                                                                 \
        QString cloudEnvError_;                                                          \
        if (!tarvelo::test::CloudTestEnv::account((account), cloudEnvError_))           \
            QFAIL(qPrintable(cloudEnvError_));                                           \
    } while (false)
