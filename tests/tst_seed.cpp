// The template partition: its data files, and the loader run against the cloud emulator.

#include "platform/cloud/StorageAccount.h"
#include "platform/cloud/TableClient.h"
#include "platform/util/PasswordHash.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

using tarvelo::cloud::CloudRow;
using tarvelo::cloud::CloudRowList;
using tarvelo::cloud::StorageAccount;
using tarvelo::cloud::TableClient;

namespace {

// Checks the template partition's seed data files and the loader program that writes them to table
// storage. initTestCase parses every JSON file of the seed folder into m_files, keyed by table
// name, and the data-file tests check those arrays against the SCHEMA rows and against fixed rules
// without touching the cloud. The loader tests start the built tarvelo-seed program through
// runSeed with an environment from loaderEnvironment, then read the written partition back through
// partitionRows and compareWithFile. Each cloud test loads into a fresh partition named from a new
// UUID, so runs do not share rows; kPartition is the partition the files themselves name.
const QString kPartition = QStringLiteral("vask");
// The ten tables that carry data and have one SCHEMA row each;
// schemaNamesTheTenTablesWithTypeWordsOnly compares the SCHEMA row keys with exactly this list.
const QStringList kDataTables = {
    QStringLiteral("CONFIGURACION"), QStringLiteral("SCRIPTS"), QStringLiteral("CAMPOS"),
    QStringLiteral("ACTIVIDADES"), QStringLiteral("CONTACTOS"), QStringLiteral("EVENTOS"),
    QStringLiteral("INFORMES"), QStringLiteral("PAISES"), QStringLiteral("PROVINCIAS"), QStringLiteral("BINARIOS"),
};
// Every file name the seed folder may hold: the data tables plus three tables with no SCHEMA row.
// Names are compared case-sensitively, so systemsettings must stay lower-case.
const QStringList kTables = QStringList{QStringLiteral("SYSTEMUSERS"), QStringLiteral("SCHEMA"),
                                        QStringLiteral("systemsettings")} + kDataTables;
// The only values a SCHEMA column may take; per fits(), memo accepts string values only and every
// other word only its own kind.
const QStringList kTypeWords = {QStringLiteral("string"), QStringLiteral("memo"), QStringLiteral("number"),
                                QStringLiteral("boolean"), QStringLiteral("date"), QStringLiteral("binary")};

// The two key properties every entity has; the column and kind checks skip them. Its signature
// also suits QStringList::removeIf in compareWithFile.
bool isKey(const QString &name)
{
    return name == QLatin1String("PartitionKey") || name == QLatin1String("RowKey");
}

// The type word a data file's value stands for: JSON strings are text, numbers Edm.Double,
// and an object names its type.
QString kindOf(const QJsonValue &value)
{
    // Plain JSON scalars decide by their JSON type: "a" gives string, 3 gives number, true gives
    // boolean.
    if (value.isString())
        return QStringLiteral("string");
    if (value.isDouble())
        return QStringLiteral("number");
    if (value.isBool())
        return QStringLiteral("boolean");
    // An object's "type" picks the kind. An object without "type" reads as the empty string and so
    // counts as string, like {"file": "x.html"}; a type missing from the table gives "?", which
    // fits no type word.
    static const QHash<QString, QString> byType = {
        {QString(), QStringLiteral("string")}, {QStringLiteral("Edm.String"), QStringLiteral("string")},
        {QStringLiteral("Edm.Double"), QStringLiteral("number")}, {QStringLiteral("Edm.Boolean"), QStringLiteral("boolean")},
        {QStringLiteral("Edm.DateTime"), QStringLiteral("date")}, {QStringLiteral("Edm.Binary"), QStringLiteral("binary")},
    };
    return byType.value(value.toObject().value(QStringLiteral("type")).toString(), QStringLiteral("?"));
}

// Whether a value of kind `kind` may stand in a column declared `typeWord`: a number in a memo
// column or a string in a date column both fail.
bool fits(const QString &typeWord, const QString &kind)
{
    if (typeWord == QLatin1String("memo"))
        return kind == QLatin1String("string");
    return typeWord == kind;
}

// A row key as the system makes them: 9999 - year, then month, day, hour, minute and second
// complemented in two digits, 999 - millisecond in three, "-" and an upper-case GUID.
bool isOrderedRowKey(const QString &key)
{
    // Seven fixed-width digit groups, seventeen digits in all, then a GUID in upper-case hex only,
    // so a lower-case GUID or a short field never matches.
    static const QRegularExpression form(QStringLiteral(
        "^(\\d{4})(\\d\\d)(\\d\\d)(\\d\\d)(\\d\\d)(\\d\\d)(\\d{3})-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    const QRegularExpressionMatch m = form.match(key);
    if (!m.hasMatch())
        return false;
    // Each group is the complement of its field, so subtracting again gives the field back: a
    // month group 09 gives month 3, a day group 01 gives day 30.
    const auto part = [&m](int i) { return m.captured(i).toInt(); };
    // QDate and QTime reject groups no real instant produces: a month group 12 gives month 0, a
    // day group 00 in a 30-day month gives day 31, a year group 9999 gives year 0, and each makes
    // the key invalid.
    const QDate date(9999 - part(1), 12 - part(2), 31 - part(3));
    const QTime time(23 - part(4), 59 - part(5), 59 - part(6), 999 - part(7));
    return date.isValid() && time.isValid();
}

// The test's own reading of the placeholders the loader expands (${NAME}, ${NAME:-default},
// ${file:NAME}), from the environment the test gives the loader.
QString expanded(QString text, const QProcessEnvironment &environment)
{
    // Group 1 is the optional file: prefix, group 2 the variable name, group 4 the default written
    // after :-.
    static const QRegularExpression placeholder(QStringLiteral("\\$\\{(file:)?([A-Za-z_][A-Za-z0-9_]*)(:-([^}]*))?\\}"));
    QRegularExpressionMatch m;
    // Matching restarts at the beginning of the text after each replacement, so every placeholder
    // in one value is replaced, left to right.
    while ((m = placeholder.match(text)).hasMatch()) {
        QString value = environment.value(m.captured(2));
        // For ${file:NAME} the variable holds a path, and the file's trimmed content replaces the
        // placeholder; an unreadable file gives empty text and any :- default is ignored.
        if (!m.captured(1).isEmpty()) {
            QFile file(value);
            value = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
        } else if (value.isEmpty()) {
            value = m.captured(4);
        }
        text.replace(m.capturedStart(), m.capturedLength(), value);
    }
    return text;
}

// Writes `content` as the data file `name` of the folder `dir`; false when it cannot.
bool writeDataFile(const QTemporaryDir &dir, const QString &name, const QByteArray &content)
{
    // True only when the file opens and every byte of content is written; the QFile closes when it
    // goes out of scope.
    QFile file(QDir(dir.path()).filePath(name));
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// The cloud tests need the emulator that scripts/services.sh starts; CI always provides it.
#define REQUIRE_CLOUD()                                                                            \
    if (qEnvironmentVariable("TARVELO_STORAGE_CONNECTION").isEmpty())                              \
        QFAIL("TARVELO_STORAGE_CONNECTION is not set: start the local services (scripts/services.sh) " \
              "and eval their environment first")

// What one loader run left: exit code, plus standard output and standard error decoded as UTF-8.
// exitCode stays -1 when the program is not built, does not finish, or ends by a crash.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

} // namespace

// Qt Test case for the seed. Its slots run in declaration order after initTestCase: the data-file
// tests need only m_files, while the loader tests need the built program, and three of them also
// need the storage connection.
class TestSeed : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    // The data files.
    void dataFilesAreEntityArraysOfKnownTables();
    void schemaNamesTheTenTablesWithTypeWordsOnly();
    void schemaHoldsTheColumnsTheFormsBindTo_data();
    void schemaHoldsTheColumnsTheFormsBindTo();
    void rowsUseOnlyTheirSchemaColumnsWithFittingKinds();
    void configuracionFillsEveryColumnOnce();
    void rowKeysAreUniqueAndInTheSystemsForm();
    void provincesAreTheFiftyTwoOfSpainWithIneCodes();
    void countriesAndActivitiesHaveDistinctKeys();

    // The loader.
    void failuresExitWithTheirCodeAndAMessage_data();
    void failuresExitWithTheirCodeAndAMessage();
    void loadingTwiceLeavesOneCopyWithTheFileValues();
    void operatorsLoginComesFromASecretFile();
    void aBadDataFileWritesNothing();

private:
    // Gives an empty array when the folder had no file for the table.
    QJsonArray entities(const QString &table) const { return m_files.value(table); }
    QJsonObject schemaOf(const QString &table) const;
    Run runSeed(const QStringList &arguments, const QProcessEnvironment &environment) const;
    QProcessEnvironment loaderEnvironment() const;
    StorageAccount cloudAccount() const;
    CloudRowList partitionRows(const QString &table, const QString &partition) const;
    void compareWithFile(const QString &table, const QString &partition, const QProcessEnvironment &environment);

    // Parsed data files keyed by complete base name, so PAISES.json is stored under PAISES.
    QHash<QString, QJsonArray> m_files;
    // Path of the loader, set by initTestCase relative to the test binary's own directory.
    QString m_seedProgram;
    // Scratch folder for the password file that loaderEnvironment writes; it is removed together
    // with the test object.
    QTemporaryDir m_scratch;
};

void TestSeed::initTestCase()
{
    // The scratch folder must exist before loaderEnvironment can put the password file into it.
    QVERIFY(m_scratch.isValid());
    // TARVELO_SEED_DIR comes from the build as a string literal naming the seed folder.
    const QDir dir(QStringLiteral(TARVELO_SEED_DIR));
    // Only *.json files at the top level of the folder are parsed here; files in subfolders are
    // not.
    for (const QString &file : dir.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        QFile input(dir.filePath(file));
        QVERIFY2(input.open(QIODevice::ReadOnly), qPrintable(input.fileName()));
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(input.readAll(), &error);
        // A parse error reports the file and its byte offset. A failure in initTestCase makes Qt
        // Test skip every other slot, so one bad file stops the whole run.
        QVERIFY2(error.error == QJsonParseError::NoError,
                 qPrintable(QStringLiteral("%1: %2 (byte %3)").arg(file, error.errorString()).arg(error.offset)));
        QVERIFY2(document.isArray(), qPrintable(file + QStringLiteral(" is not an array")));
        // completeBaseName keeps everything before the last dot, so PAISES.json maps to PAISES.
        m_files.insert(QFileInfo(file).completeBaseName(), document.array());
    }
    // The loader sits in the sibling seed build folder; runSeed checks that it is executable
    // before each run.
    m_seedProgram = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../seed/tarvelo-seed"));
}

void TestSeed::dataFilesAreEntityArraysOfKnownTables()
{
    // An empty map would let the loops below pass without checking anything, so at least one file
    // is required.
    QVERIFY(!m_files.isEmpty());
    for (auto it = m_files.cbegin(); it != m_files.cend(); ++it) {
        // A file name must match a table name exactly, case included.
        QVERIFY2(kTables.contains(it.key()), qPrintable(it.key() + QStringLiteral(".json names no table")));
        for (const QJsonValue &entity : it.value()) {
            QVERIFY2(entity.isObject(), qPrintable(it.key()));
            const QJsonObject object = entity.toObject();
            QCOMPARE(object.value(QStringLiteral("PartitionKey")).toString(), kPartition);
            QVERIFY2(!object.value(QStringLiteral("RowKey")).toString().isEmpty(), qPrintable(it.key()));
            // Timestamp is set by the service, so a file that carries one is refused.
            QVERIFY2(!object.contains(QStringLiteral("Timestamp")), qPrintable(it.key()));
        }
    }
    // The template's single user row is keyed by the partition itself and holds the guest password
    // in plain text; compareWithFile checks the cloud copy as a hash.
    const QJsonArray users = entities(QStringLiteral("SYSTEMUSERS"));
    QCOMPARE(users.size(), 1);
    QCOMPARE(users.first()[QStringLiteral("RowKey")].toString(), kPartition);
    QCOMPARE(users.first()[QStringLiteral("Pass")].toString(), QStringLiteral("vask"));
    // systemsettings must hold exactly one row, and its SendFromURL must refer to
    // TARVELO_MAILSINK_URL; the match stops after the name, so a :- default may follow.
    const QJsonArray settings = entities(QStringLiteral("systemsettings"));
    QCOMPARE(settings.size(), 1);
    QVERIFY(settings.first()[QStringLiteral("SendFromURL")].toString().contains(QStringLiteral("${TARVELO_MAILSINK_URL")));
}

void TestSeed::schemaNamesTheTenTablesWithTypeWordsOnly()
{
    // The RowKey of each SCHEMA row names the table that row describes.
    QStringList tables;
    for (const QJsonValue &entity : entities(QStringLiteral("SCHEMA"))) {
        const QJsonObject schema = entity.toObject();
        const QString table = schema.value(QStringLiteral("RowKey")).toString();
        tables << table;
        // More than two properties means at least one column besides PartitionKey and RowKey.
        QVERIFY2(schema.size() > 2, qPrintable(table + QStringLiteral(" has no columns")));
        for (auto it = schema.begin(); it != schema.end(); ++it) {
            if (isKey(it.key()))
                continue;
            // The service's own columns come with every entity; naming them would be wrong.
            QVERIFY2(it.key() != QLatin1String("Timestamp") && it.key() != QLatin1String("Deleted"),
                     qPrintable(table + QLatin1Char('.') + it.key()));
            QVERIFY2(kTypeWords.contains(it.value().toString()),
                     qPrintable(QStringLiteral("%1.%2: «%3»").arg(table, it.key(), it.value().toString())));
        }
    }
    // Sorting both lists turns this into a comparison with counts: a duplicate, missing or extra
    // SCHEMA row makes it fail.
    tables.sort();
    QStringList expected = kDataTables;
    expected.sort();
    QCOMPARE(tables, expected);
}

// Columns the program binds to by name: a list form's designed grid columns, the settings the
// set-up step and the login read, the planner's mapping. A missing one stops the form.
void TestSeed::schemaHoldsTheColumnsTheFormsBindTo_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("columns");
    // The table name serves both as the row's tag and as its table value. Columns are split on
    // single spaces, so a double space would add an empty column name that no schema holds.
    const auto row = [](const char *table, const QString &columns) {
        QTest::newRow(table) << QString::fromLatin1(table) << columns.split(QLatin1Char(' '));
    };
    row("CONFIGURACION", QStringLiteral(
        "ImagenFondo ImagenCabecera ColorCabeceraA ColorCabeceraB ImagenFondoHeight FuenteCabeceraColor "
        "FuenteCabeceraName FuenteCabeceraSize FuenteCabeceraBold FuenteCabeceraLeft FuenteCabeceraTop "
        "DecimalesMoneda DecimalesTotalMoneda IniciarCon CalendarioIntervalo EmailAsunto EmailCuerpo Nombre Email "
        "Pais Idioma Series SMTPServidor SMTPPuerto SMTPUsuario SMTPPassword SMTPTLS SMTPNombre SMTPEmail "
        "SMTPEmailCC SMTPEmailBCC SMTPConfirmacion SMTPPrioridadAlta"));
    row("SCRIPTS", QStringLiteral("Nombre Script"));
    row("CAMPOS", QStringLiteral("ID_CAMPOS Tabla Campo Tipo Etiqueta Valores Propiedades Deshabilitado Clase Componente"));
    row("ACTIVIDADES", QStringLiteral("ID_ACTIVIDADES Nombre Mostrar Imagen"));
    row("CONTACTOS", QStringLiteral(
        "ID_CONTACTOS Nombre Telefono Movil Fax Email Contacto Conyuge Web Cargo Direccion CodigoPostal Ciudad "
        "Pais Provincia Cumple NIF NumeroCuenta Observaciones Valor"));
    row("EVENTOS", QStringLiteral(
        "ID_EVENTOS ID_ACTIVIDADES Actividad Comienzo Fin Asunto Mensaje ID_CONTACTOS Nombre Recurrencia Recurso Realizado"));
    row("INFORMES", QStringLiteral("Nombre Idioma Informe"));
    row("PAISES", QStringLiteral("ID_PAISES Nombre ID_IDIOMAS"));
    row("PROVINCIAS", QStringLiteral("ID_PROVINCIAS ID_PAISES Nombre"));
    row("BINARIOS", QStringLiteral("ID_BINARIOS Nombre Fecha Clase ID_TABLA ID_CLAVE Documento"));
}

void TestSeed::schemaHoldsTheColumnsTheFormsBindTo()
{
    // schemaOf returns an empty object for a table without a SCHEMA row, and every listed column
    // of that table then reports as lacking.
    QFETCH(QString, table);
    QFETCH(QStringList, columns);
    const QJsonObject schema = schemaOf(table);
    for (const QString &column : columns)
        QVERIFY2(schema.contains(column), qPrintable(QStringLiteral("%1 lacks %2").arg(table, column)));
}

void TestSeed::rowsUseOnlyTheirSchemaColumnsWithFittingKinds()
{
    // Checks each data table's rows against that table's own SCHEMA row; a table with no file adds
    // no rows.
    for (const QString &table : kDataTables) {
        const QJsonObject schema = schemaOf(table);
        for (const QJsonValue &entity : entities(table)) {
            const QJsonObject row = entity.toObject();
            for (auto it = row.begin(); it != row.end(); ++it) {
                // A null value is allowed in any column and skips both checks.
                if (isKey(it.key()) || it.value().isNull())
                    continue;
                const QString where = QStringLiteral("%1.%2").arg(table, it.key());
                QVERIFY2(schema.contains(it.key()), qPrintable(where + QStringLiteral(" is no SCHEMA column")));
                // kindOf reads the kind of the JSON value and fits compares it with the declared
                // word; a 25 under a string column fails as a number value for a string column.
                QVERIFY2(fits(schema.value(it.key()).toString(), kindOf(it.value())),
                         qPrintable(QStringLiteral("%1: %2 value for a %3 column")
                                        .arg(where, kindOf(it.value()), schema.value(it.key()).toString())));
            }
        }
    }
}

void TestSeed::configuracionFillsEveryColumnOnce()
{
    const QJsonArray rows = entities(QStringLiteral("CONFIGURACION"));
    // CONFIGURACION must hold exactly one row.
    QCOMPARE(rows.size(), 1);
    const QJsonObject settings = rows.first().toObject();
    const QJsonObject schema = schemaOf(QStringLiteral("CONFIGURACION"));
    // Every non-key SCHEMA column must be present and not null in that row, so a column added to
    // SCHEMA also needs a value here.
    for (auto it = schema.begin(); it != schema.end(); ++it) {
        if (!isKey(it.key()))
            QVERIFY2(settings.contains(it.key()) && !settings.value(it.key()).isNull(), qPrintable(it.key()));
    }
    // Values that decide behaviour, checked against what the program expects of them.
    QCOMPARE(settings.value(QStringLiteral("DecimalesMoneda")).toInt(), 2);
    QCOMPARE(settings.value(QStringLiteral("DecimalesTotalMoneda")).toInt(), 2);
    QCOMPARE(settings.value(QStringLiteral("IniciarCon")).toString(), QStringLiteral("Contactos"));
    QCOMPARE(settings.value(QStringLiteral("SMTPTLS")).toString(), QStringLiteral("TLS"));
    // Each colour must be a whole number from 0 to 0xFFFFFF; the test value == qint64(value)
    // rejects fractions such as 255.5.
    for (const char *colour : {"ColorCabeceraA", "ColorCabeceraB", "FuenteCabeceraColor"}) {
        const double value = settings.value(QLatin1String(colour)).toDouble();
        QVERIFY2(value >= 0 && value <= 0xFFFFFF && value == qint64(value), colour); // 0x00BBGGRR
    }
    const QStringList intervals = {QStringLiteral("5"), QStringLiteral("10"), QStringLiteral("12"), QStringLiteral("15"),
                                   QStringLiteral("20"), QStringLiteral("30"), QStringLiteral("60")};
    // The interval is read as an integer and compared as text against the allowed values; a string
    // value reads as 0 and fails.
    QVERIFY(intervals.contains(QString::number(settings.value(QStringLiteral("CalendarioIntervalo")).toInt())));
    // Machine-bound values are placeholders, never addresses of one machine; and every new account
    // gets a copy of this row, so it carries no mail login of anybody's.
    QVERIFY(settings.value(QStringLiteral("SMTPServidor")).toString().startsWith(QStringLiteral("${TARVELO_SMTP_HOST")));
    // Both login fields must be empty strings; the loop above has already refused null or absent
    // ones.
    QCOMPARE(settings.value(QStringLiteral("SMTPUsuario")).toString(), QString());
    QCOMPARE(settings.value(QStringLiteral("SMTPPassword")).toString(), QString());
}

void TestSeed::rowKeysAreUniqueAndInTheSystemsForm()
{
    // GUID parts are collected across all files, so the same GUID in two different tables also
    // fails.
    QSet<QString> guids;
    for (auto it = m_files.cbegin(); it != m_files.cend(); ++it) {
        // Row keys need only be unique within one file.
        QSet<QString> keys;
        for (const QJsonValue &entity : it.value()) {
            const QString key = entity[QStringLiteral("RowKey")].toString();
            QVERIFY2(!keys.contains(key), qPrintable(QStringLiteral("%1: RowKey %2 twice").arg(it.key(), key)));
            keys.insert(key);
            if (it.key() == QLatin1String("SCHEMA")) {
                // SCHEMA keys are table names and must be upper-case; toUpper leaves only such a
                // key unchanged.
                QCOMPARE(key, key.toUpper());
            } else if (it.key() != QLatin1String("SYSTEMUSERS")) {
                QVERIFY2(isOrderedRowKey(key), qPrintable(QStringLiteral("%1: RowKey %2").arg(it.key(), key)));
                // Taking the section after the first '-' keeps the whole GUID with its own dashes,
                // because the seventeen-digit time part holds no dash.
                const QString guid = key.section(QLatin1Char('-'), 1);
                QVERIFY2(!guids.contains(guid), qPrintable(QStringLiteral("GUID %1 used twice").arg(guid)));
                guids.insert(guid);
            }
        }
    }
}

void TestSeed::provincesAreTheFiftyTwoOfSpainWithIneCodes()
{
    // The country id of the row named España; with several such rows the last one wins, and with
    // none the test stops.
    QString spain;
    for (const QJsonValue &country : entities(QStringLiteral("PAISES"))) {
        if (country[QStringLiteral("Nombre")].toString() == QStringLiteral("España"))
            spain = country[QStringLiteral("ID_PAISES")].toString();
    }
    QVERIFY(!spain.isEmpty());
    const QJsonArray provinces = entities(QStringLiteral("PROVINCIAS"));
    // Fifty-two rows that between them hold all 52 codes checked below leave no room for duplicate
    // or other codes.
    QCOMPARE(provinces.size(), 52);
    QSet<QString> codes;
    QHash<QString, QString> names;
    for (const QJsonValue &province : provinces) {
        const QString code = province[QStringLiteral("ID_PROVINCIAS")].toString();
        codes.insert(code);
        names.insert(code, province[QStringLiteral("Nombre")].toString());
        QCOMPARE(province[QStringLiteral("ID_PAISES")].toString(), spain);
    }
    // Codes are two digits with a leading zero, so code 5 is looked up as "05".
    for (int code = 1; code <= 52; ++code)
        QVERIFY2(codes.contains(QStringLiteral("%1").arg(code, 2, 10, QLatin1Char('0'))), qPrintable(QString::number(code)));
    // Spot checks tie three codes to their names.
    QCOMPARE(names.value(QStringLiteral("28")), QStringLiteral("Madrid"));
    QCOMPARE(names.value(QStringLiteral("51")), QStringLiteral("Ceuta"));
    QCOMPARE(names.value(QStringLiteral("52")), QStringLiteral("Melilla"));
}

void TestSeed::countriesAndActivitiesHaveDistinctKeys()
{
    QSet<QString> codes;
    QSet<QString> names;
    const QJsonArray countries = entities(QStringLiteral("PAISES"));
    // At least 30 countries, and each language id must be exactly two characters long.
    QVERIFY(countries.size() >= 30);
    for (const QJsonValue &country : countries) {
        codes.insert(country[QStringLiteral("ID_PAISES")].toString());
        names.insert(country[QStringLiteral("Nombre")].toString());
        QCOMPARE(country[QStringLiteral("ID_IDIOMAS")].toString().size(), 2);
    }
    // Set size equal to the row count means no two countries share a code or a name.
    QCOMPARE(codes.size(), countries.size());
    QCOMPARE(names.size(), countries.size());

    // An activity's colour is its key (opaque ARGB); its icon an index into the 403 icons.
    const QJsonArray activities = entities(QStringLiteral("ACTIVIDADES"));
    // Between six and ten activities; the names set is reused after the countries' names are
    // cleared.
    QVERIFY(activities.size() >= 6 && activities.size() <= 10);
    QSet<qint64> colours;
    names.clear();
    for (const QJsonValue &activity : activities) {
        // ID_ACTIVIDADES is a JSON number read as a double and truncated to qint64. The range
        // 0xFF000000 to 0xFFFFFFFF requires a top byte of FF, so 0xFFFF0000 is accepted and
        // 0x00FF0000 refused.
        const qint64 colour = qint64(activity[QStringLiteral("ID_ACTIVIDADES")].toDouble());
        QVERIFY2(colour >= 0xFF000000LL && colour <= 0xFFFFFFFFLL, qPrintable(QString::number(colour, 16)));
        colours.insert(colour);
        names.insert(activity[QStringLiteral("Nombre")].toString());
        // A missing Imagen reads as -1 and fails the range check.
        const int icon = activity[QStringLiteral("Imagen")].toInt(-1);
        QVERIFY(icon >= 0 && icon < 403);
    }
    // Colours and names must both be distinct, checked the same way as for countries.
    QCOMPARE(colours.size(), activities.size());
    QCOMPARE(names.size(), activities.size());
}

void TestSeed::failuresExitWithTheirCodeAndAMessage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("file");      // written into a scratch data folder when not empty
    QTest::addColumn<QString>("content");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    // A well-formed base64 account key, 64 bytes giving 88 characters, so the connection string is
    // syntactically acceptable and only reaching the endpoint can fail.
    const QString validKey = QString::fromLatin1(QByteArray(64, 'k').toBase64());
    // Both endpoints point at port 1 on the loopback address, where the test expects no service,
    // so the loader must fail on the cloud with exit code 1.
    const QString unreachable = QStringLiteral(
        "DefaultEndpointsProtocol=http;AccountName=tarvelo;AccountKey=%1;"
        "TableEndpoint=http://127.0.0.1:1/tarvelo;BlobEndpoint=http://127.0.0.1:1/tarvelo").arg(validKey);
    // A one-row SYSTEMUSERS file reused by several of the rows below.
    const QString user = QStringLiteral(R"([{"PartitionKey": "vask", "RowKey": "vask", "Pass": "vask"}])");

