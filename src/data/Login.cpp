// Login, stored password hashes, account creation and the scrambling of the remembered login.

#include "TDataModuleMain.h"

#include "SecuritySettings.h"
#include "WorkerThreads.h"

#include "platform/cloud/TableClient.h"
#include "platform/component/Deferred.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/TableObject.h"
#include "platform/util/PasswordHash.h"

#include <QCoreApplication>
#include <QLocale>

using tarvelo::cloud::CloudRow;
using tarvelo::cloud::TableClient;
using tarvelo::cloud::quoteODataValue;
namespace password_hash = tarvelo::util::password_hash;

namespace {

const QString kUsersTable = QStringLiteral("SYSTEMUSERS");
// The cloud's entity operations are case-sensitive; the table was created under this name.
const QString kSchemaTable = QStringLiteral("SCHEMA");

// The filters are built by joining texts; refusing the quote is what keeps them intact.
bool holdsApostrophe(const QString &text)
{
    return text.contains(QLatin1Char('\''));
}

QString partitionFilter(const QString &partition)
{
    return QStringLiteral("PartitionKey eq '%1'").arg(quoteODataValue(partition));
}

// The account's users row: both keys are the user name.
QString userRowFilter(const QString &user)
{
    return partitionFilter(user) + QStringLiteral(" and RowKey eq '%1'").arg(quoteODataValue(user));
}

// The stored Pass replaced by a hash of `password`; the other columns stay. False when the
// service refused.
bool storePasswordHash(TableClient &client, CloudRow row, const QString &password)
{
    row.deleteColumn(QStringLiteral("Timestamp"));
    row.setColumn(QStringLiteral("Pass"), password_hash::hash(password));
    return client.updateEntity(kUsersTable, row);
}

// Stores a hash of `password` in place of `stored`, the Pass just checked against it: only while
// the users row still holds that very value, and against the version read, so that a password
// changed meanwhile on another machine is never put back to the old one. A rewrite that did not
// happen costs nothing but another try at the next login.
void upgradePasswordHash(TableClient &client, const QString &user, const QString &stored, const QString &password)
{
    const auto current = client.readEntity(kUsersTable, user, user);
    if (!current || current->row.value(QStringLiteral("Pass")) != stored)
        return;
    CloudRow row = current->row;
    row.deleteColumn(QStringLiteral("Timestamp"));
    row.setColumn(QStringLiteral("Pass"), password_hash::hash(password));
    client.updateEntity(kUsersTable, row, current->etag); // Stale: changed since it was read; it stays
}

// True when `sPass` is the password of the users row of `sUser`. A row kept from before
// passwords were hashed holds the password itself: it is compared once and then stored as a
// hash, as is a hash made with older costs.
bool passwordMatches(TableClient &client, const QString &sUser, const QString &sPass)
{
    const tarvelo::cloud::CloudRowList rows = client.queryEntities(kUsersTable, userRowFilter(sUser), {}, {}, 1).rows;
    if (rows.isEmpty())
        return false;
    const QString stored = rows.first().value(QStringLiteral("Pass"));
    const bool hashed = password_hash::isHash(stored);
    if (hashed ? !password_hash::verify(stored, sPass) : !password_hash::equalInConstantTime(stored, sPass))
        return false;
    if (!hashed || password_hash::needsRehash(stored))
        upgradePasswordHash(client, sUser, stored, sPass);
    return true;
}

// "#,##0.00 €;;\"\"": the empty third section shows zero as empty text.
QString moneyFormat(int decimals)
{
    return QStringLiteral("#,##0.") + QString(std::max(decimals, 0), QLatin1Char('0')) + QLatin1Char(' ')
        + QLocale().currencySymbol(QLocale::CurrencySymbol) + QStringLiteral(";;\"\"");
}

// A missing settings row or field, or a null one, reads as 0.
int settingAsInteger(const tarvelo::dataset::TableObject *settings, const QString &name)
{
    if (!settings->Active() || settings->IsEmpty())
        return 0;
    const tarvelo::dataset::Field *field = settings->FindField(name);
    return field && !field->IsNull() ? field->AsInteger() : 0;
}

} // namespace

