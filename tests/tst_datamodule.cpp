// The data module's creation (data folder, temp folder, system settings, bad settings) and its
// small shared operations.

#include "support/CloudTestEnv.h"
#include "support/ScopedEnvironment.h"
#include "support/ScratchDisk.h"

#include "data/ShellHooks.h"
#include "data/TDataModuleMain.h"
#include "platform/cloud/CloudError.h"
#include "platform/cloud/TableClient.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Database.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/Query.h"
#include "platform/dataset/TableObject.h"
#include "platform/component/Ownership.h"
#include "platform/component/Timer.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/Platform.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <memory>
#include <unistd.h>

using tarvelo::ui::Platform;
using tarvelo::ui::ScreenCursor;

namespace {

// Creates or truncates the file and writes the bytes; a QVERIFY inside this void helper returns
// only from the helper, so a failed open is recorded as a failure while the calling test carries
// on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A real event loop that runs out of events and waits, as the program's does (processEvents
// alone never waits, so it has no idle moment).
void runEventLoopUntilIdle()
{
    // The single-shot timer is the only thing that ends this loop, so it runs for about 50 ms:
    // long enough to drain pending events and then sit idle.
    QEventLoop loop;
    QTimer::singleShot(50, &loop, &QEventLoop::quit);
    loop.exec();
}

// Records what the module forwards to the shell: each preview call is logged as file|filter|n and
// returns no widget, and the object last passed for debugging is kept.
class RecordingHooks : public ShellHooks {
public:
    QWidget *previewReport(QWidget *, const QString &file, bool, const QString &, const QString &filter,
                           bool, int n, const QList<QObject *> &, bool) override
    {
        // For example, file "1", filter "f" and n 2 give "1|f|2", the exact entry
        // previewAndDebugGoThroughTheShell expects.
        calls << file + QLatin1Char('|') + filter + QLatin1Char('|') + QString::number(n);
        return nullptr;
    }
    void debugQuery(QObject *ds) override { debugged = ds; }
    QStringList calls;
    QObject *debugged = nullptr;
};

} // namespace

class TestDataModule : public QObject {
    Q_OBJECT

private:
    // An empty program folder with no cfg.ini, shared by the tests that need no settings of their
    // own; it lives as long as the test object.
    QTemporaryDir m_program;

    // Each call builds a fresh module from the given program folder. Creation may throw, as
    // badSettingsGiveClearErrors shows, and the unique_ptr frees the module at the end of each
    // test.
    std::unique_ptr<TDataModuleMain> create(const QString &programFolder)
    {
        return std::make_unique<TDataModuleMain>(TDataModuleMain::Options{programFolder});
    }

private slots:
    void initTestCase()
    {
        // Checked first, since most tests below build their module from this folder.
        QVERIFY(m_program.isValid());
        tarvelo::cloud::StorageAccount account;
        TARVELO_REQUIRE_CLOUD(account);
    }

    void dataFolderFromCfgIni_data()
    {
        QTest::addColumn<QByteArray>("cfg");        // empty: no cfg.ini at all
        QTest::addColumn<QString>("expectedRelative"); // sPath relative to the scratch folder
        // When there is no usable Path value, the data folder is the program folder plus a
        // separator, so these three rows all expect "prog/".
        QTest::newRow("no file") << QByteArray() << QStringLiteral("prog/");
        QTest::newRow("no key") << QByteArray("[Server]\r\nUser=x\r\n") << QStringLiteral("prog/");
        QTest::newRow("empty key") << QByteArray("[Directory]\r\nPath=\r\n") << QStringLiteral("prog/");
        // Section and key names are matched regardless of case, as the lowercase row below shows.
        QTest::newRow("with separator") << QByteArray("[Directory]\r\nPath=@data/\r\n") << QStringLiteral("data/");
        // Used as written: the file names are glued to the folder name.
        QTest::newRow("without separator") << QByteArray("[directory]\r\npath=@data\r\n") << QStringLiteral("data");
    }

