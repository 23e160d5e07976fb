#pragma once

#include "platform/cloud/CloudRow.h"
#include "platform/cloud/StorageAccount.h"
#include "platform/component/Tags.h"
#include "platform/dataset/UserSqlGuard.h"
#include "platform/mail/ChosenImages.h"
#include "platform/ui/FailureMessage.h"
#include "platform/util/FailureCause.h"
#include "platform/util/SecretBox.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVariant>

#include <atomic>
#include <functional>
#include <mutex>
#include <memory>
#include <optional>
#include <stdexcept>

namespace tarvelo::data { struct SchemaTable; }

namespace tarvelo::cloud { struct QueryPage; class TableClient; }

class QLabel;
class ShellHooks;

namespace tarvelo::component { class Timer; }
namespace tarvelo::dataset {
class Database;
class DatabaseBackup;
class DataSet;
class DataSource;
class Field;
class Query;
class TableObject;
}
namespace tarvelo::ui { class ImageList; }

// A start-up failure that the user can mend (an unreadable cfg.ini, a data folder that cannot be
// created or written); the message is Spanish and names the file or folder, the system's own
// words are the detail.
class StartUpError : public tarvelo::util::DetailedFailure {
public:
    explicit StartUpError(const QString &message, const QString &detail = {})
        : tarvelo::util::DetailedFailure(message, detail)
    {
    }
};

// The storage account settings every cloud client is built from.
class TAzureConnectionInfo : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString AccountName READ accountName)
    Q_PROPERTY(QString Protocol READ protocol)
public:
    explicit TAzureConnectionInfo(QObject *owner = nullptr) : QObject(owner) {}
    tarvelo::cloud::StorageAccount account;
    QString accountName() const { return account.accountName; }
    QString protocol() const { return account.protocol; }
};

// The texts of the grid framework's dialogs and the colour of controls that fail validation.
class TwwManager : public QObject {
    Q_OBJECT
public:
    explicit TwwManager(QObject *owner = nullptr);
    QString invalidColor = QStringLiteral("cadetblue");
    QString waitMessage;
    QHash<QString, QString> texts; // prompt key → text
};

// A text that one thread writes while another reads it (the name of the table being pulled).
class SyncText {
public:
    SyncText &operator=(const QString &text)
    {
        QMutexLocker lock(&m_mutex);
        m_text = text;
        return *this;
    }
    operator QString() const
    {
        QMutexLocker lock(&m_mutex);
        return m_text;
    }

private:
    mutable QMutex m_mutex;
    QString m_text;
};

// The data module: the local database and its table objects, the cloud account settings, the
// login state and the operations the forms call. Exactly one exists, from start-up until the
// program ends, reached through DataModuleMain.
class TDataModuleMain : public QObject {
    Q_OBJECT
    TARVELO_COMPONENT_TAGS

public:
    struct Options {
        // The folder whose cfg.ini names the data folder and whose tarvelo.ini may hold the
        // storage connection string; the executable's folder when empty.
        QString programFolder;
    };

    // Runs DataModuleCreate. Throws StartUpError, tarvelo::cloud::ConnectionStringError or
    // tarvelo::cloud::CloudError (the cloud cannot be reached) with the module half built.
    explicit TDataModuleMain(const Options &options = {}, QObject *parent = nullptr);
    ~TDataModuleMain() override;

    static constexpr const char *kTemplatePartition = "vask";
    // The guest's published password (the guide names it, and the login window offers it on a
    // first start): it opens the guest read-only, and no account of a user's own may take it.
    static QString guestPassword() { return QString::fromLatin1(kTemplatePartition); }

