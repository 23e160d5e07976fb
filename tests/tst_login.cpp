// Login, stored passwords, account creation, the display formats and the scrambling of the
// remembered login, against the local cloud with the template partition loaded.

#include "support/AccountFixture.h"
#include "support/CloudTestEnv.h"
#include "support/FaultProxy.h"
#include "support/ScopedEnvironment.h"

#include "data/SecuritySettings.h"
#include "data/TDataModuleMain.h"
#include "platform/cloud/TableClient.h"
#include "platform/dataset/DatabaseBackup.h"
#include "platform/util/PasswordHash.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sodium.h>

using namespace tarvelo::test;
using tarvelo::cloud::CloudRow;
using tarvelo::cloud::StorageAccount;
using tarvelo::cloud::TableClient;
namespace password_hash = tarvelo::util::password_hash;

namespace {

// Exercises the data module's login path against a live cloud table store: refused and accepted
// logins, the guest partition and its two passwords, account creation that copies template tables,
// salted Argon2id storage with its upgrade from plain text and refusal of over-costly hashes, and
// the reversible scrambling of the remembered login. initTestCase needs the cloud and creates one
// shared account that later slots log in with or read back. Most slots build a fresh module in its
// own temporary folder, so no local state carries from one to the next. The helpers in this
// namespace write tarvelo.ini, point an account at a dead port, and read rows straight from the
// tables to check what the module stored.
const QString kGuest = QStringLiteral("vask");

// Creates or truncates tarvelo.ini in `folder` with a "[Security]" header followed by the given
// lines, which must carry their own CRLF endings. A failing QVERIFY here returns only from this
// helper; the calling test is marked failed but keeps running.
void writeTarveloIni(const QString &folder, const QByteArray &security)
{
    QFile f(QDir(folder).filePath(QStringLiteral("tarvelo.ini")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[Security]\r\n" + security);
}

// A cloud that answers nothing: any request throws, so a call that returns proves none was made.
StorageAccount unreachable(StorageAccount account)
{
    // Both endpoints are replaced, so neither table nor blob traffic can reach the real cloud;
    // every other field of the account is left as it was.
    account.tableEndpoint = QStringLiteral("http://127.0.0.1:9/tarvelo");
    account.blobEndpoint = QStringLiteral("http://127.0.0.1:9/tarvelo");
    return account;
}

// Reads every entity of one partition through allEntities and counts them; used to compare a new
// account's copied tables with the guest's.
int entityCount(const StorageAccount &account, const QString &table, const QString &partition)
{
    return int(allEntities(account, table, partition).size());
}

// What the users table keeps for `user`: its Pass, or a null string when there is no row.
QString storedPass(const StorageAccount &account, const QString &user)
{
    // In SYSTEMUSERS the partition key is the user name itself. Only the first row is looked at.
    const tarvelo::cloud::CloudRowList rows = allEntities(account, QStringLiteral("SYSTEMUSERS"), user);
    return rows.isEmpty() ? QString() : rows.first().value(QStringLiteral("Pass"));
}

// The password's hash in the self-describing Argon2id form, never the password itself.
bool isHashOf(const QString &stored, const QString &password)
{
    // Three conditions must all hold: the Argon2id prefix is present, the plain password does not
    // appear inside the stored string, and verify accepts the password against it.
    return stored.startsWith(QStringLiteral("$argon2id$")) && !stored.contains(password)
           && password_hash::verify(stored, password);
}

} // namespace

// Qt Test runs the private slots in declaration order. findPassFromUser and later slots therefore
// rely on m_user, which initTestCase creates, and on m_module, which several slots reuse for
// account creation.
class TestLogin : public QObject {
    Q_OBJECT

private:
    // The cloud account the tests read and write directly through TableClient and allEntities; it
    // is set once in initTestCase.
    StorageAccount m_account;
    // Local folder for m_module; it is removed together with the test object.
    QTemporaryDir m_folder;
    // Shared module for account creation, FindPassFromUser and EncodeDecode. Security settings
    // read into it by one slot stay in effect for the slots that follow.
    DataModulePtr m_module;
    QString m_user; // an account created once for the tests that need one
    // The password mixes a pipe, non-ASCII characters and a space. refusedLoginsLeaveThePartition
    // checks that the same text in lower case is refused.
    const QString m_pass = QStringLiteral("Clave|ñ€ 1");

    // Each call gets its own auto-removing temporary folder, so nothing the module writes locally
    // is seen by another module.
    DataModulePtr freshModule()
    {
        // The folder is heap-allocated because it must outlive this function; the lambda below
        // deletes it when the module object is destroyed.
        QTemporaryDir *dir = new QTemporaryDir;
        dir->setAutoRemove(true);
        DataModulePtr module = createDataModule(dir->path());
        // The folder lives as long as the module.
        QObject::connect(module.get(), &QObject::destroyed, [dir] { delete dir; });
        return module;
    }

private slots:
    void initTestCase()
    {
        StorageAccount account;
        TARVELO_REQUIRE_CLOUD(account);
        m_account = account;
        // The default locale is set before any module is created, so every module built afterwards
        // sees it.
        QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
        QVERIFY(m_folder.isValid());
        m_module = createDataModule(m_folder.path());
        m_user = uniqueUserName(QStringLiteral("login"));
        // Created through the shared module and waited for. Every later test that logs in as
        // m_user, edits its CONFIGURACION row or reads its stored hash depends on this succeeding.
        QVERIFY(createAccountAndWait(*m_module, m_user, m_pass));
    }

    // The shared module is released here, while the test object still exists and before m_folder
    // is removed along with it.
    void cleanupTestCase() { m_module.reset(); }

    void apostropheIsRefusedWithoutARequest_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("pass");
        // Each row puts the apostrophe in a different place; the last one is the guest login with
        // a stray quote added.
        QTest::newRow("in the user") << "o'brien@x.es" << "clave";
        QTest::newRow("in the password") << "a@x.es" << "cla've";
        QTest::newRow("guest with a quote") << "vask" << "vask'";
    }

    void apostropheIsRefusedWithoutARequest()
    {
        QFETCH(QString, user);
        QFETCH(QString, pass);
        DataModulePtr module = freshModule();
        // With the unreachable account, any call below that made a request would throw and end the
        // test, so reaching the checks shows the input was refused without going to the cloud.
        module->AzureConnectionInfo->account = unreachable(m_account);
        // Kept so the check below can show that a quote refusal leaves the edit permission
        // untouched, unlike the refused logins in the next test, which set it.
        const bool before = module->bEdit;

        QVERIFY(!module->Login(user, pass, QString()));
        QCOMPARE(module->sPartitionKey, kGuest);
        QCOMPARE(module->bEdit, before);
        // The concatenation still holds the apostrophe, so the lookup must give an empty string
        // without a request.
        QCOMPARE(module->FindPassFromUser(user + pass), QString());
        // CreateAccount also refuses and returns an empty string. bOnProcess staying false shows
        // no background copy was started.
        QCOMPARE(module->CreateAccount(user, pass), QString());
        QVERIFY(!module->bOnProcess);
    }

    void refusedLoginsLeaveThePartition_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("pass");
        // An empty user with a non-empty password stands for the shared account, which the test
        // fills in. The last row, with both fields empty, is passed on as it is.
        QTest::newRow("wrong password") << QString() << "otra";
        QTest::newRow("password in another case") << QString() << "clave|ñ€ 1";
        QTest::newRow("no such user") << "nadie@prueba.local" << "x";
        QTest::newRow("guest, other password") << "vask" << "otra";
        QTest::newRow("empty") << "" << "";
    }

