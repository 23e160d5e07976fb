// A program nobody touches rests: with each list open in the main window and left alone, the
// process spends (almost) no processor time. The lists are the real ones, on an account that has
// events and contacts, in the state a login leaves them.

#include "support/AccountFixture.h"
#include "support/CloudTestEnv.h"
#include "support/TopLevelWindows.h"

#include "data/TDataModuleMain.h"
#include "forms/FormActionList.h"
#include "forms/TKelDBFormList.h"
#include "platform/component/Ownership.h"
#include "platform/component/Tags.h"
#include "platform/component/Timer.h"
#include "platform/dataset/DatabaseBackup.h"
#include "platform/dataset/Query.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/Platform.h"
#include "platform/widgets/FormRoles.h"
#include "platform/widgets/SpeedButton.h"
#include "platform/widgets/TabControl.h"
#include "shell/TMainForm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <ctime>

using namespace tarvelo;
using namespace tarvelo::test;
using tarvelo::widgets::SpeedButton;

namespace {

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Runs the event loop as the program does for `ms`: it rests when there is nothing to do, and the
// idle updates of the actions run before each rest.
void rest(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Leaves the program untouched for `ms` and returns the share of one processor the process used
// meanwhile, in per cent.
double idleCpuPercent(int ms)
{
    QElapsedTimer wall;
    const double cpuBefore = processCpuSeconds();
    wall.start();
    rest(ms);
    const double cpu = processCpuSeconds() - cpuBefore;
    return 100.0 * cpu / (double(wall.nsecsElapsed()) / 1e9);
}

// Counts the enabled-state changes of the buttons under `root`.
class EnabledChanges : public QObject {
public:
    explicit EnabledChanges(QWidget *root)
    {
        for (SpeedButton *button : root->findChildren<SpeedButton *>())
            button->installEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::EnabledChange)
            ++count;
        return false;
    }
};

TKelDBFormList *activeList(TMainForm &window)
{
    QWidget *tab = window.TabControlContainer->currentWidget();
    return tab ? qobject_cast<TKelDBFormList *>(component::tagObject(tab)) : nullptr;
}

} // namespace

class TestIdle : public QObject {
    Q_OBJECT

    QTemporaryDir m_folder;
    DataModulePtr m_dm;
    cloud::StorageAccount m_account;

private slots:
    void initTestCase()
    {
        cloud::StorageAccount account;
        TARVELO_REQUIRE_CLOUD(account);
        m_account = account;
        m_dm = createDataModule(m_folder.path());
        DataModuleMain = m_dm.get();
        const QString user = uniqueUserName(QStringLiteral("reposo"));
        QVERIFY(loginToNewAccount(*m_dm, user));
        // The lists pull their tables when they open.
        QCOMPARE(insertEntities(m_account, QStringLiteral("EVENTOS"), user, 3,
                                [this](int i, cloud::CloudRow &row) {
                                    row.setColumn(QStringLiteral("RowKey"), m_dm->GenRowOrderedDesc());
                                    fillEvent(i, row);
                                }),
                 3);
        QCOMPARE(insertEntities(m_account, QStringLiteral("CONTACTOS"), user, 2,
                                [this](int i, cloud::CloudRow &row) {
                                    row.setColumn(QStringLiteral("RowKey"), m_dm->GenRowOrderedDesc());
                                    fillContact(i, row);
                                }),
                 2);
        ui::Platform::setScreenScaleOverride(1.0);
    }

    void cleanupTestCase()
    {
        ui::Platform::setScreenScaleOverride(std::nullopt);
        DataModuleMain = nullptr;
        m_dm.reset();
    }

    void cleanup() { tarvelo::widgets::setMainForm(nullptr); }

    // Each list opened from the ribbon as the active tab, with the focus in its search box (the
    // events list's planner then decides its record actions), then left alone for three seconds.
    void untouchedListsRest_data()
    {
        QTest::addColumn<QString>("page"); // of the ribbon
        QTest::addColumn<QString>("button");
        QTest::newRow("Calendario") << "Inicio" << "SpeedButtonEventos";
        QTest::newRow("Tareas y eventos") << "Inicio" << "SpeedButtonTareas";
        QTest::newRow("Contactos") << "Inicio" << "SpeedButtonContactos";
        QTest::newRow("Documentos") << "Inicio" << "SpeedButtonBinarios";
        QTest::newRow("Actividades") << "Sistema" << "SpeedButtonActividades";
        QTest::newRow("Países") << "Sistema" << "SpeedButtonPaises";
        QTest::newRow("Provincias") << "Sistema" << "SpeedButtonProvincias";
    }

    void untouchedListsRest()
    {
        QFETCH(QString, page);
        QFETCH(QString, button);
        TMainForm window;
        window.resize(1100, 750);
        tarvelo::widgets::setMainForm(&window);
        window.show();
        // The data module has logged in already: no login dialog, straight to the end of the pull.
        window.TimerAfterShow->setEnabled(false);
        QCOMPARE(m_dm->FDSQLiteBackup->Tag(), 1);
        window.TimerLogin->setEnabled(true);
        window.TimerLoginTimer();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        rest(100);
        QVERIFY(window.TabControlRibbon->isEnabled());

        QTabBar *pages = window.TabControlRibbon->tabBar();
        for (int i = 0; i < pages->count(); ++i)
            if (pages->tabText(i) == page)
                QTest::mouseClick(pages, Qt::LeftButton, {}, pages->tabRect(i).center());
        auto *open = component::findComponent<SpeedButton>(&window, button);
        QVERIFY(open && open->isVisible());
        QTest::mouseClick(open, Qt::LeftButton);
        TKelDBFormList *list = activeList(window);
        QVERIFY(list);
        QCOMPARE(window.TabControlContainer->tabText(window.TabControlContainer->currentIndex()), list->windowTitle());
        QTRY_VERIFY(!list->TimerAfterCreate->isEnabled());
        if (button != QLatin1String("SpeedButtonBinarios")) // documents come empty on a new account
            QVERIFY(!list->QueryMaster->IsEmpty());
        QTest::mouseClick(list->wwSearchBox, Qt::LeftButton);
        QTRY_VERIFY(list->wwSearchBox->hasFocus());
        // Settled first: the wait cursor, deferred deletions, the first paints.
        rest(500);
        QVERIFY(list->bEnabledActions);
        QVERIFY(list->DataSetInsert1->isEnabled());
        EnabledChanges changes(&window);
        const double percent = idleCpuPercent(3000);
        qInfo("%s: %.2f %% of a processor, %d button state changes while untouched", qPrintable(button), percent,
              changes.count);
        QVERIFY2(percent < 2.0, qPrintable(QStringLiteral("%1 %").arg(percent, 0, 'f', 2)));
        QCOMPARE(changes.count, 0);
        window.close();
        flushDeletes();
    }
};

QTEST_MAIN(TestIdle)
#include "tst_idle.moc"
