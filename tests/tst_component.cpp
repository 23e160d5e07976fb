// The component model: ownership apart from Qt parents, lookup by name, the Tag slots,
// class-name kinds, timers, work moved to the main thread, the main thread's wait for the
// network, the dialogs service and the platform services (screen scale, busy cursor, idle hook,
// document addresses).

#include "platform/component/ClassKind.h"
#include "platform/component/Component.h"
#include "platform/component/Deferred.h"
#include "platform/component/Ownership.h"
#include "platform/component/Tags.h"
#include "platform/component/Timer.h"
#include "platform/net/NetworkWait.h"
#include "platform/ui/BusyWindow.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Platform.h"
#include "support/FakeDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QJSEngine>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>

using namespace tarvelo;
using namespace tarvelo::component;

namespace {

// Records its own destruction, to see order and count.
class Tracked : public QObject {
public:
    // The log is held by pointer and is not owned; the tests declare the list before creating any
    // Tracked, so it outlives each destructor that writes to it.
    Tracked(const QString &name, QStringList *log, QObject *parent = nullptr)
        : QObject(parent), m_log(log)
    {
        // The object name is both the entry written to the log and the name that findComponent
        // matches, as componentDeletedEarlyLeavesTheList relies on.
        setObjectName(name);
    }
    // Entries are appended as each object is destroyed, so the log order is the destruction order
    // that the tests compare.
    ~Tracked() override { m_log->append(objectName()); }

private:
    QStringList *m_log;
};

} // namespace

// Its class-info value is what componentClassName reports and what isKind matches against
// Kind::Query. The tags macro gives it declared Tag, TagString and TagObject properties, so
// setting them adds no dynamic properties.
class StandInQuery : public QObject {
    Q_OBJECT
    Q_CLASSINFO("DelphiClass", "TFDQuery")
    TARVELO_COMPONENT_TAGS

public:
    using QObject::QObject;
};

// Derived without naming itself: must not pass for a query.
class DerivedQuery : public StandInQuery {
    Q_OBJECT

public:
    using StandInQuery::StandInQuery;
};

// Derived and naming itself: passes for its own kind only.
class StandInClientDataSet : public StandInQuery {
    Q_OBJECT
    Q_CLASSINFO("DelphiClass", "TClientDataSet")

public:
    using StandInQuery::StandInQuery;
};

// Has no class-info entry of its own; it counts as Kind::StringList only after registerClassName
// maps its meta-object.
class RegisteredList : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
};

// Stands in for the list form base: the program's own class is built with its designed form.
class ListFormStandIn : public QWidget {
    Q_OBJECT
    Q_CLASSINFO("DelphiClass", "TKelDBFormList")

public:
    using QWidget::QWidget;
};

class ContactsListStandIn : public ListFormStandIn {
    Q_OBJECT
    Q_CLASSINFO("DelphiClass", "TKelDBFormListContactos")

public:
    using ListFormStandIn::ListFormStandIn;
};

// Each private slot is a QtTest function; a slot ending in _data supplies the rows for the slot of
// the same name.
class TestComponent : public QObject {
    Q_OBJECT

private slots:
    void findComponentIgnoresCase_data();
    void findComponentIgnoresCase();
    void ownershipKeepsOrderAndMoves();
    void ownerFreesLastFirst();
    void componentDeletedEarlyLeavesTheList();
    void reparentedPanelStaysOwned();
    void panelFreedByItsVisualParentFirst();
    void designedChildrenBecomeComponents();

    void tagsAsDeclaredProperties();
    void tagsAsDynamicProperties();
    void tagObjectClearedWhenTargetDies();

    void classKindsAreExact();
    void kindTableIsConsistent();

    void timerRunsOnlyWhenEnabledWithHandler();
    void timerDisabledInHandlerFiresOnce();
    void timerIsAComponent();
    void singleShotCancelledWhenOwnerDies();

    void runOnMainThreadFromWorker();
    void runOnMainThreadRethrows();
    void networkWaitHoldsTheProgramsWork();

    void fakeDialogsAnswerAndRecord();
    void fakeDialogsUnansweredGetCancel_data();
    void fakeDialogsUnansweredGetCancel();
    void qtMessageBoxReturnsPressedButton();

    void screenScaleOverrides();
    void busyCursorIsNotStacked();
    void idleHookClearsBusyCursor();
    void documentUrls_data();
    void documentUrls();
};

// Each row gives the name searched for and the object name expected back, where an empty value
// means no match. The "prefix only" row shows that whole names are compared. The accented row
// shows that case folding reaches beyond ASCII: "BOTÓNAÑADIR" finds "BotónAñadir".
void TestComponent::findComponentIgnoresCase_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("found");
    QTest::newRow("same case") << "QueryMaster" << "QueryMaster";
    QTest::newRow("lower") << "querymaster" << "QueryMaster";
    QTest::newRow("upper") << "QUERYMASTER" << "QueryMaster";
    QTest::newRow("accented, other case") << "BOTÓNAÑADIR" << "BotónAñadir";
    QTest::newRow("prefix only") << "Query" << "";
    QTest::newRow("empty") << "" << "";
}

