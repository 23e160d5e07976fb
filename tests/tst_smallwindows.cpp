// The calendar, the SQL inspection window (opened through the data module's kelDebugQuery, as the
// report designer does) and the About window, as real widgets over a logged-in data module.

#include "support/AccountFixture.h"
#include "support/CloudTestEnv.h"
#include "support/DesktopOpener.h"
#include "support/FakeDialogs.h"
#include "support/TopLevelWindows.h"

#include "data/TDataModuleMain.h"
#include "platform/component/Ownership.h"
#include "platform/dataset/Database.h"
#include "platform/dataset/Errors.h"
#include "platform/dataset/Query.h"
#include "platform/dataset/TableObject.h"
#include "platform/widgets/BindSourceDB.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DataGridModel.h"
#include "platform/widgets/Label.h"
#include "platform/widgets/Memo.h"
#include "shell/ShellServices.h"
#include "shell/UnitFormAcercaDe.h"
#include "shell/UnitFormCalendario.h"
#include "shell/UnitFormDebugQuery.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QMouseEvent>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

using namespace tarvelo;
using namespace tarvelo::test;

namespace {

// Collects the field name of each grid column in column order, so a test can compare the grid's
// columns with the columns of the statement it ran.
QStringList columnFields(const widgets::DataGrid *grid)
{
    QStringList fields;
    for (const auto *column : grid->columns())
        fields << column->fieldName();
    return fields;
}

} // namespace

// Every slot works on one data module that initTestCase logs in once. The global DataModuleMain
// and the shell hooks point at that module until cleanupTestCase. cleanup deletes the windows
// after each test, so openDebugWindow only ever sees windows opened by the current test.
class TestSmallWindows : public QObject {
    Q_OBJECT

private:
    // The data module is created in this folder. It lives as long as the test object, so the
    // module's files and the notice file written by writeNotice go away with it.
    QTemporaryDir m_folder;
    DataModulePtr m_dm;
    // Handed to the data module as its shell hooks. cleanupTestCase detaches it before the module
    // is freed, so the module never keeps a pointer to it.
    ShellServices m_shell;
    // The number of rows in the local CONTACTOS table after the inserts in initTestCase. Every row
    // count the SQL window shows for CONTACTOS is compared with it.
    int m_contacts = 0;

    // kelDebugQuery as the report designer calls it; the one window it opened.
    TFormSQLDebug *openDebugWindow(QObject *dataSet)
    {
        // Windows already open before the call are listed, so a window left by an earlier step in
        // the same test is not counted as the new one.
        const QList<TFormSQLDebug *> before = windowsOf<TFormSQLDebug>();
        m_dm->kelDebugQuery(dataSet);
        QList<TFormSQLDebug *> after = windowsOf<TFormSQLDebug>();
        for (TFormSQLDebug *form : before)
            after.removeAll(form);
        // Returns null when the call opened no window or more than one, so a single QVERIFY(form)
        // in the caller catches both cases.
        return after.size() == 1 ? after.first() : nullptr;
    }

    // Replaces the whole text and then clicks the button, as a user would. The tests check the
    // grid, the query and the messages right after the click returns.
    static void runText(TFormSQLDebug *form, const QString &sql)
    {
        form->MemoSQL->setPlainText(sql);
        QTest::mouseClick(form->ButtonSQL, Qt::LeftButton);
    }

