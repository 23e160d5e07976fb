/*
 * Reads the test storage account from the environment and builds table and container names unique
 * to each call, from a cleaned stem and 16 characters of a fresh UUID.
 */
#include "CloudTestEnv.h"

#include <QUuid>

namespace tarvelo::test {

bool CloudTestEnv::account(cloud::StorageAccount &account, QString &error)
{
    const QString text = qEnvironmentVariable("TARVELO_STORAGE_CONNECTION");
    // An unset variable and an empty one both end here, with a hint on how to set it.
    if (text.isEmpty()) {
        error = QStringLiteral("TARVELO_STORAGE_CONNECTION is not set: start the local cloud with "
                               "scripts/services.sh start and export the settings of scripts/services.sh env.");
        return false;
    }
    try {
        account = cloud::StorageAccount::fromConnectionString(text);
        return true;
    } catch (const cloud::ConnectionStringError &e) {
        error = QStringLiteral("TARVELO_STORAGE_CONNECTION cannot be read: %1").arg(e.message());
        return false;
    }
}

namespace {

QString lettersAndDigits(const QString &text)
{
    QString kept;
    for (const QChar c : text) {
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
            kept += c;
    }
    return kept;
}

QString randomPart()
{
    // Id128 is the 32 hex digits without braces or dashes; the first 16 are kept.
    return QUuid::createUuid().toString(QUuid::Id128).left(16);
}

} // namespace

QString CloudTestEnv::uniqueTableName(const QString &stem)
{
    // At most 1 + 40 + 16 = 57 characters; stem "my-test" gives "tmytest" followed by the random
    // part.
    return QStringLiteral("t") + lettersAndDigits(stem).left(40) + randomPart();
}

QString CloudTestEnv::uniqueContainerName(const QString &stem)
{
    return QStringLiteral("c") + lettersAndDigits(stem).toLower().left(40) + randomPart();
}

} // namespace tarvelo::test