void TestComponent::findComponentIgnoresCase()
{
    QFETCH(QString, name);
    QFETCH(QString, found);
    QObject owner;
    // The components get no Qt parent; the stack owner frees them through its component list when
    // the function returns.
    for (const char *n : {"BindSourceDB", "QueryMaster", "BotónAñadir"}) {
        auto *c = new QObject;
        c->setObjectName(QString::fromUtf8(n));
        addComponent(&owner, c);
    }
    QObject *result = findComponent(&owner, name);
    // A null result maps to an empty string, so rows expecting "" pass only when nothing is found.
    QCOMPARE(result ? result->objectName() : QString(), found);
}

void TestComponent::ownershipKeepsOrderAndMoves()
{
    auto owner = std::make_unique<QObject>();
    QObject other;
    auto *a = new QObject;
    auto *b = new QObject;
    auto *c = new QObject;
    addComponent(owner.get(), a);
    addComponent(owner.get(), b);
    addComponent(owner.get(), c);
    // After this second add the list stays {a, b, c}, neither growing to four entries nor moving a
    // to the end.
    addComponent(owner.get(), a); // again: keeps its place
    QCOMPARE(components(owner.get()), (QList<QObject *>{a, b, c}));
    QCOMPARE(ownerOf(b), owner.get());

    // Adding b to a second owner takes it out of the first owner's list, so b has exactly one
    // owner at a time.
    addComponent(&other, b); // moves
    QCOMPARE(components(owner.get()), (QList<QObject *>{a, c}));
    QCOMPARE(components(&other), (QList<QObject *>{b}));
    QCOMPARE(ownerOf(b), &other);

    QPointer<QObject> moved(b);
    // Destroying the first owner frees a and c but not b, since only b's current owner may free
    // it.
    owner.reset();
    QVERIFY(moved); // the first owner no longer frees it

    // After removal b has no owner and nothing frees it, which is why it is deleted by hand.
    removeComponent(&other, b);
    QCOMPARE(ownerOf(b), nullptr);
    QCOMPARE(componentCount(&other), 0);
    delete b;
}

void TestComponent::ownerFreesLastFirst()
{
    QStringList log;
    auto *owner = new QObject;
    // No Qt parent at all: only ownership frees them.
    addComponent(owner, new Tracked(QStringLiteral("a"), &log));
    addComponent(owner, new Tracked(QStringLiteral("b"), &log));
    // Also a Qt child of the owner: freed once.
    addComponent(owner, new Tracked(QStringLiteral("c"), &log, owner));
    // The owner frees its components in reverse order of addition: c, b, a. c is also a Qt child
    // of the owner, yet it appears in the log only once.
    delete owner;
    QCOMPARE(log, (QStringList{"c", "b", "a"}));
}

void TestComponent::componentDeletedEarlyLeavesTheList()
{
    QStringList log;
    auto *owner = new QObject;
    auto *a = new Tracked(QStringLiteral("a"), &log);
    auto *b = new Tracked(QStringLiteral("b"), &log);
    auto *c = new Tracked(QStringLiteral("c"), &log);
    for (QObject *o : {static_cast<QObject *>(a), static_cast<QObject *>(b), static_cast<QObject *>(c)})
        addComponent(owner, o);

    // Deleting a component directly takes it out of its owner's list and out of name lookup, so
    // the owner never frees it a second time.
    delete b;
    QCOMPARE(components(owner), (QList<QObject *>{a, c}));
    QCOMPARE(findComponent(owner, u"b"), nullptr);

    c->deleteLater();
    // Flushing the deferred-delete events runs c's deletion at once, without an event loop, so the
    // list can be checked right after.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(components(owner), (QList<QObject *>{a}));

    delete owner;
    // b and c are logged by their own deletions and a last by the owner, with each name appearing
    // once.
    QCOMPARE(log, (QStringList{"b", "c", "a"}));
}