    void refusedLoginsLeaveThePartition()
    {
        QFETCH(QString, user);
        QFETCH(QString, pass);
        if (user.isEmpty() && !pass.isEmpty())
            user = m_user;
        DataModulePtr module = freshModule();
        QVERIFY(!module->Login(user, pass, QString()));
        // Whatever was refused, the module stays in the guest partition it started in.
        QCOMPARE(module->sPartitionKey, kGuest);
        // Every attempt past the quote test sets the permission; only the published guest
        // password takes it away.
        QVERIFY(module->bEdit);
        QCOMPARE(module->FDSQLiteBackup->Tag(), 0); // no pull started
    }

    void userLogsInAndFormatsAreBuilt_data()
    {
        QTest::addColumn<int>("decimals");      // DecimalesMoneda; -1: null
        QTest::addColumn<int>("totalDecimals"); // DecimalesTotalMoneda
        QTest::addColumn<QString>("money");
        QTest::addColumn<QString>("moneyTotal");
        // Example: in the "2 and 3" row, two money decimals give "#,##0.00 €" and three total
        // decimals give "#,##0.000 €". A count of 0 leaves nothing after the point. In the third
        // row, both a missing DecimalesMoneda and a negative total give that zero-decimal form.
        QTest::newRow("0 and 2") << 0 << 2 << QStringLiteral("#,##0. €;;\"\"") << QStringLiteral("#,##0.00 €;;\"\"");
        QTest::newRow("2 and 3") << 2 << 3 << QStringLiteral("#,##0.00 €;;\"\"") << QStringLiteral("#,##0.000 €;;\"\"");
        QTest::newRow("null and negative") << -1 << -2 << QStringLiteral("#,##0. €;;\"\"") << QStringLiteral("#,##0. €;;\"\"");
    }

