/*
 * Builds the application's data module: the local database connection, its tables, queries,
 * backup, data sources, combo timer, search wording and image lists, all registered as components
 * of the module. The constructor runs DataModuleCreate. That creates the components, fixes the
 * data folder from cfg.ini, and loads the storage account, security settings and user SQL limits
 * from the program folder. It then reads the system settings from cloud table storage. Any of
 * those steps can throw, and the exception leaves the constructor. The destructor waits for
 * workers, clears the cached lists and then destroys the components.
 */
#include "TDataModuleMain.h"

#include "ImageLists.h"
#include "StorageSettings.h"
#include "UserSqlSettings.h"

#include "platform/cloud/TableClient.h"
#include "platform/component/Ownership.h"
#include "platform/component/Timer.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Database.h"
#include "platform/dataset/DatabaseBackup.h"
#include "platform/dataset/Query.h"
#include "platform/dataset/TableObject.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/Platform.h"
#include "platform/util/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

// This starts null, and nothing in this file assigns it.
TDataModuleMain *DataModuleMain = nullptr;

using tarvelo::component::addComponent;
using tarvelo::dataset::TableObject;

// Sets a Spanish wait message and a table of English captions and hints keyed by name, covering
// the search, filter, range and summary wording.
TwwManager::TwwManager(QObject *owner) : QObject(owner)
{
    waitMessage = QStringLiteral("Cargando...");
    texts = {
        {QStringLiteral("DeleteRecord"), QStringLiteral("Delete record?")},
        {QStringLiteral("CancelEdit"), QStringLiteral("Discard changes to this record?")},
        {QStringLiteral("Back"), QStringLiteral("Back")},
        {QStringLiteral("NoCriteria"), QStringLiteral("You have not selected any search criteria")},
        {QStringLiteral("ViewSummary"), QStringLiteral("View Summary")},
        {QStringLiteral("ViewSummaryHint"), QStringLiteral("View summary of current search criteria")},
        {QStringLiteral("NewSearch"), QStringLiteral("New Search")},
        {QStringLiteral("NewSearchHint"), QStringLiteral("Start a new search")},
        {QStringLiteral("FieldOrder"), QStringLiteral("Field Order")},
        {QStringLiteral("FieldOrderHint"),
         QStringLiteral("Sort field list alphabetically or in their natural logical order")},
        {QStringLiteral("Alphabetically"), QStringLiteral("Alphabetically")},
        {QStringLiteral("Logically"), QStringLiteral("Logically")},
        {QStringLiteral("AllFields"), QStringLiteral("All Fields")},
        {QStringLiteral("SearchedFields"), QStringLiteral("Searched Fields")},
        {QStringLiteral("StartingRange"), QStringLiteral("Starting Range")},
        {QStringLiteral("StartingRangeHint"), QStringLiteral("Enter starting range for field")},
        {QStringLiteral("EndingRange"), QStringLiteral("Ending Range")},
        {QStringLiteral("EndingRangeHint"), QStringLiteral("Enter ending range for field")},
        {QStringLiteral("Clear"), QStringLiteral("Clear")},
        {QStringLiteral("ClearStartingHint"), QStringLiteral("Clear starting range for field")},
        {QStringLiteral("ClearEndingHint"), QStringLiteral("Clear ending range for field")},
        {QStringLiteral("ClearValueHint"), QStringLiteral("Clear the current field's search value")},
        {QStringLiteral("FilterByValue"), QStringLiteral("Filter By Value")},
        {QStringLiteral("FilterByRange"), QStringLiteral("Filter By Range")},
        {QStringLiteral("FieldValue"), QStringLiteral("Field Value")},
        {QStringLiteral("FieldValueHint"), QStringLiteral("Enter field's search value")},
        {QStringLiteral("SearchType"), QStringLiteral("Search Type")},
        {QStringLiteral("SearchTypeHint"), QStringLiteral("Specify how the Field Value should be compared")},
        {QStringLiteral("IsEqualTo"), QStringLiteral("Is equal to")},
        {QStringLiteral("StartsWith"), QStringLiteral("Starts with")},
        {QStringLiteral("Contains"), QStringLiteral("Contains")},
        {QStringLiteral("CaseSensitive"), QStringLiteral("Case Sensitive")},
        {QStringLiteral("CaseSensitiveHint"), QStringLiteral("Searching is case-sensitive")},
        {QStringLiteral("NonMatching"), QStringLiteral("Non-matching records")},
        {QStringLiteral("NonMatchingHint"),
         QStringLiteral("Show records that do not match the field value criteria")},
        {QStringLiteral("SummaryField"), QStringLiteral("Field")},
        {QStringLiteral("SummarySearchType"), QStringLiteral("Search Type")},
        {QStringLiteral("SummaryValue"), QStringLiteral("Value")},
        {QStringLiteral("SummaryFields"), QStringLiteral("Fields")},
        {QStringLiteral("TabValueHint"), QStringLiteral("Search fields by value or by range")},
        {QStringLiteral("TabFieldsHint"),
         QStringLiteral("Show all fields or only currently searched fields")},
        {QStringLiteral("Not"), QStringLiteral("NOT")},
    };
}

