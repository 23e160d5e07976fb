// The guest account opened with its published password is read-only end to end: its lists offer
// nothing that writes, the save step refuses with a message, and nothing it does reaches the
// cloud. The hidden editing password keeps editing.

#include "support/AccountFixture.h"
#include "support/CloudTestEnv.h"
#include "support/FakeDialogs.h"
#include "support/ListForms.h"

#include "data/TDataModuleMain.h"
#include "forms/FormActionList.h"
#include "forms/FormClasses.h"
#include "forms/TKelDBFormList.h"
#include "platform/cloud/BlobClient.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/Query.h"
#include "platform/dataset/TableObject.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace tarvelo;
using namespace tarvelo::test;

namespace {

const QString kGuest = QStringLiteral("vask");

// Every entity of the template partition, every column with its value and type, table by table.
QString templatePartition(const cloud::StorageAccount &account)
{
    QString text;
    for (const char *table : {"CONFIGURACION", "SCHEMA", "SCRIPTS", "INFORMES", "PAISES", "PROVINCIAS",
                              "ACTIVIDADES", "CAMPOS", "CONTACTOS", "EVENTOS", "BINARIOS"}) {
        text += QStringLiteral("[%1]\n").arg(QString::fromLatin1(table));
        for (const cloud::CloudRow &row : allEntities(account, QString::fromLatin1(table), kGuest)) {
            for (const cloud::CloudColumn &column : row.columns())
                text += column.name + QLatin1Char('=') + column.value + QLatin1Char(':') + column.type + QLatin1Char(';');
            text += QLatin1Char('\n');
        }
    }
    return text;
}

// The list as the main window shows it in its current tab, its actions enabled.
std::unique_ptr<TKelDBFormList> openCurrentList(const char *className)
{
    std::unique_ptr<TKelDBFormList> list = openList<TKelDBFormList>(className);
    if (list)
        list->bEnabledActions = true;
    return list;
}

// Insert, change, copy and delete, as their updates leave them.
QList<bool> writeActionsEnabled(TKelDBFormList &list)
{
    QList<bool> enabled;
    for (forms::FormAction *action : {list.DataSetInsert1, list.DataSetEdit1, list.DataSetCopy, list.DataSetDelete1}) {
        action->Update();
        enabled << action->isEnabled();
    }
    return enabled;
}

} // namespace

class TestGuestReadOnly : public QObject {
    Q_OBJECT

    cloud::StorageAccount m_account;

private slots:
    void initTestCase()
    {
        cloud::StorageAccount account;
        TARVELO_REQUIRE_CLOUD(account);
        m_account = account;
        QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
        forms::registerFormClasses();
    }

    void cleanup() { DataModuleMain = nullptr; }

    // A whole guest session (login, pull, lists, a save asked for all the same, every cloud
    // write of the data module) leaves the template partition exactly as it was.
    void guestSessionLeavesTheTemplateUnchanged()
    {
        const QString before = templatePartition(m_account);
        QByteArray backup;
        const bool hadBackup = cloud::BlobClient(m_account).getBlob(QStringLiteral("lastdb"), kGuest, backup);

        QTemporaryDir folder;
        DataModulePtr dm = createDataModule(folder.path());
        DataModuleMain = dm.get();
        QVERIFY(dm->Login(kGuest, kGuest, QString()));
        QVERIFY(waitForSync(*dm));
        QVERIFY(dm->isReadOnlyAccount());
        QVERIFY(!dm->bEdit);
        // The pulled data is kept here, but not sent back as the shared backup.
        QVERIFY(QFile::exists(dm->sPath + QStringLiteral("DB.db")));

        for (const char *className : {"TKelDBFormListContactos", "TKelDBFormListEventos", "TKelDBFormListBinarios",
                                      "TKelDBFormListPaises", "TKelDBFormListActividades"}) {
            auto list = openCurrentList(className);
            QVERIFY2(list, className);
            QCOMPARE(writeActionsEnabled(*list), (QList<bool>{false, false, false, false}));
        }

        // A script can still ask for an insert: the save step refuses it with the message.
        {
            ScopedFakeDialogs dialogs;
            auto list = openCurrentList("TKelDBFormListPaises");
            QVERIFY(list);
            const int rows = list->QueryMaster->RecordCount();
            list->DataSetAction(QStringLiteral("INSERT"));
            list->ClientDataSetMaster->FieldByName(QStringLiteral("Nombre"))->setAsString(QStringLiteral("Invitada"));
            list->pFormEdit->setProperty("ModalResult", 1);
            list->kelApplyUpdates();
            QCOMPARE(dialogs->texts(), QStringList{QStringLiteral("La cuenta de invitado es de sólo lectura.")});
            QCOMPARE(list->QueryMaster->RecordCount(), rows);
        }

        // Every cloud write of the data module refuses without a request.
        QTemporaryDir files;
        const QString file = files.filePath(QStringLiteral("documento.txt"));
        {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write("hola");
        }
        QVERIFY(!dm->SaveEntities(dm->Paises, QStringLiteral("PAISES"), QStringLiteral("UPDATE")));
        QVERIFY(!dm->AlterSchema(QStringLiteral("CONTACTOS"), QStringLiteral("Invitado"), QStringLiteral("Edm.String"),
                                 QStringLiteral("INSERT")));
        QCOMPARE(dm->UploadBlob(file), QString());
        QCOMPARE(dm->DeleteBlob(kGuest + QStringLiteral("/x")), QString());
        QVERIFY(!dm->UploadLastDB());
        dm->DeleteCacheLocalSQL();

        QCOMPARE(templatePartition(m_account), before);
        if (hadBackup) {
            QByteArray after;
            QVERIFY(cloud::BlobClient(m_account).getBlob(QStringLiteral("lastdb"), kGuest, after));
        }
        dm.reset();
    }

    // The hidden editing password opens the same account with everything enabled.
    void hiddenPasswordKeepsEditing()
    {
        qputenv("TARVELO_EDIT_PASSWORD", "clave-de-edicion");
        auto restore = qScopeGuard([] { qunsetenv("TARVELO_EDIT_PASSWORD"); });
        QTemporaryDir folder;
        DataModulePtr dm = createDataModule(folder.path());
        DataModuleMain = dm.get();
        QVERIFY(dm->Login(kGuest, QStringLiteral("clave-de-edicion"), QString()));
        QVERIFY(waitForSync(*dm));
        QVERIFY(!dm->isReadOnlyAccount());
        QVERIFY(dm->bEdit);
        auto list = openCurrentList("TKelDBFormListPaises");
        QVERIFY(list);
        QVERIFY(list->QueryMaster->RecordCount() > 0);
        QCOMPARE(writeActionsEnabled(*list), (QList<bool>{true, true, true, true}));
        list.reset();
        dm.reset();
    }
};

QTEST_MAIN(TestGuestReadOnly)
#include "tst_guestreadonly.moc"
