#pragma once

#include "platform/cloud/CloudRow.h"
#include "platform/cloud/StorageAccount.h"
#include "platform/component/Tags.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVariant>

#include <atomic>
#include <stdexcept>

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
// created); the message is Spanish and names the file or folder.
class StartUpError : public std::runtime_error {
public:
    explicit StartUpError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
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

    // The windows above the data module register themselves here at start-up.
    void setShellHooks(ShellHooks *hooks) { m_shellHooks = hooks; }

    // Shared helpers.
    float GetScreenScale() const;
    static QString RemoveTag(const QString &sText, const QString &sToken, const QString &sNewValue);
    QString kelPreview(const QString &sReportFile, bool bExport, const QString &sExportFile,
                       const QString &sFilter, bool bPreview, int nQueries,
                       const QList<QObject *> &pQueries, bool bPrintDialog);
    void kelDebugQuery(QObject *DS);
    void SetQuery(tarvelo::dataset::Query *&Query, const QString &sSQL, QObject *pParent,
                  tarvelo::dataset::DataSource *DS, bool bCached);
    void OpenShellFile(const QString &filename);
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

private:
    void DataModuleCreate(const Options &options);
    void DataModuleDestroy();
    void createComponents();
    void createImageLists();
    void readDataFolder(const QString &programFolder);
    void readSystemSettings();

    ShellHooks *m_shellHooks = nullptr;
};

extern TDataModuleMain *DataModuleMain;