    void userLogsInAndFormatsAreBuilt()
    {
        QFETCH(int, decimals);
        QFETCH(int, totalDecimals);
        QFETCH(QString, money);
        QFETCH(QString, moneyTotal);

        // The account's settings row, as the settings dialog would have saved it.
        const tarvelo::cloud::CloudRowList settings = allEntities(m_account, QStringLiteral("CONFIGURACION"), m_user);
        // The shared account is expected to hold exactly one settings row, which initTestCase's
        // account creation copied.
        QCOMPARE(settings.size(), 1);
        CloudRow row = settings.first();
        // The service-kept Timestamp column is dropped from the row before it is written back.
        row.deleteColumn(QStringLiteral("Timestamp"));
        if (decimals < 0)
            row.deleteColumn(QStringLiteral("DecimalesMoneda"));
        else
            row.setColumn(QStringLiteral("DecimalesMoneda"), QString::number(decimals) + QStringLiteral(".0"),
                          QStringLiteral("Edm.Double"));
        row.setColumn(QStringLiteral("DecimalesTotalMoneda"), QString::number(totalDecimals) + QStringLiteral(".0"),
                      QStringLiteral("Edm.Double"));
        // The row is written before the fresh module logs in, so the login reads these values.
        QVERIFY(TableClient(m_account).updateEntity(QStringLiteral("CONFIGURACION"), row));

        DataModulePtr module = freshModule();
        // Another remembered user: the settings row comes whole, not over an earlier backup.
        QVERIFY(module->Login(m_user, m_pass, QStringLiteral("otro@prueba.local")));
        QCOMPARE(module->sPartitionKey, m_user);
        QVERIFY(module->bEdit);
        QCOMPARE(module->sMoneyFormat, money);
        QCOMPARE(module->sMoneyTotalFormat, moneyTotal);
        // The percent format does not depend on the settings row and is the same in every row of
        // the data.
        QCOMPARE(module->sPercent2d, QStringLiteral("#0.## %;;\"\""));
        // The account's own schema entities, and only those.
        QCOMPARE(module->ListSchemas.size(), 10);
        for (const CloudRow &schema : module->ListSchemas)
            QCOMPARE(schema.value(QStringLiteral("PartitionKey")), m_user);
        // The test ends only after waitForSync reports that the module's sync has finished.
        QVERIFY(waitForSync(*module));
    }

