// List benchmark: the contacts list on 50,000 contacts, timed in the program's own data set and
// side by side in the same run against the SQLite library running the same SQL on the same
// connection (stepping every row and reading every column). Four steps of the list: opening it
// (its design query), a free-text search (kelSearchSQL), a filter as the filter panel writes it,
// and a sort by a text column (a click on the column title). Prints the best of the runs of each
// side and the ratio (target <= 1.5).
//
//   bench/list_bench.sh [build folder] [--contacts N] [--runs N] [--step NAME]

#include "data/TDataModuleMain.h"
#include "platform/dataset/Database.h"
#include "platform/dataset/Query.h"
#include "platform/dataset/TableObject.h"
#include "platform/util/HeapPolicy.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUuid>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <mutex>

using tarvelo::dataset::Database;
using tarvelo::dataset::Query;

namespace {

const QString kDesign = QStringLiteral("SELECT * FROM Contactos\r\nORDER BY ID_CONTACTOS DESC");

// Spanish names, towns and streets, mixed so that searches and filters find a share of rows.
void fillContacts(Database &db, int count)
{
    db.execute(QStringLiteral(
                   "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < ?) "
                   "INSERT INTO CONTACTOS(PartitionKey, RowKey, ID_CONTACTOS, Nombre, Direccion, CodigoPostal, Ciudad, "
                   "Provincia, Pais, NIF, Cumple, Telefono, Movil, Email, Cargo, Observaciones, Valor) "
                   "SELECT 'bench', printf('r%07d', x), printf('%06d', x), "
                   "(CASE x % 9 WHEN 0 THEN 'María' WHEN 1 THEN 'José' WHEN 2 THEN 'Lucía' WHEN 3 THEN 'Ángel' "
                   " WHEN 4 THEN 'Carmen' WHEN 5 THEN 'Íñigo' WHEN 6 THEN 'Nuria' WHEN 7 THEN 'Óscar' ELSE 'Elena' END) "
                   "|| ' ' || (CASE x % 11 WHEN 0 THEN 'García' WHEN 1 THEN 'Fernández' WHEN 2 THEN 'Muñoz' "
                   " WHEN 3 THEN 'Ortega' WHEN 4 THEN 'Castro' WHEN 5 THEN 'Núñez' WHEN 6 THEN 'Álvarez' "
                   " WHEN 7 THEN 'Sánchez' WHEN 8 THEN 'Peña' WHEN 9 THEN 'Ibáñez' ELSE 'Cortés' END) "
                   "|| ' ' || (x % 997), "
                   "'Calle Mayor ' || (x % 300), printf('%05d', 1000 + x % 50000), "
                   "(CASE x % 6 WHEN 0 THEN 'Madrid' WHEN 1 THEN 'A Coruña' WHEN 2 THEN 'Sevilla' WHEN 3 THEN 'Bilbao' "
                   " WHEN 4 THEN 'Cáceres' ELSE 'Cuenca' END), 'Provincia ' || (x % 50), 'España', "
                   "printf('%08dX', x), printf('19%02d-%02d-%02d 00:00:00.000', 40 + x % 60, 1 + x % 12, 1 + x % 28), "
                   "printf('91%07d', x), printf('6%08d', x), 'contacto' || x || '@example.com', 'Gerente', "
                   "'Cliente desde ' || (1990 + x % 35), (x * 37 % 2500) + (x % 100) / 100.0 FROM c"),
               {count});
}

// The peer: the same SQL through the SQLite library, every row stepped and every column read as
// its own type (library calls, which the compiler cannot leave out).
int runPlain(Database &db, const QString &sql)
{
    std::scoped_lock lock(db.mutex());
    sqlite3 *handle = db.handle();
    sqlite3_stmt *statement = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(handle, text.constData(), int(text.size()), &statement, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "SQL refused: %s\n", sqlite3_errmsg(handle));
        return -1;
    }
    int rows = 0;
    const int columns = sqlite3_column_count(statement);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(statement, c)) {
            case SQLITE_INTEGER:
                sqlite3_column_int64(statement, c);
                break;
            case SQLITE_FLOAT:
                sqlite3_column_double(statement, c);
                break;
            case SQLITE_NULL:
                break;
            default:
                sqlite3_column_text(statement, c);
                sqlite3_column_bytes(statement, c);
            }
        }
    }
    sqlite3_finalize(statement);
    return rows;
}

