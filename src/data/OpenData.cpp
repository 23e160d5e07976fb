// Opening the data after a login, the database backup in blob storage, document blobs and zips.

#include "TDataModuleMain.h"

#include "LocalTables.h"
#include "WorkerThreads.h"

#include "platform/cloud/BlobClient.h"
#include "platform/cloud/CloudError.h"
#include "platform/component/Deferred.h"
#include "platform/dataset/Database.h"
#include "platform/dataset/DatabaseBackup.h"
#include "platform/dataset/Errors.h"
#include "platform/dataset/Query.h"
#include "platform/dataset/TableObject.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/FailureMessage.h"
#include "platform/util/SizeText.h"
#include "platform/util/WholeFile.h"
#include "platform/zip/ZipArchive.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

using tarvelo::cloud::BlobClient;
using tarvelo::dataset::TableObject;

namespace {

const QString kBackupContainer = QStringLiteral("lastdb");
const QString kDocumentContainer = QStringLiteral("blob");
const QString kDatabaseFile = QStringLiteral("DB.db");
const QString kZipFile = QStringLiteral("DB.zip");

[[noreturn]] void failFile(const QString &message, const QString &file, const QString &reason)
{
    tarvelo::util::throwFileFailure(message.arg(QDir::toNativeSeparators(file)), reason);
}

void removeIfExists(const QString &file)
{
    QFile f(file);
    if (QFileInfo(file).exists() || QFileInfo(file).isSymLink())
        if (!f.remove())
            failFile(QStringLiteral("No se puede borrar el archivo %1."), file, f.errorString());
}

// An empty name reads as no bytes, as the upload of a document expects.
QByteArray readWholeFile(const QString &file)
{
    if (file.isEmpty())
        return {};
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        failFile(QStringLiteral("No se puede leer el archivo %1."), file, f.errorString());
    return f.readAll();
}

// The backup and the documents are the account's own data: the owner alone reads them.
void openOwnerOnly(QSaveFile &f)
{
    if (!f.open(QIODevice::WriteOnly) || !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        failFile(QStringLiteral("No se puede escribir el archivo %1."), f.fileName(), f.errorString());
}

void commitOrFail(QSaveFile &f)
{
    if (!tarvelo::util::commitWhole(f))
        failFile(QStringLiteral("No se puede escribir el archivo %1."), f.fileName(), f.errorString());
}

// Streams a blob into `file`, which is replaced only once the whole blob came; a blob that was
// refused or is over `maxBytes` leaves it as it was.
BlobClient::BlobRead downloadToFile(BlobClient client, const QString &container, const QString &blob,
                                    const QString &file, qint64 maxBytes)
{
    QSaveFile f(file);
    openOwnerOnly(f);
    const BlobClient::BlobRead read = client.readBlob(container, blob, f, maxBytes);
    if (read == BlobClient::BlobRead::Read)
        commitOrFail(f);
    return read;
}

// "D:/data/DB.db" → "D:/data/DB.zip": only the last extension of the file name is replaced.
QString withZipExtension(const QString &file)
{
    const qsizetype separator = std::max(file.lastIndexOf(QLatin1Char('/')), file.lastIndexOf(QLatin1Char('\\')));
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > separator ? file.left(dot) : file;
    return stem + QStringLiteral(".zip");
}

QString cloudTableName(const TableObject *table)
{
    return table->objectName().toUpper();
}

} // namespace

void TDataModuleMain::OpenQueries()
{
    // One pull at a time: a second login waits for the first one's pull to end.
    waitForWorkers(false);
    forgetIncompletePulls();

    DownloadLastDB();
    closeLocalConnection();
    restoreLocalDatabase();

    const QList<TableObject *> tables = localTables();
    for (TableObject *table : tables)
        PopulateFromLocalSQL(cloudTableName(table), table);
    // The settings, the scripts and the field definitions are needed at once.
    for (TableObject *table : tables.mid(0, 3))
        QueryEntities(cloudTableName(table), table);

    FDSQLiteBackup->setTag(0);
    startPullWorker();
}

// A file that is no database, a damaged one or one that holds another account's rows is deleted,
// and the account is then pulled whole.
// The backup copies pages as they are, so the copy is checked before it is trusted. Of a sound
// file only the rows are taken: each of the program's tables is made again by the program, from
// the account's schema, and whatever else the file brings (a trigger that refuses every row, a
// type or a collation that SQL was pasted into) is gone before anything reads it. Any failure
// on the way discards the file: a restored file can never stop a login.
void TDataModuleMain::restoreLocalDatabase()
{
    const QString file = sPath + kDatabaseFile;
    if (!QFileInfo::exists(file))
        return;
    try {
        FDSQLiteBackup->setDatabaseFile(file);
        FDSQLiteBackup->Restore();
        const QVariant check = FDConnectionLocal->scalar(QStringLiteral("PRAGMA quick_check"));
        if (check.toString() != QLatin1String("ok"))
            throw tarvelo::dataset::DatabaseError(QStringLiteral("The restored database is damaged"));
        const auto tables = accountSchemaTables();
        tarvelo::data::remakeRestoredTables(*FDConnectionLocal, tables);
        // The file a login without "Recordar" left is not emptied when someone else logs in next.
        if (tarvelo::data::holdsAnotherPartition(*FDConnectionLocal, tables, sPartitionKey))
            throw tarvelo::dataset::DatabaseError(QStringLiteral("The restored database holds another account's rows"));
    } catch (const std::exception &) {
        FDConnectionLocal->close();
        removeIfExists(file);
    }
}

void TDataModuleMain::startPullWorker()
{
    const QList<TableObject *> background = localTables().mid(3);
    WorkerThreads::start(this, [this, background] { pullInBackground(background); });
}

// On the worker. QueryEntities writes through its own copy of each table object and hands the
// refresh of the main thread's object back to the main thread, so nothing of the main thread is
// touched here.
void TDataModuleMain::pullInBackground(const QList<TableObject *> &tables)
{
    for (TableObject *table : tables) {
        if (m_stopWorkers)
            return;
        try {
            QueryEntities(cloudTableName(table), table);
        } catch (...) {
            // A pull that cannot even start (its local table is gone) leaves that table as it
            // was; the others still come, and the end of the pull must run.
        }
    }
    if (m_stopWorkers)
        return;
    // The main thread saves the database it owns; the upload runs here, however long the service
    // takes, so that it never holds the window; the main thread then sets the flag.
    tarvelo::ui::FailureText failure;
    try {
        BackupUpload upload = tarvelo::component::runOnMainThreadAndWait([this] { return saveLocalBackup(); });
        failure = upload.failure;
        if (!upload.blob.isEmpty())
            failure = storeBackupBlob(upload);
    } catch (...) {
        // saveLocalBackup reports its own failures; nothing may escape a worker.
    }
    try {
        tarvelo::component::runOnMainThreadAndWait([this, failure] { finishPull(failure); });
    } catch (...) {
    }
}

// The first step of the end of the pull, on the main thread: "DB.db" gets the in-memory database
// and, unless the account is read-only, "DB.zip" its archive, whose bytes are taken for the
// upload. The status line says so from here until the upload has ended.
TDataModuleMain::BackupUpload TDataModuleMain::saveLocalBackup()
{
    m_savingBackup = true;
    const QString database = sPath + kDatabaseFile;
    BackupUpload upload;
    try {
        FDSQLiteBackup->setDatabaseFile(database);
        FDSQLiteBackup->Backup();
        // A read-only account keeps its copy here: the shared backup is not the guest's to replace.
        if (m_readOnlyAccount)
            return upload;
        if (!takeZippedBackup(upload))
            upload.failure.text = QStringLiteral("Los datos se han sincronizado, pero no se pudo comprimir la copia de "
                                                 "la base de datos local %1.")
                                      .arg(QDir::toNativeSeparators(database));
    } catch (const tarvelo::dataset::DatabaseError &e) {
        upload.failure = tarvelo::ui::failureText(e, QStringLiteral("Los datos se han sincronizado, pero no se pudo "
                                                                    "guardar la base de datos local en %1.")
                                                         .arg(QDir::toNativeSeparators(database)));
    } catch (const std::exception &e) {
        upload.failure = tarvelo::ui::failureText(e, QStringLiteral("Los datos se han sincronizado, pero no se pudo "
                                                                    "preparar la copia de seguridad de la base de "
                                                                    "datos."));
    }
    return upload;
}

// Any thread. A worker that must end (waitForWorkers with stop) cuts the upload short. The
// failure in words for the user; empty when the backup was stored.
tarvelo::ui::FailureText TDataModuleMain::storeBackupBlob(const BackupUpload &upload)
{
    // Nothing is lost when the upload fails: the data is in the cloud's tables and in "DB.db".
    const QString nextTime = QStringLiteral("\nSus datos están a salvo; la copia se subirá de nuevo en el próximo "
                                            "inicio de sesión.");
    const tarvelo::cloud::HeaderList headers{
        {QByteArrayLiteral("x-ms-blob-content-type"), QByteArrayLiteral("application/zip")}};
    tarvelo::cloud::BlobClientOptions options;
    options.cancel = &m_stopWorkers;
    try {
        if (BlobClient(upload.account, options).putBlockBlob(kBackupContainer, upload.blob, upload.zip, headers))
            return {};
        return {QStringLiteral("Los datos se han sincronizado, pero la nube no aceptó la copia de seguridad de la "
                               "base de datos.")
                    + nextTime,
                {}};
    } catch (const std::exception &e) {
        tarvelo::ui::FailureText told = tarvelo::ui::failureText(
            e, QStringLiteral("Los datos se han sincronizado, pero no se pudo subir la copia de seguridad de la base "
                              "de datos a la nube."));
        told.text += nextTime;
        return told;
    }
}

// The main window waits for the flag, so it is set whatever happened to the backup; a failure is
// shown once this step has returned, so that the worker is not held by the message box.
void TDataModuleMain::finishPull(const tarvelo::ui::FailureText &failure)
{
    m_savingBackup = false;
    FDSQLiteBackup->setTag(1);
    if (!failure.text.isEmpty())
        tarvelo::component::singleShot(this, 0, [failure] {
            tarvelo::ui::dialogs().messageWithDetail(tarvelo::ui::MessageKind::Warning, failure.text, failure.detail,
                                                     tarvelo::ui::Button::Ok);
        });
}

void TDataModuleMain::waitForWorkers(bool stop)
{
    Q_ASSERT(tarvelo::component::isMainThread());
    if (stop)
        m_stopWorkers = true;
    // The workers hand steps to this thread and wait for them: serve those calls while waiting.
    for (const QPointer<QThread> &thread : WorkerThreads::of(this))
        while (thread && !thread->wait(QDeadlineTimer(10)))
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    m_stopWorkers = false;
}

// The data module's data sets close with the connection, as the system expects of it; their
// rows would otherwise outlive the database they came from.
void TDataModuleMain::closeLocalConnection()
{
    for (TableObject *table : localTables())
        table->Close();
    Diario->Close();
    Query->Close();
    QueryCombo->Close();
    FDConnectionLocal->close();
}

void TDataModuleMain::DeleteCacheLocalSQL()
{
    waitForWorkers(false);
    closeLocalConnection();
    removeIfExists(sPath + kDatabaseFile);
    if (!m_readOnlyAccount)
        BlobClient(AzureConnectionInfo->account).deleteBlob(kBackupContainer, sPartitionKey);
}

void TDataModuleMain::DownloadLastDB()
{
    const QString zip = sPath + kZipFile;
    removeIfExists(zip);
    switch (downloadToFile(BlobClient(AzureConnectionInfo->account), kBackupContainer, sPartitionKey, zip,
                           m_maxBackupBytes)) {
    case BlobClient::BlobRead::Refused:
        return; // a new account, or the cache was emptied
    case BlobClient::BlobRead::TooLarge:
        // Not taken into memory. The local file is older than that backup: the account is
        // pulled whole instead, and the end of the pull uploads a backup of what it holds.
        removeIfExists(sPath + kDatabaseFile);
        return;
    case BlobClient::BlobRead::Read:
        break;
    }
    if (!QFileInfo::exists(zip))
        return;
    // The blob is only as trustworthy as the shared storage key: of whatever it holds, only the
    // database is taken, so that it cannot put other files (settings, libraries) beside it. A
    // backup without one, or one that cannot be extracted, leaves "DB.db" as it was.
    try {
        tarvelo::zip::extractEntry(zip, kDatabaseFile, QFileInfo(zip).absolutePath());
    } catch (const std::exception &) {
    }
}

bool TDataModuleMain::UploadLastDB()
{
    if (m_readOnlyAccount)
        return false;
    BackupUpload upload;
    return takeZippedBackup(upload) && storeBackupBlob(upload).text.isEmpty();
}

// Zips "DB.db" into "DB.zip" and takes the archive's bytes for the account's backup blob. A
// failed zip leaves no "DB.zip" (or an older one that could not be deleted): sending nothing is
// better than sending that, so false then and nothing taken.
bool TDataModuleMain::takeZippedBackup(BackupUpload &upload)
{
    const QString zip = sPath + kZipFile;
    if (!DoZip(sPath + kDatabaseFile) || !QFileInfo::exists(zip))
        return false;
    upload.zip = readWholeFile(zip);
    upload.account = AzureConnectionInfo->account;
    upload.blob = sPartitionKey;
    return true;
}

QString TDataModuleMain::UploadBlob(const QString &sFileName)
{
    if (m_readOnlyAccount)
        return {};
    const QByteArray bytes = readWholeFile(sFileName);
    const QString name = sPartitionKey + QLatin1Char('/') + GenRowOrderedDesc();
    if (!BlobClient(AzureConnectionInfo->account).putBlockBlob(kDocumentContainer, name, bytes))
        return {};
    return name;
}

QString TDataModuleMain::DownloadBlob(const QString &sBlobId, const QString &sFileName, QString *refusal)
{
    switch (downloadToFile(BlobClient(AzureConnectionInfo->account), kDocumentContainer, sBlobId, sFileName,
                           m_maxPreviewBytes)) {
    case BlobClient::BlobRead::Read:
        return sFileName;
    case BlobClient::BlobRead::TooLarge:
        if (refusal)
            *refusal = QStringLiteral("El documento ocupa más de %1, el máximo que se descarga para verlo; "
                                      "no se ha descargado.")
                           .arg(tarvelo::util::sizeText(m_maxPreviewBytes));
        return {};
    case BlobClient::BlobRead::Refused:
        break;
    }
    return {};
}

void TDataModuleMain::setDownloadCaps(qint64 backupBytes, qint64 previewBytes)
{
    m_maxBackupBytes = backupBytes;
    m_maxPreviewBytes = previewBytes;
}

QString TDataModuleMain::DeleteBlob(const QString &sBlobId)
{
    if (m_readOnlyAccount)
        return {};
    if (!BlobClient(AzureConnectionInfo->account).deleteBlob(kDocumentContainer, sBlobId))
        return {};
    return sBlobId;
}

bool TDataModuleMain::DoZip(const QString &sFile)
{
    try {
        const QString archive = withZipExtension(sFile);
        removeIfExists(archive);
        tarvelo::zip::writeSingleEntry(sFile, archive, QFileInfo(sFile).fileName());
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

bool TDataModuleMain::DoUnzip(const QString &sFile, const QString &sExtractDir)
{
    try {
        const QString folder = sExtractDir.isEmpty() ? QFileInfo(sFile).absolutePath() : sExtractDir;
        tarvelo::zip::extractAll(sFile, folder);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}
