// The planner with a busy month: 5,000 events in the local database (500 of them in the week
// shown, 50 recurring), read by the events list's query.
//
//   planner_bench [--events 5000] [--week 500] [--recurring 50] [--runs 15]
//
// Times, as medians of the runs:
// - the planner's adapter loading its items from the open list query, against SQLite itself
//   stepping through the same SELECT and reading every column (the peer), and their ratio;
//   also the query's own opening plus the load, against the same peer;
// - one full paint (layout, with the recurrences expanded, and drawing) of the week and the month
//   views into an image of 1000 by 700 pixels.
// Run it with QT_QPA_PLATFORM=offscreen where there is no display.

#include "platform/dataset/Database.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/Query.h"
#include "platform/widgets/Planner.h"
#include "platform/widgets/PlannerDatabaseAdapter.h"

#include <sqlite3.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QImage>
#include <QRandomGenerator>
#include <QTextStream>

#include <algorithm>
#include <functional>

using tarvelo::dataset::Database;
using tarvelo::dataset::Query;
using tarvelo::widgets::Planner;
using tarvelo::widgets::PlannerDatabaseAdapter;

namespace {

const QString kSelect = QStringLiteral("SELECT * FROM Eventos\r\nORDER BY Comienzo DESC");

// The local events table with the columns and types the program makes from the template's schema
// (its text columns without the Spanish collation: nothing here compares text).
const char *const kCreate = "CREATE TABLE Eventos(PartitionKey NVARCHAR(255), RowKey NVARCHAR(255), Timestamp NVARCHAR(30),"
                            " ID_EVENTOS NVARCHAR(255), ID_ACTIVIDADES FLOAT, Actividad NVARCHAR(255), Comienzo DATETIME,"
                            " Fin DATETIME, Asunto NVARCHAR(255), Mensaje MEMO TEXT, ID_CONTACTOS NVARCHAR(255),"
                            " Nombre NVARCHAR(255), Recurrencia NVARCHAR(255), Recurso NVARCHAR(255), Realizado BIT,"
                            " PRIMARY KEY(RowKey))";

const char *const kRules[] = {"FREQ=WEEKLY;BYDAY=MO,WE,FR", "FREQ=DAILY;COUNT=20", "FREQ=MONTHLY;BYDAY=2TU",
                              "RRULE:FREQ=DAILY;INTERVAL=2\nEXDATE;VALUE=DATE:%1", "FREQ=WEEKLY;UNTIL=%2T235959"};

struct Setup {
    int events = 5000;
    int week = 500;
    int recurring = 50;
    QDate monday; // the week shown
};

void fill(Database &db, const Setup &setup)
{
    db.exec(QString::fromLatin1(kCreate));
    QRandomGenerator random(20260312);
    const QDate monthStart(setup.monday.year(), setup.monday.month(), 1);
    const int monthDays = monthStart.daysInMonth();
    // Every so many events one recurs, until `recurring` of them do.
    const int recurringEvery = setup.events / qMax(1, setup.recurring);
    db.exec(QStringLiteral("BEGIN"));
    for (int i = 0; i < setup.events; ++i) {
        // The first `week` events fall in the week shown; the others anywhere else in the month.
        QDate day;
        if (i < setup.week) {
            day = setup.monday.addDays(random.bounded(7));
        } else {
            do
                day = monthStart.addDays(random.bounded(monthDays));
            while (day >= setup.monday && day < setup.monday.addDays(7));
        }
        const QDateTime start(day, QTime(7 + random.bounded(13), random.bounded(4) * 15));
        const QDateTime end = start.addSecs(60 * (30 + 15 * random.bounded(8)));
        QString rule;
        if (i % recurringEvery == 0 && i / recurringEvery < setup.recurring)
            rule = QString::fromLatin1(kRules[(i / 7) % 5])
                       .replace(QLatin1String("%1"), day.addDays(2).toString(QStringLiteral("yyyyMMdd")))
                       .replace(QLatin1String("%2"), day.addDays(60).toString(QStringLiteral("yyyyMMdd")));
        const QString id = QStringLiteral("%1").arg(i + 1, 5, 10, QLatin1Char('0'));
        db.execute(QStringLiteral("INSERT INTO Eventos VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                   {QStringLiteral("bench"), QStringLiteral("R%1").arg(99999999 - i), QString(), id,
                    double(0xFF000000u | random.bounded(0x1000000u)), QStringLiteral("Reunión"), start, end,
                    QStringLiteral("Asunto del evento %1").arg(id), QStringLiteral("Texto del evento %1, algo más largo.").arg(id),
                    QStringLiteral("000%1").arg(random.bounded(900) + 100), QStringLiteral("Contacto %1").arg(random.bounded(500)),
                    rule, QStringLiteral("0"), random.bounded(2) == 1});
    }
    db.exec(QStringLiteral("COMMIT"));
}

// SQLite itself: the same SELECT, every column of every row read as the column's value.
qint64 sqliteRead(Database &db)
{
    std::scoped_lock lock(db.mutex());
    sqlite3_stmt *statement = nullptr;
    const QByteArray sql = kSelect.toUtf8();
    sqlite3_prepare_v2(db.handle(), sql.constData(), int(sql.size()), &statement, nullptr);
    qint64 bytes = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        const int columns = sqlite3_column_count(statement);
        for (int c = 0; c < columns; ++c) {
            if (sqlite3_column_type(statement, c) == SQLITE_FLOAT)
                bytes += qint64(sqlite3_column_double(statement, c)) & 1;
            else if (const unsigned char *text = sqlite3_column_text(statement, c))
                bytes += sqlite3_column_bytes(statement, c) + text[0];
        }
    }
    sqlite3_finalize(statement);
    return bytes;
}

