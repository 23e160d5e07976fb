// Login benchmark: the first login of an account holding 20,000 contacts and 20,000 events
// (nothing local, no backup: everything is pulled, saved, zipped and uploaded), then a second
// login on the same machine after 100 entities changed (the backup is restored and only what
// changed comes). Each time runs from the call of Login until the sync-done flag is set.
// The first login starts only once the pull's overlap has passed since the account was filled,
// as for a user whose account was filled long before, so that the second pulls only what changed.
//
//   eval "$(scripts/services.sh env)"; build/seed/tarvelo-seed --quiet
//   build/bench/login_bench [--contacts N] [--events N] [--changed N] [--writers N] [--overlap S]

#include "data/TDataModuleMain.h"
#include "platform/cloud/CloudRow.h"
#include "platform/cloud/TableClient.h"
#include "platform/dataset/DatabaseBackup.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

using tarvelo::cloud::CloudRow;
using tarvelo::cloud::StorageAccount;
using tarvelo::cloud::TableClient;

namespace {

// Owns one TDataModuleMain built on the given folder and sets its pull overlap before any login
// can start. The destructor waits for the module's workers before deleting it, so leaving a scope
// that holds a Module does not return while those workers still run on the shared folder.
struct Module {
    Module(const QString &folder, int overlapSeconds) : module(new TDataModuleMain(TDataModuleMain::Options{folder}))
    {
        module->setPullOverlapSeconds(overlapSeconds);
    }
    ~Module()
    {
        module->waitForWorkers(true);
        delete module;
    }
    TDataModuleMain *module;
};

// Runs a nested event loop in 5 ms slices until `done` holds, so queued events and timers keep
// being delivered while waiting, which a plain sleep would block. `done` is checked before the
// deadline, so a condition that already holds returns true even with a zero timeout. Returns false
// only on timeout.
bool spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Pads to at least six digits, e.g. 42 gives "r000042", so keys up to 999999 sort as text in
// numeric order.
QString key(int i)
{
    return QStringLiteral("r%1").arg(i, 6, 10, QLatin1Char('0'));
}

// Only Valor gets an explicit type (Edm.Double); the other columns are set without one. Example
// for i = 1234: ID_CONTACTOS "001235", CodigoPostal "46" plus 1234 % 1000 padded, i.e. "46234",
// Direccion "Calle Mayor 34".
CloudRow contact(const QString &partition, int i, const QString &name)
{
    CloudRow row;
    row.setColumn(QStringLiteral("PartitionKey"), partition);
    row.setColumn(QStringLiteral("RowKey"), key(i));
    row.setColumn(QStringLiteral("ID_CONTACTOS"), QStringLiteral("%1").arg(i + 1, 6, 10, QLatin1Char('0')));
    row.setColumn(QStringLiteral("Nombre"), name);
    row.setColumn(QStringLiteral("Direccion"), QStringLiteral("Calle Mayor %1").arg(i % 200));
    row.setColumn(QStringLiteral("CodigoPostal"), QStringLiteral("46%1").arg(i % 1000, 3, 10, QLatin1Char('0')));
    row.setColumn(QStringLiteral("Ciudad"), QStringLiteral("València"));
    row.setColumn(QStringLiteral("Email"), QStringLiteral("c%1@ejemplo.es").arg(i));
    row.setColumn(QStringLiteral("Telefono"), QStringLiteral("96%1").arg(1000000 + i));
    row.setColumn(QStringLiteral("Valor"), QStringLiteral("%1.5").arg(i), QStringLiteral("Edm.Double"));
    return row;
}

// The day cycles through 1..28 of May 2021. For i = 30 the day is 1 + 30 % 28 = 3, so the event
// runs from 2021-05-03T10:00 to 11:00. Realizado is "true" for odd i, and ID_EVENTOS is i + 1
// padded to five digits.
CloudRow event(const QString &partition, int i, const QString &subject)
{
    CloudRow row;
    const QString day = QStringLiteral("%1").arg(1 + i % 28, 2, 10, QLatin1Char('0'));
    row.setColumn(QStringLiteral("PartitionKey"), partition);
    row.setColumn(QStringLiteral("RowKey"), key(i));
    row.setColumn(QStringLiteral("ID_EVENTOS"), QStringLiteral("%1").arg(i + 1, 5, 10, QLatin1Char('0')));
    row.setColumn(QStringLiteral("Asunto"), subject);
    row.setColumn(QStringLiteral("Comienzo"), QStringLiteral("2021-05-%1T10:00:00.000Z").arg(day), QStringLiteral("Edm.DateTime"));
    row.setColumn(QStringLiteral("Fin"), QStringLiteral("2021-05-%1T11:00:00.000Z").arg(day), QStringLiteral("Edm.DateTime"));
    row.setColumn(QStringLiteral("Realizado"), i % 2 ? QStringLiteral("true") : QStringLiteral("false"), QStringLiteral("Edm.Boolean"));
    row.setColumn(QStringLiteral("Mensaje"), QStringLiteral("Texto del evento %1").arg(i));
    return row;
}

// Writes rows 0..count-1 made by `make` with `writers` threads; returns how many were accepted.
int writeAll(const StorageAccount &account, const QString &table, int count, int writers,
             const std::function<CloudRow(int)> &make, bool replace)
{
    // `next` hands out indices: each fetch-and-increment gives one index to one thread, so every
    // row is written once. Rows are not written in index order. The threads capture by reference,
    // which holds because all of them are joined before returning.
    std::atomic<int> next{0};
    std::atomic<int> accepted{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w)
        threads.emplace_back([&] {
            TableClient client(account);
            // Each thread has its own TableClient and stops once the counter passes `count`. Only
            // calls that return true add to `accepted`.
            for (int i = next++; i < count; i = next++) {
                const CloudRow row = make(i);
                if (replace ? client.updateEntity(table, row) : client.insertEntity(table, row))
                    ++accepted;
            }
        });
    for (std::thread &t : threads)
        t.join();
    return accepted;
}

// Fields keep -1 when that point was never reached; main reads a negative `total` as a failed
// login.
struct LoginTiming {
    qint64 total = -1;    // from the call of Login until the sync-done flag
    qint64 returned = -1; // until Login returned (restore, tables, the three first pulls)
    int pulled = 0;       // entities the pulls brought
};

// Runs one login and waits for the end of its pull.
LoginTiming timedLogin(TDataModuleMain &module, const QString &user, const QString &pass, const QString &last)
{
    // The page observer adds up the entity counts the pulls report. The timing returns early with
    // `total` still -1 if Login returns false, or if the backup's Tag does not become 1 within 30
    // minutes.
    LoginTiming timing;
    std::atomic<int> pulled{0};
    module.setPullPageObserver([&](const QString &, int entities) { pulled += entities; });
    QElapsedTimer clock;
    clock.start();
    if (!module.Login(user, pass, last))
        return timing;
    timing.returned = clock.elapsed();
    if (!spinUntil([&] { return module.FDSQLiteBackup->Tag() == 1; }, 30 * 60 * 1000))
        return timing;
    timing.total = clock.elapsed();
    timing.pulled = pulled;
    module.setPullPageObserver({});
    return timing;
}

// Sleeps until `overlapSeconds` (and one more, for the service clock's whole seconds) have passed
// since `filled` started counting, so that the account's entities lie before the first pull's
// overlap.
void waitOutOverlap(const QElapsedTimer &filled, int overlapSeconds)
{
    // Example: with overlap 5 and 1200 ms already elapsed, it sleeps (5 + 1) * 1000 - 1200 = 4800
    // ms. A zero or negative wait returns at once.
    const qint64 waitMs = (overlapSeconds + 1) * qint64(1000) - filled.elapsed();
    if (waitMs <= 0)
        return;
    std::printf("waiting %.1f s for the pull's %d s overlap to pass\n", waitMs / 1000.0, overlapSeconds);
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
}

// The table name is concatenated into the SQL; callers pass fixed names only.
int localCount(TDataModuleMain &module, const char *table)
{
    return module.FDConnectionLocal->scalar(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table)).toInt();
}

} // namespace