    // Components, found by these names (findComponent) by forms and scripts.
    tarvelo::dataset::Database *FDConnectionLocal = nullptr;
    tarvelo::dataset::TableObject *Configuracion = nullptr;
    tarvelo::dataset::TableObject *Scripts = nullptr;
    tarvelo::dataset::TableObject *Campos = nullptr;
    tarvelo::dataset::TableObject *Actividades = nullptr;
    tarvelo::dataset::TableObject *Contactos = nullptr;
    tarvelo::dataset::TableObject *Eventos = nullptr;
    tarvelo::dataset::TableObject *Informes = nullptr;
    tarvelo::dataset::TableObject *Paises = nullptr;
    tarvelo::dataset::TableObject *Provincias = nullptr;
    tarvelo::dataset::TableObject *Binarios = nullptr;
    tarvelo::dataset::TableObject *Diario = nullptr;
    tarvelo::dataset::Query *Query = nullptr;
    tarvelo::dataset::Query *QueryCombo = nullptr;
    tarvelo::dataset::DatabaseBackup *FDSQLiteBackup = nullptr;
    tarvelo::dataset::DataSource *DataSourceConfiguracion = nullptr;
    tarvelo::dataset::DataSource *BindSourceDBPaises = nullptr;
    tarvelo::dataset::DataSource *BindSourceDBProvincias = nullptr;
    TAzureConnectionInfo *AzureConnectionInfo = nullptr;
    tarvelo::component::Timer *TimerComboEdit = nullptr;
    TwwManager *wwManager = nullptr;
    tarvelo::ui::ImageList *cxImageListMain32x32 = nullptr;
    tarvelo::ui::ImageList *cxImageListMain64x64 = nullptr;
    tarvelo::ui::ImageList *cxImageListNav32x32 = nullptr;
    tarvelo::ui::ImageList *cxImageListNav64x64 = nullptr;
    tarvelo::ui::ImageList *cxImageListButtons16x16 = nullptr;
    tarvelo::ui::ImageList *cxImageListButtons32x32 = nullptr;
    tarvelo::ui::ImageList *cxImageListPreview32x32 = nullptr;
    tarvelo::ui::ImageList *cxImageListPreview64x64 = nullptr;
    tarvelo::ui::ImageList *ImageListActividades32 = nullptr;
    tarvelo::ui::ImageList *ImageListActividades64 = nullptr;

    // The ten local tables in the order they are opened.
    QList<tarvelo::dataset::TableObject *> localTables() const;

    // Login state and shared values.
    QString sPartitionKey;
    QString sPath;
    QString sSoftware;
    QString sVersion;
    QString sMoneyFormat;
    QString sMoneyTotalFormat;
    QString sPercent2d;
    SyncText sTableSync;              // written by the pull and copy workers, polled by windows
    std::atomic<int> nRowsSync{0};
    bool bEdit = false;
    std::atomic<bool> bOnProcess{false};
    bool bLoading = false;
    QVariant vScriptResult;
    tarvelo::cloud::CloudRowList ListSchemas;
    tarvelo::cloud::CloudRowList ListSystemSettings;

    // True after the guest "vask" logged in with its published password: the account is
    // read-only end to end. Every cloud write of the data module (SaveEntities, AlterSchema,
    // UploadBlob, DeleteBlob, UploadLastDB, the backup after a pull, the backup deletion of
    // DeleteCacheLocalSQL) then refuses without a request; windows disable what would write and
    // show kReadOnlyMessage when asked to write all the same.
    bool isReadOnlyAccount() const { return m_readOnlyAccount; }
    static constexpr const char *kReadOnlyMessage = "La cuenta de invitado es de sólo lectura.";

    // The windows above the data module register themselves here at start-up.
    void setShellHooks(ShellHooks *hooks) { m_shellHooks = hooks; }

    // Shared helpers.
    float GetScreenScale() const;
    static QString RemoveTag(const QString &sText, const QString &sToken, const QString &sNewValue);
    QString kelPreview(const QString &sReportFile, bool bExport, const QString &sExportFile,
                       const QString &sFilter, bool bPreview, int nQueries,
                       const QList<QObject *> &pQueries, bool bPrintDialog);
    void kelDebugQuery(QObject *DS);
    // The one way SQL that users write (the SQL console, report templates, anything a user
    // types as a table name or SELECT) reaches the local database: a guard (UserSqlGuard.h)
    // over FDConnectionLocal with the limits of the settings (UserSqlSettings.h), or over
    // `database` when one is given. Each guard copies the database when first used.
    std::shared_ptr<tarvelo::dataset::UserSqlGuard>
    newUserSqlGuard(tarvelo::dataset::Database *database = nullptr) const;
    const tarvelo::dataset::UserSqlLimits &userSqlLimits() const { return m_userSqlLimits; }
    void setUserSqlLimits(const tarvelo::dataset::UserSqlLimits &limits) { m_userSqlLimits = limits; }
    void SetQuery(tarvelo::dataset::Query *&Query, const QString &sSQL, QObject *pParent,
                  tarvelo::dataset::DataSource *DS, bool bCached);
    // Opens the file or address with the program the desktop associates with it and returns at
    // once; when the desktop could not open it, tells the user in Spanish, a moment later, what
    // could not be opened and why (Platform::openDocument).
    void OpenShellFile(const QString &filename);
    // OpenShellFile for a file the program has just written: when the desktop refuses, the
    // message says first that the file was saved and where, then why it could not be opened.
    void OpenSavedFile(const QString &filename);
    void ShellCmd(const QString &sCmd);
    static QString kelLocalize(const QString &sText, const QString &sLang);
    void kelOnIdle();
    void kelLoadMask(const QString &sText, bool bShow);
    void SetAnimation(bool bState);
    void kelBlob2Canvas(tarvelo::dataset::Field *Blob, QLabel *Img);
    QString ReadIniFile(const QString &sSection, const QString &sKey, const QString &sDefault);
    void WriteIniFile(const QString &sSection, const QString &sKey, const QString &sValue);
    void kelUpdateDatabase();
    static void FillInDataSet(tarvelo::dataset::DataSet *pO, tarvelo::dataset::DataSet *pD,
                              const QString &sFieldIgnore);
    static void kelSaveFile(const QString &sFileName, const QString &sText);