// A list form's PanelContainer lives in a tab of the main window; the list form still owns it.
void TestComponent::reparentedPanelStaysOwned()
{
    auto mainWindow = std::make_unique<QWidget>();
    auto *tabs = new QTabWidget(mainWindow.get());

    auto *listForm = new QWidget;
    auto *panel = new QWidget(listForm);
    panel->setObjectName(QStringLiteral("PanelContainer"));
    auto *grid = new QWidget(panel);
    grid->setObjectName(QStringLiteral("wwDataGrid"));
    // Named descendants become components in tree order, parent before child, which gives {panel,
    // grid}.
    ownDesignedChildren(listForm);
    QCOMPARE(components(listForm), (QList<QObject *>{panel, grid}));

    // addTab moves the panel into the tab widget's page stack, so its Qt parent is no longer the
    // list form.
    tabs->addTab(panel, QStringLiteral("Contactos"));
    QCOMPARE(panel->parent() == listForm, false);
    // The owner still finds the panel by a lower-case name after it has been reparented.
    QCOMPARE(findComponent(listForm, u"panelcontainer"), panel);
    QCOMPARE(ownerOf(panel), listForm);

    QPointer<QWidget> panelAlive(panel);
    QPointer<QWidget> gridAlive(grid);
    // Deleting the list form frees the panel and its grid even though the panel's Qt parent is now
    // under the tab widget. The tab widget is left with no pages.
    delete listForm;
    QVERIFY(!panelAlive);
    QVERIFY(!gridAlive);
    QCOMPARE(tabs->count(), 0);
}

void TestComponent::panelFreedByItsVisualParentFirst()
{
    auto *mainWindow = new QWidget;
    auto *tabs = new QTabWidget(mainWindow);
    auto listForm = std::make_unique<QWidget>();
    auto *panel = new QWidget(listForm.get());
    panel->setObjectName(QStringLiteral("PanelContainer"));
    auto *other = new QObject;
    other->setObjectName(QStringLiteral("QueryMaster"));
    ownDesignedChildren(listForm.get());
    addComponent(listForm.get(), other);
    tabs->addTab(panel, QStringLiteral("Contactos"));

    // The panel dies through its Qt parent, and the list form's component list drops it, leaving
    // only the query.
    delete mainWindow; // takes the panel with it
    QCOMPARE(components(listForm.get()), (QList<QObject *>{other}));
    QPointer<QObject> otherAlive(other);
    // Freeing the list form now frees only the remaining component, and the guard going null
    // confirms that.
    listForm.reset(); // must not free the panel again
    QVERIFY(!otherAlive);
}

void TestComponent::designedChildrenBecomeComponents()
{
    QWidget form;
    auto *tabs = new QTabWidget(&form);
    tabs->setObjectName(QStringLiteral("TabControl"));
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabItem1"));
    tabs->addTab(page, QStringLiteral("General")); // sits under Qt's unnamed stacked widget
    auto *edit = new QLineEdit(page);
    edit->setObjectName(QStringLiteral("EditNombre"));
    auto *combo = new QComboBox(&form); // has internal children of its own
    combo->setObjectName(QStringLiteral("ComboPais"));
    combo->setEditable(true);
    // This child has no object name, so ownDesignedChildren leaves it out of the expected list.
    auto *unnamed = new QWidget(&form);
    Q_UNUSED(unnamed);

    // An embedded form keeps what lies under it.
    auto *embedded = new QWidget(&form);
    embedded->setObjectName(QStringLiteral("FormEmbebido"));
    auto *embeddedEdit = new QLineEdit(embedded);
    embeddedEdit->setObjectName(QStringLiteral("EditInterno"));
    // This call runs before the form's own, so EditInterno already belongs to the embedded form
    // when the outer form is scanned.
    ownDesignedChildren(embedded);

    auto *alreadyOwned = new QWidget(&form);
    alreadyOwned->setObjectName(QStringLiteral("Ajeno"));
    QObject elsewhere;
    // Ajeno is owned elsewhere before the form is scanned, so the scan must leave it with that
    // owner.
    addComponent(&elsewhere, alreadyOwned);

    ownDesignedChildren(&form);
    // Only named widgets are taken, in tree order. The unnamed widget, the tab widget's unnamed
    // stack and the combo's internal children are skipped, as are objects that already have an
    // owner.
    QCOMPARE(components(&form), (QList<QObject *>{tabs, page, edit, combo, embedded}));
    QCOMPARE(ownerOf(embeddedEdit), embedded);
    QCOMPARE(ownerOf(alreadyOwned), &elsewhere);
    removeComponent(&elsewhere, alreadyOwned); // the form frees it as its Qt child
}

void TestComponent::tagsAsDeclaredProperties()
{
    StandInQuery query;
    QObject target;
    setTag(&query, -3);
    setTagString(&query, QStringLiteral("Nombre"));
    setTagObject(&query, &target);
    QCOMPARE(query.componentTag(), -3);
    QCOMPARE(query.property("TagString").toString(), QStringLiteral("Nombre"));
    QCOMPARE(tagObject(&query), &target);
    // All three setters wrote declared properties, so no dynamic property was created.
    QVERIFY(query.dynamicPropertyNames().isEmpty());

    // Scripts see and change them.
    QJSEngine engine;
    // The query lives on the stack; C++ ownership stops the engine from deleting it when the
    // wrapper is collected.
    QJSEngine::setObjectOwnership(&query, QJSEngine::CppOwnership);
    engine.globalObject().setProperty(QStringLiteral("q"), engine.newQObject(&query));
    // -3 + 1 gives -2, showing that Tag reaches the script as a number.
    QCOMPARE(engine.evaluate(QStringLiteral("q.Tag + 1")).toInt(), -2);
    QCOMPARE(engine.evaluate(QStringLiteral("q.TagString")).toString(), QStringLiteral("Nombre"));
    // Assigning null to TagObject from script is read back in C++ as nullptr.
    engine.evaluate(QStringLiteral("q.Tag = 7; q.TagString = 'x'; q.TagObject = null"));
    QCOMPARE(tag(&query), 7);
    QCOMPARE(tagString(&query), QStringLiteral("x"));
    QCOMPARE(tagObject(&query), nullptr);
}