    // Published password: read-only, and only with the guest's users row (seeded). Hidden
    // password: editing, without any users row (there is none with that password).
    void guestAccount_data()
    {
        QTest::addColumn<QByteArray>("environment"); // TARVELO_EDIT_PASSWORD; null: unset
        QTest::addColumn<QByteArray>("ini");         // [Security] lines of tarvelo.ini
        QTest::addColumn<QString>("pass");
        QTest::addColumn<bool>("enters");
        QTest::addColumn<bool>("edits");
        // Example: in "environment replaces the file", the environment holds "otra-clave" and the
        // file holds "quorf". Logging in with "quorf" does not enter, because the file value is
        // not used once the environment is set. bEdit stays true, as it does for every attempt
        // refused past the quote check.
        QTest::newRow("published") << QByteArray() << QByteArray("EditPassword=quorf\r\n") << "vask" << true << false;
        QTest::newRow("hidden from tarvelo.ini") << QByteArray() << QByteArray("EditPassword=quorf\r\n") << "quorf" << true << true;
        QTest::newRow("hidden from the environment") << QByteArray("otra-clave") << QByteArray("EditPassword=quorf\r\n")
                                                     << "otra-clave" << true << true;
        QTest::newRow("environment replaces the file") << QByteArray("otra-clave") << QByteArray("EditPassword=quorf\r\n")
                                                       << "quorf" << false << true;
        QTest::newRow("no setting: nothing opens") << QByteArray() << QByteArray() << "quorf" << false << true;
        QTest::newRow("empty setting: nothing opens") << QByteArray() << QByteArray("EditPassword=\r\n") << ""
                                                      << false << true;
    }

    void guestAccount()
    {
        QFETCH(QByteArray, environment);
        QFETCH(QByteArray, ini);
        QFETCH(QString, pass);
        QFETCH(bool, enters);
        QFETCH(bool, edits);
        // The edit-password variable is set from the row; a null array leaves it unset, as the
        // column comment states.
        ScopedEnvironment env("TARVELO_EDIT_PASSWORD", environment);
        QTemporaryDir program;
        writeTarveloIni(program.path(), ini);

        DataModulePtr module = freshModule();
        // Settings come from this temporary program folder, so each row decides the edit password
        // exactly.
        module->readSecuritySettings(program.path());
        QCOMPARE(module->Login(kGuest, pass, QString()), enters);
        QCOMPARE(module->bEdit, edits);
        QCOMPARE(module->sPartitionKey, kGuest);
        // The sync is waited for only when the login entered. The guest's local PAISES table must
        // then hold the 54 seeded rows that the creation test also counts.
        if (enters) {
            QVERIFY(waitForSync(*module));
            QCOMPARE(localRowCount(*module, QStringLiteral("PAISES")), 54);
        }
    }

    void findPassFromUser()
    {
        // The stored hash, which tells that the account exists.
        QVERIFY(isHashOf(m_module->FindPassFromUser(m_user), m_pass));
        // The guest's stored hash verifies against the guest name itself, the published password.
        QVERIFY(isHashOf(m_module->FindPassFromUser(kGuest), kGuest));
        // Lookups match the case exactly: the upper-cased name finds nothing, and neither do an
        // unknown name and an empty one.
        QCOMPARE(m_module->FindPassFromUser(m_user.toUpper()), QString());
        QCOMPARE(m_module->FindPassFromUser(QStringLiteral("nadie@prueba.local")), QString());
        QCOMPARE(m_module->FindPassFromUser(QString()), QString());
    }

    void createAccountCopiesTheSevenTables()
    {
        const QString user = uniqueUserName(QStringLiteral("alta"));
        // The call does not wait. The flag checked next shows the copy is running in the
        // background, and QTRY then polls for up to two minutes until it falls.
        m_module->CreateAccount(user, QStringLiteral("secreta"));
        // It returns before anything has been copied.
        QVERIFY(m_module->bOnProcess);
        QTRY_VERIFY_WITH_TIMEOUT(!m_module->bOnProcess, 120000);
        // After the copy, sTableSync names ACTIVIDADES, the last of the seven tables listed below.
        QCOMPARE(QString(m_module->sTableSync), QStringLiteral("ACTIVIDADES"));

        const tarvelo::cloud::CloudRowList users = allEntities(m_account, QStringLiteral("SYSTEMUSERS"), user);
        QCOMPARE(users.size(), 1);
        QCOMPARE(users.first().value(QStringLiteral("RowKey")), user);
        QVERIFY(isHashOf(users.first().value(QStringLiteral("Pass")), QStringLiteral("secreta")));

        // The seven template tables must have as many rows in the new partition as in the guest's.
        // The four tables in the second loop are not copied and must stay empty.
        const QStringList copied = {"CONFIGURACION", "SCHEMA", "SCRIPTS", "INFORMES", "PAISES", "PROVINCIAS", "ACTIVIDADES"};
        for (const QString &table : copied)
            QVERIFY2(entityCount(m_account, table, user) == entityCount(m_account, table, kGuest), qPrintable(table));
        // Absolute counts pin the template as well: 54 PAISES rows and 10 SCHEMA rows, the same
        // numbers the login and guest tests expect.
        QCOMPARE(entityCount(m_account, QStringLiteral("PAISES"), user), 54);
        QCOMPARE(entityCount(m_account, QStringLiteral("SCHEMA"), user), 10);
        for (const QString &table : {QStringLiteral("CAMPOS"), QStringLiteral("CONTACTOS"), QStringLiteral("EVENTOS"),
                                     QStringLiteral("BINARIOS")})
            QVERIFY2(entityCount(m_account, table, user) == 0, qPrintable(table));

        // FindPassFromUser returns the stored Pass value unchanged, the hash itself.
        QCOMPARE(m_module->FindPassFromUser(user), users.first().value(QStringLiteral("Pass")));
    }