TDataModuleMain::TDataModuleMain(const Options &options, QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("DataModuleMain"));
    // All set-up happens in DataModuleCreate. A StartUpError or ConnectionStringError thrown there
    // escapes the constructor, so the module is never half-built for a caller.
    DataModuleCreate(options);
}

TDataModuleMain::~TDataModuleMain()
{
    // A pull or an account copy still running would outlive the tables it writes.
    waitForWorkers(true);
    // DataModuleDestroy clears only ListSchemas and ListSystemSettings. The components themselves
    // go in the next step.
    DataModuleDestroy();
    // Components go before the database connection they use.
    tarvelo::component::destroyComponents(this);
}

// These are ten tables. Diario is created alongside them in createComponents but is not part of
// this list.
QList<TableObject *> TDataModuleMain::localTables() const
{
    return {Configuracion, Scripts, Campos, Actividades, Contactos,
            Eventos, Informes, Paises, Provincias, Binarios};
}

void TDataModuleMain::createComponents()
{
    using namespace tarvelo::dataset;
    // Each component gets its object name and is registered with the module through addComponent.
    // That registration is how destroyComponents later removes it.
    auto own = [this](auto *component, const char *name) {
        component->setObjectName(QString::fromLatin1(name));
        addComponent(this, component);
        return component;
    };

    // The connection must exist first, because every table, query and the backup below are given
    // it at creation.
    FDConnectionLocal = own(new Database(this), "FDConnectionLocal");
    // Diario is made here like the rest, but localTables leaves it out.
    auto table = [&](const char *name) { return own(new TableObject(FDConnectionLocal, this), name); };
    Configuracion = table("Configuracion");
    Scripts = table("Scripts");
    Campos = table("Campos");
    Actividades = table("Actividades");
    Contactos = table("Contactos");
    Eventos = table("Eventos");
    Informes = table("Informes");
    Paises = table("Paises");
    Provincias = table("Provincias");
    Binarios = table("Binarios");
    Diario = table("Diario");
    Actividades->setIndexFieldNames(QStringLiteral("Nombre"));
    // The country and province combos list these tables as they stand: in the order people read.
    Paises->setIndexFieldNames(QStringLiteral("Nombre:N"));
    Provincias->setIndexFieldNames(QStringLiteral("Nombre:N"));

    Query = own(new tarvelo::dataset::Query(FDConnectionLocal, this), "Query");
    QueryCombo = own(new tarvelo::dataset::Query(FDConnectionLocal, this), "QueryCombo");

    FDSQLiteBackup = own(new DatabaseBackup(this), "FDSQLiteBackup");
    FDSQLiteBackup->setDatabase(FDConnectionLocal);

    auto source = [&](const char *name, DataSet *dataSet) {
        auto *s = own(new DataSource(this), name);
        s->setDataSet(dataSet);
        return s;
    };
    DataSourceConfiguracion = source("DataSourceConfiguracion", Configuracion);
    BindSourceDBPaises = source("BindSourceDBPaises", Paises);
    BindSourceDBProvincias = source("BindSourceDBProvincias", Provincias);

    AzureConnectionInfo = own(new TAzureConnectionInfo(this), "AzureConnectionInfo");

    // The timer starts disabled with a 750 ms interval. Its handler is called with the timer
    // itself as the sender.
    TimerComboEdit = own(new tarvelo::component::Timer(this), "TimerComboEdit");
    TimerComboEdit->setEnabled(false);
    TimerComboEdit->setInterval(750);
    TimerComboEdit->setOnTimer([this] { TimerComboEditTimer(TimerComboEdit); });

    wwManager = own(new TwwManager(this), "wwManager");
    createImageLists();
}

void TDataModuleMain::createImageLists()
{
    const QList<tarvelo::ui::ImageList *> lists = createDataModuleImageLists(this);
    // Lists are paired with these pointers by position, so this order must match the order in
    // which createDataModuleImageLists returns them. The assert checks only the count, so two
    // swapped entries would go unnoticed.
    tarvelo::ui::ImageList **targets[] = {
        &cxImageListMain32x32,    &cxImageListMain64x64,    &cxImageListNav32x32,
        &cxImageListNav64x64,     &cxImageListButtons16x16, &cxImageListButtons32x32,
        &cxImageListPreview32x32, &cxImageListPreview64x64, &ImageListActividades32,
        &ImageListActividades64,
    };
    Q_ASSERT(lists.size() == int(std::size(targets)));
    for (int i = 0; i < lists.size(); ++i)
        *targets[i] = lists[i];
}