    // ---- Cloud table client and entity mapping (CloudSync.cpp) ----
    // A new row key: the current local time complemented so that newer keys sort first, "-"
    // and an upper-case GUID.
    QString GenRowOrderedDesc() const;
    // Pulls the account's entities of cloud table TableName changed since its last complete pull
    // began (everything when it has no local row or no pull was recorded) into
    // TableList (by default the table object named TableName, ignoring case). Safe on a worker
    // thread: it then writes through its own copy of the table object and refreshes TableList
    // on the main thread at the end. Cloud and local write failures end the pull silently;
    // a missing local table throws.
    void QueryEntities(const QString &TableName, tarvelo::dataset::TableObject *TableList = nullptr);
    // Writes D's current record to cloud table sTable: "INSERT", "UPDATE" or "DELETE" (soft) in
    // any case. Fills empty PartitionKey/RowKey in D first (D must then be in edit or insert
    // state). True when the service accepted it.
    // An update or delete never overwrites a version of the entity it has not seen: it reads the
    // stored entity with its ETag and writes against that version (If-Match), reading again when
    // another machine wrote in between (at most kSaveAttempts times). An update sends the fields
    // D changed against `base` and every other field as the cloud holds it; a field changed both
    // here and in the cloud to different values is put to the user, who keeps theirs or takes the
    // cloud's. Afterwards D (posted again when it was posted) holds the record as saved. A delete
    // of an entity changed since `base` asks first, and flags the current version.
    // `base`: the record as the user began with it (saveBaseOf); by default, the row the local
    // table sTable holds under D's RowKey, for an update only while D is being edited (after a
    // post that row is D itself); with no base every value of D counts as changed.
    bool SaveEntities(tarvelo::dataset::DataSet *D, const QString &sTable, const QString &sOperation,
                      const std::optional<tarvelo::cloud::CloudRow> &base = std::nullopt);
    // The values of the current record of `D` as a save would send them: the base of a later
    // SaveEntities of the same record.
    static tarvelo::cloud::CloudRow saveBaseOf(const tarvelo::dataset::DataSet &D);
    static constexpr int kSaveAttempts = 5;
    // Why the last SaveEntities returned false, in Spanish words for the user (for a text over
    // the service's limit: the field and its limit); empty when it succeeded or nothing is known.
    QString lastSaveRefusal() const;
    // True when the last SaveEntities returned false because the user, asked about another
    // machine's changes, chose not to save; they have been told already.
    bool lastSaveDeclined() const { return m_lastSaveDeclined; }
    // Tells the user, in an error message, that the last SaveEntities did not save: "No se pudo "
    // followed by `failed` ("guardar el informe") and the reason. Says nothing when the user
    // declined the save themselves.
    void tellLastSaveRefusal(const QString &failed) const;
    // Copies every entity of TableName from one partition into another (failed inserts ignored).
    // Meant for a worker thread; resets the progress fields on the main thread.
    void CopyDataFromPartitions(const QString &TableName, const QString &sFromPartition,
                                const QString &sToPartition);
    // The value of the column sFieldName (ignoring case) of RowList's first row; throws
    // std::out_of_range when RowList is empty.
    static QString ListFieldByName(const tarvelo::cloud::CloudRowList &RowList, const QString &sFieldName);
    // Base64 of HMAC-SHA256 of the UTF-8 bytes of AStr under the Base64-decoded AKey.
    QString GetBase64_HMAC_SHA256(const QString &AKey, const QString &AStr);
    // Called on the pulling thread after each page of a pull has been applied (tests, tools).
    using PullPageObserver = std::function<void(const QString &table, int pageEntities)>;
    void setPullPageObserver(PullPageObserver observer);
    // The tables whose last pull since OpenQueries did not finish (any thread may ask).
    QStringList incompletePulls() const;
    // Why the last pull of TableName did not finish, in Spanish (the cause, with the library's
    // words as the detail); empty when it finished or was never made (any thread may ask).
    tarvelo::ui::FailureText pullFailure(const QString &TableName) const;
    // How far before the service's time at which a complete pull began the next pull starts:
    // more than the service's longest request plus any difference between its servers' clocks.
    static constexpr int kDefaultPullOverlapSeconds = 60;
    void setPullOverlapSeconds(int seconds);


