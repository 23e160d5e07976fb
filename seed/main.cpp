// tarvelo-seed: loads the template partition (the guest account `vask` and the data every new
// account is copied from) into a cloud table and blob service.

#include "PlaceholderExpander.h"
#include "SeedError.h"
#include "TemplateData.h"
#include "TemplateLoader.h"

#include "platform/cloud/CloudError.h"
#include "platform/cloud/StorageAccount.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

#include <optional>

#ifndef TARVELO_SEED_DIR
#error "TARVELO_SEED_DIR must name the folder of the template's data files"
#endif

namespace {

// Exit codes, so that scripts can tell the causes apart.
enum ExitCode {
    Success = 0,
    CloudFailure = 1,     // unreachable, or it refused a table, a container or an entity
    UsageError = 2,       // wrong command line
    ConnectionError = 3,  // no connection string, or a malformed one
    DataError = 4,        // data folder or file missing or malformed, placeholder not expandable
};

// Filled by parseCommandLine and only read after that by run.
struct Options {
    QString connection;
    QString folder;
    QString partition;
    bool quiet = false;
    bool keepExisting = false;
};

// One stream per channel, created on first use and shared by every message, so messages written to
// it keep their order.
QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

// Prints to standard error with the program's prefix and returns the code, so callers can write
// "return fail(...)".
int fail(ExitCode code, const QString &message)
{
    err() << "tarvelo-seed: " << message << Qt::endl;
    return code;
}

// Returns an exit code when the command line is not usable, else fills `options`.
std::optional<int> parseCommandLine(const QCoreApplication &app, Options &options)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Carga la partición plantilla (cuenta de invitado y datos que recibe cada cuenta nueva) en la nube.\n"
        "Crea las tablas y los contenedores que faltan y escribe cada entidad: la inserta, o la reemplaza "
        "si ya existe, de modo que repetir la carga actualiza la plantilla sin duplicarla."));
    parser.addHelpOption();
    const QCommandLineOption connection(QStringLiteral("connection"),
        QStringLiteral("Cadena de conexión de la cuenta de almacenamiento (por omisión, la variable "
                       "TARVELO_STORAGE_CONNECTION)."), QStringLiteral("cadena"));
    const QCommandLineOption folder(QStringLiteral("dir"),
        QStringLiteral("Carpeta de los archivos de datos (por omisión, %1).").arg(QDir::toNativeSeparators(TARVELO_SEED_DIR)),
        QStringLiteral("carpeta"), QStringLiteral(TARVELO_SEED_DIR));
    const QCommandLineOption partition(QStringLiteral("partition"),
        QStringLiteral("Partición en la que se escribe la plantilla (por omisión, %1).").arg(TemplateData::templatePartition()),
        QStringLiteral("nombre"), TemplateData::templatePartition());
    const QCommandLineOption quiet(QStringLiteral("quiet"), QStringLiteral("Muestra solo una línea de resumen."));
    const QCommandLineOption keepExisting(QStringLiteral("keep-existing"),
        QStringLiteral("Deja como están las entidades que ya existen (solo escribe las que faltan)."));
    parser.addOptions({connection, folder, partition, quiet, keepExisting});

    // An unknown option or a missing value is a usage error; the parser's own text says which.
    if (!parser.parse(app.arguments()))
        return fail(UsageError, parser.errorText());
    // Help returns Success before the partition is checked, so --help works with any other option.
    if (parser.isSet(QStringLiteral("help"))) {
        out() << parser.helpText();
        return Success;
    }
    // The tool takes options only; the first stray word is named in the message.
    if (!parser.positionalArguments().isEmpty())
        return fail(UsageError, QStringLiteral("argumento no reconocido: %1").arg(parser.positionalArguments().first()));

    // An explicit --connection wins, even an empty one; the environment variable is read only when
    // the option is absent. An empty result is caught later in run, after the data files have been
    // read.
    options.connection = parser.isSet(connection) ? parser.value(connection)
                                                  : qEnvironmentVariable("TARVELO_STORAGE_CONNECTION");
    // Both fall back to their defaults: the compiled TARVELO_SEED_DIR folder and the template
    // partition.
    options.folder = parser.value(folder);
    options.partition = parser.value(partition);
    options.quiet = parser.isSet(quiet);
    options.keepExisting = parser.isSet(keepExisting);

    // The apostrophe test runs only on a key keyProblem accepted, so the message names one
    // problem, keyProblem's first.
    QString problem = TemplateData::keyProblem(options.partition);
    // The program refuses user names with an apostrophe, so such a partition could never log in.
    if (problem.isEmpty() && options.partition.contains(QLatin1Char('\'')))
        problem = QStringLiteral("no puede llevar apóstrofos.");
    if (!problem.isEmpty())
        return fail(UsageError, QStringLiteral("la partición «%1» no vale: %2").arg(options.partition, problem));
    // No value tells main to go on with run.
    return std::nullopt;
}

