// The main window on an account of its own in the local cloud: creation (feature-control values,
// style file, ribbon), the login and the end of the pull (hidden events list, shortcuts, start
// list), tabs of list forms, the activity shortcuts, mail, settings, reports and the small
// windows. The entity lists are stand-ins named as the real ones.

#include "support/AccountFixture.h"
#include "support/FaultProxy.h"
#include "support/CloudTestEnv.h"
#include "support/FakeDialogs.h"
#include "support/ScopedEnvironment.h"
#include "support/ScratchDisk.h"
#include "support/WaitWatch.h"

#include "data/ShellHooks.h"
#include "data/TDataModuleMain.h"
#include "forms/FormActionList.h"
#include "forms/TKelDBFormList.h"
#include "platform/component/Ownership.h"
#include "platform/component/Tags.h"
#include "platform/component/Timer.h"
#include "platform/dataset/DatabaseBackup.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/Query.h"
#include "platform/dataset/TableObject.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/Platform.h"
#include "platform/util/IniFile.h"
#include "platform/widgets/FormRoles.h"
#include "platform/widgets/SpeedButton.h"
#include "platform/widgets/TabControl.h"
#include "shell/BusyIndicator.h"
#include "shell/FeatureControl.h"
#include "shell/ShellWindows.h"
#include "shell/TFormLogin.h"
#include "shell/TMainForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace tarvelo;
using namespace tarvelo::test;
using tarvelo::widgets::SpeedButton;

namespace {

const QString kPass = QStringLiteral("clave-ventana");

// A list form as the entity lists are made, on `table`, with a plain window as its record form.
class FakeList : public TKelDBFormList {
    Q_OBJECT
public:
    FakeList(QObject *owner, const QString &caption, const QString &table, dataset::TableObject *tableObject)
        : TKelDBFormList(owner)
    {
        setWindowTitle(caption);
        sTabla = table;
        sClave = QStringLiteral("ID_") + table;
        sSQL = QStringLiteral("SELECT * FROM ") + table;
        pDataSetToUpdate = tableObject;
        sFirstID = QStringLiteral("1");
        record = new QWidget;
        record->setObjectName(QStringLiteral("FormEdit"));
        component::addComponent(this, record);
        pFormEdit = record;
        FormCreate(this);
    }
    QWidget *record = nullptr;
};

class FakeContactos : public FakeList {
    Q_OBJECT
    Q_CLASSINFO("DelphiClass", "TKelDBFormListContactos")
public:
    explicit FakeContactos(QObject *owner)
        : FakeList(owner, QStringLiteral("Contactos"), QStringLiteral("CONTACTOS"), DataModuleMain->Contactos)
    {
    }
};

class FakeEventos : public FakeList {
    Q_OBJECT
    Q_CLASSINFO("DelphiClass", "TKelDBFormListEventos")
public:
    explicit FakeEventos(QObject *owner, const QString &caption = QStringLiteral("Calendario"))
        : FakeList(owner, caption, QStringLiteral("EVENTOS"), DataModuleMain->Eventos)
    {
    }
    Q_INVOKABLE void CrearActividad(const QString &sContacto, const QString &sActividad)
    {
        calls << sContacto + QLatin1Char('|') + sActividad;
    }
    QStringList calls;
};

class FakeTareas : public FakeEventos {
    Q_OBJECT
    Q_CLASSINFO("DelphiClass", "TKelDBFormListTareas")
public:
    explicit FakeTareas(QObject *owner) : FakeEventos(owner, QStringLiteral("Tareas y eventos")) {}
};

class FakePaises : public FakeList {
    Q_OBJECT
    Q_CLASSINFO("DelphiClass", "TKelDBFormListPaises")
public:
    explicit FakePaises(QObject *owner)
        : FakeList(owner, QStringLiteral("Países"), QStringLiteral("PAISES"), DataModuleMain->Paises)
    {
    }
};

// An event record form, and one of a class derived from it.
class EventRecordStandIn : public QWidget {
    Q_OBJECT
    Q_CLASSINFO("DelphiClass", "TKelDBFormEventos")
};
class DerivedEventRecordStandIn : public EventRecordStandIn {
    Q_OBJECT
};

class TestMainForm : public TMainForm {
public:
    int terminations = 0;
    QStringList created;

protected:
    void Terminate() override { ++terminations; }
    QWidget *CreateListForm(const QString &Name, QObject *owner) override
    {
        created << Name;
        if (Name == QLatin1String("TKelDBFormListContactos"))
            return new FakeContactos(owner);
        if (Name == QLatin1String("TKelDBFormListEventos"))
            return new FakeEventos(owner);
        if (Name == QLatin1String("TKelDBFormListTareas"))
            return new FakeTareas(owner);
        if (Name == QLatin1String("TKelDBFormListPaises"))
            return new FakePaises(owner);
        return nullptr; // a list not part of the build
    }
};

class RecordingHooks : public ShellHooks {
public:
    QWidget *previewReport(QWidget *, const QString &, bool, const QString &, const QString &, bool, int,
                           const QList<QObject *> &, bool) override
    {
        return nullptr;
    }
    void debugQuery(QObject *) override {}
    void openMailComposer(QWidget *, const MailComposerFill &fill) override { fills << fill; }
    QList<MailComposerFill> fills;
};

void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Answers the next modal login dialog with `act` as soon as it is up.
void whenLoginDialogShows(const std::function<void(TFormLogin *)> &act)
{
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        if (auto *dialog = qobject_cast<TFormLogin *>(QApplication::activeModalWidget())) {
            poll->deleteLater();
            poll->stop();
            act(dialog);
        }
    });
    poll->start(10);
}

// Runs the event loop as the program does (so that it rests and the idle action updates run)
// until `done` or `timeoutMs` have passed; whether `done` became true.
bool runLoopUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

QStringList tabTexts(const QTabWidget *tabs)
{
    QStringList texts;
    for (int i = 0; i < tabs->count(); ++i)
        texts << tabs->tabText(i);
    return texts;
}

QStringList shortcutTexts(const TMainForm &window)
{
    QStringList texts;
    for (QObject *child : window.ToolBarAccesos->children())
        if (auto *button = qobject_cast<SpeedButton *>(child))
            texts << button->text();
    return texts;
}