bool TDataModuleMain::Login(const QString &sUser, const QString &sPass, const QString &sLastLogin)
{
    if (holdsApostrophe(sUser + sPass))
        return false;
    // A pull still running reads sPartitionKey: it ends before the partition changes.
    waitForWorkers(false);

    const QString guest = QString::fromLatin1(kTemplatePartition);
    // The hidden password edits the template itself and needs no users row; without the
    // setting nothing opens this way.
    const bool hiddenEdit = sUser == guest && !editPassword().isEmpty()
                            && password_hash::equalInConstantTime(sPass, editPassword());
    TableClient client(AzureConnectionInfo->account);
    const bool entered = hiddenEdit || passwordMatches(client, sUser, sPass);
    bEdit = !(sUser == guest && sPass == guest);
    if (!entered)
        return false;
    sPartitionKey = sUser;
    m_readOnlyAccount = !bEdit;

    ListSchemas = client.queryEntities(kSchemaTable, partitionFilter(sPartitionKey), {}, {}, 1000).rows;
    // Another user than the last one: the account is pulled whole rather than from a copy that
    // may hold someone else's data.
    if (!sLastLogin.isEmpty() && sLastLogin != sUser)
        DeleteCacheLocalSQL();
    OpenQueries();
    unlockMailPassword(sPass);

    sMoneyFormat = moneyFormat(settingAsInteger(Configuracion, QStringLiteral("DecimalesMoneda")));
    sMoneyTotalFormat = moneyFormat(settingAsInteger(Configuracion, QStringLiteral("DecimalesTotalMoneda")));
    sPercent2d = QStringLiteral("#0.## %;;\"\"");
    return true;
}

QString TDataModuleMain::FindPassFromUser(const QString &sUser)
{
    if (holdsApostrophe(sUser))
        return {};
    const tarvelo::cloud::CloudRowList rows =
        TableClient(AzureConnectionInfo->account).queryEntities(kUsersTable, partitionFilter(sUser), {}, {}, 1000).rows;
    return rows.isEmpty() ? QString() : rows.first().value(QStringLiteral("Pass"));
}

QString TDataModuleMain::CreateAccount(const QString &sUser, const QString &sPass)
{
    if (holdsApostrophe(sUser + sPass))
        return {};
    bOnProcess = true;
    try {
        const CloudRow row(QList<tarvelo::cloud::CloudColumn>{{QStringLiteral("PartitionKey"), sUser, {}},
                            {QStringLiteral("RowKey"), sUser, {}},
                            {QStringLiteral("Pass"), password_hash::hash(sPass), {}}});
        // A refusal (the account exists) goes unnoticed: the template is copied all the same.
        TableClient(AzureConnectionInfo->account).insertEntity(kUsersTable, row);
    } catch (...) {
        // The login dialog cannot be closed while the flag is up.
        bOnProcess = false;
        throw;
    }
    WorkerThreads::start(this, [this, sUser] { copyTemplateInBackground(sUser); });
    return {};
}

bool TDataModuleMain::ChangePassword(const QString &sUser, const QString &sPass)
{
    // Anyone who read the guide would know an account's password set to the guest's.
    if (holdsApostrophe(sUser + sPass) || sPass == guestPassword())
        return false;
    TableClient client(AzureConnectionInfo->account);
    const tarvelo::cloud::CloudRowList rows = client.queryEntities(kUsersTable, userRowFilter(sUser), {}, {}, 1).rows;
    if (rows.isEmpty())
        return false;
    return storePasswordHash(client, rows.first(), sPass);
}

// On the worker: the copies count their rows here and reset the progress on the main thread.
void TDataModuleMain::copyTemplateInBackground(const QString &sUser)
{
    static const char *const tables[] = {"CONFIGURACION", "SCHEMA",     "SCRIPTS",    "INFORMES",
                                         "PAISES",        "PROVINCIAS", "ACTIVIDADES"};
    const QString from = QString::fromLatin1(kTemplatePartition);
    for (const char *table : tables) {
        if (m_stopWorkers)
            break;
        try {
            CopyDataFromPartitions(QString::fromLatin1(table), from, sUser);
        } catch (...) {
            // One table's failure ends only that table's copy.
        }
    }
    try {
        tarvelo::component::runOnMainThreadAndWait([this] { bOnProcess = false; });
    } catch (...) {
    }
}

QString TDataModuleMain::EncodeDecode(const QString &Stri)
{
    const QString &key = scrambleKey();
    // Without a key nothing is scrambled, and nothing is given back to store in the clear.
    if (key.isEmpty())
        return {};
    QString result(Stri.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < Stri.size(); ++i)
        result[i] = QChar(char16_t(Stri[i].unicode() ^ key[i % key.size()].unicode()));
    return result;
}

void TDataModuleMain::readSecuritySettings(const QString &programFolder)
{
    const SecuritySettings settings = SecuritySettings::load(programFolder);
    m_editPassword = settings.editPassword;
    m_scrambleKey = settings.scrambleKey;
    m_securityRead = true;
}

const QString &TDataModuleMain::editPassword()
{
    if (!m_securityRead)
        readSecuritySettings(QCoreApplication::applicationDirPath());
    return m_editPassword;
}

const QString &TDataModuleMain::scrambleKey()
{
    if (!m_securityRead)
        readSecuritySettings(QCoreApplication::applicationDirPath());
    return m_scrambleKey;
}