void TestComponent::tagsAsDynamicProperties()
{
    QObject plain;
    // Without declared properties, the getters return 0, an empty string and null until something
    // is set.
    QCOMPARE(tag(&plain), 0);
    QCOMPARE(tagString(&plain), QString());
    QCOMPARE(tagObject(&plain), nullptr);
    setTag(&plain, 3);
    setTagString(&plain, QStringLiteral("FormContactos"));
    QCOMPARE(plain.property("Tag").toInt(), 3);
    QCOMPARE(plain.property("TagString").toString(), QStringLiteral("FormContactos"));
    // On a plain object the setters create dynamic properties named Tag and TagString.
    QVERIFY(plain.dynamicPropertyNames().contains("Tag"));
}

void TestComponent::tagObjectClearedWhenTargetDies()
{
    QObject plain;
    StandInQuery declared;
    auto *first = new QObject;
    auto *second = new QObject;
    // Setting first five times and then switching to second must leave nothing tied to first, so
    // deleting first later changes nothing.
    for (int i = 0; i < 5; ++i) // set again and again, as the type-ahead timer does
        setTagObject(&plain, first);
    setTagObject(&plain, second);
    setTagObject(&declared, second);
    delete first; // no longer referred to: nothing happens
    QCOMPARE(tagObject(&plain), second);
    // Deleting the target resets the tag to null, both for the dynamic property and for the
    // declared one.
    delete second;
    QCOMPARE(tagObject(&plain), nullptr);
    QCOMPARE(tagObject(&declared), nullptr);
}

void TestComponent::classKindsAreExact()
{
    StandInQuery query;
    DerivedQuery derived;
    StandInClientDataSet clientDataSet;
    RegisteredList list;
    ContactsListStandIn contacts;

    QVERIFY(isKind(&query, Kind::Query));
    QVERIFY(isClass(&query, u"tfdquery"));
    QCOMPARE(componentClassName(&query), QStringLiteral("TFDQuery"));

    // With no class-info of its own, componentClassName falls back to the C++ class name, isKind
    // fails, and inheritsKind finds the query name on the parent.
    QVERIFY(!isKind(&derived, Kind::Query));
    QCOMPARE(componentClassName(&derived), QStringLiteral("DerivedQuery"));
    QVERIFY(inheritsKind(&derived, Kind::Query));

    QVERIFY(isKind(&clientDataSet, Kind::ClientDataSet));
    QVERIFY(!isKind(&clientDataSet, Kind::Query));
    QVERIFY(inheritsKind(&clientDataSet, Kind::Query));

    QVERIFY(!isKind(&list, Kind::StringList));
    // Registration attaches a class name to the meta-object afterwards, and the same object then
    // counts as a string list.
    registerClassName(&RegisteredList::staticMetaObject, QStringLiteral("TStringList"));
    QVERIFY(isKind(&list, Kind::StringList));

    // The system's own classes go by their C++ names; list forms are told by ancestry.
    QVERIFY(isClass(&contacts, u"TKelDBFormListContactos"));
    QVERIFY(!isClass(&contacts, u"TKelDBFormList"));
    QVERIFY(inheritsClass(&contacts, u"TKelDBFormList"));
    QVERIFY(!inheritsClass(&contacts, u"TKelDBFormListEventos"));

    // A null object gives false from both checks.
    QVERIFY(!isKind(nullptr, Kind::Query));
    QVERIFY(!inheritsKind(nullptr, Kind::Query));
}

void TestComponent::kindTableIsConsistent()
{
    QSet<QString> names;
    int position = 0;
    // Each entry's kind must equal its position in the table. Class names must be unique ignoring
    // case, and kindClassName must agree with the table. On a duplicate, the failure message names
    // the repeated class.
    for (const KindEntry &entry : kindTable()) {
        QCOMPARE(int(entry.kind), position++);
        const QString name = QString::fromLatin1(entry.className).toLower();
        QVERIFY2(!names.contains(name), entry.className);
        names.insert(name);
        QCOMPARE(kindClassName(entry.kind), entry.className);
    }
    QCOMPARE(QString::fromLatin1(kindClassName(Kind::DataGrid)), QStringLiteral("TwwDataGrid"));
    QCOMPARE(QString::fromLatin1(kindClassName(Kind::BindSourceDB)), QStringLiteral("TBindSourceDB"));
}