    // Exit codes the loader is expected to use: 3 for the connection string, 1 for the cloud, 4
    // for the data folder and its files, 2 for the partition argument.
    QTest::newRow("malformed connection string")
        << QStringList{QStringLiteral("--connection"), QStringLiteral("AccountName=tarvelo")}
        << QString() << QString() << 3 << QStringLiteral("cadena de conexión");
    // An empty --connection value must fail the same way as a malformed one.
    QTest::newRow("no connection string") << QStringList{QStringLiteral("--connection"), QString()}
                                          << QString() << QString() << 3 << QStringLiteral("cadena de conexión");
    QTest::newRow("unreachable cloud") << QStringList{QStringLiteral("--connection"), unreachable}
                                       << QString() << QString() << 1 << QStringLiteral("nube");
    QTest::newRow("missing folder") << QStringList{QStringLiteral("--dir"), QStringLiteral("/nonexistent/seed")}
                                    << QString() << QString() << 4 << QStringLiteral("No existe la carpeta");
    // The broken token is on the second line of the text, and the message must report that line.
    QTest::newRow("broken JSON") << QStringList() << QStringLiteral("PAISES.json")
                                 << QStringLiteral("[{\"PartitionKey\": \"vask\",\n \"RowKey\": }]") << 4
                                 << QStringLiteral("PAISES.json: no es JSON válido (línea 2");
    QTest::newRow("property twice") << QStringList() << QStringLiteral("SYSTEMUSERS.json")
                                    << QStringLiteral(R"([{"PartitionKey": "vask", "RowKey": "vask", "Pass": "a", "Pass": "b"}])")
                                    << 4 << QStringLiteral("Pass aparece dos veces");
    // mid strips the outer brackets of user, so the array holds the same object twice, both with
    // RowKey vask.
    QTest::newRow("row key twice") << QStringList() << QStringLiteral("SYSTEMUSERS.json")
                                   << QStringLiteral("[%1, %1]").arg(user.mid(1, user.size() - 2)) << 4
                                   << QStringLiteral("se repite");
    // Paises.json differs from PAISES only in case, and the loader must not accept it.
    QTest::newRow("table name in another case") << QStringList() << QStringLiteral("Paises.json") << user << 4
                                                << QStringLiteral("no corresponde a ninguna tabla");
    // A copy of user with its PartitionKey replaced, so the file names a partition other than the
    // template's.
    QTest::newRow("other partition") << QStringList() << QStringLiteral("SYSTEMUSERS.json")
                                     << QString(user).replace(QStringLiteral("\"PartitionKey\": \"vask\""),
                                                              QStringLiteral("\"PartitionKey\": \"ana\""))
                                     << 4 << QStringLiteral("PartitionKey debe ser «vask»");
    QTest::newRow("unset variable") << QStringList() << QStringLiteral("systemsettings.json")
                                    << QStringLiteral(R"([{"PartitionKey": "vask", "RowKey": "r", "SendFromURL": "${TARVELO_SEED_NO_SUCH}"}])")
                                    << 4 << QStringLiteral("TARVELO_SEED_NO_SUCH no está definida");
    // A numeric value given as an object whose value text does not parse as a number.
    QTest::newRow("number that is none") << QStringList() << QStringLiteral("CONFIGURACION.json")
                                         << QStringLiteral(R"([{"PartitionKey": "vask", "RowKey": "r", "SMTPPuerto": {"type": "Edm.Double", "value": "25x"}}])")
                                         << 4 << QStringLiteral("no es un número");
    QTest::newRow("text file that is missing") << QStringList() << QStringLiteral("INFORMES.json")
                                               << QStringLiteral(R"([{"PartitionKey": "vask", "RowKey": "r", "Informe": {"type": "Edm.String", "file": "informes/no.html"}}])")
                                               << 4 << QStringLiteral("no se puede leer");
    // A file reference is accepted only for binary and string types, so one on Edm.Double fails.
    QTest::newRow("file for a number") << QStringList() << QStringLiteral("CONFIGURACION.json")
                                       << QStringLiteral(R"([{"PartitionKey": "vask", "RowKey": "r", "SMTPPuerto": {"type": "Edm.Double", "file": "x"}}])")
                                       << 4 << QStringLiteral("solo vale para Edm.Binary o Edm.String");
    // An apostrophe in the partition is refused with exit code 2; partitionRows also puts the
    // partition between single quotes in its filter.
    QTest::newRow("partition with an apostrophe") << QStringList{QStringLiteral("--partition"), QStringLiteral("o'neill")}
                                                  << QString() << QString() << 2 << QStringLiteral("apóstrofos");
}