void TDataModuleMain::DataModuleCreate(const Options &options)
{
    createComponents();
    // Every session starts on the template partition.
    sPartitionKey = QString::fromLatin1(kTemplatePartition);

    // An empty options.programFolder means the executable's own folder. For example, tests can
    // point this at a prepared folder.
    const QString programFolder = options.programFolder.isEmpty()
                                      ? QCoreApplication::applicationDirPath()
                                      : options.programFolder;
    // This may throw before any settings are read. sPath, which the later steps and the cfg.ini
    // helpers use, is fixed only here.
    readDataFolder(programFolder);

    sSoftware = QStringLiteral("Tarvelo Cloud");
    sVersion = QStringLiteral("2020 vol 1");

    // Whenever the event loop goes idle, kelOnIdle resets the busy cursor that kelLoadMask set.
    tarvelo::ui::Platform::onIdle(this, [this] { kelOnIdle(); });

    // This throws when no connection string is found. readSystemSettings at the end relies on this
    // account, so the order must stay.
    AzureConnectionInfo->account = loadStorageAccount(programFolder);
    readSecuritySettings(programFolder);
    m_userSqlLimits = loadUserSqlLimits(programFolder);
    readSystemSettings();
}

// The data folder is key Path of section Directory in cfg.ini beside the program, used exactly
// as written: file names are appended to it directly, so it must end with a separator.
void TDataModuleMain::readDataFolder(const QString &programFolder)
{
    // The folder is made absolute and ends with a slash, for example "C:/Tarvelo" becomes
    // "C:/Tarvelo/". cfg.ini is looked for there.
    sPath = QDir(programFolder).absolutePath() + QLatin1Char('/');
    const QString cfg = sPath + QStringLiteral("cfg.ini");
    const tarvelo::util::IniFile ini(cfg);
    if (!ini.readOk())
        throw StartUpError(tarvelo::util::withFailureCause(
                               QStringLiteral("No se puede leer el archivo de configuración %1.").arg(QDir::toNativeSeparators(cfg)),
                               tarvelo::util::failureCause({tarvelo::util::LibraryFailure::Source::Text, 0, ini.errorString()})),
                           ini.errorString());
    // A configured Path replaces sPath exactly as written, with no separator added. For example,
    // "D:/datos" would give a temp folder "D:/datostemp".
    const QString configured = ini.value(QStringLiteral("Directory"), QStringLiteral("Path"));
    if (!configured.isEmpty())
        sPath = configured;

    const QString temp = sPath + QStringLiteral("temp");
    // Downloaded documents go there: the owner alone may list and read them.
    if (!QDir().mkpath(temp) || !QFileInfo(temp).isDir()
        || !QFile::setPermissions(temp, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        // This throws its own, more precise error when the folder exists but will not take a file.
        // Only when it returns does the generic "cannot create" message below follow.
        failUnwritableDataFolder(cfg);
        throw StartUpError(QStringLiteral("No se puede crear la carpeta de datos %1.\n"
                                          "Revise la clave Path de la sección [Directory] de %2.")
                               .arg(QDir::toNativeSeparators(temp), QDir::toNativeSeparators(cfg)));
    }
}

// A data folder that is there but refuses a file is told as such, with the system's reason,
// rather than as a folder that could not be created.
void TDataModuleMain::failUnwritableDataFolder(const QString &cfg) const
{
    // A missing folder returns here, so the caller's "cannot create" message is the one shown.
    if (!QFileInfo(sPath).isDir())
        return;
    // The probe is created inside the data folder and removed when it goes out of scope. If it
    // opens, the folder is writable, and the caller's generic error stands.
    QTemporaryFile probe(sPath + QStringLiteral(".tarvelo-XXXXXX"));
    if (probe.open())
        return;
    const QString reason = probe.errorString();
    const QString lead = QStringLiteral("No se puede escribir en la carpeta de datos %1.")
                             .arg(QDir::toNativeSeparators(sPath));
    throw StartUpError(tarvelo::util::withFailureCause(
                           lead, tarvelo::util::failureCause({tarvelo::util::LibraryFailure::Source::Text, 0, reason}))
                           + QStringLiteral("\nRevise la clave Path de la sección [Directory] de %1.")
                                 .arg(QDir::toNativeSeparators(cfg)),
                       reason);
}

// Only the first page is read: the system settings are a handful of rows.
void TDataModuleMain::readSystemSettings()
{
    tarvelo::cloud::TableClient client(AzureConnectionInfo->account);
    // A page of up to 1000 rows is requested, with no filter or column selection. Only the rows
    // are kept, so any continuation to a further page is dropped.
    ListSystemSettings = client.queryEntities(QStringLiteral("systemsettings"), QString(), QString(),
                                              QString(), 1000)
                             .rows;
}

void TDataModuleMain::DataModuleDestroy()
{
    // Both lists are emptied but not freed element by element here; their items are whatever
    // queryEntities and the schema loader put in them.
    ListSchemas.clear();
    ListSystemSettings.clear();
}