void TestComponent::timerRunsOnlyWhenEnabledWithHandler()
{
    Timer timer;
    // The defaults are enabled and 1000 ms, but the timer only runs once it is enabled, has a
    // handler and has a non-zero interval.
    QVERIFY(timer.isEnabled());
    QCOMPARE(timer.interval(), 1000);
    QVERIFY(!timer.isActive()); // no handler yet

    timer.setOnTimer([] {});
    QVERIFY(timer.isActive());
    timer.setEnabled(false);
    QVERIFY(!timer.isActive());
    timer.setInterval(750);
    QVERIFY(!timer.isActive());
    timer.setEnabled(true);
    QVERIFY(timer.isActive());
    // An interval of 0 stops the timer. Setting 10 through the property restarts it, because it is
    // still enabled and still has a handler.
    timer.setInterval(0);
    QVERIFY(!timer.isActive());

    // Through the properties, as a script or a form description would set them.
    timer.setProperty("Interval", 10);
    QVERIFY(timer.isActive());
    timer.setProperty("Enabled", false);
    QVERIFY(!timer.isActive());
}

void TestComponent::timerDisabledInHandlerFiresOnce()
{
    QObject owner;
    auto *timer = new Timer(&owner);
    int fired = 0;
    // It is disabled before the interval and handler are set, so nothing starts until
    // setEnabled(true).
    timer->setEnabled(false);
    timer->setInterval(10);
    timer->setOnTimer([&] {
        timer->setEnabled(false);
        ++fired;
    });
    QVERIFY(!timer->isActive());
    timer->setEnabled(true);
    QTRY_COMPARE(fired, 1);
    // At a 10 ms interval, a timer still running would add several ticks within 50 ms; the count
    // stays at 1.
    QTest::qWait(50);
    QCOMPARE(fired, 1);

    // A handler may replace itself while it runs; what it captured stays valid to the end.
    int seen = 0;
    // The handler clears itself and then reads the captured value, so the running handler must
    // stay alive until it returns. With no handler left, the timer is inactive.
    timer->setOnTimer([&, state = std::make_shared<int>(5)] {
        timer->setOnTimer({});
        seen = *state;
    });
    timer->setEnabled(true);
    QTRY_COMPARE(seen, 5);
    QVERIFY(!timer->isActive());
}

void TestComponent::timerIsAComponent()
{
    auto *owner = new QObject;
    // A Timer built with a parent becomes that parent's component: it can be found by name,
    // matches Kind::Timer and is freed with the owner.
    auto *timer = new Timer(owner);
    timer->setObjectName(QStringLiteral("TimerDataChanged"));
    // TagString holds a newline-separated pair, and that value is read back unchanged through the
    // property.
    setTagString(timer, QStringLiteral("Rutina\nArgumento"));
    QCOMPARE(findComponent(owner, u"timerdatachanged"), timer);
    QVERIFY(isKind(timer, Kind::Timer));
    QCOMPARE(timer->property("TagString").toString(), QStringLiteral("Rutina\nArgumento"));
    QPointer<Timer> alive(timer);
    delete owner;
    QVERIFY(!alive);
}

void TestComponent::singleShotCancelledWhenOwnerDies()
{
    bool survivorRan = false;
    bool cancelledRan = false;
    QObject survivor;
    auto *doomed = new QObject;
    // Each callback is bound to a context object. Deleting doomed before its 10 ms are up cancels
    // it, and the 30 ms wait after the survivor ran leaves time for it to have fired otherwise.
    singleShot(&survivor, 10, [&] { survivorRan = true; });
    singleShot(doomed, 10, [&] { cancelledRan = true; });
    delete doomed;
    QTRY_VERIFY(survivorRan);
    QTest::qWait(30);
    QVERIFY(!cancelledRan);
}

void TestComponent::runOnMainThreadFromWorker()
{
    QThread *mainThread = QThread::currentThread();
    QThread *ranOn = nullptr;
    QThread *voidRanOn = nullptr;
    int value = 0;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        // The worker blocks until the main thread has run the function, then receives its return
        // value, 42.
        value = runOnMainThreadAndWait([&] {
            ranOn = QThread::currentThread();
            return 42;
        });
        // A function returning nothing takes the same route and also runs on the main thread.
        runOnMainThreadAndWait(std::function<void()>([&] { voidRanOn = QThread::currentThread(); }));
    }));
    worker->start();
    QTRY_VERIFY(worker->isFinished()); // the main loop must run for the worker to get through
    // The thread is joined before the unique_ptr deletes it, because destroying a QThread that is
    // still running is fatal in Qt.
    worker->wait();
    QCOMPARE(value, 42);
    QCOMPARE(ranOn, mainThread);
    QCOMPARE(voidRanOn, mainThread);

    // On the main thread it runs at once.
    bool direct = false;
    // Called on the main thread, the function runs synchronously before the call returns.
    runOnMainThreadAndWait(std::function<void()>([&] { direct = true; }));
    QVERIFY(direct);
    QVERIFY(isMainThread());
}