void TestSeed::failuresExitWithTheirCodeAndAMessage()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, file);
    QFETCH(QString, content);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    // The connection variable is removed so only --connection, or its absence, reaches the loader;
    // cases that pass no --connection must fail on their arguments or data alone.
    QProcessEnvironment environment = loaderEnvironment();
    environment.remove(QStringLiteral("TARVELO_STORAGE_CONNECTION"));
    QTemporaryDir data;
    // The scratch folder is passed with --dir only when the row names a file, and it then holds
    // only that one file.
    if (!file.isEmpty()) {
        QVERIFY(writeDataFile(data, file, content.toUtf8()));
        arguments << QStringLiteral("--dir") << data.path();
    }
    // --quiet is added in every case. On failure nothing may reach standard output, and the
    // expected message is matched as a substring of standard error.
    const Run run = runSeed(arguments << QStringLiteral("--quiet"), environment);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY(run.out.isEmpty());
}

void TestSeed::loadingTwiceLeavesOneCopyWithTheFileValues()
{
    // QFAIL inside REQUIRE_CLOUD ends this test as failed, not skipped, when no connection string
    // is set.
    REQUIRE_CLOUD();
    // A new partition per run, "seed-" plus 32 hex digits, so rows from earlier runs do not mix in
    // and the name holds no apostrophe.
    const QString partition = QStringLiteral("seed-") + QUuid::createUuid().toString(QUuid::Id128);
    const QProcessEnvironment environment = loaderEnvironment();
    const QStringList arguments = {QStringLiteral("--quiet"), QStringLiteral("--partition"), partition};
    // Rows expected per load: every file row except those of systemsettings, which are left out
    // for any partition but the template.
    qsizetype total = 0;
    for (auto it = m_files.cbegin(); it != m_files.cend(); ++it)
        if (it.key() != QLatin1String("systemsettings")) // installation-wide: only for the template
            total += it.value().size();

    const Run first = runSeed(arguments, environment);
    QVERIFY2(first.exitCode == 0, qPrintable(first.err));
    // A run without --keep-existing prints exactly one line, the summary of new, replaced and
    // unchanged counts.
    QCOMPARE(first.out.count(QLatin1Char('\n')), 1);
    QVERIFY2(first.out.contains(QStringLiteral("(%1 nuevas, 0 reemplazadas, 0 sin cambios)").arg(total)), qPrintable(first.out));

    // Changes made in the cloud since are undone by the next load, an extra property included.
    TableClient client(cloudAccount());
    // value(0) takes the first ACTIVIDADES row returned; the new name and the extra Sobrante
    // column make it differ from the file.
    CloudRow changed = partitionRows(QStringLiteral("ACTIVIDADES"), partition).value(0);
    changed.setColumn(QStringLiteral("Nombre"), QStringLiteral("Cambiada"));
    changed.setColumn(QStringLiteral("Sobrante"), QStringLiteral("x"));
    changed.deleteColumn(QStringLiteral("Timestamp"));
    QVERIFY(client.updateEntity(QStringLiteral("ACTIVIDADES"), changed));

    // The everyday start only adds what is missing and keeps the change.
    const Run keeping = runSeed(QStringList(arguments) << QStringLiteral("--keep-existing"), environment);
    QVERIFY2(keeping.exitCode == 0, qPrintable(keeping.err));
    QVERIFY2(keeping.out.contains(QStringLiteral("(0 nuevas, 0 reemplazadas, %1 sin cambios)").arg(total)),
             qPrintable(keeping.out));
    QCOMPARE(partitionRows(QStringLiteral("ACTIVIDADES"), partition).value(0).value(QStringLiteral("Nombre")),
             QStringLiteral("Cambiada"));

    // Without that flag every row is replaced, so the changed name and the extra column are gone,
    // which compareWithFile then confirms.
    const Run second = runSeed(arguments, environment);
    QVERIFY2(second.exitCode == 0, qPrintable(second.err));
    QVERIFY2(second.out.contains(QStringLiteral("(0 nuevas, %1 reemplazadas, 0 sin cambios)").arg(total)), qPrintable(second.out));

    // A failing QVERIFY inside compareWithFile returns only from that helper, so currentTestFailed
    // is checked here to stop at the first table that differs.
    for (const QString &table : kTables) {
        if (table == QLatin1String("systemsettings"))
            continue;
        compareWithFile(table, partition, environment);
        if (QTest::currentTestFailed())
            return;
    }

    // The guest's users row follows the partition; machine-bound settings came from the environment.
    const CloudRow user = partitionRows(QStringLiteral("SYSTEMUSERS"), partition).value(0);
    QCOMPARE(user.value(QStringLiteral("RowKey")), partition);
    QVERIFY(tarvelo::util::password_hash::verify(user.value(QStringLiteral("Pass")), QStringLiteral("vask")));
    const CloudRow settings = partitionRows(QStringLiteral("CONFIGURACION"), partition).value(0);
    // Values from loaderEnvironment: the host placeholder gives smtp.seed.test, and the port is
    // stored typed as Edm.Double with the value 2626.
    QCOMPARE(settings.value(QStringLiteral("SMTPServidor")), QStringLiteral("smtp.seed.test"));
    QCOMPARE(settings.column(QStringLiteral("SMTPPuerto"))->type, QStringLiteral("Edm.Double"));
    QCOMPARE(settings.value(QStringLiteral("SMTPPuerto")).toDouble(), 2626.0);
    QCOMPARE(settings.value(QStringLiteral("SMTPUsuario")), QString());
    QCOMPARE(settings.value(QStringLiteral("SMTPPassword")), QString());
    // The program reads the first system-settings row of the whole table: a test account adds none.
    QVERIFY(partitionRows(QStringLiteral("systemsettings"), partition).isEmpty());
}