int run(const Options &options)
{
    // The data files first: they need no network, and a bad one must leave the cloud untouched.
    PlaceholderExpander expander;
    TemplateData data;
    try {
        // Read with the target partition, so the rows already carry it in place of the template
        // one; nothing of the cloud has been touched yet.
        data = TemplateData::read(options.folder, options.partition, expander);
    } catch (const SeedError &error) {
        return fail(DataError, error.message());
    }
    // Shown even with --quiet, and only after the whole folder was read without error.
    for (const QString &warning : expander.warnings())
        err() << warning << Qt::endl;

    // Checked after the data, so a bad data file is reported with code 4 even when no connection
    // is given; a value of only spaces counts as absent.
    if (options.connection.trimmed().isEmpty())
        return fail(ConnectionError, QStringLiteral(
            "no hay cadena de conexión: indíquela con --connection o en la variable TARVELO_STORAGE_CONNECTION."));
    tarvelo::cloud::StorageAccount account;
    try {
        account = tarvelo::cloud::StorageAccount::fromConnectionString(options.connection.trimmed());
    } catch (const tarvelo::cloud::ConnectionStringError &error) {
        return fail(ConnectionError, QStringLiteral("cadena de conexión no válida: %1").arg(error.message()));
    }

    if (!options.quiet)
        out() << QStringLiteral("Cargando la plantilla en la partición «%1» desde %2")
                     .arg(options.partition, QDir::toNativeSeparators(options.folder))
              << Qt::endl;
    LoadCounts total;
    try {
        // No transport is passed, so the loader's default is used.
        TemplateLoader loader(account);
        loader.setKeepExisting(options.keepExisting);
        // The per-table line is skipped with --quiet; the totals are still summed.
        total = loader.load(data, [&options](const QString &table, const LoadCounts &counts) {
            if (!options.quiet)
                out() << QStringLiteral("  %1: %2 nuevas, %3 reemplazadas, %4 sin cambios")
                             .arg(table).arg(counts.inserted).arg(counts.replaced).arg(counts.kept)
                      << Qt::endl;
        });
    } catch (const tarvelo::cloud::CloudError &error) {
        // Unreachable service: the load threw the CloudError itself. A refusal arrives as
        // SeedError below; both end with code 1.
        return fail(CloudFailure, QStringLiteral("no se puede trabajar con la nube: %1").arg(error.message()));
    } catch (const SeedError &error) {
        return fail(CloudFailure, error.message());
    }

    // Printed even with --quiet, as the one line that option keeps; the containers join as "lastdb
    // y blob".
    out() << QStringLiteral("Plantilla «%1» cargada: %2 tablas, %3 entidades (%4 nuevas, %5 reemplazadas, "
                            "%6 sin cambios); contenedores %7 listos.")
                 .arg(options.partition)
                 .arg(data.tables().size())
                 .arg(data.entityCount())
                 .arg(total.inserted)
                 .arg(total.replaced)
                 .arg(total.kept)
                 .arg(TemplateLoader::containerNames().join(QStringLiteral(" y ")))
          << Qt::endl;
    return Success;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarvelo-seed"));

    Options options;
    // Any value, Success for --help included, ends the program before the data folder or the cloud
    // is touched.
    if (const std::optional<int> exitCode = parseCommandLine(app, options))
        return *exitCode;
    return run(options);
}