void TestComponent::runOnMainThreadRethrows()
{
    QString caught;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            // The exception thrown on the main thread reaches the worker with the same type and
            // message.
            runOnMainThreadAndWait(
                std::function<void()>([] { throw std::runtime_error("sin conexión"); }));
        } catch (const std::runtime_error &error) {
            caught = QString::fromUtf8(error.what());
        }
    }));
    worker->start();
    QTRY_VERIFY(worker->isFinished());
    worker->wait();
    QCOMPARE(caught, QStringLiteral("sin conexión"));
}

// A network call made on the main thread runs elsewhere while this thread waits: the program's
// timers and deferred work keep their turn for afterwards, a click made meanwhile is dropped, the
// busy window names the outermost step, and a call started from inside the wait (a worker's
// hand-over, say) runs after the first. What a call throws comes back to its caller.
void TestComponent::networkWaitHoldsTheProgramsWork()
{
    int ticks = 0;
    int ticksWhileWaiting = 0;
    Timer timer;
    timer.setInterval(10);
    timer.setOnTimer([&] {
        ++ticks;
        // Counts the ticks that fall inside the wait; the test expects none.
        ticksWhileWaiting += net::isWaiting() ? 1 : 0;
    });
    QObject context;
    std::optional<bool> deferredWhileWaiting;
    // This zero-delay callback is queued before the wait; had it run during the wait, it would
    // have recorded true.
    singleShot(&context, 0, [&] { deferredWhileWaiting = net::isWaiting(); });
    QPushButton button(QStringLiteral("Guardar"));
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    int clicks = 0;
    connect(&button, &QPushButton::clicked, &button, [&clicks] { ++clicks; });

    // The user, and a worker's hand-over, act from a plain timer once the busy window is up.
    std::atomic<bool> release{false};
    QStringList order;
    QStringList steps;
    QTimer user;
    // Every 50 ms this checks for a visible busy window. Until one exists it does nothing. Once
    // one is found it records the window's step, clicks the button, queues a second network call
    // and lets the first one finish.
    connect(&user, &QTimer::timeout, &user, [&] {
        for (QWidget *window : QApplication::topLevelWidgets())
            if (auto *busy = qobject_cast<ui::BusyWindow *>(window); busy && busy->isVisible())
                steps << busy->step();
        if (steps.isEmpty())
            return;
        user.stop();
        QTest::mouseClick(&button, Qt::LeftButton);
        // The call is queued on the application object, so it is started from the event loop while
        // the first call is still waiting.
        QMetaObject::invokeMethod(
            qApp, [&order] { net::runWithoutFreezing([&order] { order << QStringLiteral("segunda"); }); },
            Qt::QueuedConnection);
        release = true;
    });
    user.start(50);
    {
        // The two steps are nested; the busy window must show the outer one, so steps ends up
        // holding only its text.
        const net::BusyStep outer(QStringLiteral("Guardando en la nube…"));
        const net::BusyStep inner(QStringLiteral("Esperando la respuesta de la nube…"));
        net::runWithoutFreezing([&] {
            // This loop runs on the other thread and sleeps between checks rather than spinning
            // flat out.
            while (!release)
                QThread::msleep(10);
            order << QStringLiteral("primera");
        });
    }
    QCOMPARE(steps, QStringList{QStringLiteral("Guardando en la nube…")});
    QCOMPARE(clicks, 0);
    QCOMPARE(ticksWhileWaiting, 0);
    // Both "not yet run" (an empty optional) and "ran outside the wait" (false) pass.
    QVERIFY(!deferredWhileWaiting.value_or(false));
    // The second call runs only after the first returns, through the event loop, so the order is
    // awaited with QTRY.
    QTRY_COMPARE(order, (QStringList{QStringLiteral("primera"), QStringLiteral("segunda")}));
    QTRY_VERIFY(ticks > 0 && deferredWhileWaiting.has_value());
    // Once the wait is over, clicks reach the button again.
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(clicks, 1);
    // What the function throws on the other thread is rethrown to the caller of
    // runWithoutFreezing.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             net::runWithoutFreezing([] { throw std::runtime_error("sin respuesta"); }));
}