// The median of `runs` runs, each of which times itself (in ms) and leaves its set-up out.
double medianOfTimedRuns(int runs, const std::function<double()> &timedRun)
{
    QList<double> times;
    for (int i = 0; i < runs; ++i)
        times << timedRun();
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

double medianMs(int runs, const std::function<void()> &work)
{
    return medianOfTimedRuns(runs, [&] {
        QElapsedTimer timer;
        timer.start();
        work();
        return timer.nsecsElapsed() / 1e6;
    });
}

int run(QApplication &app)
{
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("events"), QStringLiteral("Events in the month."), QStringLiteral("n"), QStringLiteral("5000")});
    parser.addOption({QStringLiteral("week"), QStringLiteral("Of them, in the week shown."), QStringLiteral("n"), QStringLiteral("500")});
    parser.addOption({QStringLiteral("recurring"), QStringLiteral("Of them, recurring."), QStringLiteral("n"), QStringLiteral("50")});
    parser.addOption({QStringLiteral("runs"), QStringLiteral("Timed runs (the median is kept)."), QStringLiteral("n"), QStringLiteral("15")});
    parser.process(app);
    Setup setup;
    setup.events = qMax(1, parser.value(QStringLiteral("events")).toInt());
    setup.week = qBound(0, parser.value(QStringLiteral("week")).toInt(), setup.events);
    setup.recurring = qBound(0, parser.value(QStringLiteral("recurring")).toInt(), setup.events);
    const int runs = qMax(1, parser.value(QStringLiteral("runs")).toInt());
    // A week in the middle of this month.
    const QDate mid(QDate::currentDate().year(), QDate::currentDate().month(), 12);
    setup.monday = mid.addDays(1 - mid.dayOfWeek());

    Database db;
    fill(db, setup);
    Query query(&db);
    query.setSQL(kSelect);
    query.Open();

    Planner planner;
    planner.resize(1000, 700);
    planner.setPositionsCount(7);
    planner.setPositionsFormat(QStringLiteral("dddd d"));
    planner.setModeStart(QDateTime(setup.monday, QTime(8, 0)));
    planner.setViewStart(QDateTime(setup.monday, QTime(8, 0)));
    PlannerDatabaseAdapter adapter;
    adapter.setPlanner(&planner);
    adapter.setDataSet(&query);
    adapter.setMapping({QStringLiteral("Asunto"), QStringLiteral("Mensaje"), QStringLiteral("Comienzo"), QStringLiteral("Fin"),
                        QStringLiteral("Recurso"), QStringLiteral("ID_EVENTOS"), QStringLiteral("Recurrencia")});
    // As the events list does: each item coloured by its activity and flagged when done.
    adapter.setOnItemRead([](tarvelo::widgets::PlannerItem &item, tarvelo::dataset::DataSet *row) {
        item.color = QColor::fromRgba(QRgb(quint32(qint64(row->FieldByName(QStringLiteral("ID_ACTIVIDADES"))->AsFloat()))));
        item.userFlag = row->FieldByName(QStringLiteral("Realizado"))->AsBoolean();
    });
    adapter.setActive(true);

    qint64 sink = 0;
    const double peer = medianMs(runs, [&] { sink += sqliteRead(db); });
    const double load = medianMs(runs, [&] { adapter.load(); });
    const double openAndLoad = medianMs(runs, [&] {
        query.Close();
        query.Open();
        adapter.load();
    });

    QImage image(planner.size(), QImage::Format_ARGB32_Premultiplied);
    const auto paintOnce = [&] {
        // A view start set again throws the layout away: each paint lays out from scratch.
        planner.setViewStart(planner.viewStart());
        planner.render(&image);
    };
    // The first paint of titles never drawn before also wraps each of them: a planner of its own.
    const auto firstPaint = [&] {
        Planner fresh;
        fresh.resize(planner.size());
        fresh.beginUpdate();
        fresh.setMode(planner.mode());
        fresh.setPositionsCount(planner.positionsCount());
        fresh.setModeStart(planner.modeStart());
        fresh.setViewStart(planner.viewStart());
        fresh.endUpdate();
        fresh.setItems(planner.items());
        QElapsedTimer timer;
        timer.start();
        fresh.render(&image);
        return timer.nsecsElapsed() / 1e6;
    };
    // After a reload of the items (a post, a navigation), as the list does.
    const auto reloadPaint = [&] {
        planner.setItems(planner.items());
        planner.render(&image);
    };
    paintOnce();
    const int weekPieces = int(planner.placements().size());
    const double week = medianMs(runs, paintOnce);
    const double weekReload = medianMs(runs, reloadPaint);
    const double weekFirst = medianOfTimedRuns(runs, firstPaint);
    planner.setMode(Planner::Mode::MultiMonth);
    planner.setPositionsCount(1);
    planner.setPositionsFormat(QStringLiteral("mmmm yyyy"));
    paintOnce();
    const int monthPieces = int(planner.placements().size());
    const double month = medianMs(runs, paintOnce);
    const double monthReload = medianMs(runs, reloadPaint);
    const double monthFirst = medianOfTimedRuns(runs, firstPaint);

    QTextStream out(stdout);
    out.setRealNumberNotation(QTextStream::FixedNotation);
    out.setRealNumberPrecision(2);
    out << "Eventos: " << setup.events << " en el mes, " << setup.week << " en la semana mostrada, " << setup.recurring
        << " periódicos; medianas de " << runs << " ejecuciones\n";
    out << "SQLite leyendo las mismas filas (par):          " << peer << " ms\n";
    out << "Carga del adaptador desde la consulta abierta:  " << load << " ms  (relación " << load / peer
        << ", objetivo <= 2)\n";
    out << "Apertura de la consulta y carga del adaptador:  " << openAndLoad << " ms  (relación " << openAndLoad / peer
        << ")\n";
    out << "Pintado completo, semana (" << weekPieces << " piezas):      " << week << " ms  (objetivo < 16); tras recargar: "
        << weekReload << " ms; títulos nunca dibujados: " << weekFirst << " ms\n";
    out << "Pintado completo, mes (" << monthPieces << " piezas):        " << month << " ms  (objetivo < 16); tras recargar: "
        << monthReload << " ms; títulos nunca dibujados: " << monthFirst << " ms\n";
    return sink < 0 ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    return run(app);
}