    void dataFolderFromCfgIni()
    {
        QFETCH(QByteArray, cfg);
        QFETCH(QString, expectedRelative);
        QTemporaryDir scratch;
        const QString root = scratch.path() + QLatin1Char('/');
        // Only the program folder is made here. For the "data" rows the module itself must create
        // the data folder, which the temp check below proves.
        QVERIFY(QDir().mkpath(root + QStringLiteral("prog")));
        // An empty row means no cfg.ini at all, not an empty file.
        if (!cfg.isEmpty())
            writeFile(root + QStringLiteral("prog/cfg.ini"), cfg.replace('@', root.toUtf8()));

        auto dm = create(root + QStringLiteral("prog"));
        QCOMPARE(dm->sPath, root + expectedRelative);
        // In the row without a separator this checks "<root>datatemp", because sPath is glued to
        // "temp" exactly as written.
        QVERIFY(QFileInfo(dm->sPath + QStringLiteral("temp")).isDir());
        // These three values do not depend on cfg.ini; every row expects the same ones.
        QCOMPARE(dm->sPartitionKey, QStringLiteral("vask"));
        QCOMPARE(dm->sSoftware, QStringLiteral("Tarvelo Cloud"));
        QCOMPARE(dm->sVersion, QStringLiteral("2020 vol 1"));
    }

    void readsSystemSettingsFromTheCloud()
    {
        auto dm = create(m_program.path());
        // Needs a reachable cloud with at least one settings row. The first row's second column
        // must be RowKey, and its SendFromURL value must begin with "http".
        QVERIFY(!dm->ListSystemSettings.isEmpty());
        const auto &row = dm->ListSystemSettings.first();
        QCOMPARE(row.columns().at(1).name, QStringLiteral("RowKey"));
        QVERIFY(row.value(QStringLiteral("SendFromURL")).startsWith(QStringLiteral("http")));
    }

    void componentsAreFoundByName()
    {
        auto dm = create(m_program.path());
        for (const char *name : {"FDConnectionLocal", "configuracion", "ACTIVIDADES", "Diario", "Query",
                                 "QueryCombo", "FDSQLiteBackup", "DataSourceConfiguracion",
                                 "BindSourceDBPaises", "BindSourceDBProvincias", "AzureConnectionInfo",
                                 "TimerComboEdit", "wwManager", "ImageListActividades64"})
            QVERIFY2(tarvelo::component::findComponent(dm.get(), QString::fromLatin1(name)), name);
        // The counts and the interval are exact, so adding a table or an image to the module
        // breaks this test.
        QCOMPARE(dm->localTables().size(), 10);
        QCOMPARE(dm->Actividades->IndexFieldNames(), QStringLiteral("Nombre"));
        QCOMPARE(dm->ImageListActividades32->count(), 403);
        QCOMPARE(dm->TimerComboEdit->interval(), 750);
        // The combo-edit timer is created stopped.
        QVERIFY(!dm->TimerComboEdit->isEnabled());
    }