    // Truncates and rewrites the notice file in the data module's folder. cleanup removes the file
    // after each test, so a row without a file finds none.
    void writeNotice(const QByteArray &bytes)
    {
        QFile file(m_dm->sPath + QStringLiteral("eula.es.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

private slots:
    // Skips the whole class unless a cloud account is available. The Spanish locale is set before
    // any window exists, so numbers and dates in the texts use Spanish formats, such as the "0,6
    // segundos" checked in sqlConsoleLimitsTimeAndRows.
    void initTestCase()
    {
        cloud::StorageAccount account;
        TARVELO_REQUIRE_CLOUD(account);
        QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
        m_dm = createDataModule(m_folder.path());
        QVERIFY(m_dm->Login(QStringLiteral("vask"), QStringLiteral("vask"), QString()));
        QVERIFY(waitForSync(*m_dm));
        // The global points at this module for the whole run. cleanupTestCase clears it before the
        // module is freed.
        DataModuleMain = m_dm.get();
        m_dm->setShellHooks(&m_shell);
        // A few local contacts to list (the template account has none).
        m_dm->FDConnectionLocal->exec(QStringLiteral(
            "INSERT INTO CONTACTOS(PartitionKey, RowKey, ID_CONTACTOS, Nombre) VALUES "
            "('vask', 'k1', '000001', 'Ana López'), ('vask', 'k2', '000002', 'O''Neill'), "
            "('vask', 'k3', '000003', 'Zoe');"));
        // The rows were inserted directly through the connection, so the data set is refreshed to
        // see them. The comparison below then checks that the data set and the table agree.
        m_dm->Contactos->Refresh();
        m_contacts = localRowCount(*m_dm, QStringLiteral("CONTACTOS"));
        // At least the three inserted rows. Rows that came from the sync only raise the count.
        QVERIFY(m_contacts >= 3);
        QCOMPARE(m_dm->Contactos->RecordCount(), m_contacts);
    }

    // Runs after every test function and after every data row. It removes the windows of the three
    // kinds and the notice file, so each test starts with no such window and with the designed
    // notice.
    void cleanup()
    {
        deleteWindowsOf<TFormSQLDebug, TFormCalendario, TFormAcercaDe>();
        QFile::remove(m_dm->sPath + QStringLiteral("eula.es.txt"));
    }

    void cleanupTestCase()
    {
        // The hooks are cleared and the global is reset before the module is freed, so nothing
        // keeps pointing at a freed module or at m_shell.
        if (m_dm)
            m_dm->setShellHooks(nullptr);
        DataModuleMain = nullptr;
        m_dm.reset();
    }

    // Each "Calendario" opens a window of its own on today; F2 and Esc do nothing; closing frees
    // one, the owner frees the rest.
    void calendarsOpenOnTodayAndFreeThemselves()
    {
        // The owner is held on the heap so that it can be destroyed in the middle of the test,
        // which frees the calendar that was not closed.
        auto owner = std::make_unique<QWidget>();
        QPointer<TFormCalendario> first = TFormCalendario::ShowNew(owner.get());
        QPointer<TFormCalendario> second = TFormCalendario::ShowNew(owner.get());
        QVERIFY(first && second && first != second);
        QCOMPARE(first->windowTitle(), QStringLiteral("Calendario"));
        // The designed size; each window opens at it.
        QCOMPARE(first->size(), QSize(394, 291));
        QVERIFY(first->isWindow() && first->isVisible());
        QCOMPARE(first->Calendar1->selectedDate(), QDate::currentDate());
        // The owner becomes the component owner. This is what ties the lifetime of the second
        // calendar to owner, as checked at the end of the test.
        QCOMPARE(component::ownerOf(first), owner.get());
        QCOMPARE(component::findComponent(first, u"Calendar1"), first->Calendar1);

        // A past date is set first, so that running FormCreate again can be seen to put the
        // selection back on today.
        first->Calendar1->setSelectedDate(QDate(2001, 1, 1));
        first->FormCreate();
        QCOMPARE(first->Calendar1->selectedDate(), QDate::currentDate());

        // Key clicks go to the active window, so the first calendar is made active before the keys
        // are sent.
        QApplication::setActiveWindow(first);
        QTest::keyClick(first, Qt::Key_Escape);
        QTest::keyClick(first, Qt::Key_F2);
        // Deferred deletions are processed, so a window that had freed itself on Esc or F2 would
        // already be gone here.
        flushDeletes();
        QVERIFY(first && first->isVisible());

        // Closing frees the window itself and its QPointer becomes null. The second calendar,
        // never closed, lives until its owner is destroyed.
        first->close();
        flushDeletes();
        QVERIFY(first.isNull());
        QVERIFY(second);
        owner.reset();
        QVERIFY(second.isNull());
    }

    // From the report designer (no data set): "SQL debug", an empty text and grid; a statement
    // over CONTACTOS then lists the local contacts, run as often as asked.
    void sqlConsoleRunsTypedSqlOnTheLocalDatabase()
    {
        // Passing null as the data set is the report designer's case: the window runs typed SQL in
        // a query of its own.
        QPointer<TFormSQLDebug> form = openDebugWindow(nullptr);
        QVERIFY(form);
        QCOMPARE(form->windowTitle(), QStringLiteral("SQL debug"));
        QCOMPARE(form->size(), QSize(640, 480));
        QVERIFY(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(form->isVisible());
        // The window has no owner, so only closing it frees it. The end of the test checks exactly
        // that.
        QCOMPARE(component::ownerOf(form), nullptr);
        QPointer<dataset::Query> q = form->Q;
        QVERIFY(q);
        // The window's own query runs on the data module's local connection and feeds the grid
        // through BindSourceDB.
        QCOMPARE(q->database(), m_dm->FDConnectionLocal);
        QCOMPARE(form->BindSourceDB->dataSet(), q.data());
        QVERIFY(form->MemoSQL->isVisible() && form->ButtonSQL->isVisible() && form->Splitter1->isVisible());
        QCOMPARE(form->MemoSQL->toPlainText(), QString());
        QCOMPARE(form->wwDataGrid->gridModel()->rowCount(), 0);
        QCOMPARE(form->wwDataGrid->columnCount(), 0);

        // The text is typed key by key into the focused memo, not set directly, so the statement
        // reaches the query the way user input does.
        form->MemoSQL->setFocus();
        QTest::keyClicks(form->MemoSQL, QStringLiteral("SELECT * FROM CONTACTOS"));
        QTest::mouseClick(form->ButtonSQL, Qt::LeftButton);
        QCOMPARE(q->SQL(), QStringLiteral("SELECT * FROM CONTACTOS"));
        QVERIFY(q->Active());
        QCOMPARE(q->RecordCount(), m_contacts);
        QCOMPARE(form->wwDataGrid->gridModel()->rowCount(), m_contacts);
        // A SELECT * returns every column of CONTACTOS, so Nombre is among the grid's columns.
        QVERIFY(columnFields(form->wwDataGrid).contains(QStringLiteral("Nombre")));

        // Another statement brings its own columns; the same text again reads the rows anew.
        runText(form, QStringLiteral("SELECT Nombre, RowKey FROM CONTACTOS WHERE 1 = 0"));
        // The new statement replaces the column set. WHERE 1 = 0 yields its two columns but no
        // rows.
        QCOMPARE(columnFields(form->wwDataGrid), (QStringList{QStringLiteral("Nombre"), QStringLiteral("RowKey")}));
        QCOMPARE(form->wwDataGrid->gridModel()->rowCount(), 0);
        runText(form, QStringLiteral("SELECT COUNT(*) AS N FROM CONTACTOS"));
        // COUNT(*) aliased as N is one row, one column, and equals m_contacts.
        QCOMPARE(q->FieldByName(QStringLiteral("N"))->AsInteger(), m_contacts);
        // Rerunning the same text must read the table again. It shows 2 rows, then 3 after a third
        // insert made outside the window.
        m_dm->FDConnectionLocal->exec(QStringLiteral(
            "CREATE TABLE SQLDEBUG_T(X INTEGER); INSERT INTO SQLDEBUG_T VALUES (1), (2);"));
        runText(form, QStringLiteral("SELECT * FROM SQLDEBUG_T"));
        QCOMPARE(q->RecordCount(), 2);
        m_dm->FDConnectionLocal->exec(QStringLiteral("INSERT INTO SQLDEBUG_T VALUES (3)"));
        runText(form, QStringLiteral("SELECT * FROM SQLDEBUG_T"));
        QCOMPARE(q->RecordCount(), 3);
        // Dropped so the table does not outlive the test; a second CREATE TABLE of the same name
        // would fail on a rerun.
        m_dm->FDConnectionLocal->exec(QStringLiteral("DROP TABLE SQLDEBUG_T"));

        // The bar under the button makes the text shorter or taller, never below 20 pixels.
        QCOMPARE(form->MemoSQL->height(), 225);
        // Sends a press at (10, 2) inside the bar and a move of dy pixels with the left button
        // held, with no release. Traced: 225 - 100 gives 125. 125 - 400 would be -275, which is
        // held at the 20-pixel floor.
        auto drag = [&](int dy) {
            const QPointF local(10, 2);
            const QPointF global = form->Splitter1->mapToGlobal(local);
            QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, {});
            QCoreApplication::sendEvent(form->Splitter1, &press);
            QMouseEvent move(QEvent::MouseMove, local + QPointF(0, dy), global + QPointF(0, dy), Qt::NoButton,
                             Qt::LeftButton, {});
            QCoreApplication::sendEvent(form->Splitter1, &move);
        };
        drag(-100);
        QCOMPARE(form->MemoSQL->height(), 125);
        drag(-400);
        QCOMPARE(form->MemoSQL->height(), 20);

        form->close();
        flushDeletes();
        QVERIFY(form.isNull());
        // The window's own query belongs to the window, so closing the window frees it too.
        QVERIFY(q.isNull()); // its own query goes with it
    }

    // A statement the database refuses is shown as an error; the window stays, and the corrected
    // text runs.
    void sqlErrorIsShownAndTheTextCanBeCorrected()
    {
        // Collects the dialogs shown during its scope, each with its kind and text, for the test
        // to inspect.
        ScopedFakeDialogs fake;
        QPointer<TFormSQLDebug> form = openDebugWindow(nullptr);
        QVERIFY(form);
        runText(form, QStringLiteral("SELEC * FROM CONTACTOS"));
        // Exactly one message, of the error kind, and its text quotes the misspelt word.
        QCOMPARE(fake->shown().size(), 1);
        QCOMPARE(fake->shown().first().what, QStringLiteral("message:error"));
        QVERIFY(fake->shown().first().text.contains(QStringLiteral("SELEC")));
        QVERIFY(form && form->isVisible());
        // The refused statement leaves the query inactive. The text stays in the memo so the user
        // can correct it.
        QVERIFY(!form->Q->Active());
        QCOMPARE(form->MemoSQL->toPlainText(), QStringLiteral("SELEC * FROM CONTACTOS"));

        runText(form, QStringLiteral("SELECT * FROM CONTACTOS"));
        // The count is still 1: the corrected statement runs without adding a message and fills
        // the grid.
        QCOMPARE(fake->shown().size(), 1);
        QCOMPARE(form->wwDataGrid->gridModel()->rowCount(), m_contacts);
    }

    // Whatever is typed, no other database file is read or written; the refusal ends with the
    // window's statement.
    void sqlConsoleReachesNoOtherDatabaseFile_data()
    {
        // Each row gives a statement with %1 for the target path and a file name placed in a fresh
        // temporary folder outside the data folder.
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("file");
        QTest::newRow("attach") << QStringLiteral("ATTACH DATABASE '%1' AS otra") << QStringLiteral("otra.db");
        QTest::newRow("vacuum into") << QStringLiteral("VACUUM INTO '%1'") << QStringLiteral("copia.db");
        // In these two rows the forbidden part follows an allowed SELECT. The refusal must
        // therefore cover every statement in the text, not only the first one.
        QTest::newRow("vacuum into after a select")
            << QStringLiteral("SELECT 1 AS Uno; VACUUM INTO '%1'") << QStringLiteral("copia2.db");
        QTest::newRow("attach in a select")
            << QStringLiteral("SELECT 1; ATTACH '%1' AS otra; SELECT 2") << QStringLiteral("otra2.db");
    }

    void sqlConsoleReachesNoOtherDatabaseFile()
    {
        QFETCH(QString, sql);
        QFETCH(QString, file);
        QTemporaryDir outside;
        const QString target = outside.filePath(file);
        ScopedFakeDialogs fake;
        TFormSQLDebug *form = openDebugWindow(nullptr);
        QVERIFY(form);
        runText(form, sql.arg(target));
        QCOMPARE(fake->shown().size(), 1);
        QCOMPARE(fake->shown().first().what, QStringLiteral("message:error"));
        // No file is created at the target, whether the statement would have copied or attached
        // it.
        QVERIFY(!QFileInfo::exists(target));
        QCOMPARE(m_dm->FDConnectionLocal
                     ->scalar(QStringLiteral(
                         "SELECT COUNT(*) FROM pragma_database_list WHERE name NOT IN ('main', 'temp')"))
                     .toInt(),
                 0);

        // The live connection refuses another database too, whoever asks, and keeps working.
        try {
            // The same refusal applies to a statement run directly on the connection, outside the
            // window. It throws a DatabaseError with a Spanish message, and QFAIL fires if the
            // exec returns instead.
            m_dm->FDConnectionLocal->exec(QStringLiteral("ATTACH ':memory:' AS aparte"));
            QFAIL("the live connection attached a database");
        } catch (const tarvelo::dataset::DatabaseError &error) {
            QCOMPARE(error.message(), QStringLiteral("No se permite adjuntar otra base de datos."));
        }
        // After both refusals the window still runs a plain SELECT, and no message is added.
        runText(form, QStringLiteral("SELECT 1 AS Uno"));
        QCOMPARE(fake->shown().size(), 1);
        QVERIFY(form->Q->Active());
    }

    // The probes of the FTS3 tokenizer and of PRAGMAs that would stick are refused with a
    // Spanish message; the local database keeps working for the pull.
    void sqlConsoleRefusesTokenizerAndStickyPragmas_data()
    {
        // Each row pairs a refused statement with the exact message expected for it.
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("message");
        QTest::newRow("tokenizer") << QStringLiteral("SELECT hex(fts3_tokenizer('simple'))")
                                   << QStringLiteral("La función fts3_tokenizer no está permitida en las consultas.");
        QTest::newRow("query_only") << QStringLiteral("PRAGMA query_only=ON")
                                    << QStringLiteral("La instrucción PRAGMA query_only no está permitida en las consultas.");
        QTest::newRow("writable_schema") << QStringLiteral("PRAGMA writable_schema=ON")
                                         << QStringLiteral("La instrucción PRAGMA writable_schema no está permitida en las consultas.");
    }

    void sqlConsoleRefusesTokenizerAndStickyPragmas()
    {
        QFETCH(QString, sql);
        QFETCH(QString, message);
        ScopedFakeDialogs fake;
        TFormSQLDebug *form = openDebugWindow(nullptr);
        QVERIFY(form);
        runText(form, sql);
        // texts() must hold exactly this one message and nothing else.
        QCOMPARE(fake->texts(), QStringList{message});
        QVERIFY(!form->Q->Active());
        QCOMPARE(m_dm->FDConnectionLocal->scalar(QStringLiteral("PRAGMA query_only")).toInt(), 0);
        // A pull of PAISES must still store rows in the local database after the refusal.
        m_dm->QueryEntities(QStringLiteral("PAISES"));
        QVERIFY(localRowCount(*m_dm, QStringLiteral("PAISES")) > 0);
    }

    // An endless statement stops at the time limit of the settings or at "Cancelar" in the box
    // that appears meanwhile; a long result shows its first rows and says that more exist.
    void sqlConsoleLimitsTimeAndRows()
    {
        // The limits are saved and the scope guard restores them, even when a failed QCOMPARE
        // returns early from the test.
        const dataset::UserSqlLimits saved = m_dm->userSqlLimits();
        auto restore = qScopeGuard([&] { m_dm->setUserSqlLimits(saved); });
        // A recursive CTE with no stop condition, so the statement never ends on its own.
        const QString endless = QStringLiteral(
            "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT COUNT(*) FROM c");
        ScopedFakeDialogs fake;
        TFormSQLDebug *form = openDebugWindow(nullptr);
        QVERIFY(form);

        dataset::UserSqlLimits limits = saved;
        // With a 600 ms limit the message states the limit in the Spanish locale set in
        // initTestCase: 600 ms becomes "0,6 segundos".
        limits.timeLimit = std::chrono::milliseconds(600);
        m_dm->setUserSqlLimits(limits);
        runText(form, endless);
        QCOMPARE(fake->texts(),
                 QStringList{QStringLiteral("La consulta se ha detenido al superar el tiempo máximo de 0,6 segundos.")});

        // With a one-hour limit, only the Cancel button can end the endless statement.
        limits.timeLimit = std::chrono::hours(1);
        m_dm->setUserSqlLimits(limits);
        bool clicked = false;
        // runText returns only when the statement ends. This timer can therefore only fire while
        // events are processed during the run, at 50 ms steps. It finds the progress box as the
        // active modal widget, checks its texts and clicks its only push button.
        QTimer poll;
        poll.setInterval(50);
        connect(&poll, &QTimer::timeout, this, [&] {
            if (auto *box = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget())) {
                QCOMPARE(box->labelText(), QStringLiteral("Ejecutando la consulta..."));
                if (auto *cancel = box->findChild<QPushButton *>()) {
                    QCOMPARE(cancel->text(), QStringLiteral("Cancelar"));
                    clicked = true;
                    cancel->click();
                }
            }
        });
        poll.start();
        runText(form, endless);
        poll.stop();
        // The box must have appeared and been clicked; otherwise the statement could not have
        // ended within the hour.
        QVERIFY(clicked);
        QCOMPARE(fake->texts().last(), QStringLiteral("La consulta se ha cancelado."));
        // After the cancel no modal box is left open.
        QVERIFY(!QApplication::activeModalWidget());

        // A 1500-row result is cut to its first 1000 rows in the grid, and LabelFilas tells that
        // more exist.
        runText(form, QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c LIMIT 1500) "
                                     "SELECT x FROM c"));
        QCOMPARE(form->wwDataGrid->gridModel()->rowCount(), 1000);
        QVERIFY(form->LabelFilas->isVisible());
        QCOMPARE(form->LabelFilas->text(), QStringLiteral("Se muestran las primeras 1000 filas; la consulta devuelve más."));
        // A short result hides the label again. The texts still number 2, the time-limit and the
        // cancel messages, so cutting rows raises no message.
        runText(form, QStringLiteral("SELECT 1 AS Uno"));
        QVERIFY(!form->LabelFilas->isVisible());
        QCOMPARE(fake->texts().size(), 2);
    }