QString keywordOf(QWidget *tab)
{
    return tab ? tab->property("HelpKeyword").toString() : QString();
}

// Counts the moments the ribbon became enabled while the poll was running.
class RibbonWatch : public QObject {
public:
    RibbonWatch(TMainForm &window) : m_window(window) { window.TabControlRibbon->installEventFilter(this); }
    int enabledWhilePolling = 0;
    int enabled = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::EnabledChange && m_window.TabControlRibbon->isEnabled()) {
            ++enabled;
            if (m_window.TimerLogin->isEnabled())
                ++enabledWhilePolling;
        }
        return false;
    }

private:
    TMainForm &m_window;
};

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

    QTemporaryDir m_folder;
    QTemporaryDir m_settings;
    DataModulePtr m_dm;
    cloud::StorageAccount m_account;
    QString m_user;
    QString m_firstContactName;

    void setConfig(const char *field, const QString &value)
    {
        dataset::TableObject *config = m_dm->Configuracion;
        config->Edit();
        config->FieldByName(QString::fromLatin1(field))->setAsString(value);
        config->Post();
    }

    QString config(const char *field) const
    {
        return m_dm->Configuracion->FieldByName(QString::fromLatin1(field))->AsString();
    }

    // The window as it is when a pull has ended: the tick that sees the sync-done flag has run.
    void finishPull(TestMainForm &window)
    {
        QCOMPARE(m_dm->FDSQLiteBackup->Tag(), 1);
        window.TimerLogin->setEnabled(true);
        window.TimerLoginTimer();
        QVERIFY(!window.TimerLogin->isEnabled());
        window.ActionList->UpdateActions();
    }

    // The list form of the tab at `index`.
    static TKelDBFormList *formOf(TMainForm &window, int index)
    {
        return qobject_cast<TKelDBFormList *>(component::tagObject(window.TabControlContainer->widget(index)));
    }