void TestComponent::fakeDialogsAnswerAndRecord()
{
    ui::Dialogs *before = &ui::dialogs();
    {
        // While the fake exists, ui::dialogs() returns it; when the scope ends, the previous
        // service comes back.
        test::ScopedFakeDialogs fake;
        QVERIFY(&ui::dialogs() == &*fake);
        // Queued answers are taken in order, each by a dialog of matching type. The second input
        // answer is nullopt, which makes the password query return nullopt.
        fake->answer(ui::ModalResult::No);
        fake->answerInput(QStringLiteral("Pedro"));
        fake->answerFile(QStringLiteral("/tmp/informe.pdf"));
        fake->answerColor(QColor(Qt::red));
        fake->answerInput(std::nullopt);

        QCOMPARE(ui::dialogs().confirm(QStringLiteral("¿Eliminar el registro?"),
                                       ui::Buttons(ui::Button::Yes) | ui::Button::No | ui::Button::Cancel),
                 ui::ModalResult::No);
        QCOMPARE(ui::dialogs().inputQuery(QStringLiteral("Usuario"), QStringLiteral("Nombre:")),
                 std::optional<QString>(QStringLiteral("Pedro")));
        QCOMPARE(ui::dialogs().saveFileName(QStringLiteral("Exportar"), {}, {}),
                 QStringLiteral("/tmp/informe.pdf"));
        QCOMPARE(ui::dialogs().color(Qt::black), std::optional<QColor>(QColor(Qt::red)));
        QCOMPARE(ui::dialogs().inputQuery(QStringLiteral("Clave"), QStringLiteral("Clave:"), {}, true),
                 std::nullopt);
        ui::dialogs().showMessage(QStringLiteral("Hecho"));

        // Every dialog records one text. The color dialog has none, so its entry is empty.
        QCOMPARE(fake->texts(), (QStringList{"¿Eliminar el registro?", "Nombre:", "Exportar", "",
                                             "Clave:", "Hecho"}));
        // confirm is recorded as a confirmation message and showMessage as a plain message.
        QCOMPARE(fake->shown().first().what, QStringLiteral("message:confirmation"));
        QCOMPARE(fake->shown().last().what, QStringLiteral("message:plain"));
        QCOMPARE(fake->unanswered(), 1); // the last message had nothing queued
        QCOMPARE(fake->pendingAnswers(), 0);
    }
    QVERIFY(&ui::dialogs() == before);
}

void TestComponent::fakeDialogsUnansweredGetCancel_data()
{
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("expected");
    using ui::Button;
    // An unanswered message returns Cancel if offered, otherwise No, otherwise Ok: {Yes, No,
    // Cancel} gives Cancel, {Yes, No} gives No, and {Ok} gives Ok.
    QTest::newRow("yes no cancel") << int(Button::Yes | Button::No | Button::Cancel) << int(ui::ModalResult::Cancel);
    QTest::newRow("yes no") << int(Button::Yes | Button::No) << int(ui::ModalResult::No);
    QTest::newRow("ok") << int(Button::Ok) << int(ui::ModalResult::Ok);
}

void TestComponent::fakeDialogsUnansweredGetCancel()
{
    QFETCH(int, buttons);
    QFETCH(int, expected);
    test::ScopedFakeDialogs fake;
    fake->answerFile(QStringLiteral("/tmp/x")); // wrong type for a message: not used as its answer
    QCOMPARE(int(ui::dialogs().message(ui::MessageKind::Warning, QStringLiteral("Aviso"),
                                       ui::Buttons::fromInt(buttons))),
             expected);
    // The file answer stays queued, and the message is counted as unanswered.
    QCOMPARE(fake->unanswered(), 1);
}

// The real message box, answered by clicking: Spanish button texts, the pressed one returned,
// also when asked from a worker thread.
void TestComponent::qtMessageBoxReturnsPressedButton()
{
    // The poll is started before the dialog is asked for, because asking blocks in the box's modal
    // loop. Every 10 ms it looks for the active modal message box and clicks the button whose text
    // matches, then deletes itself.
    auto clickWhenShown = [](const QString &text) {
        auto *poll = new QTimer;
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, poll, [poll, text] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            for (QAbstractButton *button : box->buttons()) {
                if (button->text() == text) {
                    poll->deleteLater();
                    button->click();
                    return;
                }
            }
        });
        poll->start();
    };

    clickWhenShown(QStringLiteral("No"));
    QCOMPARE(ui::dialogs().confirm(QStringLiteral("¿Guardar los cambios?"),
                                   ui::Buttons(ui::Button::Yes) | ui::Button::No | ui::Button::Cancel),
             ui::ModalResult::No);

    // The Cancel button carries the Spanish text.
    clickWhenShown(QStringLiteral("Cancelar"));
    ui::ModalResult fromWorker = ui::ModalResult::None;
    // Qt widgets live only on the GUI thread, so the main thread's poll finding this box shows the
    // worker's request was shown there. QTRY keeps the main loop running meanwhile.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        fromWorker = ui::dialogs().message(ui::MessageKind::Error, QStringLiteral("Error"),
                                           ui::Buttons(ui::Button::Ok) | ui::Button::Cancel);
    }));
    worker->start();
    QTRY_VERIFY(worker->isFinished());
    worker->wait();
    QCOMPARE(fromWorker, ui::ModalResult::Cancel);
}