    // A data set given by the caller is shown as it is: a table object in the grid alone, a
    // query with its text; neither goes with the window.
    void sqlWindowOnGivenDataSets()
    {
        // Contactos must already be open, so the window is shown on a live table object.
        QVERIFY(m_dm->Contactos->Active());
        QPointer<TFormSQLDebug> onTable = openDebugWindow(m_dm->Contactos);
        QVERIFY(onTable);
        QCOMPARE(onTable->windowTitle(), QStringLiteral("Contactos"));
        // A table object is shown without a query of the window's own and with the SQL parts
        // hidden: only the grid, bound to Contactos.
        QVERIFY(!onTable->Q);
        QCOMPARE(onTable->BindSourceDB->dataSet(), m_dm->Contactos);
        QVERIFY(!onTable->MemoSQL->isVisible());
        QVERIFY(!onTable->ButtonSQL->isVisible());
        QVERIFY(!onTable->Splitter1->isVisible());
        QCOMPARE(onTable->wwDataGrid->gridModel()->rowCount(), m_dm->Contactos->RecordCount());
        QVERIFY(columnFields(onTable->wwDataGrid).contains(QStringLiteral("Nombre")));

        // The data module's shared Query is opened with its own text, as a caller would before
        // handing it over.
        dataset::Query *shared = m_dm->Query;
        shared->setSQL(QStringLiteral("SELECT Nombre FROM CONTACTOS"));
        shared->Open();
        QPointer<TFormSQLDebug> onQuery = openDebugWindow(shared);
        QVERIFY(onQuery);
        QCOMPARE(onQuery->windowTitle(), QStringLiteral("Query"));
        // With a caller's query the memo shows that query's text. The window creates no query of
        // its own until something is run.
        QVERIFY(!onQuery->Q);
        QVERIFY(onQuery->MemoSQL->isVisible() && onQuery->ButtonSQL->isVisible());
        QCOMPARE(onQuery->MemoSQL->toPlainText(), QStringLiteral("SELECT Nombre FROM CONTACTOS"));
        QCOMPARE(columnFields(onQuery->wwDataGrid), QStringList{QStringLiteral("Nombre")});
        // Typed SQL runs in the window's own query; the caller's keeps its text.
        runText(onQuery, QStringLiteral("SELECT RowKey FROM CONTACTOS"));
        QVERIFY(onQuery->Q);
        QCOMPARE(onQuery->BindSourceDB->dataSet(), onQuery->Q);
        QCOMPARE(shared->SQL(), QStringLiteral("SELECT Nombre FROM CONTACTOS"));
        QCOMPARE(columnFields(onQuery->wwDataGrid), QStringList{QStringLiteral("RowKey")});

        // Closing frees both windows but neither data set given by the caller: Contactos stays
        // active and the shared query remains the same open object.
        onTable->close();
        onQuery->close();
        flushDeletes();
        QVERIFY(onTable.isNull() && onQuery.isNull());
        QVERIFY(m_dm->Contactos->Active());
        QCOMPARE(m_dm->Query, shared);
        QVERIFY(shared->Active());
        // Closed here to leave the shared query as the test found it.
        shared->Close();
    }

