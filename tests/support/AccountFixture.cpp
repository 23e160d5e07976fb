/*
 * Test helpers around the data module. They create and destroy it and point it at another table
 * endpoint for a scope. They wait on its asynchronous work by spinning the event loop in short
 * slices until a condition holds or a deadline passes. They also fill cloud tables with numbered
 * rows, read a partition back page by page and count local rows.
 */
#include "AccountFixture.h"

#include "platform/cloud/TableClient.h"
#include "platform/dataset/Database.h"
#include "platform/dataset/DatabaseBackup.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/TableObject.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <QUuid>

namespace tarvelo::test {

void DataModuleDeleter::operator()(TDataModuleMain *module) const
{
    if (!module)
        return;
    // Workers are awaited before deletion so none runs on a freed module; a null pointer is
    // ignored.
    module->waitForWorkers(true);
    delete module;
}

DataModulePtr createDataModule(const QString &folder)
{
    DataModulePtr module(new TDataModuleMain(TDataModuleMain::Options{folder}));
    // Tests look at what a pull brings moments after the one before: no margin for clock skew
    // between the service's machines, which here are one.
    module->setPullOverlapSeconds(0);
    return module;
}

ScopedTableEndpoint::ScopedTableEndpoint(TDataModuleMain &module, const QString &endpoint)
    : m_module(module), m_own(module.AzureConnectionInfo->account.tableEndpoint)
{
    m_module.AzureConnectionInfo->account.tableEndpoint = endpoint;
}

ScopedTableEndpoint::~ScopedTableEndpoint()
{
    m_module.AzureConnectionInfo->account.tableEndpoint = m_own;
}

QString uniqueUserName(const QString &stem)
{
    return stem + QUuid::createUuid().toString(QUuid::Id128).left(12) + QStringLiteral("@prueba.local");
}

namespace {

bool spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The condition is checked before the deadline, so one already true returns at once even with
    // a zero time-out.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // Each pass runs a local event loop for about 20 ms, letting the module's queued signals
        // and timers proceed between checks.
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

} // namespace

bool waitForSync(TDataModuleMain &module, int timeoutMs)
{
    // The backup object's tag serves as the flag; 1 marks a finished pull.
    return spinUntil([&] { return module.FDSQLiteBackup->Tag() == 1; }, timeoutMs);
}

bool createAccountAndWait(TDataModuleMain &module, const QString &user, const QString &pass, int timeoutMs)
{
    module.CreateAccount(user, pass);
    // bOnProcess stays set while the account-creation work runs; its clearing ends the wait.
    return spinUntil([&] { return !module.bOnProcess; }, timeoutMs);
}

bool loginToNewAccount(TDataModuleMain &module, const QString &user, const QString &pass)
{
    return createAccountAndWait(module, user, pass) && module.Login(user, pass, QString()) && waitForSync(module);
}

bool saveMailPassword(TDataModuleMain &module, const QString &password)
{
    module.Configuracion->Edit();
    module.Configuracion->FieldByName(QStringLiteral("SMTPPassword"))->setAsString(module.SealMailPassword(password));
    // On refusal the edit is cancelled, so the local row keeps its old value; Post runs only after
    // the cloud accepted.
    if (!module.SaveEntities(module.Configuracion, QStringLiteral("CONFIGURACION"), QStringLiteral("UPDATE"))) {
        module.Configuracion->Cancel();
        return false;
    }
    module.Configuracion->Post();
    return true;
}

int insertEntities(const cloud::StorageAccount &account, const QString &table, const QString &partition,
                   int count, const std::function<void(int, cloud::CloudRow &)> &fill)
{
    cloud::TableClient client(account);
    int inserted = 0;
    for (int i = 0; i < count; ++i) {
        cloud::CloudRow row;
        row.setColumn(QStringLiteral("PartitionKey"), partition);
        // Row keys are zero-padded to six digits so they sort in number order: entity 7 gets
        // r000007.
        row.setColumn(QStringLiteral("RowKey"), QStringLiteral("r%1").arg(i, 6, 10, QLatin1Char('0')));
        fill(i, row);
        // A refused insert is left out of the count rather than stopping the loop, so callers
        // compare the result with count.
        inserted += client.insertEntity(table, row) ? 1 : 0;
    }
    return inserted;
}

void fillContact(int i, cloud::CloudRow &row)
{
    // IDs start at 1 and are padded to six digits: i = 0 gives 000001.
    row.setColumn(QStringLiteral("ID_CONTACTOS"), QStringLiteral("%1").arg(i + 1, 6, 10, QLatin1Char('0')));
    row.setColumn(QStringLiteral("Nombre"), QStringLiteral("Contacto número %1 (Peñíscola)").arg(i));
    row.setColumn(QStringLiteral("Direccion"), QStringLiteral("Calle Mayor %1").arg(i % 200));
    // Postal codes cycle every 1000 entities: i = 1234 gives 46234.
    row.setColumn(QStringLiteral("CodigoPostal"), QStringLiteral("46%1").arg(i % 1000, 3, 10, QLatin1Char('0')));
    row.setColumn(QStringLiteral("Ciudad"), QStringLiteral("València"));
    row.setColumn(QStringLiteral("Email"), QStringLiteral("c%1@ejemplo.es").arg(i));
    row.setColumn(QStringLiteral("Telefono"), QStringLiteral("96%1").arg(1000000 + i));
    // The third argument names the property's type; Cumple's day runs 1 to 28, so i = 30 gives
    // 1980-05-03.
    row.setColumn(QStringLiteral("Valor"), QStringLiteral("%1.5").arg(i), QStringLiteral("Edm.Double"));
    row.setColumn(QStringLiteral("Cumple"), QStringLiteral("1980-05-%1T00:00:00.000Z").arg(1 + i % 28, 2, 10, QLatin1Char('0')),
                  QStringLiteral("Edm.DateTime"));
}

void fillEvent(int i, cloud::CloudRow &row)
{
    row.setColumn(QStringLiteral("ID_EVENTOS"), QStringLiteral("%1").arg(i + 1, 5, 10, QLatin1Char('0')));
    row.setColumn(QStringLiteral("Asunto"), QStringLiteral("Reunión %1").arg(i));
    row.setColumn(QStringLiteral("Comienzo"), QStringLiteral("2021-05-%1T10:00:00.000Z").arg(1 + i % 28, 2, 10, QLatin1Char('0')),
                  QStringLiteral("Edm.DateTime"));
    row.setColumn(QStringLiteral("Fin"), QStringLiteral("2021-05-%1T11:00:00.000Z").arg(1 + i % 28, 2, 10, QLatin1Char('0')),
                  QStringLiteral("Edm.DateTime"));
    row.setColumn(QStringLiteral("Realizado"), i % 2 ? QStringLiteral("true") : QStringLiteral("false"),
                  QStringLiteral("Edm.Boolean"));
    row.setColumn(QStringLiteral("Mensaje"), QStringLiteral("Texto del evento %1").arg(i));
}

cloud::CloudRowList allEntities(const cloud::StorageAccount &account, const QString &table, const QString &partition)
{
    cloud::TableClient client(account);
    cloud::CloudRowList rows;
    QString nextPartition;
    QString nextRow;
    // The partition goes through the OData quoting helper before it is placed inside the filter's
    // single quotes.
    const QString filter = QStringLiteral("PartitionKey eq '%1'").arg(cloud::quoteODataValue(partition));
    do {
        const cloud::QueryPage page = client.queryEntities(table, filter, nextPartition, nextRow, 1000);
        rows += page.rows;
        nextPartition = page.nextPartitionKey;
        nextRow = page.nextRowKey;
    } while (!nextRow.isEmpty());
    return rows;
}

int localRowCount(TDataModuleMain &module, const QString &table)
{
    return module.FDConnectionLocal->scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
}

} // namespace tarvelo::test