void TestComponent::screenScaleOverrides()
{
    using ui::Platform;
    // The variable is cleared first so that the reading comes from the screen itself.
    qunsetenv("TARVELO_SCREEN_SCALE");
    QCOMPARE(Platform::screenScale(), 1.0); // the offscreen screen is unscaled
    qputenv("TARVELO_SCREEN_SCALE", "1.25");
    QCOMPARE(Platform::screenScale(), 1.25);
    // A value that does not parse as a number is ignored, and the screen's 1.0 is used again.
    qputenv("TARVELO_SCREEN_SCALE", "nada");
    QCOMPARE(Platform::screenScale(), 1.0);
    // The override wins over the environment variable, which is still set to "nada" here.
    Platform::setScreenScaleOverride(2.0);
    QCOMPARE(Platform::screenScale(), 2.0);
    Platform::setScreenScaleOverride(std::nullopt);
    // Clearing both the override and the variable leaves the following tests with the screen's own
    // scale.
    qunsetenv("TARVELO_SCREEN_SCALE");
    QCOMPARE(Platform::screenScale(), 1.0);
}

void TestComponent::busyCursorIsNotStacked()
{
    using ui::Platform;
    using ui::ScreenCursor;
    Platform::setScreenCursor(ScreenCursor::Busy);
    // Setting Busy twice and then Default once is enough to clear it, so the busy state is not
    // counted.
    Platform::setScreenCursor(ScreenCursor::Busy);
    QCOMPARE(Platform::screenCursor(), ScreenCursor::Busy);
    QGuiApplication::setOverrideCursor(Qt::CrossCursor); // someone else's
    Platform::setScreenCursor(ScreenCursor::Busy);
    QCOMPARE(Platform::screenCursor(), ScreenCursor::Busy);
    // Default also takes away the cross cursor pushed by another caller, leaving no override
    // cursor at all.
    Platform::setScreenCursor(ScreenCursor::Default);
    QCOMPARE(Platform::screenCursor(), ScreenCursor::Default);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

// The hourglass set before long work stays until the loop is idle again.
void TestComponent::idleHookClearsBusyCursor()
{
    using ui::Platform;
    using ui::ScreenCursor;
    // A real event loop: only a loop that may wait for events has idle moments (QTest::qWait
    // polls without waiting).
    QEventLoop loop;
    // Quits after 5 s even if no idle moment ever comes, so the test cannot hang.
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    QObject context;
    int idleCount = 0;
    // The hook restores the cursor and ends the loop on the first idle moment.
    Platform::onIdle(&context, [&] {
        ++idleCount;
        Platform::setScreenCursor(ScreenCursor::Default);
        loop.quit();
    });
    Platform::setScreenCursor(ScreenCursor::Busy);
    QCoreApplication::processEvents(); // busy work handling events does not count as idle
    QCOMPARE(Platform::screenCursor(), ScreenCursor::Busy);
    loop.exec();
    QVERIFY(idleCount > 0);
    QCOMPARE(Platform::screenCursor(), ScreenCursor::Default);

    // The hook ends with its context.
    auto *shortLived = new QObject;
    int afterDeath = 0;
    // The hook is tied to shortLived, which is deleted before any loop runs; the 20 ms loop then
    // shows the hook no longer fires.
    Platform::onIdle(shortLived, [&] { ++afterDeath; });
    delete shortLived;
    QEventLoop second;
    QTimer::singleShot(20, &second, &QEventLoop::quit);
    second.exec();
    QCOMPARE(afterDeath, 0);
}

void TestComponent::documentUrls_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QUrl>("url");
    QTest::newRow("https") << "https://example.org/a?b=1" << QUrl("https://example.org/a?b=1");
    QTest::newRow("mailto") << "mailto:ana@example.org" << QUrl("mailto:ana@example.org");
    QTest::newRow("www") << "www.example.org" << QUrl("http://www.example.org");
    QTest::newRow("file url") << "file:///tmp/a.pdf" << QUrl("file:///tmp/a.pdf");
    QTest::newRow("absolute path") << "/tmp/Ayuda.pdf" << QUrl::fromLocalFile("/tmp/Ayuda.pdf");
    QTest::newRow("path with spaces") << "/tmp/mis documentos/a b.pdf"
                                      << QUrl::fromLocalFile("/tmp/mis documentos/a b.pdf");
    QTest::newRow("relative path") << "calc.exe"
                                   << QUrl::fromLocalFile(QDir::current().absoluteFilePath("calc.exe"));
    QTest::newRow("empty") << "" << QUrl();
}

void TestComponent::documentUrls()
{
    QFETCH(QString, target);
    QFETCH(QUrl, url);
    QCOMPARE(ui::Platform::urlForDocument(target), url);
}

// Creates the application object and runs every private slot of TestComponent in declaration
// order, with each _data slot feeding its test.
QTEST_MAIN(TestComponent)
#include "tst_component.moc"