    void badSettingsGiveClearErrors()
    {
        {   // Malformed connection string.
            // ScopedEnvironment sets the variable for this block only. A malformed string must
            // raise ConnectionStringError specifically, not some other failure.
            tarvelo::test::ScopedEnvironment env("TARVELO_STORAGE_CONNECTION", "AccountName=tarvelo;nonsense");
            QVERIFY_THROWS_EXCEPTION(tarvelo::cloud::ConnectionStringError, create(m_program.path()));
        }
        {   // Nothing listens on the port: our own error type, not a crash.
            // Port 1 on loopback has no listener, so the connection fails and the module must
            // report it as Kind::Unreachable.
            tarvelo::test::ScopedEnvironment env("TARVELO_STORAGE_CONNECTION",
                                                 "DefaultEndpointsProtocol=http;AccountName=tarvelo;AccountKey=AAAA;"
                                                 "TableEndpoint=http://127.0.0.1:1/tarvelo;BlobEndpoint=http://127.0.0.1:1/tarvelo");
            try {
                create(m_program.path());
                QFAIL("no error for an unreachable cloud");
            } catch (const tarvelo::cloud::CloudError &e) {
                QCOMPARE(e.kind(), tarvelo::cloud::CloudError::Kind::Unreachable);
                // The error message must not echo the account key, so the credential does not end
                // up in logs.
                QVERIFY(!e.message().contains(QStringLiteral("AAAA")));
            }
        }
        {   // The service refuses the read (a wrong key): the module is made with no system settings,
            // and asking them for a column then fails.
            QString connection = qEnvironmentVariable("TARVELO_STORAGE_CONNECTION");
            // Only the key is swapped: 86 'A' characters plus "==" make an 88-character key of the
            // usual shape, so the string still parses and only the service rejects the read.
            connection.replace(QRegularExpression(QStringLiteral("AccountKey=[^;]*")),
                               QStringLiteral("AccountKey=") + QString(88 - 2, u'A') + QStringLiteral("=="));
            tarvelo::test::ScopedEnvironment env("TARVELO_STORAGE_CONNECTION", connection.toUtf8());
            auto dm = create(m_program.path());
            // The module is still created, but with an empty settings list, and ListFieldByName on
            // that empty list throws std::out_of_range rather than returning a value.
            QVERIFY(dm->ListSystemSettings.isEmpty());
            QVERIFY_THROWS_EXCEPTION(std::out_of_range,
                                     TDataModuleMain::ListFieldByName(dm->ListSystemSettings,
                                                                      QStringLiteral("SendFromURL")));
        }
        {   // A data folder that cannot be created.
            QTemporaryDir prog;
            // New folders cannot be made under /proc, so creating the temp folder fails, and the
            // error must name that exact path.
            writeFile(prog.filePath(QStringLiteral("cfg.ini")), "[Directory]\r\nPath=/proc/tarvelo-no/\r\n");
            try {
                create(prog.path());
                QFAIL("no error for a folder that cannot be created");
            } catch (const StartUpError &e) {
                QVERIFY(e.message().contains(QStringLiteral("/proc/tarvelo-no/temp")));
            }
        }
        if (getuid() != 0) { // root reads every file
            QTemporaryDir prog;
            const QString cfg = prog.filePath(QStringLiteral("cfg.ini"));
            writeFile(cfg, "[Directory]\r\nPath=/tmp/\r\n");
            // With write permission only, the owner cannot read cfg.ini, and creation must throw
            // StartUpError.
            QFile::setPermissions(cfg, QFileDevice::WriteOwner);
            QVERIFY_THROWS_EXCEPTION(StartUpError, create(prog.path()));
        }
    }

