// Times the program's pull of one table of one partition (QueryEntities into the in-memory local
// database, as the login does) and writes the result to a database file.
//
//   pull_bench --connection <storage connection string> --table <TABLE> --partition <key>
//              --db <file> [--runs <n>]
//
// The local table is made as the program makes it (PopulateFromLocalSQL): from the partition's
// SCHEMA entity for the table when there is one, else from the types of the first entity's
// properties. Each run starts from an empty local table. Prints one line per run and, last,
// "ENTITIES=<n> SECONDS=<best> RATE=<entities per second>".

#include "data/TDataModuleMain.h"
#include "platform/cloud/TableClient.h"
#include "platform/dataset/Database.h"
#include "platform/dataset/TableObject.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <exception>

using tarvelo::cloud::CloudColumn;
using tarvelo::cloud::CloudRow;
using tarvelo::cloud::TableClient;

namespace {

// A schema entity for `table` built from the property types of one of its entities.
CloudRow schemaFromEntity(const QString &partition, const QString &table, const CloudRow &sample)
{
    CloudRow schema({{QStringLiteral("PartitionKey"), partition, {}},
                     {QStringLiteral("RowKey"), table, {}},
                     {QStringLiteral("Timestamp"), QString(), {}}});
    for (const CloudColumn &column : sample.columns()) {
        if (column.name == QLatin1String("PartitionKey") || column.name == QLatin1String("RowKey")
            || column.name == QLatin1String("Timestamp"))
            continue;
        QString word = QStringLiteral("string");
        if (column.type == QLatin1String("Edm.Double"))
            word = QStringLiteral("number");
        else if (column.type == QLatin1String("Edm.DateTime"))
            word = QStringLiteral("date");
        else if (column.type == QLatin1String("Edm.Boolean"))
            word = QStringLiteral("boolean");
        else if (column.type == QLatin1String("Edm.Binary"))
            word = QStringLiteral("binary");
        schema.setColumn(column.name, word);
    }
    return schema;
}

int run(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("connection"), QStringLiteral("Storage connection string."), QStringLiteral("text")});
    parser.addOption({QStringLiteral("table"), QStringLiteral("Cloud table."), QStringLiteral("name")});
    parser.addOption({QStringLiteral("partition"), QStringLiteral("Partition key."), QStringLiteral("key")});
    parser.addOption({QStringLiteral("db"), QStringLiteral("Database file written at the end."), QStringLiteral("file")});
    parser.addOption({QStringLiteral("runs"), QStringLiteral("Pulls to time (best is kept)."), QStringLiteral("n"), QStringLiteral("1")});
    parser.process(arguments);
    QTextStream out(stdout);
    QTextStream err(stderr);
    for (const char *required : {"connection", "table", "partition", "db"}) {
        if (!parser.isSet(QString::fromLatin1(required))) {
            err << "falta --" << required << "\n";
            return 2;
        }
    }
    const QString table = parser.value(QStringLiteral("table"));
    const QString partition = parser.value(QStringLiteral("partition"));
    const int runs = qMax(1, parser.value(QStringLiteral("runs")).toInt());

    // The data module reads its account from the environment; its data folder is a scratch one.
    qputenv("TARVELO_STORAGE_CONNECTION", parser.value(QStringLiteral("connection")).toUtf8());
    QTemporaryDir programFolder;
    TDataModuleMain dm(TDataModuleMain::Options{programFolder.path()});
    dm.sPartitionKey = partition;

    TableClient client(dm.AzureConnectionInfo->account);
    dm.ListSchemas = client.queryEntities(QStringLiteral("SCHEMA"), QStringLiteral("PartitionKey eq '%1' and RowKey eq '%2'")
                                                                         .arg(tarvelo::cloud::quoteODataValue(partition),
                                                                              tarvelo::cloud::quoteODataValue(table.toUpper())))
                         .rows;
    if (dm.ListSchemas.isEmpty()) {
        const auto sample = client.queryEntities(
            table, QStringLiteral("PartitionKey eq '%1'").arg(tarvelo::cloud::quoteODataValue(partition)), {}, {}, 1);
        if (sample.rows.isEmpty()) {
            err << "la partición " << partition << " de " << table << " está vacía\n";
            return 1;
        }
        dm.ListSchemas = {schemaFromEntity(partition, table, sample.rows.first())};
    }

    tarvelo::dataset::TableObject target(dm.FDConnectionLocal);
    target.setObjectName(table);
    dm.PopulateFromLocalSQL(table, &target);

    double best = 0;
    int entities = 0;
    for (int i = 0; i < runs; ++i) {
        target.Close();
        dm.FDConnectionLocal->exec(QStringLiteral("DELETE FROM ") + tarvelo::dataset::Database::quoteIdentifier(table));
        target.Open();
        QElapsedTimer timer;
        timer.start();
        dm.QueryEntities(table, &target);
        const double seconds = timer.nsecsElapsed() / 1e9;
        entities = target.RecordCount();
        out << "run " << (i + 1) << ": " << entities << " entities in " << QString::number(seconds, 'f', 3) << " s ("
            << qRound(entities / seconds) << " entities/s)\n";
        out.flush();
        if (best == 0 || seconds < best)
            best = seconds;
    }
    if (entities == 0 || entities != dm.nRowsSync) {
        err << "la extracción no terminó: " << entities << " filas locales, " << dm.nRowsSync.load() << " entidades\n";
        return 1;
    }

    QElapsedTimer saveTimer;
    saveTimer.start();
    dm.FDConnectionLocal->backupTo(parser.value(QStringLiteral("db")));
    out << "saved to " << parser.value(QStringLiteral("db")) << " in " << QString::number(saveTimer.nsecsElapsed() / 1e9, 'f', 3)
        << " s\n";
    out << "ENTITIES=" << entities << " SECONDS=" << QString::number(best, 'f', 3) << " RATE=" << qRound(entities / best)
        << "\n";
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    try {
        return run(app.arguments());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "pull_bench: %s\n", e.what());
        return 1;
    }
}
