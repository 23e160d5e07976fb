/*
 * Parses a storage connection string into a StorageAccount. The text is split into settings keyed
 * by lower-case name. Protocol, account name and key are then checked in that order, and the first
 * failure throws. Each endpoint is then taken from an explicit setting or derived from protocol,
 * account name and endpoint suffix. Error messages name the setting but never include its value.
 */
#include "StorageAccount.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>

namespace tarvelo::cloud {

bool StorageAccount::isComplete() const
{
    // Protocol and queueEndpoint are not required here.
    return !accountName.isEmpty() && !accountKey.isEmpty() && !tableEndpoint.isEmpty()
           && !blobEndpoint.isEmpty();
}

namespace {

QString errorText(const QString &what)
{
    return QStringLiteral("La cadena de conexión del almacenamiento %1").arg(what);
}

// Settings by lower-case key. The text of a part is never quoted in a message: it may be the key.
QHash<QString, QString> splitSettings(const QString &text)
{
    QHash<QString, QString> settings;
    // Empty segments, such as those from ";;" or a trailing ';', are dropped, and whitespace-only
    // ones are skipped below.
    const QStringList parts = text.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        if (part.trimmed().isEmpty())
            continue;
        const qsizetype equals = part.indexOf(QLatin1Char('='));
        // -1 means there is no '=' and 0 means an empty name; both throw.
        if (equals <= 0)
            throw ConnectionStringError(errorText(QStringLiteral("tiene una parte que no es «nombre=valor».")));
        // Only the first '=' splits, so a value may itself contain '=', as Base64 padding does. A
        // repeated key replaces the earlier one in the hash, so the last one wins.
        settings.insert(part.left(equals).trimmed().toLower(), part.mid(equals + 1).trimmed());
    }
    return settings;
}

bool isBase64Key(const QString &key)
{
    // Decoding aborts on any character outside the Base64 alphabet, and a key that decodes to
    // nothing is refused as well.
    const auto decoded = QByteArray::fromBase64Encoding(key.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded && !decoded.decoded.isEmpty();
}

QString endpoint(const QHash<QString, QString> &settings, const QString &name, const QString &service,
                 const QString &protocol, const QString &account)
{
    // Looked up in lower case to match the keys splitSettings stores.
    QString url = settings.value(name.toLower());
    if (url.isEmpty()) {
        const QString suffix = settings.value(QStringLiteral("endpointsuffix"), QStringLiteral("core.windows.net"));
        return QStringLiteral("%1://%2.%3.%4").arg(protocol, account, service, suffix);
    }
    if (!url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        && !url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        throw ConnectionStringError(errorText(QStringLiteral("tiene un %1 que no es una dirección http o https.").arg(name)));
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

} // namespace

StorageAccount StorageAccount::fromConnectionString(const QString &text)
{
    // Whitespace-only text is caught before splitting, so it gets its own message rather than a
    // missing-AccountName one.
    if (text.trimmed().isEmpty())
        throw ConnectionStringError(errorText(QStringLiteral("está vacía.")));
    const QHash<QString, QString> settings = splitSettings(text);

    StorageAccount account;
    // Lower-cased, so "HTTPS" is accepted. The default is https.
    account.protocol = settings.value(QStringLiteral("defaultendpointsprotocol"), QStringLiteral("https")).toLower();
    if (account.protocol != QLatin1String("https") && account.protocol != QLatin1String("http"))
        throw ConnectionStringError(errorText(QStringLiteral("tiene un DefaultEndpointsProtocol que no es http ni https.")));
    account.accountName = settings.value(QStringLiteral("accountname"));
    if (account.accountName.isEmpty())
        throw ConnectionStringError(errorText(QStringLiteral("no tiene AccountName.")));
    account.accountKey = settings.value(QStringLiteral("accountkey"));
    if (account.accountKey.isEmpty())
        throw ConnectionStringError(errorText(QStringLiteral("no tiene AccountKey.")));
    if (!isBase64Key(account.accountKey))
        throw ConnectionStringError(errorText(QStringLiteral("tiene un AccountKey que no es Base64 válido.")));

    account.tableEndpoint = endpoint(settings, QStringLiteral("TableEndpoint"), QStringLiteral("table"),
                                     account.protocol, account.accountName);
    account.blobEndpoint = endpoint(settings, QStringLiteral("BlobEndpoint"), QStringLiteral("blob"),
                                    account.protocol, account.accountName);
    // The queue endpoint is filled in even though isComplete does not require it.
    account.queueEndpoint = endpoint(settings, QStringLiteral("QueueEndpoint"), QStringLiteral("queue"),
                                     account.protocol, account.accountName);
    return account;
}

} // namespace tarvelo::cloud