private slots:
    void initTestCase()
    {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settings.path());
        cloud::StorageAccount account;
        TARVELO_REQUIRE_CLOUD(account);
        m_account = account;
        m_dm = createDataModule(m_folder.path());
        DataModuleMain = m_dm.get();
        m_user = uniqueUserName(QStringLiteral("ventana"));
        QVERIFY(createAccountAndWait(*m_dm, m_user, kPass));
        // Two contacts; an event of the first and one of a contact that no longer exists.
        QCOMPARE(insertEntities(m_account, QStringLiteral("CONTACTOS"), m_user, 2,
                                [this](int i, cloud::CloudRow &row) {
                                    row.setColumn(QStringLiteral("RowKey"), m_dm->GenRowOrderedDesc());
                                    fillContact(i, row);
                                }),
                 2);
        QCOMPARE(insertEntities(m_account, QStringLiteral("EVENTOS"), m_user, 2,
                                [this](int i, cloud::CloudRow &row) {
                                    row.setColumn(QStringLiteral("RowKey"), m_dm->GenRowOrderedDesc());
                                    fillEvent(i, row);
                                    row.setColumn(QStringLiteral("ID_CONTACTOS"),
                                                  i == 0 ? QStringLiteral("000001") : QStringLiteral("999999"));
                                }),
                 2);
        ui::Platform::setScreenScaleOverride(1.0);
    }

    void cleanupTestCase()
    {
        ui::Platform::setScreenScaleOverride(std::nullopt);
        shellWindowOpeners() = {};
        if (m_dm) {
            m_dm->setShellHooks(nullptr);
            if (m_dm->FDSQLiteBackup->Tag() == 0)
                waitForSync(*m_dm);
        }
        DataModuleMain = nullptr;
        m_dm.reset();
    }

    void cleanup()
    {
        flushDeletes();
        tarvelo::widgets::setMainForm(nullptr);
    }

    // Creation writes the feature-control values and loads the style file of the current folder;
    // the window starts with its ribbon disabled and the three placeholder shortcuts.
    void creation()
    {
        QTemporaryDir here;
        QFile style(here.filePath(QStringLiteral("White-win.style")));
        QVERIFY(style.open(QIODevice::WriteOnly));
        style.write("QToolTip { color: #123456; }");
        style.close();
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(here.path()));
        {
            TestMainForm window;
            QVERIFY(QDir::setCurrent(before));
            QVERIFY(qApp->styleSheet().contains(QStringLiteral("#123456")));
            qApp->setStyleSheet(QString());

            const QString key = QStringLiteral("SOFTWARE\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\");
            QCOMPARE(featurecontrol::readValue(key + QStringLiteral("FEATURE_BROWSER_EMULATION")), 12001);
            QCOMPARE(featurecontrol::readValue(key + QStringLiteral("FEATURE_96DPI_PIXEL")), 1);
            QCOMPARE(featurecontrol::readValue(key + QStringLiteral("FEATURE_GPU_RENDERING")), 1);

            QCOMPARE(window.windowTitle(), QStringLiteral("Tarvelo Cloud"));
            QVERIFY(!window.TabControlRibbon->isEnabled());
            QCOMPARE(tabTexts(window.TabControlRibbon),
                     QStringList({"Inicio", "Informes", "Sistema", "Extras", "Ayuda"}));
            QCOMPARE(shortcutTexts(window), QStringList({"Llamada", "Reunión", "Tarea"}));
            QCOMPARE(window.LayoutAccesos->width(), 240);
            QCOMPARE(window.LabelSync->text(), QString(13, QLatin1Char(' ')));
            QVERIFY(window.AniIndicator->isRunning() && window.AniIndicator->isHidden());
            QCOMPARE(window.TabControlContainer->count(), 0);
            QVERIFY(window.MainFormEvents.isNull());
            // Buttons keep their own captions where they differ from their action's.
            auto *email = component::findComponent<SpeedButton>(&window, u"SpeedButtonEmail");
            QVERIFY(email);
            QCOMPARE(email->text().replace(QLatin1Char('\n'), QLatin1Char(' ')), QStringLiteral("Enviar un email..."));
            QCOMPARE(window.ActionEmail->text(), QStringLiteral("Enviar un correo electrónico..."));
            // The placeholders do nothing before the first pull.
            window.ActionList->UpdateActions();
            window.SpeedButtonDummy1->click();
            QVERIFY(window.MainFormEvents.isNull());
        }
        QFile::remove(here.filePath(QStringLiteral("White-win.style")));
    }

    // Shown, the window logs in; the ribbon stays disabled until the poll has seen the pull end,
    // then the hidden events list, the shortcuts and the start list (the account's "Contactos")
    // are there.
    void loginPullAndStartList()
    {
        TestMainForm window;
        window.sProgramFolder = m_folder.path();
        tarvelo::widgets::setMainForm(&window);
        RibbonWatch watch(window);
        QPointer<TFormLogin> seen;
        bool asked = false;
        whenLoginDialogShows([this, &seen, &asked](TFormLogin *dialog) {
            seen = dialog;
            asked = true;
            dialog->EditUser->setText(m_user);
            dialog->EditPass->setText(kPass);
            dialog->ButtonLogon->click();
        });
        window.show();
        QVERIFY(runLoopUntil([&] { return asked; }, 10000));
        QVERIFY(runLoopUntil([&] { return window.TimerLogin->isEnabled() || !window.MainFormEvents.isNull(); }, 30000));
        QVERIFY(runLoopUntil([&] { return !window.MainFormEvents.isNull(); }, 120000));
        QCOMPARE(window.terminations, 0);
        QCOMPARE(m_dm->sPartitionKey, m_user);
        QVERIFY(!window.TimerLogin->isEnabled());
        QVERIFY(runLoopUntil([&] { return window.TabControlRibbon->isEnabled(); }, 5000));
        QCOMPARE(watch.enabledWhilePolling, 0);
        QVERIFY(window.LabelSync->isHidden() && !window.AniIndicator->isRunning());
        // An account of its own may write: nothing says otherwise.
        QCOMPARE(window.windowTitle(), QStringLiteral("Tarvelo Cloud"));
        QVERIFY(window.LabelSoloLectura->isHidden());

        auto *events = qobject_cast<FakeEventos *>(window.MainFormEvents.data());
        QVERIFY(events);
        QVERIFY(!events->isVisible());
        QCOMPARE(events->FormStyle(), TKelDBFormList::FormStyleKind::StayOnTop);
        QCOMPARE(component::ownerOf(events), &window);
        QVERIFY(window.SpeedButtonDummy1.isNull() && window.SpeedButtonDummy3.isNull());
        QStringList shown;
        dataset::TableObject *actividades = m_dm->Actividades;
        for (actividades->First(); !actividades->Eof(); actividades->Next())
            if (actividades->FieldByName(QStringLiteral("Mostrar"))->AsBoolean())
                shown << actividades->FieldByName(QStringLiteral("Nombre"))->AsString();
        QCOMPARE(shown.size(), 4);
        QCOMPARE(shortcutTexts(window), shown);

        QCOMPARE(config("IniciarCon"), QStringLiteral("Contactos"));
        QCOMPARE(window.TabControlContainer->count(), 1);
        QCOMPARE(window.TabControlContainer->tabText(0), QStringLiteral("Contactos"));
        QCOMPARE(keywordOf(window.TabControlContainer->widget(0)), QStringLiteral("TKelDBFormListContactos"));
        TKelDBFormList *contacts = formOf(window, 0);
        QVERIFY(contacts);
        QCOMPARE(window.FCurrentFrame.data(), contacts);
        QCOMPARE(contacts->FormStyle(), TKelDBFormList::FormStyleKind::Normal);
        QVERIFY(!contacts->isVisible());
        QCOMPARE(contacts->PanelContainer->parentWidget(), window.TabControlContainer->widget(0));
        QVERIFY(window.ImagenFondo->isHidden());
        QVERIFY(contacts->bEnabledActions);
        QCOMPARE(window.TabControlContainer->tabImageIndex(0), 1);
        flushDeletes();
        QVERIFY(seen.isNull());
    }

    // A login dialog closed without a login ends the program; the ribbon was never enabled.
    void cancelledLoginEndsTheProgram()
    {
        TestMainForm window;
        window.sProgramFolder = m_folder.path();
        RibbonWatch watch(window);
        whenLoginDialogShows([](TFormLogin *dialog) { dialog->close(); });
        window.show();
        QVERIFY(runLoopUntil([&] { return window.terminations == 1; }, 10000));
        runLoopUntil([] { return false; }, 100);
        QVERIFY(!window.TimerLogin->isEnabled());
        QCOMPARE(watch.enabled, 0);
        QVERIFY(!window.TabControlRibbon->isEnabled());
    }

    void startListFollowsIniciarCon_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("list"); // the class opened; empty: none
        QTest::newRow("Tareas") << "Tareas" << "TKelDBFormListTareas";
        QTest::newRow("Calendario") << "Calendario" << "TKelDBFormListEventos";
        QTest::newRow("lower case") << "tareas" << "";
        QTest::newRow("other word") << "Documentos" << "";
        QTest::newRow("empty") << "" << "";
    }

    void startListFollowsIniciarCon()
    {
        QFETCH(QString, value);
        QFETCH(QString, list);
        const QString saved = config("IniciarCon");
        setConfig("IniciarCon", value);
        TestMainForm window;
        finishPull(window);
        setConfig("IniciarCon", saved);
        QCOMPARE(window.created.first(), QStringLiteral("TKelDBFormListEventos")); // the hidden list
        if (list.isEmpty()) {
            QCOMPARE(window.TabControlContainer->count(), 0);
            QVERIFY(!window.ImagenFondo->isHidden());
        } else {
            QCOMPARE(window.TabControlContainer->count(), 1);
            QCOMPARE(keywordOf(window.TabControlContainer->currentWidget()), list);
            QVERIFY(window.ImagenFondo->isHidden());
        }
    }

    // A pull that the service broke off half way does not look finished: the status line says
    // so until the table has been pulled whole.
    void incompletePullIsTold()
    {
        TestMainForm window;
        const QString saved = config("IniciarCon");
        setConfig("IniciarCon", QStringLiteral("-"));
        {
            FaultProxy proxy(m_account.tableEndpoint);
            proxy.failQueries("CONTACTOS", 1);
            {
                const tarvelo::test::ScopedTableEndpoint throughProxy(*m_dm, proxy.endpoint());
                m_dm->QueryEntities(QStringLiteral("CONTACTOS"));
            }
            QCOMPARE(proxy.matchingQueries(), 1);
        }
        finishPull(window);
        QLabel *notice = window.LabelSyncNotice;
        QVERIFY(!notice->isHidden());
        QCOMPARE(notice->text(), QStringLiteral("La sincronización no terminó (CONTACTOS): se completará en "
                                                "el próximo inicio de sesión o con «Refrescar»."));
        window.ActionList->UpdateActions();
        QVERIFY(!notice->isHidden());

        // Every table unfinished, in a window no wider than its first-start size: the notice has
        // a row of its own, below the ribbon's tabs, and wraps within the window instead of
        // losing its start.
        {
            FaultProxy proxy(m_account.tableEndpoint);
            proxy.failQueries("GET /", 1); // every query
            const tarvelo::test::ScopedTableEndpoint throughProxy(*m_dm, proxy.endpoint());
            for (const char *table : {"ACTIVIDADES", "CONTACTOS", "EVENTOS", "INFORMES", "PAISES", "PROVINCIAS",
                                      "BINARIOS"})
                m_dm->QueryEntities(QString::fromLatin1(table));
        }
        window.ActionList->UpdateActions();
        window.show();
        window.TimerAfterShow->setEnabled(false); // no login: the layout is all that matters here
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.width() <= 1023);
        QVERIFY(notice->text().contains(QStringLiteral("BINARIOS")));
        const QRect tabs(window.TabControlRibbon->tabBar()->mapTo(&window, QPoint()),
                         window.TabControlRibbon->tabBar()->size());
        const QRect noticeRect(notice->mapTo(&window, QPoint()), notice->size());
        QVERIFY(!noticeRect.intersects(tabs));
        QVERIFY(noticeRect.top() >= window.TabControlRibbon->mapTo(&window, QPoint()).y()
                                        + window.TabControlRibbon->height());
        QVERIFY(window.rect().contains(noticeRect));
        QVERIFY2(notice->height() >= notice->heightForWidth(notice->width()),
                 qPrintable(QStringLiteral("%1 < %2").arg(notice->height()).arg(notice->heightForWidth(notice->width()))));
        window.hide();

        for (const char *table : {"ACTIVIDADES", "CONTACTOS", "EVENTOS", "INFORMES", "PAISES", "PROVINCIAS", "BINARIOS"})
            m_dm->QueryEntities(QString::fromLatin1(table)); // as each list's "Refrescar" does
        window.ActionList->UpdateActions();
        QVERIFY(notice->isHidden());
        setConfig("IniciarCon", saved);
    }

    // The backup that ends a login goes up while the window works on: with the blob service
    // taking the upload and never answering, the status line names the step instead of the last
    // table's count, the window's own loop is never held, and the ribbon waits. At the time limit
    // the user is told that nothing is lost and the copy goes up at the next login; the ribbon
    // opens, and "DB.db" holds the data pulled.
    void hungBackupUploadLeavesTheWindowFree()
    {
        const ScopedNetworkLimits limits(2);
        ScopedFakeDialogs dialogs;
        dialogs->answer(ui::ModalResult::Ok);
        const QString saved = config("IniciarCon");
        setConfig("IniciarCon", QStringLiteral("-"));
        FaultProxy proxy(m_account.blobEndpoint);
        proxy.hangRequests("/lastdb/", "PUT");
        m_dm->AzureConnectionInfo->account.blobEndpoint = proxy.endpoint();
        const auto restore = qScopeGuard([this] { m_dm->AzureConnectionInfo->account = m_account; });
        TestMainForm window;
        QVERIFY(m_dm->Login(m_user, kPass, m_user));
        window.TimerLogin->setEnabled(true);

        QVERIFY(runLoopUntil([&] { return m_dm->isSavingBackup(); }, 120000));
        WaitWatch watch;
        QVERIFY(runLoopUntil([&] { return window.LabelSync->text() == QStringLiteral("Guardando la copia de seguridad…"); },
                             5000));
        QVERIFY(!window.LabelSync->isHidden() && window.AniIndicator->isRunning());
        QVERIFY(runLoopUntil([&] { return !window.TimerLogin->isEnabled(); }, 30000));
        QVERIFY(proxy.matchingQueries() > 0);
        QVERIFY2(watch.longestGap() < 1000, qPrintable(QString::number(watch.longestGap()))); // the upload waited 2 s
        QVERIFY(runLoopUntil([&] { return dialogs->shown().size() == 1; }, 5000));
        QVERIFY2(dialogs->texts().first().contains(QStringLiteral("no respondió a tiempo"))
                     && dialogs->texts().first().endsWith(QStringLiteral("Sus datos están a salvo; la copia se subirá de "
                                                                          "nuevo en el próximo inicio de sesión.")),
                 qPrintable(dialogs->texts().first()));
        window.ActionList->UpdateActions();
        QVERIFY(window.TabControlRibbon->isEnabled());
        QVERIFY(QFileInfo::exists(m_dm->sPath + QStringLiteral("DB.db")));
        setConfig("IniciarCon", saved);
    }

    // Only activities with Mostrar have buttons, in the table's order; with none the group has no
    // width; "Planificar actividad" lists every activity; a new login rebuilds all of it.
    void shortcutsFollowTheActivities()
    {
        TestMainForm window;
        setConfig("IniciarCon", QStringLiteral("-"));
        finishPull(window);
        dataset::TableObject *actividades = m_dm->Actividades;
        QStringList shown, all;
        for (actividades->First(); !actividades->Eof(); actividades->Next()) {
            all << actividades->FieldByName(QStringLiteral("Nombre"))->AsString();
            if (actividades->FieldByName(QStringLiteral("Mostrar"))->AsBoolean())
                shown << all.last();
        }
        QVERIFY(shown.size() > 0 && shown.size() < all.size());
        QCOMPARE(shortcutTexts(window), shown);
        QCOMPARE(window.LayoutAccesos->width(), 80 * int(shown.size()));

        window.SpeedButtonPlanificarMouseUp();
        QStringList items;
        for (QAction *item : window.PopupMenuActividades->actions())
            items << item->text();
        QCOMPARE(items, all);
        window.PopupMenuActividades->hide();

        // A second login: a new hidden list, the buttons built once more.
        QPointer<QWidget> firstEvents = window.MainFormEvents.data();
        finishPull(window);
        flushDeletes();
        QVERIFY(firstEvents.isNull());
        QVERIFY(!window.MainFormEvents.isNull());
        QCOMPARE(shortcutTexts(window), shown);

        // No activity shown.
        QList<int> rows;
        for (actividades->First(); !actividades->Eof(); actividades->Next()) {
            if (actividades->FieldByName(QStringLiteral("Mostrar"))->AsBoolean()) {
                rows << actividades->RecNo();
                actividades->Edit();
                actividades->FieldByName(QStringLiteral("Mostrar"))->setAsBoolean(false);
                actividades->Post();
            }
        }
        window.BuildToolbar();
        QCOMPARE(shortcutTexts(window), QStringList());
        QCOMPARE(window.LayoutAccesos->width(), 0);
        for (int recNo : rows) {
            actividades->setRecNo(recNo);
            actividades->Edit();
            actividades->FieldByName(QStringLiteral("Mostrar"))->setAsBoolean(true);
            actividades->Post();
        }
        window.BuildToolbar();
        QCOMPARE(shortcutTexts(window), shown);
        setConfig("IniciarCon", QStringLiteral("Contactos"));
    }

    // A tab's icon is drawn where a click closes the tab, so a click on its centre closes it: at
    // the icons' size and at the larger size of scaled screens.
    void tabIconClosesItsTab()
    {
        const QColor mark(255, 0, 255); // a colour nothing else in the bar has
        for (const int size : {16, 32}) {
            TestMainForm window;
            window.show();
            window.TimerAfterShow->setEnabled(false); // no login here
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            ui::ImageList icons(nullptr, QStringLiteral("Marcas"), size);
            QPixmap square(size, size);
            square.fill(mark);
            icons.addIcon(QIcon(square));
            icons.addIcon(QIcon(square));
            window.TabControlContainer->setImages(&icons);
            window.InsertFrame(QStringLiteral("TKelDBFormListPaises"));
            window.InsertFrame(QStringLiteral("TKelDBFormListContactos")); // the selected tab shows the icon
            QTabBar *bar = window.TabControlContainer->findChild<QTabBar *>();
            const QRect tab = bar->tabRect(1);
            const QImage shown = bar->grab(tab).toImage();
            QRect icon;
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x)
                    if (shown.pixelColor(x, y) == mark)
                        icon |= QRect(x, y, 1, 1);
            QVERIFY2(icon.isValid(), qPrintable(QString::number(size)));
            QVERIFY2(icon.left() >= 0 && icon.right() < 20,
                     qPrintable(QStringLiteral("%1: %2 to %3").arg(size).arg(icon.left()).arg(icon.right())));

            QTest::mouseClick(bar, Qt::LeftButton, {}, tab.topLeft() + icon.center());
            QTRY_COMPARE_WITH_TIMEOUT(window.TabControlContainer->count(), 1, 2000);
            QCOMPARE(tabTexts(window.TabControlContainer), QStringList{QStringLiteral("Países")});
            window.TabControlContainer->setImages(nullptr);
            window.hide();
        }
    }

    // One tab per class; the icon area closes a tab, once at a time, and the tab before the
    // active one is selected afterwards.
    void tabsOpenSelectAndClose()
    {
        TestMainForm window;
        window.show();
        window.TimerAfterShow->setEnabled(false); // no login here
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTabWidget *tabs = window.TabControlContainer;

        window.InsertFrame(QStringLiteral("TKelDBFormListContactos"));
        window.InsertFrame(QStringLiteral("TKelDBFormListEventos"));
        window.InsertFrame(QStringLiteral("TKelDBFormListContactos"));
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(tabs->currentIndex(), 0);
        QCOMPARE(window.created.count(QStringLiteral("TKelDBFormListContactos")), 1);
        window.InsertFrame(QStringLiteral("TKelDBFormListBinarios")); // not in this build
        QCOMPARE(tabs->count(), 2);
        window.InsertFrame(QStringLiteral("TKelDBFormListPaises"));
        QCOMPARE(tabTexts(tabs), QStringList({"Contactos", "Calendario", "Países"}));
        QCOMPARE(tabs->currentIndex(), 2);
        window.ActionList->UpdateActions();
        QVERIFY(!formOf(window, 0)->bEnabledActions && !formOf(window, 1)->bEnabledActions);
        QVERIFY(formOf(window, 2)->bEnabledActions);
        QCOMPARE(window.TabControlContainer->tabImageIndex(0), -1);
        QCOMPARE(window.TabControlContainer->tabImageIndex(2), 1);

        // At 20 units nothing happens; at 19.9 the tab closes and a second close waits.
        QPointer<TKelDBFormList> paises = formOf(window, 2);
        QPointer<TKelDBFormList> eventos = formOf(window, 1);
        window.TabItemContainerMouseUp(tabs->widget(2), Qt::LeftButton, QPointF(20, 5));
        QVERIFY(!window.TimerTabItemDelete->isEnabled());
        window.TabItemContainerMouseUp(tabs->widget(2), Qt::RightButton, QPointF(19.9, 5));
        QVERIFY(window.TimerTabItemDelete->isEnabled());
        window.TabItemContainerMouseUp(tabs->widget(1), Qt::LeftButton, QPointF(1, 5));
        QTRY_COMPARE_WITH_TIMEOUT(tabs->count(), 2, 2000);
        QVERIFY(paises.isNull());
        QVERIFY(!eventos.isNull());
        QCOMPARE(tabs->currentIndex(), 1);
        QCOMPARE(window.TabControlContainer->tabImageIndex(1), 1);
        QCOMPARE(component::tag(window.TabControlContainer), 0);

        // A real click on the icon of the first tab, made active: the new first tab is selected.
        tabs->setCurrentIndex(0);
        QTabBar *bar = tabs->findChild<QTabBar *>();
        const QRect first = bar->tabRect(0);
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(first.left() + 5, first.center().y()));
        QTRY_COMPARE_WITH_TIMEOUT(tabs->count(), 1, 2000);
        QCOMPARE(tabTexts(tabs), QStringList({"Calendario"}));
        QCOMPARE(tabs->currentIndex(), 0);
        // A click past the icon selects without closing.
        const QRect only = bar->tabRect(0);
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(only.left() + 30, only.center().y()));
        QTest::qWait(100);
        QCOMPARE(tabs->count(), 1);

        window.TabItemContainerMouseUp(tabs->widget(0), Qt::LeftButton, QPointF(0, 0));
        QTRY_COMPARE_WITH_TIMEOUT(tabs->count(), 0, 2000);
        window.ActionList->UpdateActions();
        QVERIFY(!window.ImagenFondo->isHidden());
        window.hide();
    }

    // The shortcut goes to the selected events or tasks list, else to the hidden events list
    // with the selected contact's name; nothing while an event is being edited.
    void shortcutTargets()
    {
        TestMainForm window;
        setConfig("IniciarCon", QString());
        finishPull(window);
        setConfig("IniciarCon", QStringLiteral("Contactos"));
        auto *hidden = qobject_cast<FakeEventos *>(window.MainFormEvents.data());
        QVERIFY(hidden);
        auto buttons = window.ToolBarAccesos->findChildren<SpeedButton *>();
        QVERIFY(!buttons.isEmpty());
        SpeedButton *button = buttons.first();
        const QString activity = button->text();

        button->click();
        QCOMPARE(hidden->calls, QStringList({QLatin1Char('|') + activity}));

        window.InsertFrame(QStringLiteral("TKelDBFormListContactos"));
        TKelDBFormList *contacts = formOf(window, 0);
        QVERIFY(contacts->QueryMaster->RecordCount() >= 2);
        contacts->QueryMaster->Last();
        const QString name = contacts->QueryMaster->FieldByName(QStringLiteral("Nombre"))->AsString();
        QVERIFY(!name.isEmpty());
        button->click();
        QCOMPARE(hidden->calls.last(), name + QLatin1Char('|') + activity);

        window.InsertFrame(QStringLiteral("TKelDBFormListTareas"));
        auto *tasks = qobject_cast<FakeTareas *>(formOf(window, 1));
        button->click();
        QCOMPARE(tasks->calls, QStringList({QLatin1Char('|') + activity}));
        QCOMPARE(hidden->calls.size(), 2);

        // A menu item names its activity, also one without a button.
        window.SpeedButtonPlanificarMouseUp();
        QAction *last = window.PopupMenuActividades->actions().last();
        last->trigger();
        window.PopupMenuActividades->hide();
        QCOMPARE(tasks->calls.last(), QLatin1Char('|') + last->text());

        // The hidden list's record form open: nothing.
        hidden->record->show();
        button->click();
        QCOMPARE(tasks->calls.size(), 2);
        hidden->record->hide();

        // Any visible event record form disables the action and its buttons.
        for (bool derived : {false, true}) {
            std::unique_ptr<QWidget> record(derived ? new DerivedEventRecordStandIn : new EventRecordStandIn);
            record->show();
            window.ActionList->UpdateActions();
            QVERIFY(!window.ActionAcceso->isEnabled());
            QVERIFY(!button->isEnabled());
            button->click();
            QCOMPARE(tasks->calls.size(), 2);
            record->hide();
            window.ActionList->UpdateActions();
            QVERIFY(window.ActionAcceso->isEnabled() && button->isEnabled());
        }
    }

    // Edit permission governs the system lists and the settings; nothing is updated while the
    // poll runs.
    void permissionsAndThePollSkip()
    {
        TestMainForm window;
        const QList<forms::FormAction *> guarded = {window.ActionListActividades, window.ActionListPaises,
                                                    window.ActionListProvincias, window.ActionEmpresas};
        QVERIFY(m_dm->bEdit);
        window.ActionList->UpdateActions();
        for (auto *action : guarded)
            QVERIFY(action->isEnabled());
        m_dm->bEdit = false;
        window.TimerLogin->setEnabled(true);
        window.ActionList->UpdateActions();
        for (auto *action : guarded)
            QVERIFY(action->isEnabled());
        window.TimerLogin->setEnabled(false);
        window.ActionList->UpdateActions();
        for (auto *action : guarded)
            QVERIFY2(!action->isEnabled(), qPrintable(action->objectName()));
        QVERIFY(window.ActionListContactos->isEnabled());
        QVERIFY(window.TabControlRibbon->isEnabled() == !window.AniIndicator->isRunning());
        m_dm->bEdit = true;
    }

    // The mail action fills the composer from the selected event or contact, else from the
    // settings; the suggestion mail names the agenda, its address and the version.
    void mailActions()
    {
        RecordingHooks hooks;
        m_dm->setShellHooks(&hooks);
        TestMainForm window;
        const QString subject = config("EmailAsunto");
        const QString body = config("EmailCuerpo");
        QVERIFY(!subject.isEmpty() && !body.isEmpty());

        window.ActionEmail->Execute();
        QCOMPARE(hooks.fills.size(), 1);
        QCOMPARE(hooks.fills[0].sPara, QString());
        QCOMPARE(hooks.fills[0].sAsunto, subject);
        QCOMPARE(hooks.fills[0].sEmail, body);

        window.InsertFrame(QStringLiteral("TKelDBFormListEventos"));
        dataset::Query *events = formOf(window, 0)->QueryMaster;
        struct Case {
            QString event, to, asunto, mensaje;
        };
        const Case cases[] = {
            {"00001", "c0@ejemplo.es", "Reunión 0", "Texto del evento 0"},
            {"00002", "", "Reunión 1", "Texto del evento 1"}, // its contact is gone
        };
        for (const Case &c : cases) {
            QVERIFY(events->Locate(QStringLiteral("ID_EVENTOS"), c.event));
            window.ActionEmail->Execute();
            QCOMPARE(hooks.fills.last().sPara, c.to);
            QCOMPARE(hooks.fills.last().sAsunto, c.asunto);
            QCOMPARE(hooks.fills.last().sEmail, c.mensaje + body);
        }

        window.InsertFrame(QStringLiteral("TKelDBFormListContactos"));
        dataset::Query *contacts = formOf(window, 1)->QueryMaster;
        QVERIFY(contacts->Locate(QStringLiteral("ID_CONTACTOS"), QStringLiteral("000002")));
        window.ActionEmail->Execute();
        QCOMPARE(hooks.fills.last().sPara, QStringLiteral("c1@ejemplo.es"));
        QCOMPARE(hooks.fills.last().sAsunto, subject);

        window.ActionBuzon->Execute();
        QCOMPARE(hooks.fills.last().sPara, TMainForm::kSupportEmail);
        QCOMPARE(hooks.fills.last().sAsunto,
                 config("Nombre") + " - " + config("Email") + " - Tarvelo Cloud 2020 vol 1");
        QCOMPARE(hooks.fills.last().sEmail, QStringLiteral("<html><body><p>&nbsp;</p></body></html>"));
        QCOMPARE(hooks.fills.last().sAdjuntos, QString());
        const QString nombre = config("Nombre"), email = config("Email");
        setConfig("Nombre", QString());
        setConfig("Email", QString());
        window.ActionBuzon->Execute();
        QCOMPARE(hooks.fills.last().sAsunto, QStringLiteral(" -  - Tarvelo Cloud 2020 vol 1"));
        setConfig("Nombre", nombre);
        setConfig("Email", email);
        m_dm->setShellHooks(nullptr);
    }

    // The report actions and the small windows go through their openers; a window not in the
    // build is reported.
    void reportsAndSmallWindows()
    {
        TestMainForm window;
        QStringList opened;
        {
            ScopedFakeDialogs dialogs;
            dialogs->answer(ui::ModalResult::Ok);
            dialogs->answer(ui::ModalResult::Ok);
            window.ActionInformeContactos->Execute();
            window.ActionAcercaDe->Execute();
            QCOMPARE(dialogs->shown().size(), 2);
            QVERIFY(dialogs->shown()[0].text.contains(QStringLiteral("no está disponible")));
        }
        shellWindowOpeners().showReportForm = [&](QWidget *owner, const QString &caption, const QString &report,
                                                  const QString &values) {
            QCOMPARE(owner, &window);
            opened << caption + QLatin1Char('=') + report + QLatin1Char('/') + values;
        };
        shellWindowOpeners().showCalendar = [&](QWidget *owner) { opened << (owner == &window ? "calendario" : "?"); };
        shellWindowOpeners().showAbout = [&](QWidget *owner) { opened << (owner == &window ? "acerca" : "?"); };
        window.ActionInformeContactos->Execute();
        window.ActionInformeEventos->Execute();
        window.ActionInformeGraficoTareas->Execute();
        window.ActionCalendario->Execute();
        window.ActionAcercaDe->Execute();
        shellWindowOpeners() = {};
        QCOMPARE(opened, QStringList({"Lista de contactos=2/", "Lista de tareas y eventos=1/",
                                      "Gráfico de tareas y eventos=3/", "calendario", "acerca"}));
    }

    // F1 and "Ayuda" open the data folder's help file; without one the user is told so.
    void helpWithoutItsFile()
    {
        TestMainForm window;
        const QString help = DataModuleMain->sPath + QStringLiteral("Ayuda.pdf");
        QVERIFY(!QFile::exists(help));
        ScopedFakeDialogs dialogs;
        dialogs->answer(ui::ModalResult::Ok);
        QCOMPARE(window.ActionAyuda->shortcut(), QKeySequence(Qt::Key_F1));
        window.ActionAyuda->Execute();
        QCOMPARE(dialogs->shown().size(), 1);
        QCOMPARE(dialogs->shown().first().what, QStringLiteral("message:warning"));
        QVERIFY(dialogs->shown().first().text.startsWith(QStringLiteral("No se encuentra el archivo de ayuda")));
        QVERIFY(dialogs->shown().first().text.contains(QDir::toNativeSeparators(help)));
    }

    // "Calculadora" starts the first desktop calculator on the PATH; with none installed the user
    // is told so instead of the button doing nothing.
    void calculator()
    {
        TestMainForm window;
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        const ScopedEnvironment path("PATH", QFile::encodeName(bin.path()));
        ScopedFakeDialogs dialogs;
        dialogs->answer(ui::ModalResult::Ok);
        window.ActionCalculadora->Execute();
        QCOMPARE(dialogs->shown().size(), 1);
        QCOMPARE(dialogs->shown().first().what, QStringLiteral("message:warning"));
        QCOMPARE(dialogs->shown().first().text, TMainForm::kNoCalculatorText);
        QVERIFY(dialogs->shown().first().text.startsWith(QStringLiteral("No hay ninguna calculadora instalada")));

        const QString started = bin.filePath(QStringLiteral("iniciada"));
        QFile calculator(bin.filePath(QStringLiteral("xcalc")));
        QVERIFY(calculator.open(QIODevice::WriteOnly));
        calculator.write("#!/bin/sh\n: > '" + QFile::encodeName(started) + "'\n");
        calculator.close();
        QVERIFY(calculator.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        window.ActionCalculadora->Execute();
        QTRY_VERIFY(QFile::exists(started));
        QCOMPARE(dialogs->shown().size(), 1);
    }

    // Settings: accepted, the row is saved to the cloud and posted; cancelled, nothing changes;
    // accepted with "Borrar datos en caché" and a failing save, nothing changes locally, the user
    // is told, and the login runs again with the cache dropped, the open tabs staying.
    void settingsRoundTrip()
    {
        TestMainForm window;
        window.sProgramFolder = m_folder.path();
        tarvelo::widgets::setMainForm(&window);
        struct Plan {
            QString nombre;
            bool accept = true;
            bool deleteCache = false;
            bool breakSave = false;
        } plan;
        QPointer<QDialog> last;
        shellWindowOpeners().createSettingsDialog = [&](QWidget *owner) {
            auto *dialog = new QDialog(owner);
            auto *box = new QCheckBox(QStringLiteral("Borrar datos en caché"), dialog);
            box->setObjectName(QStringLiteral("CheckBoxDeleteCache"));
            box->setChecked(plan.deleteCache);
            last = dialog;
            QTimer::singleShot(0, dialog, [this, dialog, &plan] {
                QCOMPARE(m_dm->Configuracion->State(), dataset::DataSet::DataSetState::Edit);
                m_dm->Configuracion->FieldByName(QStringLiteral("Nombre"))->setAsString(plan.nombre);
                // A row key the service refuses makes the save fail.
                if (plan.breakSave)
                    m_dm->Configuracion->FieldByName(QStringLiteral("PartitionKey"))->setAsString(QString(2000, 'x'));
                plan.accept ? dialog->accept() : dialog->reject();
            });
            return dialog;
        };
        auto cloudNombre = [this] {
            const cloud::CloudRowList rows = allEntities(m_account, QStringLiteral("CONFIGURACION"), m_user);
            return rows.isEmpty() ? QString() : rows.first().value(QStringLiteral("Nombre"));
        };
        const QString original = config("Nombre");

        plan.nombre = QStringLiteral("Agenda cambiada");
        window.ActionEmpresas->Execute();
        flushDeletes();
        QVERIFY(last.isNull());
        QCOMPARE(config("Nombre"), plan.nombre);
        QCOMPARE(cloudNombre(), plan.nombre);
        QCOMPARE(m_dm->Configuracion->State(), dataset::DataSet::DataSetState::Browse);

        plan.nombre = QStringLiteral("No guardado");
        plan.accept = false;
        window.ActionEmpresas->Execute();
        QCOMPARE(config("Nombre"), QStringLiteral("Agenda cambiada"));
        QCOMPARE(cloudNombre(), QStringLiteral("Agenda cambiada"));

        window.InsertFrame(QStringLiteral("TKelDBFormListPaises"));
        runLoopUntil([] { return false; }, 100); // the list's deferred creation steps
        bool login = false;
        whenLoginDialogShows([this, &login](TFormLogin *dialog) {
            login = true;
            dialog->EditUser->setText(m_user);
            dialog->EditPass->setText(kPass);
            dialog->ButtonLogon->click();
        });
        plan.accept = true;
        plan.deleteCache = true;
        plan.breakSave = true;
        {
            ScopedFakeDialogs dialogs;
            dialogs->answer(ui::ModalResult::Ok);
            window.ActionEmpresas->Execute();
            QCOMPARE(dialogs->texts(), QStringList({"No se ha podido guardar la configuración en la nube. "
                                                    "Los cambios no se han aplicado."}));
        }
        QVERIFY(login);
        QCOMPARE(window.terminations, 0);
        QVERIFY(window.TimerLogin->isEnabled() || m_dm->FDSQLiteBackup->Tag() == 1);
        QCOMPARE(cloudNombre(), QStringLiteral("Agenda cambiada"));
        QCOMPARE(config("Nombre"), QStringLiteral("Agenda cambiada"));
        QCOMPARE(window.TabControlContainer->count(), 1);
        QVERIFY(waitForSync(*m_dm));
        QTRY_VERIFY_WITH_TIMEOUT(!window.TimerLogin->isEnabled(), 5000);

        plan = {original, true, false, false};
        window.ActionEmpresas->Execute();
        QCOMPARE(cloudNombre(), original);
        shellWindowOpeners() = {};
    }

    // The window opens as it was last closed on this machine: its size and place, maximised
    // with the size it goes back to; a place beyond every screen is brought onto one, and a value
    // that is no placement leaves the first-start placement.
    void placementComesBack()
    {
        const QString file = m_dm->sPath + QStringLiteral("window.ini");
        QFile::remove(file);
        auto shown = [](TestMainForm &window) {
            window.show();
            window.TimerAfterShow->setEnabled(false); // no login: the placement is all that matters here
            return QTest::qWaitForWindowExposed(&window);
        };
        QRect firstStart;
        QRect left;
        {
            TestMainForm window;
            firstStart = window.geometry();
            QVERIFY(shown(window));
            window.setGeometry(20, 30, 770, 520); // within the test screen and above the least size
            left = window.geometry();
            QVERIFY(left != firstStart);
            window.close();
        }
        QVERIFY(QFileInfo::exists(file));
        {
            TestMainForm window;
            QCOMPARE(window.geometry(), left); // before it is first shown
            QVERIFY(shown(window));
            QCOMPARE(window.geometry(), left);
            window.showMaximized();
            QTRY_VERIFY(window.isMaximized());
            window.close();
        }
        {
            TestMainForm window;
            QVERIFY(shown(window));
            QVERIFY(window.isMaximized());
            window.showNormal();
            QTRY_COMPARE(window.geometry(), left);
            window.move(-5000, -5000);
            window.close();
        }
        {
            TestMainForm window;
            QVERIFY(shown(window));
            QVERIFY(window.screen()->availableGeometry().intersects(window.frameGeometry()));
            window.close();
        }
        tarvelo::util::IniFile ini(file);
        ini.setValue(QStringLiteral("TMainForm"), QStringLiteral("Geometry"), QStringLiteral("no es una ventana"));
        QVERIFY(ini.save());
        {
            TestMainForm window;
            QCOMPARE(window.geometry(), firstStart);
        }
        QFile::remove(file);
    }

    // Quitting on a full disk leaves window.ini as it was: it is written whole or not at all,
    // and nothing of the failed write stays beside it.
    void fullDiskKeepsThePlacementFile()
    {
        ScratchDisk disk(256 * 1024);
        TARVELO_REQUIRE_SCRATCH_DISK(disk);
        const QString own = m_dm->sPath;
        m_dm->sPath = disk.path() + QLatin1Char('/');
        const auto restore = qScopeGuard([&] { m_dm->sPath = own; });
        const QString file = m_dm->sPath + QStringLiteral("window.ini");
        auto quitAt = [](const QRect &geometry) {
            TestMainForm window;
            window.show();
            window.TimerAfterShow->setEnabled(false); // no login: the placement is all that matters here
            if (!QTest::qWaitForWindowExposed(&window))
                return false;
            window.setGeometry(geometry);
            return window.close();
        };
        QVERIFY(quitAt(QRect(20, 30, 770, 520)));
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray before = written.readAll();
        written.close();
        QVERIFY(before.contains("Geometry="));

        QVERIFY(disk.fill());
        QVERIFY(quitAt(QRect(40, 50, 800, 560)));
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), before);
        QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{QStringLiteral(".relleno"), QStringLiteral("window.ini")}));
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