    // A data folder that is there but refuses to be written is told as such, with the reason,
    // not as a folder that could not be created: a read-only disk where this machine lets one be
    // mounted, else a folder the user may not write.
    void unwritableDataFolderIsTold()
    {
        // A 64 KiB read-only scratch disk. Whether it could be mounted on this machine decides
        // which branch below is taken.
        tarvelo::test::ScratchDisk disk(64 * 1024, tarvelo::test::ScratchDisk::Mode::ReadOnly);
        QTemporaryDir prog, plain;
        QString folder;
        QString cause;
        if (disk.mounted()) {
            folder = disk.path();
            cause = QStringLiteral("La carpeta es de sólo lectura.");
        } else if (getuid() != 0) {
            folder = plain.path();
            QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
            cause = QStringLiteral("No tiene permiso de acceso a la carpeta o al archivo.");
        } else {
            QSKIP(qPrintable(disk.error()));
        }
        const QString cfg = prog.filePath(QStringLiteral("cfg.ini"));
        // Path ends in '/', which is why the expected message shows the folder followed by "/."
        // before the cause and the cfg path.
        writeFile(cfg, QStringLiteral("[Directory]\r\nPath=%1/\r\n").arg(folder).toUtf8());
        try {
            create(prog.path());
            QFAIL("no error for a data folder that cannot be written");
        } catch (const StartUpError &e) {
            QCOMPARE(e.message(), QStringLiteral("No se puede escribir en la carpeta de datos %1/. %2\n"
                                                 "Revise la clave Path de la sección [Directory] de %3.")
                                      .arg(folder, cause, cfg));
            // Besides the fixed message, a non-empty detail is required.
            QVERIFY(!e.detail().isEmpty());
        }
        // Gives the owner write access back so QTemporaryDir can remove the folder.
        QFile::setPermissions(plain.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void removeTag_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("expected");
        // The token is a case-insensitive regular expression: "label" matches both "Label" and
        // "label", so "Label=A;labelx" becomes "N=A;Nx".
        QTest::newRow("both matches, any case") << "Label=A;labelx" << "label" << "N" << "N=A;Nx";
        // An empty replacement deletes each match, including tags that carry attributes.
        QTest::newRow("pattern") << "<p a=1>x<P b=2>" << "<p[^>]*>" << "" << "x";
        QTest::newRow("no match") << "abc" << "z+" << "N" << "abc";
        // "z*" matches the empty string at every position; those empty matches are skipped, so
        // nothing is inserted.
        QTest::newRow("empty matches skipped") << "abc" << "z*" << "N" << "abc";
        // An invalid pattern leaves the text unchanged instead of throwing.
        QTest::newRow("invalid pattern") << "a(b" << "(" << "N" << "a(b";
    }

    void removeTag()
    {
        QFETCH(QString, text);
        QFETCH(QString, token);
        QFETCH(QString, replacement);
        QFETCH(QString, expected);
        QCOMPARE(TDataModuleMain::RemoveTag(text, token, replacement), expected);
    }

    void busyCursorStaysUntilIdle()
    {
        auto dm = create(m_program.path());
        // Two nested calls with true: the busy cursor is shown and bLoading is set.
        dm->kelLoadMask(QString(), true);
        dm->kelLoadMask(QString(), true);
        QVERIFY(dm->bLoading);
        QCOMPARE(Platform::screenCursor(), ScreenCursor::Busy);
        // Passing false restores the default cursor, but bLoading stays set until the event loop
        // goes idle.
        dm->kelLoadMask(QString(), false);
        QVERIFY(dm->bLoading);
        QCOMPARE(Platform::screenCursor(), ScreenCursor::Default);
        dm->kelLoadMask(QString(), true); // still "loading": the hourglass is not set again
        QCOMPARE(Platform::screenCursor(), ScreenCursor::Default);
        runEventLoopUntilIdle(); // the idle moment of the event loop
        // Once the idle moment clears the flag, the next true shows the busy cursor again, and the
        // following idle moment restores the default.
        QVERIFY(!dm->bLoading);
        dm->kelLoadMask(QString(), true);
        QCOMPARE(Platform::screenCursor(), ScreenCursor::Busy);
        runEventLoopUntilIdle();
        QCOMPARE(Platform::screenCursor(), ScreenCursor::Default);
    }

    void setQueryMakesOrUpdates()
    {
        auto dm = create(m_program.path());
        QObject owner;
        tarvelo::dataset::Query *q = nullptr;
        // With q null, SetQuery makes a new query owned by the given owner, sets its SQL and its
        // cached-updates flag, and leaves it closed.
        dm->SetQuery(q, QStringLiteral("SELECT 1 AS A"), &owner, nullptr, true);
        QVERIFY(q);
        QCOMPARE(tarvelo::component::ownerOf(q), &owner);
        QCOMPARE(q->SQL(), QStringLiteral("SELECT 1 AS A"));
        QVERIFY(q->CachedUpdates());
        QVERIFY(!q->Active());

        QObject other;
        auto *same = q;
        // With q already set, the same object is reused: only the SQL and cached updates change.
        // The owner argument is not applied, so the first owner keeps the query.
        dm->SetQuery(q, QStringLiteral("SELECT 2 AS B"), &other, nullptr, false);
        QCOMPARE(q, same);
        QCOMPARE(tarvelo::component::ownerOf(q), &owner);
        QCOMPARE(q->SQL(), QStringLiteral("SELECT 2 AS B"));
        QVERIFY(!q->CachedUpdates());
        // Opening the query after the update shows the new SQL is the one that runs, since column
        // B holds 2.
        q->Open();
        QCOMPARE(q->FieldByName(QStringLiteral("B"))->AsInteger(), 2);
    }

    void fillInDataSetCopiesMatchingFields()
    {
        auto dm = create(m_program.path());
        auto *db = dm->FDConnectionLocal;
        // Both tables have RowKey, Nombre, Notas and Importe. Solo exists only in O; Id and Otro
        // exist only in D.
        db->exec(QStringLiteral("CREATE TABLE O(RowKey NVARCHAR(255) PRIMARY KEY, Nombre NVARCHAR(255), "
                                "Notas MEMO, Importe FLOAT, Solo NVARCHAR(255));"
                                "CREATE TABLE D(Id INTEGER PRIMARY KEY AUTOINCREMENT, RowKey NVARCHAR(255), "
                                "Nombre NVARCHAR(255), Notas MEMO, Importe FLOAT, Otro NVARCHAR(255));"
                                "INSERT INTO O VALUES('k1','Ana','nota',12.5,'x');"
                                "INSERT INTO D(RowKey,Nombre,Notas,Importe,Otro) VALUES('k0','Luis','n0',1,'keep');"));
        tarvelo::dataset::TableObject origin(db), target(db);
        origin.setTableName(QStringLiteral("O"));
        target.setTableName(QStringLiteral("D"));
        origin.Open();
        target.Open();
        // The target is put into edit mode on its only row, k0; its Id is saved to show the key is
        // left alone.
        target.Edit();
        const QVariant id = target.FieldByName(QStringLiteral("Id"))->Value();
        // RowKey and Notas are listed as excluded, so only Nombre and Importe are copied: "Luis"
        // becomes "Ana" and 1 becomes 12.5. Id and Otro have no match in O and stay as they were.
        TDataModuleMain::FillInDataSet(&origin, &target, QStringLiteral("RowKey,Notas"));
        QCOMPARE(target.State(), tarvelo::dataset::DataSet::DataSetState::Edit); // not posted
        QCOMPARE(target.FieldByName(QStringLiteral("Id"))->Value(), id);
        QCOMPARE(target.FieldByName(QStringLiteral("RowKey"))->AsString(), QStringLiteral("k0"));
        QCOMPARE(target.FieldByName(QStringLiteral("Notas"))->AsString(), QStringLiteral("n0"));
        QCOMPARE(target.FieldByName(QStringLiteral("Nombre"))->AsString(), QStringLiteral("Ana"));
        QCOMPARE(target.FieldByName(QStringLiteral("Importe"))->AsFloat(), 12.5);
        QCOMPARE(target.FieldByName(QStringLiteral("Otro"))->AsString(), QStringLiteral("keep"));
    }

    void iniFileAndSavedText()
    {
        QTemporaryDir prog;
        // The ini names the program folder as the data folder and adds a second section, [Otra],
        // which later writes must leave readable.
        writeFile(prog.filePath(QStringLiteral("cfg.ini")),
                  QStringLiteral("[Directory]\r\nPath=%1/\r\n[Otra]\r\nX=1\r\n").arg(prog.path()).toUtf8());
        auto dm = create(prog.path());
        // A missing key returns the given default.
        QCOMPARE(dm->ReadIniFile(QStringLiteral("Server"), QStringLiteral("Last"), QStringLiteral("-")), QStringLiteral("-"));
        dm->WriteIniFile(QStringLiteral("Server"), QStringLiteral("Last"), QStringLiteral("ana@example.com"));
        // Section and key are looked up regardless of case.
        QCOMPARE(dm->ReadIniFile(QStringLiteral("server"), QStringLiteral("LAST"), QString()), QStringLiteral("ana@example.com"));
        // Writing the [Server] section left the existing [Otra] value intact.
        QCOMPARE(dm->ReadIniFile(QStringLiteral("Otra"), QStringLiteral("X"), QString()), QStringLiteral("1"));

        const QString file = prog.filePath(QStringLiteral("out.txt"));
        // Saves the text, then reads the raw bytes back; an unreadable file yields a marker that
        // no expected value matches.
        const auto saved = [&](const QString &text) {
            TDataModuleMain::kelSaveFile(file, text);
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("unreadable");
        };
        // A lone \n becomes \r\n, an existing \r\n is kept, and a final line break is added when
        // the text lacks one.
        QCOMPARE(saved(QStringLiteral("uno\ndos\r\ntres")), QByteArray("uno\r\ndos\r\ntres\r\n"));
        // A lone \r also becomes \r\n; the text's own trailing line breaks are kept, and no extra
        // one is added.
        QCOMPARE(saved(QStringLiteral("uno\rdos\n\n")), QByteArray("uno\r\ndos\r\n\r\n"));
        // Empty text writes an empty file, without a line break.
        QCOMPARE(saved(QString()), QByteArray());
    }

    void blobToCanvas()
    {
        auto dm = create(m_program.path());
        dm->FDConnectionLocal->exec(QStringLiteral("CREATE TABLE CONFIGURACION(RowKey NVARCHAR(255) PRIMARY KEY, Imagen BLOB)"));
        dm->Configuracion->setTableName(QStringLiteral("CONFIGURACION"));
        dm->Configuracion->Open();
        dm->Configuracion->Append();
        dm->Configuracion->FieldByName(QStringLiteral("RowKey"))->setAsString(QStringLiteral("k"));
        // The row is posted with Imagen left null.
        dm->Configuracion->Post();

        QLabel label;
        // Hidden first, so the final check shows that loading an image makes the control visible.
        label.setVisible(false);
        dm->kelBlob2Canvas(dm->Configuracion->FieldByName(QStringLiteral("Imagen")), &label);
        QVERIFY(label.pixmap().isNull()); // null field: the control is left as it was

        // A 4x3 PNG is built in memory and stored in the blob; the label must end up with a pixmap
        // of that same size.
        QImage picture(4, 3, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        dm->Configuracion->Edit();
        dm->Configuracion->FieldByName(QStringLiteral("Imagen"))->setAsBytes(png);
        dm->Configuracion->Post();
        dm->kelBlob2Canvas(dm->Configuracion->FieldByName(QStringLiteral("Imagen")), &label);
        QCOMPARE(label.pixmap().size(), QSize(4, 3));
        QVERIFY(!label.isHidden());
    }

    void previewAndDebugGoThroughTheShell()
    {
        auto dm = create(m_program.path());
        // With no shell hooks set, kelPreview does nothing and returns an empty string.
        QCOMPARE(dm->kelPreview(QStringLiteral("1"), false, {}, QStringLiteral("f"), true, 0, {}, false), QString());
        RecordingHooks hooks;
        dm->setShellHooks(&hooks);
        QCOMPARE(dm->kelPreview(QStringLiteral("1"), false, {}, QStringLiteral("f"), true, 2, {}, false), QString());
        // The hook received file "1", filter "f" and n 2; the remaining arguments are not
        // recorded.
        QCOMPARE(hooks.calls, QStringList{QStringLiteral("1|f|2")});
        dm->kelDebugQuery(dm->Query);
        QCOMPARE(hooks.debugged, dm->Query);
    }
};

// QTEST_MAIN creates the QApplication that the labels, cursor and image lists need, then runs
// every private slot in order.
QTEST_MAIN(TestDataModule)
#include "tst_datamodule.moc"