    // ---- Schema and local tables (Schema.cpp) ----
    // Creates or widens the local table TableName from the account's SCHEMA entity (copying the
    // template partition's entity first when the account has none) and binds pDS to it, closed.
    // Throws CloudError (cloud unreachable), std::out_of_range (no template entity) or
    // DatabaseError (statement refused).
    void GetFieldDefs(const QString &TableName, tarvelo::dataset::TableObject *pDS);
    // GetFieldDefs, then opens pDS with Tag 0.
    void PopulateFromLocalSQL(const QString &TableName, tarvelo::dataset::TableObject *pDS);
    // Whether the account's schema of `sTable` has a column `sField` (letter case ignored, as
    // the local database compares names); read from the cloud. False when there is no schema.
    bool SchemaHasColumn(const QString &sTable, const QString &sField);
    // Sets ("INSERT"/"UPDATE") or removes ("DELETE") column sField of the account's SCHEMA entity
    // for sTable in the cloud. False when there is no such entity, the word is unknown or the
    // service refused. Throws CloudError when the schema cannot be read.
    // `previous`, when given, receives the column's type word as it stood just before the change
    // (nullopt when the entity had no such column), so that a caller can put it back.
    bool AlterSchema(const QString &sTable, const QString &sField, const QString &sType,
                     const QString &sOperation, std::optional<QString> *previous = nullptr);


    // ---- Opening the data, backup and document blobs (OpenData.cpp) ----
    // Main thread only. Files live in sPath ("DB.db", "DB.zip"); the account's backup is blob
    // sPartitionKey of container "lastdb", documents are blobs of container "blob".
    //
    // Opens the data of sPartitionKey: downloads and restores the backup (a "DB.db" that cannot
    // be restored is deleted), creates or widens and opens the ten tables in localTables()
    // order, pulls CONFIGURACION, SCRIPTS and CAMPOS, sets the sync-done flag
    // (FDSQLiteBackup->Tag) to 0 and starts the worker that pulls the other seven; returns while
    // it runs. When it has pulled, the main thread saves "DB.db" and zips it, the worker uploads
    // the archive (the window is never held by it; isSavingBackup() meanwhile), and the main
    // thread then sets the flag to 1; when saving, zipping or uploading fails (or the upload runs
    // out of its time limits) the flag is set all the same and the failure is shown as a
    // message. A pull still running from an earlier call ends first.
    // Throws what the cloud client and the schema step throw, and std::runtime_error when a file
    // cannot be deleted.
    void OpenQueries();
    // Closes the local connection (discarding the in-memory database), deletes "DB.db" and the
    // account's backup blob (its result is not examined). Waits for a running pull first.
    void DeleteCacheLocalSQL();
    // Replaces "DB.db" by the account's backup when there is one (only its "DB.db" entry is
    // extracted; a backup that cannot be extracted leaves "DB.db" as it was). A backup over the
    // backup cap is not taken, and "DB.db" is deleted with it: the account is pulled whole.
    void DownloadLastDB();
    // True from the moment the end of the pull saves "DB.db" until its upload as the account's
    // backup has ended, just before the sync-done flag is set.
    bool isSavingBackup() const { return m_savingBackup; }
    // Zips "DB.db" into "DB.zip" and stores it as the account's backup. True when stored; false
    // when zipping failed (nothing is sent), the service refused or could not be reached.
    bool UploadLastDB();
    // Stores the file as blob sPartitionKey + "/" + a new row key; that name, or "" when the
    // service refused. An empty file name stores no bytes.
    QString UploadBlob(const QString &sFileName);
    // Writes blob sBlobId to sFileName (replacing it once the whole blob came), streamed, never
    // held whole; sFileName, or "" (no file written) when the blob could not be read. A blob
    // over the preview cap is not read: "", and `refusal` (when given) says so for the user.
    QString DownloadBlob(const QString &sBlobId, const QString &sFileName, QString *refusal = nullptr);
    // The largest backup and document the program downloads. The backup is restored whole into
    // the in-memory database, and a document is shown in the preview: either, unbounded, could
    // take all of the machine's memory or disk. A zipped backup of 256 MB holds a database of
    // some 1 GB, far beyond an agenda's tables; 64 MB takes any office document, picture or
    // PDF one previews, and keeps a page that the web view loads whole within reason.
    static constexpr qint64 kMaxBackupBytes = qint64(256) << 20;
    static constexpr qint64 kMaxPreviewBytes = qint64(64) << 20;
    // Lowers the caps (tests).
    void setDownloadCaps(qint64 backupBytes, qint64 previewBytes);
    // sBlobId when the service accepted the deletion, else "".
    QString DeleteBlob(const QString &sBlobId);
    // Writes sFile's folder/name-with-".zip" holding the one deflated entry named after sFile's
    // file name, replacing an older archive. False on any error.
    bool DoZip(const QString &sFile);
    // Extracts every entry of sFile into sExtractDir (sFile's folder when empty), never outside
    // it (see tarvelo::zip::extractAll). False on any error, nothing written for an unsafe
    // archive.
    bool DoUnzip(const QString &sFile, const QString &sExtractDir);
    // Waits until the pull and account-copy workers have ended, running on this (main) thread
    // the steps they hand over meanwhile. With `stop`, they skip their remaining tables and a
    // stopped pull does not save the backup. Call before the data module is destroyed.
    void waitForWorkers(bool stop);