// An operator who wants the template to carry a login keeps the password out of the data folder
// with ${file:NAME}: the cloud gets the file's content, and nothing the loader prints shows it.
void TestSeed::operatorsLoginComesFromASecretFile()
{
    // Like the other cloud tests, it fails at once when no connection string is set.
    REQUIRE_CLOUD();
    const QString partition = QStringLiteral("seed-") + QUuid::createUuid().toString(QUuid::Id128);
    QTemporaryDir data;
    // Only CONFIGURACION is loaded: its user comes from a variable and its password from the file
    // that TARVELO_SMTP_PASSWORD_FILE names.
    QVERIFY(writeDataFile(data, QStringLiteral("CONFIGURACION.json"),
                          R"([{"PartitionKey": "vask", "RowKey": "r", "SMTPUsuario": "${TARVELO_SMTP_USER}",
                               "SMTPPassword": "${file:TARVELO_SMTP_PASSWORD_FILE}"}])"));

    // Run without --quiet, so the loader prints its usual output, which must then be free of the
    // password.
    const Run run = runSeed({QStringLiteral("--dir"), data.path(), QStringLiteral("--partition"), partition},
                            loaderEnvironment());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    const CloudRow settings = partitionRows(QStringLiteral("CONFIGURACION"), partition).value(0);
    QCOMPARE(settings.value(QStringLiteral("SMTPUsuario")), QStringLiteral("agenda@seed.test"));
    // The password file ends in a newline, but the stored value must hold the bare text without
    // it.
    QCOMPARE(settings.value(QStringLiteral("SMTPPassword")), QStringLiteral("clave-de-prueba"));
    QVERIFY(!(run.out + run.err).contains(QStringLiteral("clave-de-prueba")));
}