    // Salted: one password gives another stored value in every account (and at every change),
    // and each verifies only its own password.
    void passwordsAreStoredAsSaltedHashes()
    {
        const QString other = uniqueUserName(QStringLiteral("sal"));
        QVERIFY(createAccountAndWait(*m_module, other, m_pass));
        const QString first = storedPass(m_account, m_user);
        const QString second = storedPass(m_account, other);
        QVERIFY(isHashOf(first, m_pass));
        QVERIFY(isHashOf(second, m_pass));
        // The same password in two accounts gives two different strings, which only a per-hash
        // salt produces.
        QVERIFY(first != second);
        // A password one character off from the right one must not verify.
        QVERIFY(!password_hash::verify(second, QStringLiteral("Clave|ñ€ 2")));
        QVERIFY(!password_hash::verify(second, QString()));

        // Changing to the very same password still writes a fresh hash, checked just below.
        QVERIFY(m_module->ChangePassword(other, m_pass));
        const QString changed = storedPass(m_account, other);
        QVERIFY(isHashOf(changed, m_pass));
        QVERIFY(changed != second);

        DataModulePtr module = freshModule();
        // A fresh module logs in against the changed row: the wrong password is refused and the
        // right one is accepted.
        QVERIFY(!module->Login(other, QStringLiteral("Clave|ñ€ 2"), QString()));
        QVERIFY(module->Login(other, m_pass, QString()));
        QVERIFY(waitForSync(*module));
    }

    // An account made before passwords were hashed keeps the password itself: a wrong one is
    // refused and leaves the row alone, the right one logs in once by comparison and the row
    // then holds its hash, with which the next login goes.
    void plainTextRowLogsInOnceAndIsUpgraded()
    {
        const QString user = uniqueUserName(QStringLiteral("antigua"));
        const QString pass = QStringLiteral("Antigua clave ñ");
        QVERIFY(createAccountAndWait(*m_module, user, pass));
        // Overwrites the users row with the password in clear, the form an account made before
        // hashing would hold.
        QVERIFY(TableClient(m_account).updateEntity(
            QStringLiteral("SYSTEMUSERS"),
            CloudRow(QList<tarvelo::cloud::CloudColumn>{{QStringLiteral("PartitionKey"), user, {}},
                                                        {QStringLiteral("RowKey"), user, {}},
                                                        {QStringLiteral("Pass"), pass, {}}})));

        // The wrong passwords differ only in case, lack the last word, or are empty. After each
        // refusal the clear-text row must be left exactly as it was.
        for (const QString &wrong : {QStringLiteral("antigua clave ñ"), QStringLiteral("Antigua clave"), QString()}) {
            DataModulePtr module = freshModule();
            QVERIFY2(!module->Login(user, wrong, QString()), qPrintable(wrong));
            QCOMPARE(storedPass(m_account, user), pass);
        }
        {
            DataModulePtr module = freshModule();
            QVERIFY(module->Login(user, pass, QString()));
            QCOMPARE(module->sPartitionKey, user);
            QVERIFY(waitForSync(*module));
        }
        // After the single successful login, the row holds a hash of the same password instead of
        // the text.
        QVERIFY(isHashOf(storedPass(m_account, user), pass));
        DataModulePtr module = freshModule();
        QVERIFY(module->Login(user, pass, QString()));
        QVERIFY(waitForSync(*module));
    }