int main(int argc, char *argv[])
{
    // Falls back to the offscreen platform so the QApplication can start without a display, unless
    // the variable is already set.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption contactsOption(QStringLiteral("contacts"), QStringLiteral("Contacts in the account."), QStringLiteral("n"), QStringLiteral("20000"));
    const QCommandLineOption eventsOption(QStringLiteral("events"), QStringLiteral("Events in the account."), QStringLiteral("n"), QStringLiteral("20000"));
    const QCommandLineOption changedOption(QStringLiteral("changed"), QStringLiteral("Entities changed before the second login."), QStringLiteral("n"), QStringLiteral("100"));
    const QCommandLineOption writersOption(QStringLiteral("writers"), QStringLiteral("Threads that fill the account."), QStringLiteral("n"), QStringLiteral("8"));
    const QCommandLineOption overlapOption(QStringLiteral("overlap"),
                                           QStringLiteral("Seconds a pull starts before the last one began "
                                                          "(the program's own: %1); the first login waits them out.")
                                               .arg(TDataModuleMain::kDefaultPullOverlapSeconds),
                                           QStringLiteral("s"), QStringLiteral("5"));
    parser.addOptions({contactsOption, eventsOption, changedOption, writersOption, overlapOption});
    parser.process(app);
    const int contacts = parser.value(contactsOption).toInt();
    const int events = parser.value(eventsOption).toInt();
    const int changed = parser.value(changedOption).toInt();
    const int writers = std::max(1, parser.value(writersOption).toInt());
    // Writers are at least one and the overlap is never negative; counts of zero simply write
    // nothing.
    const int overlap = std::max(0, parser.value(overlapOption).toInt());

    // Exit code 2 marks missing service settings, kept apart from code 1 for a failed step.
    if (qEnvironmentVariableIsEmpty("TARVELO_STORAGE_CONNECTION")) {
        std::fprintf(stderr, "TARVELO_STORAGE_CONNECTION is not set: eval \"$(scripts/services.sh env)\"\n");
        return 2;
    }

    // Every Module in this run uses this one folder, so the second login finds what the first left
    // there. The random user name gives each run a fresh account.
    QTemporaryDir machine;
    const QString user = QStringLiteral("bench") + QUuid::createUuid().toString(QUuid::Id128).left(10)
        + QStringLiteral("@prueba.local");
    const QString pass = QStringLiteral("clave");
    try {
        StorageAccount account;
        {
            Module setup(machine.path(), overlap);
            account = setup.module->AzureConnectionInfo->account;
            setup.module->CreateAccount(user, pass);
            if (!spinUntil([&] { return !setup.module->bOnProcess; }, 10 * 60 * 1000)) {
                std::fprintf(stderr, "The account could not be created\n");
                return 1;
            }
        }
        QElapsedTimer fill;
        fill.start();
        const int writtenContacts = writeAll(account, QStringLiteral("CONTACTOS"), contacts, writers,
                                             [&](int i) { return contact(user, i, QStringLiteral("Contacto %1").arg(i)); }, false);
        const int writtenEvents = writeAll(account, QStringLiteral("EVENTOS"), events, writers,
                                           [&](int i) { return event(user, i, QStringLiteral("Reunión %1").arg(i)); }, false);
        std::printf("account %s: %d contacts, %d events written in %.1f s\n", qPrintable(user), writtenContacts,
                    writtenEvents, fill.elapsed() / 1000.0);
        // Counting starts after the writes end, so the wait covers the full overlap after the last
        // entity was written.
        QElapsedTimer filled;
        filled.start();
        waitOutOverlap(filled, overlap);

        LoginTiming first;
        {
            // First login with an empty last user. The scope destroys this module, and waits for
            // its workers, before anything changes.
            Module module(machine.path(), overlap);
            first = timedLogin(*module.module, user, pass, QString());
            if (first.total < 0) {
                std::fprintf(stderr, "The first login failed\n");
                return 1;
            }
            std::printf("first login:  %8.2f s  (Login returned after %.2f s; %d entities pulled; %d contacts, "
                        "%d events local; DB.zip %lld bytes)\n",
                        first.total / 1000.0, first.returned / 1000.0, first.pulled,
                        localCount(*module.module, "CONTACTOS"), localCount(*module.module, "EVENTOS"),
                        QFileInfo(module.module->sPath + QStringLiteral("DB.zip")).size());
        }

        // Half contacts, half events, spread over the account.
        const int changedContacts = std::min(contacts, changed / 2);
        // Example: with changed = 100, 50 contacts and 50 events change, and stepC = 20000 / 50 =
        // 400, so contacts 0, 400, …, 19600 are touched. With changed = 1, no contact changes and
        // one event does.
        const int changedEvents = std::min(events, changed - changedContacts);
        const int stepC = std::max(1, contacts / std::max(1, changedContacts));
        const int stepE = std::max(1, events / std::max(1, changedEvents));
        // `replace` is true, so these rows go through updateEntity on keys that already exist,
        // using the same row builders with new names.
        writeAll(account, QStringLiteral("CONTACTOS"), changedContacts, writers,
                 [&](int i) { return contact(user, i * stepC, QStringLiteral("Contacto cambiado %1").arg(i * stepC)); }, true);
        writeAll(account, QStringLiteral("EVENTOS"), changedEvents, writers,
                 [&](int i) { return event(user, i * stepE, QStringLiteral("Reunión cambiada %1").arg(i * stepE)); }, true);

        // A fresh module on the same folder, logging in with `user` as the last user.
        Module module(machine.path(), overlap);
        const LoginTiming second = timedLogin(*module.module, user, pass, user);
        if (second.total < 0) {
            std::fprintf(stderr, "The second login failed\n");
            return 1;
        }
        std::printf("second login: %8.2f s  (Login returned after %.2f s; %d entities changed, %d entities pulled; "
                    "overlap %d s)\n",
                    second.total / 1000.0, second.returned / 1000.0, changedContacts + changedEvents, second.pulled,
                    overlap);
        // The divisor is at least 1 ms, so a first login measured at 0 ms cannot divide by zero.
        std::printf("second / first: %.3f\n", double(second.total) / double(std::max<qint64>(first.total, 1)));
    } catch (const std::exception &e) {
        // Any exception from creating the account, writing, or logging in ends the run with code
        // 1.
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