void TestSeed::aBadDataFileWritesNothing()
{
    REQUIRE_CLOUD();
    const QString partition = QStringLiteral("seed-") + QUuid::createUuid().toString(QUuid::Id128);
    QTemporaryDir data;
    // A valid SYSTEMUSERS file beside a PAISES file whose Nombre is an array, which no column kind
    // accepts.
    QVERIFY(writeDataFile(data, QStringLiteral("SYSTEMUSERS.json"),
                          R"([{"PartitionKey": "vask", "RowKey": "vask", "Pass": "vask"}])"));
    QVERIFY(writeDataFile(data, QStringLiteral("PAISES.json"),
                          R"([{"PartitionKey": "vask", "RowKey": "r", "Nombre": ["no", "vale"]}])"));

    const Run run = runSeed({QStringLiteral("--dir"), data.path(), QStringLiteral("--partition"), partition},
                            loaderEnvironment());
    // Exit code 4 naming PAISES.json, with no SYSTEMUSERS row in the partition, means the loader
    // must check every file before it writes any row.
    QCOMPARE(run.exitCode, 4);
    QVERIFY2(run.err.contains(QStringLiteral("PAISES.json")), qPrintable(run.err));
    QVERIFY(partitionRows(QStringLiteral("SYSTEMUSERS"), partition).isEmpty());
}