    // A login that stores the upgraded hash while the password is changed on another machine
    // keeps the new password, whether the change came before or after the row was read for the
    // rewrite; the old password no longer opens the account.
    void hashUpgradeRacingAPasswordChangeKeepsTheNewPassword_data()
    {
        // Selects which SYSTEMUSERS query through the proxy triggers the concurrent change: the
        // first one, the login's check, or the second one, the read made before rewriting the row.
        QTest::addColumn<int>("changedAfterRead"); // the users-table read after which it changes
        QTest::newRow("after the check") << 1;
        QTest::newRow("after the read for the rewrite") << 2;
    }

    void hashUpgradeRacingAPasswordChangeKeepsTheNewPassword()
    {
        QFETCH(int, changedAfterRead);
        const QString user = uniqueUserName(QStringLiteral("carrera"));
        const QString oldPass = QStringLiteral("Clave vieja");
        const QString newPass = QStringLiteral("Clave nueva");
        QVERIFY(createAccountAndWait(*m_module, user, oldPass));
        const auto usersRow = [&](const QString &pass) {
            return CloudRow(QList<tarvelo::cloud::CloudColumn>{{QStringLiteral("PartitionKey"), user, {}},
                                                               {QStringLiteral("RowKey"), user, {}},
                                                               {QStringLiteral("Pass"), pass, {}}});
        };
        // Kept from before passwords were hashed: the login upgrades it.
        QVERIFY(TableClient(m_account).updateEntity(QStringLiteral("SYSTEMUSERS"), usersRow(oldPass)));

        // Only the fresh module's table traffic goes through this proxy. The callback writes
        // straight to the cloud, outside the proxy, standing in for the other machine.
        FaultProxy proxy(m_account.tableEndpoint);
        // Hashed once up front, so the value expected in the row afterwards is known exactly.
        const QString changed = password_hash::hash(newPass);
        proxy.afterQuery("/SYSTEMUSERS", changedAfterRead, [&] {
            TableClient(m_account).updateEntity(QStringLiteral("SYSTEMUSERS"), usersRow(changed));
        });
        {
            DataModulePtr module = freshModule();
            module->AzureConnectionInfo->account.tableEndpoint = proxy.endpoint();
            QVERIFY(module->Login(user, oldPass, QString())); // right when it was checked
            QVERIFY(waitForSync(*module));
        }
        // The login's upgrade must not overwrite the newer hash: the row holds exactly `changed`,
        // so the old password fails and the new one works.
        QCOMPARE(storedPass(m_account, user), changed);
        DataModulePtr module = freshModule();
        QVERIFY(!module->Login(user, oldPass, QString()));
        QVERIFY(module->Login(user, newPass, QString()));
        QVERIFY(waitForSync(*module));
    }