    // Each row pairs a change time with the expected text. The date is written as dd/MM/yyyy, and
    // the time is left out when it is midnight.
    void versionTextLeavesMidnightOut_data()
    {
        QTest::addColumn<QDateTime>("changed");
        QTest::addColumn<QString>("text");
        QTest::newRow("afternoon") << QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9))
                                   << QStringLiteral("Versión 2020 vol 1 - 05/03/2024 14:07:09");
        QTest::newRow("midnight") << QDateTime(QDate(2024, 3, 5), QTime(0, 0))
                                  << QStringLiteral("Versión 2020 vol 1 - 05/03/2024");
        // 400 ms after midnight still counts as midnight: the fraction of a second does not bring
        // the time into the text.
        QTest::newRow("midnight and a fraction") << QDateTime(QDate(2024, 12, 31), QTime(0, 0, 0, 400))
                                                 << QStringLiteral("Versión 2020 vol 1 - 31/12/2024");
    }

    void versionTextLeavesMidnightOut()
    {
        QFETCH(QDateTime, changed);
        QFETCH(QString, text);
        // versionText is static, so its format is tested without opening a window.
        QCOMPARE(TFormAcercaDe::versionText(QStringLiteral("2020 vol 1"), changed), text);
    }

    // The About window: on top of its owner, the version with the program file's date, and the
    // designed notice unless "eula.es.txt" in the data folder replaces it (in any usual encoding).
    void aboutShowsVersionAndNotice_data()
    {
        // Each row holds the bytes of the notice file and the text the memo must then show.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("notice");
        // This row writes no file; its notice is not compared, because the designed text is
        // checked by its start instead.
        QTest::newRow("no file") << QByteArray() << QString();
        // CR LF line ends become single line breaks, and the final line break is dropped.
        QTest::newRow("UTF-8") << QByteArray("Condiciones de uso\r\nLínea dos\r\n")
                               << QStringLiteral("Condiciones de uso\nLínea dos");
        // The leading mark is not shown, and the blank line between the two lines is kept.
        QTest::newRow("UTF-8 with mark") << QByteArray("\xEF\xBB\xBFPrimera\r\n\r\núltima")
                                         << QStringLiteral("Primera\n\núltima");
        // Bytes that are not UTF-8 are still read into the accented text of the row.
        QTest::newRow("8-bit") << QByteArray("Espa\xF1" "a\r\nAcci\xF3n\r\n") << QStringLiteral("España\nAcción");
        // A file with no bytes replaces the designed notice with an empty memo, unlike the row
        // with no file.
        QTest::newRow("empty file") << QByteArray("") << QString();
    }

    void aboutShowsVersionAndNotice()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, notice);
        // The tag, not the bytes, marks the row that writes no file, because both that row and the
        // empty-file row hold no bytes.
        const bool noFile = QByteArray(QTest::currentDataTag()) == "no file";
        if (!noFile)
            writeNotice(file);

        QWidget owner;
        owner.show();
        QPointer<TFormAcercaDe> about = TFormAcercaDe::ShowNew(&owner);
        QVERIFY(about);
        QCOMPARE(about->windowTitle(), QStringLiteral("Acerca de..."));
        QCOMPARE(about->size(), QSize(700, 480));
        QVERIFY(about->isWindow() && about->isVisible());
        // The About window is a top-level window parented to the owner and also owned by it as a
        // component.
        QCOMPARE(about->parentWidget(), &owner);
        QCOMPARE(component::ownerOf(about), &owner);
        QVERIFY(about->LabelVersion->text().contains(QStringLiteral("Tarvelo Cloud")));
        // The version text uses the modification time of the running program's file. It is
        // compared with versionText so the check holds on any build.
        const QDateTime changed = QFileInfo(QCoreApplication::applicationFilePath()).lastModified();
        QCOMPARE(about->LabelSV->text(), TFormAcercaDe::versionText(QStringLiteral("2020 vol 1"), changed));
        QVERIFY(about->LabelSV->text().startsWith(QStringLiteral("Versión 2020 vol 1 - ")));
        if (noFile)
            QVERIFY(about->MemoComments->toPlainText().startsWith(QStringLiteral("Tarvelo Cloud se entrega")));
        else
            QCOMPARE(about->MemoComments->toPlainText(), notice);

        // Clicking Aceptar frees the window, so the QPointer is null once deletions are flushed.
        QTest::mouseClick(about->ButtonAceptar, Qt::LeftButton);
        flushDeletes();
        QVERIFY(about.isNull());
    }

    // The logo opens the maker's site with the desktop; several About windows may be open.
    void aboutLogoOpensTheMakersSite()
    {
        // Records what the data module asks the desktop to open during its scope.
        ScopedDesktopOpener desktop(m_dm.get());
        QWidget owner;
        // Two About windows over the same owner are distinct objects and stay open together.
        TFormAcercaDe *first = TFormAcercaDe::ShowNew(&owner);
        TFormAcercaDe *second = TFormAcercaDe::ShowNew(&owner);
        QVERIFY(first != second);
        // The logo is clicked at its centre, then Label1. Exactly one opening of the site is
        // recorded, written in fully encoded URL form.
        QTest::mouseClick(first->Image1, Qt::LeftButton, {}, first->Image1->rect().center());
        QTest::mouseClick(first->Label1, Qt::LeftButton);
        QVERIFY(desktop.waitForOpeners());
        QCOMPARE(desktop.opened(), QStringList{QUrl(TFormAcercaDe::kMakerSite).toString(QUrl::FullyEncoded)});
        // Opening the site leaves both About windows open.
        QVERIFY(first->isVisible() && second->isVisible());
    }
};

QTEST_MAIN(TestSmallWindows)
#include "tst_smallwindows.moc"