    // ---- Login and accounts (Login.cpp) ----
    // Main thread only. Checks sPass against the salted hash in the SYSTEMUSERS row of sUser
    // (refusing an apostrophe without a request; a row still holding the password as typed is
    // compared once and rewritten as a hash), sets bEdit (false for the guest "vask" with its published password), loads
    // ListSchemas, empties the cache when sLastLogin is set and differs from sUser, opens the
    // data (OpenQueries), derives the mail password's key (MailPassword) and builds sMoneyFormat, sMoneyTotalFormat and sPercent2d. The guest
    // with the hidden editing password (readSecuritySettings) enters without a users row. True
    // when the user may enter; the pull then runs on. A pull still running from an earlier
    // login ends first. Cloud errors reach the caller.
    bool Login(const QString &sUser, const QString &sPass, const QString &sLastLogin);
    // The Pass stored for sUser in SYSTEMUSERS (a hash: it tells whether the account exists);
    // "" when none or when sUser holds an apostrophe.
    QString FindPassFromUser(const QString &sUser);
    // Inserts the SYSTEMUSERS row (Pass: a salted hash of sPass) and starts the worker that copies the template's seven tables
    // into partition sUser; bOnProcess is true until it has ended. Nothing for an apostrophe.
    // When the insert itself throws, bOnProcess goes back to false, no worker starts and the
    // error reaches the caller. Always returns "".
    QString CreateAccount(const QString &sUser, const QString &sPass);
    // Replaces the Pass of sUser's SYSTEMUSERS row by a salted hash of sPass, keeping its other
    // columns. False when there is no such row, either text holds an apostrophe, sPass is the
    // guest's published password or the service refused; cloud errors reach the caller.
    bool ChangePassword(const QString &sUser, const QString &sPass);
    // XOR of each UTF-16 code unit with the scrambling key, cyclically; applying it twice gives
    // the input back. Without a scrambling key it returns "" (no login is then remembered).
    QString EncodeDecode(const QString &Stri);
    // Reads the hidden editing password and the scrambling key (SecuritySettings.h) from the
    // environment or the tarvelo.ini of programFolder. Until called they are read, once, from
    // the executable's folder.
    void readSecuritySettings(const QString &programFolder);