    // A stored hash is written by whoever holds the storage key: one that names costs beyond a
    // few times the program's own is not tried, so it can neither let anyone in nor hold the
    // login, even with the right password. One at the bound is tried, and made again with the
    // program's costs.
    void costlyHashIsNotTried()
    {
        const QString user = uniqueUserName(QStringLiteral("costosa"));
        const QString pass = QStringLiteral("Clave costosa");
        QVERIFY(createAccountAndWait(*m_module, user, pass));
        const QString own = storedPass(m_account, user);
        QVERIFY(isHashOf(own, pass));
        // Builds a real Argon2id string for `pass` with the chosen passes and memory through
        // libsodium. crypto_pwhash_str_alg returns nonzero when it cannot compute the hash, and
        // the test then aborts.
        const auto hashWithCosts = [&](unsigned long long passes, size_t bytes) {
            const QByteArray secret = pass.toUtf8();
            char out[crypto_pwhash_STRBYTES];
            if (crypto_pwhash_str_alg(out, secret.constData(), size_t(secret.size()), passes, bytes,
                                      crypto_pwhash_ALG_ARGON2ID13) != 0)
                qFatal("no memory for a test hash");
            return QString::fromLatin1(out);
        };
        QString forged = own; // the same salt and digest, with 4 GiB of memory and 100,000 passes named
        // Only the m= and t= fields are rewritten, so the string keeps its form, salt and digest
        // while naming far higher costs.
        forged.replace(QRegularExpression(QStringLiteral("m=\\d+,t=\\d+")), QStringLiteral("m=4194304,t=100000"));
        struct Case {
            const char *name;
            QString stored;
            bool tried;
        };
        // The first case sits exactly on both maximums and must be tried. Each other case goes
        // over one limit, by one pass, by one MiB (1,048,576 bytes) of memory, or far beyond both,
        // and must be refused without being tried.
        const Case cases[] = {
            {"at the bound", hashWithCosts(password_hash::kMaxOpsLimit, password_hash::kMaxMemLimitBytes), true},
            {"one pass more", hashWithCosts(password_hash::kMaxOpsLimit + 1, password_hash::kMemLimitBytes), false},
            {"one MiB more", hashWithCosts(password_hash::kOpsLimit, password_hash::kMaxMemLimitBytes + (1ul << 20)),
             false},
            {"gigabytes named", forged, false},
        };
        for (const Case &c : cases) {
            QVERIFY(TableClient(m_account).updateEntity(
                QStringLiteral("SYSTEMUSERS"),
                CloudRow(QList<tarvelo::cloud::CloudColumn>{{QStringLiteral("PartitionKey"), user, {}},
                                                            {QStringLiteral("RowKey"), user, {}},
                                                            {QStringLiteral("Pass"), c.stored, {}}})));
            DataModulePtr module = freshModule();
            QVERIFY2(module->Login(user, pass, QString()) == c.tried, c.name);
            if (!c.tried) {
                // A hash that was not tried leaves the row exactly as written, even though the
                // password was right.
                QCOMPARE(storedPass(m_account, user), c.stored);
                continue;
            }
            QVERIFY(waitForSync(*module));
            const QString again = storedPass(m_account, user);
            // After a tried login the row is rehashed with the program's own costs, so needsRehash
            // reports nothing left to do.
            QVERIFY2(isHashOf(again, pass) && !password_hash::needsRehash(again), qPrintable(again));
        }
    }

    // However the cloud fails, the flag that keeps the login dialog open comes down.
    void createAccountAlwaysClearsTheFlag()
    {
        DataModulePtr module = freshModule();
        module->AzureConnectionInfo->account = unreachable(m_account);
        // The failure may come as an exception from the call itself or later in the background
        // work. Either way bOnProcess must end false: at once in the first case, within two
        // minutes in the second.
        try {
            module->CreateAccount(uniqueUserName(), QStringLiteral("x"));
        } catch (const std::exception &) {
            QVERIFY(!module->bOnProcess);
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(!module->bOnProcess, 120000);
    }

    void encodeDecode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("login") << QStringLiteral("ana@ejemplo.es|clave|con barras");
        QTest::newRow("outside ASCII") << QStringLiteral("josé@ñandú.es|€uro 😀 中文");
        // Sixty-five units is one more than the 64-character key used below, so the last character
        // wraps around to the first key character. The "outside ASCII" row includes an emoji that
        // takes two UTF-16 units.
        QTest::newRow("65 code units") << QString(65, QLatin1Char('x'));
        QTest::newRow("long") << QString(1000, QChar(0x00e9));
    }

    void encodeDecode()
    {
        QFETCH(QString, text);
        // The key variable is cleared so the key from the file applies; securitySettings shows
        // that an empty environment value falls back to the file.
        ScopedEnvironment env("TARVELO_SCRAMBLE_KEY", QByteArray());
        QTemporaryDir program;
        writeTarveloIni(program.path(), "ScrambleKey=0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ!?\r\n");
        m_module->readSecuritySettings(program.path());

        const QString scrambled = m_module->EncodeDecode(text);
        // One scrambled unit comes out for each input unit; applying the function a second time
        // restores the text, as the comparison two lines below checks.
        QCOMPARE(scrambled.size(), text.size());
        if (!text.isEmpty())
            QVERIFY(scrambled != text);
        QCOMPARE(m_module->EncodeDecode(scrambled), text);
        // What the login dialog stores must survive UTF-8.
        QCOMPARE(QString::fromUtf8(scrambled.toUtf8()), scrambled);
        // The 65th unit is scrambled like the first, so the key repeats every 64 units. The first
        // unit is 'x' XORed with the key's first character '0'.
        if (text.size() == 65) {
            QCOMPARE(scrambled.at(64), m_module->EncodeDecode(text.left(1)).at(0));
            QCOMPARE(scrambled.at(0).unicode(), char16_t(u'x' ^ u'0'));
        }
    }