QJsonObject TestSeed::schemaOf(const QString &table) const
{
    // Returns the first SCHEMA row whose RowKey equals the table, or an empty object when none
    // does.
    for (const QJsonValue &entity : entities(QStringLiteral("SCHEMA"))) {
        if (entity[QStringLiteral("RowKey")].toString() == table)
            return entity.toObject();
    }
    return {};
}

Run TestSeed::runSeed(const QStringList &arguments, const QProcessEnvironment &environment) const
{
    Run run;
    // An unbuilt loader yields exit code -1 with a readable reason in err, which callers print on
    // failure.
    if (!QFileInfo(m_seedProgram).isExecutable()) {
        run.err = QStringLiteral("the loader is not built at ") + m_seedProgram;
        return run;
    }
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(m_seedProgram, arguments);
    // There is no timeout. A program that cannot start makes waitForFinished return false, leaving
    // exitCode at -1 and the output empty.
    if (!process.waitForFinished(-1))
        return run;
    // A crash counts as -1 instead of whatever exit code Qt reports for it.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// The machine-bound settings the template takes from the environment, set to values of the test.
QProcessEnvironment TestSeed::loaderEnvironment() const
{
    // Starts from the test's own environment, so TARVELO_STORAGE_CONNECTION and other variables
    // pass through unless a caller removes them.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The password file is rewritten in the scratch folder on every call; if it cannot be opened,
    // the variable still names the path and a ${file:} placeholder reads it as empty.
    const QString passwordFile = m_scratch.filePath(QStringLiteral("smtp.pass"));
    QFile file(passwordFile);
    if (file.open(QIODevice::WriteOnly))
        file.write("clave-de-prueba\n");
    // insert replaces any value these variables had outside the test.
    environment.insert(QStringLiteral("TARVELO_SMTP_PASSWORD_FILE"), passwordFile);
    environment.insert(QStringLiteral("TARVELO_SMTP_HOST"), QStringLiteral("smtp.seed.test"));
    environment.insert(QStringLiteral("TARVELO_SMTP_PORT"), QStringLiteral("2626"));
    environment.insert(QStringLiteral("TARVELO_SMTP_USER"), QStringLiteral("agenda@seed.test"));
    environment.insert(QStringLiteral("TARVELO_MAILSINK_URL"), QStringLiteral("http://sink.seed.test:9/send"));
    return environment;
}

StorageAccount TestSeed::cloudAccount() const
{
    // Without a connection string a default StorageAccount is returned; REQUIRE_CLOUD stops the
    // cloud tests before it is used.
    const QString connection = qEnvironmentVariable("TARVELO_STORAGE_CONNECTION");
    if (connection.isEmpty())
        return {};
    return StorageAccount::fromConnectionString(connection);
}

CloudRowList TestSeed::partitionRows(const QString &table, const QString &partition) const
{
    // Builds a new client on each call and gathers the partition's rows page by page.
    TableClient client(cloudAccount());
    CloudRowList rows;
    QString nextPartition;
    QString nextRow;
    do {
        // The filter puts the partition between single quotes; test partitions are "seed-" plus
        // hex digits.
        const auto page = client.queryEntities(table, QStringLiteral("PartitionKey eq '%1'").arg(partition),
                                               nextPartition, nextRow);
        rows += page.rows;
        nextPartition = page.nextPartitionKey;
        nextRow = page.nextRowKey;
    } while (!nextRow.isEmpty());
    return rows;
}

// The cloud holds exactly the file's entities of `table`, each once, with exactly its properties.
void TestSeed::compareWithFile(const QString &table, const QString &partition, const QProcessEnvironment &environment)
{
    QHash<QString, CloudRow> cloud;
    for (const CloudRow &row : partitionRows(table, partition)) {
        // Rows are keyed by RowKey, and a key returned twice fails here before insert would
        // overwrite it.
        QVERIFY2(!cloud.contains(row.value(QStringLiteral("RowKey"))), qPrintable(table));
        cloud.insert(row.value(QStringLiteral("RowKey")), row);
    }
    const QJsonArray file = entities(table);
    // Equal counts, together with each file key being found below, mean the cloud holds no extra
    // rows.
    QCOMPARE(cloud.size(), file.size());
    for (const QJsonValue &entity : file) {
        const QJsonObject expected = entity.toObject();
        QString rowKey = expected.value(QStringLiteral("RowKey")).toString();
        // The file's user row is keyed by kPartition, but in a test partition it is stored under
        // that partition's name, so the lookup uses the partition instead.
        if (rowKey == kPartition)
            rowKey = partition;
        QVERIFY2(cloud.contains(rowKey), qPrintable(QStringLiteral("%1: %2 missing").arg(table, rowKey)));
        const CloudRow row = cloud.value(rowKey);
        QStringList names;
        // Property names are compared as sorted lists, ignoring the keys and the service's
        // Timestamp; an extra cloud column such as Sobrante fails here.
        for (const auto &column : row.columns()) {
            if (column.name != QLatin1String("Timestamp") && !isKey(column.name))
                names << column.name;
        }
        QStringList expectedNames = expected.keys();
        expectedNames.removeIf(isKey);
        names.sort();
        expectedNames.sort();
        QCOMPARE(names, expectedNames);
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            if (isKey(it.key()))
                continue;
            const auto *column = row.column(it.key());
            const QString where = QStringLiteral("%1 %2.%3").arg(table, rowKey, it.key());
            const QString kind = kindOf(it.value());
            // A number may be plain or an object whose value text is expanded first: {"value":
            // "${TARVELO_SMTP_PORT}"} gives 2626 in the test's environment.
            if (kind == QLatin1String("number")) {
                const double value = it.value().isObject()
                    ? expanded(it.value()[QStringLiteral("value")].toString(), environment).toDouble()
                    : it.value().toDouble();
                QVERIFY2(column->type == QLatin1String("Edm.Double") && column->value.toDouble() == value, qPrintable(where));
            } else if (kind == QLatin1String("boolean")) {
                // A boolean must be stored typed Edm.Boolean with the text true or false.
                QVERIFY2(column->type == QLatin1String("Edm.Boolean")
                             && column->value == (it.value().toBool() ? QLatin1String("true") : QLatin1String("false")),
                         qPrintable(where));
            } else if (kind == QLatin1String("binary")) {
                // A binary source path is relative to the seed folder; the cloud holds the content
                // base64-encoded, and the decoded bytes must equal the file's bytes.
                QFile source(QDir(QStringLiteral(TARVELO_SEED_DIR)).filePath(it.value()[QStringLiteral("file")].toString()));
                QVERIFY2(source.open(QIODevice::ReadOnly), qPrintable(where));
                QVERIFY2(column->type == QLatin1String("Edm.Binary")
                             && QByteArray::fromBase64(column->value.toLatin1()) == source.readAll(),
                         qPrintable(where));
            } else if (it.value()[QStringLiteral("file")].isString()) {
                // A text kept in a file of its own is written as it stands.
                QFile source(QDir(QStringLiteral(TARVELO_SEED_DIR)).filePath(it.value()[QStringLiteral("file")].toString()));
                QVERIFY2(source.open(QIODevice::ReadOnly), qPrintable(where));
                // It is stored untyped, with an empty type, and its value must be the file's UTF-8
                // text exactly, without placeholder expansion.
                QVERIFY2(column->type.isEmpty(), qPrintable(where));
                QCOMPARE(column->value, QString::fromUtf8(source.readAll()));
            } else if (table == QLatin1String("SYSTEMUSERS") && it.key() == QLatin1String("Pass")) {
                // The file publishes the guest's password; the cloud keeps only its hash.
                const QString password = expanded(it.value().toString(), environment);
                // The stored Pass is untyped, differs from the plain password, and still verifies
                // against it.
                QVERIFY2(column->type.isEmpty() && column->value != password
                             && tarvelo::util::password_hash::verify(column->value, password),
                         qPrintable(where));
            } else {
                // Any other value must be an untyped string equal to the file's text after
                // placeholder expansion.
                QVERIFY2(column->type.isEmpty(), qPrintable(where));
                QCOMPARE(column->value, expanded(it.value().toString(), environment));
            }
        }
    }
}

// Runs the test object under a QCoreApplication without a GUI; the .moc include supplies the
// meta-object the private slots need.
QTEST_GUILESS_MAIN(TestSeed)
#include "tst_seed.moc"