    // ---- Mail senders (Mail.cpp) ----
    // Opens a new mail composer (through the shell) with sPara, sAsunto, the body sEmail (HTML
    // when it holds "</", else plain text), the one file sAdjuntos when given, and the copy
    // addresses and flags of the current CONFIGURACION row; returns at once with "".
    QString SendEmail(const QString &sPara, const QString &sAsunto, const QString &sEmail,
                      const QString &sAdjuntos);
    // Sends through the account's SMTP server (settings of the current CONFIGURACION row, read
    // now); throws tarvelo::mail::MailError with a Spanish message when nothing could be sent.
    // Local images of the body go inline only from ChosenMailImages() (MailSenders.h).
    QString SendEmailIndy(const QString &sTo, const QString &sSubject, const QString &sBody,
                          const QString &sFiles, const QString &sCC, const QString &sBCC);
    // The images the user chose for mails on this machine: the folder "imagenes" of sPath.
    tarvelo::mail::ChosenImages ChosenMailImages() const;
    // The file names of the pictures (and other local files) that an HTML body shows but that
    // SendEmailIndy would leave out of the mail; empty for a plain-text body.
    QStringList MailImagesLeftOut(const QString &sBody) const;
    // The account mails, through the mail web service of the system settings; the reply text.
    QString SendEmailApp(const QString &sTo, const QString &sSubject, const QString &sBody,
                         const QString &sFiles, const QString &sCC, const QString &sBCC);
    QString SendEmailObrenta(const QString &sTo, const QString &sSubject, const QString &sBody,
                             const QString &sFiles, const QString &sCC, const QString &sBCC);

    // ---- The account's mail password (MailPassword.cpp) ----
    // SMTPPassword of CONFIGURACION is kept sealed (SecretBox.h) in the cloud and in DB.db, under
    // a key that only the account's login password derives; Login derives it and seals a
    // password still kept as typed. An empty one stays empty.
    // The mail password of the current Configuracion row as typed; nothing when it cannot be
    // opened (sealed under another key, as after a reset of the login password).
    std::optional<QString> MailPassword() const;
    // `plain` sealed as SMTPPassword keeps it; empty stays empty. Throws std::logic_error
    // before a login.
    QString SealMailPassword(const QString &plain) const;
    // True when the current row holds a mail password that this login cannot open.
    bool MailPasswordLost() const { return !MailPassword().has_value(); }
    static constexpr const char *kMailPasswordLostMessage =
        "La contraseña del correo se guardó con su clave anterior y ya no se puede leer. "
        "Introdúzcala de nuevo en \"Configuración general\"; hasta entonces no se envía correo por su servidor.";

    // ---- Per-form set-up and display formats (SetMainConfig.cpp) ----
    // Dresses a window once its controls exist (run again on every call): the main window's tab
    // images and background picture, a list form's header from CONFIGURACION, the display-format
    // keywords of grid columns and data-aware edits, the date format of date columns and calendar
    // edits, the window's own key-down handler on its data controls, the lookup combos and search
    // buttons, and the larger image lists of speed buttons on a scaled screen. Only the components
    // ParentControl owns directly are visited. A CONFIGURACION column the local table lacks
    // throws tarvelo::dataset::DataSetError; the components not visited yet stay as designed.
    void SetMainConfig(QObject *ParentControl);
    // The account's format for a display-format keyword ("kelMoney", "kelMoneyTotal",
    // "kelPercent2d", compared exactly, letter case included); any other text comes back as is.
    QString formatForKeyword(const QString &sFormat) const;
    // True for exactly those three keywords.
    static bool isFormatKeyword(const QString &sFormat);

    // ---- Lookup combos and free-text search (Lookups.cpp) ----
    // Lookup combos (a combo edit whose TagString is "Table=...,KeyFrom=..."). Typing handler:
    // closes an open list without its popup-closed step and restarts the type-ahead timer.
    void wwComboEditTyping(QObject *Sender);
    // TimerComboEdit fires 750 ms after the last keystroke in any lookup combo, for that combo.
    void ComboEditTyping(QObject *Sender);
    // The type-ahead search: when the combo still has the focus and holds text, its items become
    // the rows of Table whose KeyFrom contains the text (each carrying a TComboBoxObjectStrings
    // with the row's ID_<Table>), and the list drops down when there is any. Database errors are
    // not caught.
    void TimerComboEditTimer(QObject *Sender);
    // Drop-down handler: a combo with the focus (and not dropped by the type-ahead itself) lists
    // every row of Table. DoDefault is left as it is.
    void wwComboEditDropDown(QObject *Sender, bool &DoDefault);
    // Popup-closed handler: the combo is disabled, enabled and focused again.
    void wwComboEditClosePopup(QObject *Sender);
    // Click handler of a search button whose text is "Function=...,Field=...": hands the script
    // request (a text list of those two lines) to the data-change handler of DataSourceMaster of
    // the list form that owns the active window (else the button). No list form or no handler:
    // nothing is sent.
    void wwButtonClick(QObject *Sender);
    // Rewrites and reopens QueryMaster as sSQL (a SELECT without WHERE) followed by one condition
    // per searchable field joined by OR, then the ordering ("ORDER BY " to the end) of its current
    // text: text fields LIKE '%text%'; date and date-time fields equal to the text read as a date
    // in the short date format (nothing when it is none); number and Boolean fields =0 for "no",
    // =1 for a text within "SÍSINO" (a-z upper-cased), else their text LIKE '%text%'. sCondition
    // is not used. The typed text only ever lands inside string literals.
    void kelSearchSQL(tarvelo::dataset::Query *QueryMaster, const QString &sSQL, const QString &sText,
                      const QString &sCondition);
    // sQuery with every "'" doubled, for use inside an SQL string literal.
    static QString ParseQuery(const QString &sQuery);