// The best time of `runs` runs of `step` (each after an untimed `before`); `rows` is what the
// last run counted.
qint64 bestOf(int runs, const std::function<void()> &before, const std::function<int()> &step, int &rows)
{
    qint64 best = std::numeric_limits<qint64>::max();
    for (int r = 0; r < runs; ++r) {
        before();
        QElapsedTimer clock;
        clock.start();
        rows = step();
        best = std::min(best, clock.nsecsElapsed());
    }
    return best;
}

// The text the data set runs for a filter or an ordering over its design query.
QString wrapped(const QString &base, const QString &filter, const QString &order)
{
    QString sql = QStringLiteral("SELECT * FROM (\n") + base + QStringLiteral("\n)");
    if (!filter.isEmpty())
        sql += QStringLiteral(" WHERE (\n") + filter + QStringLiteral("\n)");
    if (!order.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + order;
    return sql;
}

} // namespace

int main(int argc, char *argv[])
{
    // The process starts as the program does.
    tarvelo::util::keepFreedHeapForReuse();
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    QCommandLineParser parser;
    parser.addOptions({{QStringLiteral("contacts"), QStringLiteral("contacts in the list"), QStringLiteral("n"), QStringLiteral("50000")},
                       {QStringLiteral("runs"), QStringLiteral("runs of each step"), QStringLiteral("n"), QStringLiteral("3")},
                       {QStringLiteral("step"), QStringLiteral("only this step (open, search, filter, sort)"), QStringLiteral("name")}});
    parser.process(app);
    const int count = parser.value(QStringLiteral("contacts")).toInt();
    const int runs = std::max(1, parser.value(QStringLiteral("runs")).toInt());

    QTemporaryDir folder;
    TDataModuleMain module(TDataModuleMain::Options{folder.path()});
    // The local table as a login makes it, from the template's schema.
    module.sPartitionKey = QStringLiteral("b") + QUuid::createUuid().toString(QUuid::Id128).left(20);
    module.PopulateFromLocalSQL(QStringLiteral("CONTACTOS"), module.Contactos);
    Database &db = *module.FDConnectionLocal;
    fillContacts(db, count);
    std::printf("CONTACTS=%d RUNS=%d\n", count, runs);

    Query list(&db);
    const QString search = QStringLiteral("garcía");
    const QString filter = QStringLiteral("Ciudad='cáceres'");
    const QString order = Database::quoteIdentifier(QStringLiteral("Nombre")) + QStringLiteral(" COLLATE UNICODE ASC");
    auto openDesign = [&] {
        list.Close();
        list.setFiltered(false);
        list.setFilter(QString());
        list.setIndexFieldNames(QString());
        list.setSQL(kDesign);
        list.Open();
    };

    // The search's SQL is the one kelSearchSQL builds.
    openDesign();
    module.kelSearchSQL(&list, QStringLiteral("SELECT * FROM Contactos"), search, QString());
    const QString searchSql = list.SQL();

    // Each step starts from the list as the user has it (untimed), then times what the user's
    // action runs: the opening itself, the search box's query, the filter panel's "Ok" (filter off,
    // filter text, filter on) and a click on the "Nombre" title.
    struct Step {
        const char *name;
        std::function<void()> before;
        std::function<int()> ours;
        QString sql;
    };
    const Step steps[] = {
        {"open", [&] { openDesign(); list.Close(); }, [&] { list.Open(); return list.RecordCount(); }, kDesign},
        {"search", openDesign, [&] {
             module.kelSearchSQL(&list, QStringLiteral("SELECT * FROM Contactos"), search, QString());
             return list.RecordCount();
         }, searchSql},
        {"filter", openDesign, [&] {
             list.setFiltered(false);
             list.setFilter(filter);
             list.setFiltered(true);
             return list.RecordCount();
         }, wrapped(kDesign, filter, QString())},
        {"sort", openDesign, [&] {
             list.setIndexFieldNames(QStringLiteral("Nombre:A"));
             return list.RecordCount();
         }, wrapped(kDesign, QString(), order)},
    };
    const QString only = parser.value(QStringLiteral("step"));
    for (const Step &step : steps) {
        if (!only.isEmpty() && only != QLatin1String(step.name))
            continue;
        int ourRows = 0;
        const qint64 ours = bestOf(runs, step.before, step.ours, ourRows);
        int plainRows = 0;
        const qint64 plain = bestOf(runs, [] {}, [&] { return runPlain(db, step.sql); }, plainRows);
        std::printf("%-6s rows=%d/%d ours=%.1f ms sqlite3=%.1f ms ratio=%.2f\n", step.name, ourRows, plainRows,
                    ours / 1e6, plain / 1e6, double(ours) / double(plain));
    }
    return 0;
}