    void encodeDecodeWithoutKeyKeepsNothing()
    {
        ScopedEnvironment env("TARVELO_SCRAMBLE_KEY", QByteArray());
        QTemporaryDir program;
        // The file holds only an edit password, and the environment key is empty, so no scramble
        // key is set at all.
        writeTarveloIni(program.path(), "EditPassword=quorf\r\n");
        m_module->readSecuritySettings(program.path());
        // With no key, the result is empty, so nothing of the login is kept. The shared module
        // keeps this keyless setting for any later slot.
        QCOMPARE(m_module->EncodeDecode(QStringLiteral("ana@ejemplo.es|clave")), QString());
    }

    void securitySettings_data()
    {
        QTest::addColumn<QByteArray>("environmentPassword");
        QTest::addColumn<QByteArray>("environmentKey");
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("key");
        QTest::newRow("none") << QByteArray() << QByteArray() << QByteArray() << "" << "";
        // Key names in the file match regardless of case ("editpassword"), and spaces inside a key
        // value are kept. The environment wins over the file unless its value is empty. A key with
        // a non-ASCII or control character is refused and gives an empty key.
        QTest::newRow("file") << QByteArray() << QByteArray() << QByteArray("editpassword=quorf\r\nScrambleKey=k e y\r\n")
                              << "quorf" << "k e y";
        QTest::newRow("environment first") << QByteArray("p") << QByteArray("k") << QByteArray("EditPassword=quorf\r\nScrambleKey=x\r\n")
                                           << "p" << "k";
        QTest::newRow("empty environment falls back") << QByteArray("") << QByteArray("") << QByteArray("EditPassword=q\r\nScrambleKey=x\r\n")
                                                      << "q" << "x";
        QTest::newRow("key outside ASCII refused") << QByteArray() << QByteArray("clavé") << QByteArray() << "" << "";
        QTest::newRow("key with a control character refused") << QByteArray() << QByteArray() << QByteArray("ScrambleKey=a\tb\r\n")
                                                               << "" << "";
    }

    void securitySettings()
    {
        QFETCH(QByteArray, environmentPassword);
        QFETCH(QByteArray, environmentKey);
        QFETCH(QByteArray, ini);
        QFETCH(QString, password);
        QFETCH(QString, key);
        ScopedEnvironment p("TARVELO_EDIT_PASSWORD", environmentPassword);
        ScopedEnvironment k("TARVELO_SCRAMBLE_KEY", environmentKey);
        QTemporaryDir program;
        // An empty ini column means no file is written at all, as in the "none" row.
        if (!ini.isEmpty())
            writeTarveloIni(program.path(), ini);
        const SecuritySettings settings = SecuritySettings::load(program.path());
        QCOMPARE(settings.editPassword, password);
        QCOMPARE(settings.scrambleKey, key);
    }

    // The template shipped with the program holds the values the scripts install.
    void settingsTemplate()
    {
        ScopedEnvironment p("TARVELO_EDIT_PASSWORD", QByteArray());
        ScopedEnvironment k("TARVELO_SCRAMBLE_KEY", QByteArray());
        // Reads the config folder from the source tree, the template shipped with the program; its
        // key has 64 characters, the same length as the key in encodeDecode.
        const SecuritySettings settings = SecuritySettings::load(QStringLiteral(TARVELO_SOURCE_DIR "/config"));
        QCOMPARE(settings.editPassword, QStringLiteral("quorf"));
        QCOMPARE(settings.scrambleKey.size(), 64);
    }
};

QTEST_MAIN(TestLogin)
#include "tst_login.moc"