    // ---- Grid layout file (GridLayout.cpp) ----
    // Saves (bSave) or restores the layout of the data grids ParentControl owns directly (those
    // with a data source) in sPath + "layout.ini": one section "<sFormName>.<grid>.<position>" per
    // column with Width, FieldName, Visible and, when the data set's filter text begins with the
    // column's field name, FilterStr. The file is written as UTF-16 LE with FF FE, keeping every
    // other section; a file that cannot be written throws std::runtime_error with a Spanish
    // message. Restoring puts each saved field back at its position with its width (100 when
    // unreadable) and visibility, and sets the data set's filter text; a missing, unreadable or
    // garbled file restores nothing.
    void SetGridLayout(QObject *ParentControl, const QString &sFormName, bool bSave);

    // ---- Next identifiers (Identifiers.cpp) ----
    // Main thread only. The next business identifier of column sField of local table sTable:
    // pulls sTable from the cloud first when the data module has a table object of that name,
    // then increments the greatest of the longest codes (restricted to those matching the LIKE
    // pattern sContains when it is not empty). "" when there is no code with digits to
    // increment. Database errors reach the caller; digits that do not fit a signed 64-bit
    // integer (or would overflow it) throw std::range_error.
    QString kelGetNextDataBaseId(const QString &sTable, const QString &sField, const QString &sContains);
    // The two halves of kelGetNextDataBaseId, for a caller that must also check a code against
    // the same pull. pullForIdentifiers: pulls sTable as kelGetNextDataBaseId does; true when that
    // pull completed (or the data module keeps no table object of that name), false when the
    // service was unreachable or refused, so that the local table may be stale.
    // nextIdInLocalTable: the increment, on the local rows as they are.
    bool pullForIdentifiers(const QString &sTable);
    QString nextIdInLocalTable(const QString &sTable, const QString &sField, const QString &sContains);
    // Whether some row of local table sTable holds `code` in column sField (compared as the
    // column compares); with a scope field, only rows whose scopeField holds scopeValue (empty
    // text also matches NULL) count. Names must be plain names (DatabaseError otherwise).
    bool codeInUse(const QString &sTable, const QString &sField, const QString &code,
                   const QString &scopeField = QString(), const QString &scopeValue = QString());
    // sText with every "[field name]" (case-sensitive) replaced by that field's text in the
    // current row of pQuery, field by field; a floating-point field whose property "Currency"
    // is true shows in the regional money format.
    QString FillVars(tarvelo::dataset::DataSet *pQuery, const QString &sText);
    // The last line of CONFIGURACION's Series that occurs within sIDP (case-sensitive; an empty
    // line never does), or "".
    QString GetSerie(const QString &sIDP);

    // ---- Script host functions (ScriptHost.cpp) ----
    // The script functions a script host (TKelScript) registers. Each reads the arguments the
    // script passed (as many as it passed) and returns the value the script receives; an
    // invalid QVariant gives the script no value (undefined). Errors they throw become script
    // errors.
    QVariant kelDaysInMonthCall(const QVariantList &AArgs);
    QVariant kelRoundCall(const QVariantList &AArgs);
    QVariant kelReplaceCall(const QVariantList &AArgs);
    QVariant kelLocalizeCall(const QVariantList &AArgs);
    QVariant kelMsgCall(const QVariantList &AArgs);
    QVariant kelGetCurrentValueCall(const QVariantList &AArgs);
    QVariant kelGetNextDataBaseIdCall(const QVariantList &AArgs);
    QVariant kelGetActiveForm(const QVariantList &AArgs);
    // dValue rounded to ndigits decimal digits (negative: to tens, hundreds, ...), half away
    // from zero, counting a decimal half that the binary value misses by its representation
    // error as a half. NaN and infinities come back unchanged.
    static double kelRound(double dValue, int ndigits = 2);
    // 28 to 31.
    static int DaysInMonth(int nYear, int nMonth);

private:
    void DataModuleCreate(const Options &options);
    void DataModuleDestroy();
    void createComponents();
    void createImageLists();
    void readDataFolder(const QString &programFolder);
    void failUnwritableDataFolder(const QString &cfg) const;
    void readSystemSettings();

    ShellHooks *m_shellHooks = nullptr;
    tarvelo::dataset::UserSqlLimits m_userSqlLimits;

    // Private members of each concern, in the order of the public blocks above.
    // ---- private: cloud sync ----
    static QString GenRowOrderedDesc(const QDateTime &now);
    struct PullOutcome;
    PullOutcome pullPages(const QString &TableName, const QString &since,
                          tarvelo::dataset::TableObject *target);
    std::function<tarvelo::cloud::QueryPage(const QString &, const QString &)>
    pageFetcher(const QString &TableName, const QString &filter) const;
    void notePullOutcome(const QString &TableName, bool complete, const tarvelo::ui::FailureText &failure);
    void forgetIncompletePulls();
    PullPageObserver m_pullPageObserver;
    QString m_lastSaveRefusal;
    bool m_lastSaveDeclined = false;
    std::optional<tarvelo::cloud::CloudRow> storedRowOf(const QString &sTable,
                                                        const tarvelo::dataset::DataSet &D) const;
    bool updateMerged(tarvelo::cloud::TableClient &client, tarvelo::dataset::DataSet &D, const QString &sTable,
                      const tarvelo::cloud::CloudRow &mine, const std::optional<tarvelo::cloud::CloudRow> &base);
    bool deleteCurrent(tarvelo::cloud::TableClient &client, const tarvelo::dataset::DataSet &D, const QString &sTable,
                       const tarvelo::cloud::CloudRow &mine, const std::optional<tarvelo::cloud::CloudRow> &base);
    int m_pullOverlapSeconds = kDefaultPullOverlapSeconds;
    mutable std::mutex m_incompleteMutex;
    QStringList m_incompletePulls; // guarded by m_incompleteMutex
    QHash<QString, tarvelo::ui::FailureText> m_pullFailures; // guarded by m_incompleteMutex
    friend class TestCloudSync;
    // ---- private: schema ----
    QList<tarvelo::cloud::CloudColumn> templateSchemaColumns(const QString &TableName);
    // The local tables whose schema entity ListSchemas holds, each with its columns.
    QList<tarvelo::data::SchemaTable> accountSchemaTables() const;
    // ---- private: opening the data ----
    void closeLocalConnection();
    void restoreLocalDatabase();
    void startPullWorker();
    void pullInBackground(const QList<tarvelo::dataset::TableObject *> &tables);
    // What the end of the pull uploads, taken on the main thread: the archive's bytes, and where
    // they go (no blob: nothing to upload), or why there is nothing.
    struct BackupUpload {
        QByteArray zip;
        tarvelo::cloud::StorageAccount account;
        QString blob;
        tarvelo::ui::FailureText failure;
    };
    BackupUpload saveLocalBackup();
    bool takeZippedBackup(BackupUpload &upload);
    tarvelo::ui::FailureText storeBackupBlob(const BackupUpload &upload);
    void finishPull(const tarvelo::ui::FailureText &failure);
    bool m_savingBackup = false; // main thread only
    std::atomic<bool> m_stopWorkers{false}; // read by the workers between tables
    qint64 m_maxBackupBytes = kMaxBackupBytes; // see setDownloadCaps
    qint64 m_maxPreviewBytes = kMaxPreviewBytes;
    // ---- private: login ----
    bool m_readOnlyAccount = false;
    void copyTemplateInBackground(const QString &sUser);
    const QString &editPassword();
    const QString &scrambleKey();
    QString m_editPassword; // never logged
    QString m_scrambleKey;  // never logged
    bool m_securityRead = false;
    // ---- private: mail ----
    // Derives the mail password's key from the login password (Configuracion must hold the
    // account's row) and seals a mail password still kept as typed, saving it to the cloud.
    void unlockMailPassword(const QString &loginPassword);
    void sealStoredMailPassword(const QString &plain);
    std::optional<tarvelo::util::SecretBox> m_mailBox; // the key of the logged-in account
    // ---- private: set-up ----
    // ---- private: lookups ----
    // ---- private: grid layout ----
    // ---- private: identifiers ----
    // ---- private: script host ----
};

extern TDataModuleMain *DataModuleMain;
