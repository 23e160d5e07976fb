// The script host (TKelScript): registrations, compiling and running scripts, the close-query
// adapter, the script functions and what scripts reach of the data sets and text lists.

#include "support/CloudTestEnv.h"
#include "support/FakeDialogs.h"

#include "data/TDataModuleMain.h"
#include "data/TKelScript.h"
#include "platform/component/ClassKind.h"
#include "platform/component/Ownership.h"
#include "platform/dataset/Database.h"
#include "platform/dataset/Query.h"
#include "platform/dataset/TableObject.h"
#include "platform/script/EventBroker.h"
#include "platform/script/RoutineLimits.h"
#include "platform/script/RuntimeClasses.h"
#include "platform/script/ScriptEngine.h"
#include "platform/script/ScriptError.h"
#include "platform/script/ScriptForm.h"
#include "platform/script/StringList.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QJSEngine>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include <unistd.h>

using tarvelo::script::ScriptError;
using tarvelo::script::ScriptForm;
using tarvelo::test::ScopedFakeDialogs;
using tarvelo::ui::ModalResult;

// Stands for the list forms, which are recognised by ancestry and own a QueryMaster.
class FakeListForm : public QWidget {
    Q_OBJECT
    Q_CLASSINFO("DelphiClass", "TKelDBFormList")
    // Scripts reach it as they reach a list form's.
    Q_PROPERTY(QObject *QueryMaster READ queryMasterObject)

public:
    // Creates the Query with this form as its Qt parent, names it "QueryMaster" and registers it
    // as a component of the form, so scripts can reach it both as the property and by name.
    explicit FakeListForm(tarvelo::dataset::Database *db)
    {
        QueryMaster = new tarvelo::dataset::Query(db, this);
        QueryMaster->setObjectName(QStringLiteral("QueryMaster"));
        tarvelo::component::addComponent(this, QueryMaster);
    }
    // Public so that tests can set SQL and move the current record directly.
    tarvelo::dataset::Query *QueryMaster;
    QObject *queryMasterObject() const { return QueryMaster; }
};

// Registered as a runtime class in registersClassesConstantsAndFunctions and then accepted, while
// UnrelatedForm, registered the same way, is not. kelGetCurrentValue also accepts it as a list
// form.
class TKelDBFormListPrueba : public FakeListForm {
    Q_OBJECT
public:
    using FakeListForm::FakeListForm;
};

class UnrelatedForm : public QWidget {
    Q_OBJECT
};

// As the program's application object does, errors that escape an event handler are caught in
// notify(); here they are kept for the tests to look at.
class CatchingApplication : public QApplication {
public:
    using QApplication::QApplication;
    // Any std::exception that escapes event delivery is recorded and the event is reported as not
    // handled, so the run goes on. Exceptions of other types still propagate.
    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception &error) {
            errors << QString::fromUtf8(error.what());
        }
        return false;
    }
    // Every error caught so far; tests clear it before the step they watch.
    QStringList errors;
};

// The script time limit for one test, put back afterwards.
class ScopedRoutineLimit {
public:
    // The previous limit is read in the initialiser, before it is replaced. The destructor puts it
    // back even when a failing check leaves the test early.
    explicit ScopedRoutineLimit(std::chrono::milliseconds limit)
        : m_previous(tarvelo::script::routinelimits::timeLimit())
    {
        tarvelo::script::routinelimits::setTimeLimit(limit);
    }
    ~ScopedRoutineLimit() { tarvelo::script::routinelimits::setTimeLimit(m_previous); }

private:
    std::chrono::milliseconds m_previous;
};

// A user who takes longer to answer than a script may run.
class SlowDialogs : public tarvelo::test::FakeDialogs {
public:
    // The sleep blocks the calling thread for the whole delay before the queued answer is given,
    // so a script waits longer than its time limit allows.
    explicit SlowDialogs(std::chrono::milliseconds delay) : m_delay(delay) {}
    ModalResult message(tarvelo::ui::MessageKind kind, const QString &text, tarvelo::ui::Buttons buttons,
                        const QString &title = {}) override
    {
        std::this_thread::sleep_for(m_delay);
        return FakeDialogs::message(kind, text, buttons, title);
    }

private:
    std::chrono::milliseconds m_delay;
};

// The script memory bound for one test, put back afterwards.
class ScopedMemoryLimit {
public:
    // Same pattern as ScopedRoutineLimit, for the memory bound in bytes.
    explicit ScopedMemoryLimit(std::int64_t bytes) : m_previous(tarvelo::script::routinelimits::memoryLimit())
    {
        tarvelo::script::routinelimits::setMemoryLimit(bytes);
    }
    ~ScopedMemoryLimit() { tarvelo::script::routinelimits::setMemoryLimit(m_previous); }

private:
    std::int64_t m_previous;
};

// How far the process's resident memory rose above where it stood when the measure began,
// looked at every few milliseconds by a thread of its own while the test goes on.
class ResidentPeak {
public:
    // m_done is already false from its member initialiser when the sampling thread starts, and
    // m_start is read before the thread exists.
    ResidentPeak() : m_start(resident()), m_peak(m_start)
    {
        m_thread = std::thread([this] {
            while (!m_done) {
                // Only the sampling thread writes m_peak while it runs, so a separate load and
                // store loses no sample.
                m_peak = std::max(m_peak.load(), resident());
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~ResidentPeak() { stop(); }

    // Stops the sampler first so the peak is final, then shifts by 20 to convert bytes to whole
    // MiB, rounding down: a rise of 150 MiB and 10 KiB gives 150.
    qint64 growthMb()
    {
        stop();
        return (m_peak - m_start) >> 20;
    }

private:
    // The second field of /proc/self/statm is the resident size in pages; multiplied by the page
    // size it gives bytes. It returns 0 when the file cannot be read or has fewer than two fields.
    static qint64 resident()
    {
        QFile statm(QStringLiteral("/proc/self/statm"));
        if (!statm.open(QIODevice::ReadOnly))
            return 0;
        const QList<QByteArray> pages = statm.readAll().split(' ');
        return pages.size() > 1 ? pages.at(1).toLongLong() * sysconf(_SC_PAGESIZE) : 0;
    }

    // Safe to call twice (from growthMb and then from the destructor): once joined, the thread is
    // no longer joinable.
    void stop()
    {
        m_done = true;
        if (m_thread.joinable())
            m_thread.join();
    }

    qint64 m_start;
    std::atomic<qint64> m_peak;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

// A recursive query that never ends.
const QString kEndlessQuery =
    QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) AS N FROM c");

// Tests of TKelScript and its engine. They compile small scripts, call routines directly or
// through ExecScript, and read the results or the ScriptError raised.
class TestScriptHost : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_program;
    std::unique_ptr<TDataModuleMain> m_dm;

    tarvelo::dataset::Database &db() { return *m_dm->FDConnectionLocal; }

    // A fresh host on the shared data module for each script. A false return from CompileScript
    // only warns, so the test's own checks then fail, while a compile error thrown as ScriptError
    // reaches the caller.
    std::unique_ptr<TKelScript> host(const QString &script)
    {
        auto h = std::make_unique<TKelScript>(m_dm.get());
        h->ClearScript();
        if (!h->CompileScript(script))
            qWarning("the test script did not compile");
        return h;
    }

    // The value of a routine, which ExecScript never gives; an error comes back as its text, so
    // that the comparison fails instead of the whole run.
    static QJSValue value(TKelScript &h, const QString &routine, const QJSValueList &args = {})
    {
        // Only ScriptError is turned into text; any other exception goes on to the caller.
        try {
            return h.FS->callRoutine(routine, args);
        } catch (const ScriptError &e) {
            return QJSValue(QStringLiteral("ScriptError: ") + QString::fromUtf8(e.what()));
        }
    }

    // PROVINCIAS with three rows, bound to the data module's Provincias and open.
    void makeProvincias()
    {
        // Closed before the table is dropped and recreated, then reopened, so each test that
        // changes rows starts from the same three: Álava 1, Burgos 9 and Cádiz 11.
        m_dm->Provincias->Close();
        db().exec(QStringLiteral("DROP TABLE IF EXISTS PROVINCIAS; CREATE TABLE PROVINCIAS "
                                 "(RowKey NVARCHAR(255) PRIMARY KEY, Nombre NVARCHAR(100), Codigo INTEGER);"
                                 "INSERT INTO PROVINCIAS VALUES ('r1', 'Álava', 1), ('r2', 'Burgos', 9), ('r3', 'Cádiz', 11);"));
        m_dm->Provincias->setTableName(QStringLiteral("PROVINCIAS"));
        m_dm->Provincias->Open();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_program.isValid());
        tarvelo::cloud::StorageAccount account;
        TARVELO_REQUIRE_CLOUD(account);
        m_dm = std::make_unique<TDataModuleMain>(TDataModuleMain::Options{m_program.path()});
        // Gives this run a partition key made unique by the test environment.
        m_dm->sPartitionKey = tarvelo::test::CloudTestEnv::uniqueTableName(QStringLiteral("script"));
    }

    // Frees the data module when the test case ends instead of with the test object.
    void cleanupTestCase() { m_dm.reset(); }

    // ---- registrations

    void registersClassesConstantsAndFunctions()
    {
        // Registered before the host is made, so its engine defines the new class.
        tarvelo::script::runtimeclasses::add(&TKelDBFormListPrueba::staticMetaObject);
        tarvelo::script::runtimeclasses::add(&UnrelatedForm::staticMetaObject);
        auto h = host(QString());
        const tarvelo::script::ScriptEngine &fs = *h->FS;

        for (const char *name : {"TScriptForm", "QDialog", "QWidget", "QObject", "TDataSet", "TFields", "TField",
                                 "TStringList", "TAutoIncField", "TKelDBFormListPrueba"})
            QVERIFY2(fs.definedClass(QString::fromLatin1(name)), name);
        QVERIFY(!fs.definedClass(QStringLiteral("UnrelatedForm")));
        // TScriptForm is the ScriptForm meta-object itself, and TAutoIncField resolves to the same
        // class as TField.
        QCOMPARE(fs.definedClass(QStringLiteral("TScriptForm")), &ScriptForm::staticMetaObject);
        QCOMPARE(fs.definedClass(QStringLiteral("TAutoIncField")), fs.definedClass(QStringLiteral("TField")));
        // The first five registered names, in this order.
        QCOMPARE(fs.classNames().mid(0, 5), (QStringList{"TScriptForm", "QDialog", "QWidget", "QObject", "TDataSet"}));
        QVERIFY(tarvelo::script::EventBroker::hasAdapter(QString::fromLatin1(tarvelo::script::kCloseQueryEventType)));
    }

    void constantsHaveTheirValues()
    {
        // The constants are 1, 2, 1, 1, 2 and 4. Assigning wsNormal from a script leaves it at 1.
        auto h = host(QStringLiteral(
            "function Constantes() { return [loCaseInsensitive, loPartialKey, wsNormal, mrOk, mrCancel, ScreenCenter].join(','); }\n"
            "function CambiarConstante() { wsNormal = 0; return wsNormal; }"));
        QCOMPARE(value(*h, QStringLiteral("Constantes")).toString(), QStringLiteral("1,2,1,1,2,4"));
        QCOMPARE(value(*h, QStringLiteral("CambiarConstante")).toInt(), 1);
    }

    void dataModuleDataSetsByName()
    {
        // The global object is found through a non-strict function's this. Only globals with a
        // ClassName method are listed: the thirteen data sets below, in this order.
        auto h = host(QStringLiteral(
            "function Nombres() { var g = (function () { return this; })();"
            " return Object.keys(g).filter(function (k) {"
            " return typeof g[k] === 'object' && g[k] !== null && typeof g[k].ClassName === 'function'; })"
            ".map(function (k) { return k + ':' + g[k].ClassName(); }).join(','); }\n"
            "function Modulo() { return typeof DataModuleMain + typeof FDConnectionLocal + typeof TimerComboEdit; }"));
        QCOMPARE(value(*h, QStringLiteral("Nombres")).toString(),
                 QStringLiteral("Query:TFDQuery,QueryCombo:TFDQuery,Configuracion:TFDTable,Scripts:TFDTable,"
                                "Campos:TFDTable,Actividades:TFDTable,Contactos:TFDTable,Eventos:TFDTable,"
                                "Informes:TFDTable,Paises:TFDTable,Provincias:TFDTable,Binarios:TFDTable,"
                                "Diario:TFDTable"));
        // Neither the data module nor its other components reach scripts.
        QCOMPARE(value(*h, QStringLiteral("Modulo")).toString(), QStringLiteral("undefinedundefinedundefined"));
    }

    void scriptFunctionsAreDeclared_data()
    {
        // Declared argument count of each script function; every function that takes arguments has
        // exactly one default argument.
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("argCount");
        QTest::newRow("DaysInMonth") << "DaysInMonth" << 1;
        QTest::newRow("kelRound") << "kelRound" << 2;
        QTest::newRow("kelReplace") << "kelReplace" << 3;
        QTest::newRow("kelLocalize") << "kelLocalize" << 1;
        QTest::newRow("kelMsg") << "kelMsg" << 3;
        QTest::newRow("kelGetCurrentValue") << "kelGetCurrentValue" << 2;
        QTest::newRow("kelGetNextDataBaseId") << "kelGetNextDataBaseId" << 3;
        QTest::newRow("kelGetActiveForm") << "kelGetActiveForm" << 0;
    }

    void scriptFunctionsAreDeclared()
    {
        QFETCH(QString, name);
        QFETCH(int, argCount);
        // The JavaScript length of a function is its count of declared parameters, so
        // eval(name).length must equal the declared argument count.
        auto h = host(QStringLiteral("function Longitud(n) { return eval(n).length; }"));
        const auto info = h->FS->functionInfo(name);
        QVERIFY(info);
        QCOMPARE(info->argCount, argCount);
        QCOMPARE(info->defaultArgCount, argCount > 0 ? 1 : 0);
        QCOMPARE(value(*h, QStringLiteral("Longitud"), {name}).toInt(), argCount);
    }

    // ---- compiling and running

    void execScriptRunsTheMainBlockOrOneRoutine()
    {
        // veces is set by the main block and recibido by the routines. Estado reports them,
        // showing what each kind of call ran and what it received.
        auto h = host(QStringLiteral(
            "var veces = 0, recibido = 'nada';\n"
            "veces = veces + 1;\n"
            "function SinArgumento() { recibido = arguments.length + ':' + typeof arguments[0]; return 'valor'; }\n"
            "function ConArgumento(s) { recibido = arguments.length + ':' + s; return 42; }\n"
            "function Estado() { return veces + '|' + recibido; }"));
        // Compiling runs nothing: script variables are declared but unset.
        QCOMPARE(value(*h, QStringLiteral("Estado")).toString(), QStringLiteral("undefined|undefined"));

        // An empty routine name runs the main block, which yields Int 0. A routine run yields an
        // invalid QVariant, because its return value is not passed back.
        const QVariant main = h->ExecScript(QString(), QString());
        QCOMPARE(main.typeId(), QMetaType::Int);
        QCOMPARE(main.toInt(), 0);
        QCOMPARE(value(*h, QStringLiteral("Estado")).toString(), QStringLiteral("1|nada"));

        // With an empty argument the routine gets no arguments at all. With text it gets exactly
        // that text as one string, line end included.
        QVERIFY(!h->ExecScript(QStringLiteral("SinArgumento"), QString()).isValid());
        QCOMPARE(value(*h, QStringLiteral("Estado")).toString(), QStringLiteral("1|0:undefined"));
        const QString request = QStringLiteral("Tabla=CONTACTOS, Clave=null\r\n");
        QVERIFY(!h->ExecScript(QStringLiteral("ConArgumento"), request).isValid());
        QCOMPARE(value(*h, QStringLiteral("Estado")).toString(), QStringLiteral("1|1:") + request);
    }

    void aRoutineTheScriptLacksIsAnError_data()
    {
        // Lookup is by exact name and only finds script functions: case, variables, script
        // functions, built-ins and call expressions are all refused.
        QTest::addColumn<QString>("routine");
        QTest::newRow("unknown") << "NoExiste";
        QTest::newRow("letter case differs") << "formshow";
        QTest::newRow("a script variable") << "dato";
        QTest::newRow("a script function, not a routine") << "kelRound";
        QTest::newRow("a built-in") << "eval";
        QTest::newRow("not a name") << "FormShow()";
    }

    void aRoutineTheScriptLacksIsAnError()
    {
        QFETCH(QString, routine);
        auto h = host(QStringLiteral("var dato = 1;\nfunction FormShow(s) { }"));
        try {
            h->ExecScript(routine, QStringLiteral("x"));
            QFAIL("no error");
        } catch (const ScriptError &e) {
            // The error names the requested routine; the last call shows the same host still runs
            // a real routine afterwards.
            QVERIFY2(e.message().contains(routine), qPrintable(e.message()));
        }
        h->ExecScript(QStringLiteral("FormShow"), QStringLiteral("x"));
    }

    void compileErrorCarriesMessageAndLine()
    {
        ScopedFakeDialogs dialogs;
        TKelScript h(m_dm.get());
        const QString text = QStringLiteral("function A() {\n  return 1;\n}\nfunction B() { var x = ; }\n");
        try {
            h.CompileScript(text);
            QFAIL("no compile error");
        } catch (const ScriptError &e) {
            QCOMPARE(e.line(), 4);
            QCOMPARE(e.kind(), QStringLiteral("SyntaxError"));
            QVERIFY(!e.message().isEmpty());
            QVERIFY(QString::fromUtf8(e.what()).contains(QStringLiteral("línea 4")));
        }
        // The text stays readable (the record form looks for routine names in it).
        QCOMPARE(h.FS->sourceCode(), text);
        QVERIFY(!h.FS->isCompiled());
        // A later run compiles again and meets the same error.
        QVERIFY_THROWS_EXCEPTION(ScriptError, h.ExecScript(QStringLiteral("A"), QString()));

        try {
            h.CompileScript(QStringLiteral("function A() {\n  return 1;\n"));
            QFAIL("no compile error");
        } catch (const ScriptError &e) {
            QCOMPARE(e.line(), 3); // the end of the text, not the code around it
        }
        QCOMPARE(dialogs->shown().size(), 0);
    }

    void runtimeErrorCarriesMessageAndLine()
    {
        auto h = host(QStringLiteral("function A() {\n  var x = 1;\n  noDefinida(x);\n}\n"
                                     "function B() {\n\n  throw new Error('mal');\n}"));
        try {
            h->ExecScript(QStringLiteral("A"), QString());
            QFAIL("no error");
        } catch (const ScriptError &e) {
            QCOMPARE(e.line(), 3);
            QCOMPARE(e.kind(), QStringLiteral("ReferenceError"));
        }
        try {
            h->ExecScript(QStringLiteral("B"), QString());
            QFAIL("no error");
        } catch (const ScriptError &e) {
            QCOMPARE(e.line(), 7);
            QCOMPARE(e.message(), QStringLiteral("mal"));
        }
    }

    // A text that only parses together with the code around it is no script: it is shown and
    // not compiled, and none of it runs.
    void textThatIsNoScriptIsShownAndNotCompiled_data()
    {
        // Each text closes a bracket it never opened and opens one it never closes, so it could
        // only parse inside surrounding code.
        QTest::addColumn<QString>("text");
        QTest::newRow("statements") << "}); kelMsg('fuera', 1); (function* () {";
        QTest::newRow("comma") << "}), kelMsg('fuera', 1), (function* () {";
        QTest::newRow("call") << "})\n(kelMsg('fuera', 1))(function* () {";
    }

    void textThatIsNoScriptIsShownAndNotCompiled()
    {
        QFETCH(QString, text);
        ScopedFakeDialogs dialogs;
        dialogs->answer(ModalResult::Ok);
        TKelScript h(m_dm.get());
        QVERIFY(!h.CompileScript(text));
        // The one text shown is the script itself, so the kelMsg call inside it never showed
        // "fuera".
        QCOMPARE(dialogs->texts(), QStringList{text});
        QVERIFY(!h.FS->isCompiled());
    }

    // ClearScript drops the source and its routines but keeps the registered functions and
    // constants: kelRound(1.005) + loPartialKey = 1.01 + 2 = 3.01.
    void clearScriptKeepsRegistrations()
    {
        auto h = host(QStringLiteral("function A() { return 1; }"));
        h->ClearScript();
        QVERIFY(h->FS->sourceCode().isEmpty());
        QVERIFY_THROWS_EXCEPTION(ScriptError, h->ExecScript(QStringLiteral("A"), QString()));
        QVERIFY(h->CompileScript(QStringLiteral("function B() { return kelRound(1.005) + loPartialKey; }")));
        QCOMPARE(value(*h, QStringLiteral("B")).toNumber(), 3.01);
    }

    // ---- the close-query adapter

    void routineRefusesAFormsClose()
    {
        // The main block, run once below, sets permitir to false and veces to 0. Consultar counts
        // its calls, keeps the sender's name and answers through CanClose.Value.
        auto h = host(QStringLiteral(
            "var permitir, veces, quien;\n"
            "permitir = false; veces = 0;\n"
            "function Consultar(Sender, CanClose) { veces++; quien = Sender.Name; CanClose.Value = permitir; }\n"
            "function Asignar(s) { if (s === 'nombre') Ventana.OnCloseQuery = 'Consultar'; else Ventana.OnCloseQuery = Consultar; }\n"
            "function Quitar() { Ventana.OnCloseQuery = null; }\n"
            "function Permitir(s) { permitir = (s === 'si'); }\n"
            "function Veces() { return veces + ':' + quien; }"));
        ScriptForm form;
        form.setObjectName(QStringLiteral("Ventana"));
        h->AddObject(QStringLiteral("Ventana"), &form);
        h->ExecScript(QString(), QString());

        // The handler is set once as a function and once as a routine name. Each pass makes two
        // queries, one refused and one allowed, giving 4 calls in all.
        for (const QString &how : {QStringLiteral("funcion"), QStringLiteral("nombre")}) {
            h->ExecScript(QStringLiteral("Permitir"), QStringLiteral("no"));
            h->ExecScript(QStringLiteral("Asignar"), how);
            form.show();
            QVERIFY(!form.close());
            QVERIFY(form.isVisible());
            h->ExecScript(QStringLiteral("Permitir"), QStringLiteral("si"));
            QVERIFY(form.close());
            QVERIFY(!form.isVisible());
        }
        QCOMPARE(value(*h, QStringLiteral("Veces")).toString(), QStringLiteral("4:Ventana"));

        // While the event broker is disabled no routine runs and the form closes.
        h->ExecScript(QStringLiteral("Permitir"), QStringLiteral("no"));
        form.show();
        tarvelo::script::EventBroker::setEnabled(false);
        // The result is kept and the broker turned back on before checking, so a failed check
        // cannot leave it off for later tests.
        const bool closed = form.close();
        tarvelo::script::EventBroker::setEnabled(true);
        QVERIFY(closed);
        QCOMPARE(value(*h, QStringLiteral("Veces")).toString(), QStringLiteral("4:Ventana"));

        // Clearing the handler with null lets the form close without a query.
        h->ExecScript(QStringLiteral("Quitar"), QString());
        form.show();
        QVERIFY(form.close());
    }

    void scriptCreatedFormAndModalResult()
    {
        // Crear's Close returns false because NoCerrar refuses, and the form stays visible. Modal
        // builds its form with new, shows it centred and releases it after ShowModal returns.
        auto h = host(QStringLiteral(
            "var f;\n"
            "function NoCerrar(Sender, CanClose) { CanClose.Value = false; }\n"
            "function Crear() { f = TScriptForm.Create(); f.Name = 'Creada'; f.Caption = 'Hola';"
            " f.OnCloseQuery = NoCerrar; f.Show(); return f.Close(); }\n"
            "function Abierta() { return f.Visible; }\n"
            "function Modal() { var m = new TScriptForm(); m.Name = 'Modal'; m.Position = ScreenCenter;"
            " var r = m.ShowModal(); m.Release(); return r; }"));
        QCOMPARE(value(*h, QStringLiteral("Crear")).toBool(), false);
        QCOMPARE(value(*h, QStringLiteral("Abierta")).toBool(), true);

        // Runs inside ShowModal's event loop and ends the modal form with result 1, which
        // ShowModal returns.
        QTimer::singleShot(0, this, [] {
            if (auto *modal = qobject_cast<ScriptForm *>(QApplication::activeModalWidget()))
                modal->setModalResult(1);
        });
        QCOMPARE(value(*h, QStringLiteral("Modal")).toInt(), 1);
    }

    // The same throwing handler behaves in two ways: a close from C++ sends the error to the
    // application's notify, while a close from a script raises it in that script.
    void routineErrorInCloseQueryKeepsTheFormOpen()
    {
        auto h = host(QStringLiteral(
            "function Falla(Sender, CanClose) { throw new Error('no se puede'); }\n"
            "function Asignar() { Ventana.OnCloseQuery = Falla; }\n"
            "function CerrarDesdeScript() { try { Ventana.Close(); return 'sin error'; } catch (e) { return e.message; } }"));
        ScriptForm form;
        h->AddObject(QStringLiteral("Ventana"), &form);
        h->ExecScript(QStringLiteral("Asignar"), QString());
        form.show();
        auto *app = static_cast<CatchingApplication *>(QCoreApplication::instance());
        app->errors.clear();
        QVERIFY(!form.close());
        QVERIFY(form.isVisible());
        // Exactly one error escaped to notify, and the form stayed open.
        QCOMPARE(app->errors.size(), 1);
        QVERIFY(app->errors.first().contains(QStringLiteral("no se puede")));
        // Asked by a script, the error reaches that script.
        QVERIFY(value(*h, QStringLiteral("CerrarDesdeScript")).toString().contains(QStringLiteral("no se puede")));
        QVERIFY(form.isVisible());
        // The script's own close did not add a second error at the application level.
        QCOMPARE(app->errors.size(), 1);
        // No routine clears the handler, so an anonymous function is evaluated and called to set
        // it to null before the final close.
        h->FS->callFunction(h->FS->jsEngine().evaluate(QStringLiteral("(function () { Ventana.OnCloseQuery = null; })")));
        QVERIFY(form.close());
    }

    // ---- script functions

    void kelRound_data()
    {
        QTest::addColumn<double>("input");
        // -100 is a marker for "not given", which both the script and the C++ call treat as 2
        // digits.
        QTest::addColumn<int>("digits"); // -100: not given
        QTest::addColumn<double>("expected");
        QTest::newRow("1.005, default 2") << 1.005 << -100 << 1.01;
        QTest::newRow("2.675") << 2.675 << 2 << 2.68;
        // Halves go away from zero (-2.5 to -3, 0.125 to 0.13); negative digits round to tens or
        // hundreds (1250 to 1300); 1.005 becomes 1.01 even though its binary value lies just
        // below.
        QTest::newRow("-1.005") << -1.005 << 2 << -1.01;
        QTest::newRow("0.125") << 0.125 << 2 << 0.13;
        QTest::newRow("2.5 to units") << 2.5 << 0 << 3.0;
        QTest::newRow("-2.5 to units") << -2.5 << 0 << -3.0;
        QTest::newRow("1250 to hundreds") << 1250.0 << -2 << 1300.0;
        QTest::newRow("1234.5 to hundreds") << 1234.5 << -2 << 1200.0;
        QTest::newRow("1.0049") << 1.0049 << 2 << 1.0;
        QTest::newRow("0.5 to units") << 0.5 << 0 << 1.0;
        QTest::newRow("1.45 to one digit") << 1.45 << 1 << 1.5;
        QTest::newRow("zero") << 0.0 << 2 << 0.0;
    }

    void kelRound()
    {
        QFETCH(double, input);
        QFETCH(int, digits);
        QFETCH(double, expected);
        auto h = host(QStringLiteral("function R(x, n) { return n === undefined ? kelRound(x) : kelRound(x, n); }"));
        const QJSValueList args = digits == -100 ? QJSValueList{input} : QJSValueList{input, digits};
        const double fromScript = h->FS->callRoutine(QStringLiteral("R"), args).toNumber();
        QCOMPARE(fromScript, expected);
        // The static C++ function must give the same value as the script for each row.
        QCOMPARE(TDataModuleMain::kelRound(input, digits == -100 ? 2 : digits), expected);
    }

    void kelRoundEdges()
    {
        // NaN and infinity pass through unchanged. Called with no arguments or with three, the
        // script function gives undefined.
        QVERIFY(std::isnan(TDataModuleMain::kelRound(std::nan(""), 2)));
        QCOMPARE(TDataModuleMain::kelRound(INFINITY, 2), double(INFINITY));
        auto h = host(QStringLiteral("function Nada() { return [typeof kelRound(), typeof kelRound(1, 2, 3)].join(); }"));
        QCOMPARE(value(*h, QStringLiteral("Nada")).toString(), QStringLiteral("undefined,undefined"));
    }

    void daysInMonth_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<int>("expected");
        // Script Date months start at 0, so new Date(2020, 1, 10) is February 2020, with 29 days.
        QTest::newRow("February 2020") << "new Date(2020, 1, 10)" << 29;
        QTest::newRow("February 2021") << "new Date(2021, 1, 28)" << 28;
        QTest::newRow("April") << "new Date(2021, 3, 1)" << 30;
        QTest::newRow("ISO text") << "'2024-02-05'" << 29;
        QTest::newRow("day number") << "43870" << 29; // 10/02/2020
        QTest::newRow("omitted: day 0, December 1899") << "" << 31;
    }

    void daysInMonth()
    {
        QFETCH(QString, argument);
        QFETCH(int, expected);
        auto h = host(QStringLiteral("function D() { return DaysInMonth(%1); }").arg(argument));
        QCOMPARE(value(*h, QStringLiteral("D")).toInt(), expected);
        // The C++ function takes a year and a 1-based month.
        QCOMPARE(TDataModuleMain::DaysInMonth(2020, 2), 29);
        QCOMPARE(TDataModuleMain::DaysInMonth(2021, 2), 28);
    }

    void kelMsg()
    {
        ScopedFakeDialogs dialogs;
        auto h = host(QStringLiteral("function M(t, k) { return kelMsg(t, k, null); }"));
        // Each answer is queued before the call that uses it. Kind 1 is a plain message with Ok;
        // kind 0 is a confirmation with Yes, No and Cancel. The returned codes are Ok 1, No 7, Yes
        // 6 and Cancel 2.
        dialogs->answer(ModalResult::Ok);
        QCOMPARE(value(*h, QStringLiteral("M"), {QStringLiteral("Guardado"), 1}).toInt(), 1);
        dialogs->answer(ModalResult::No);
        QCOMPARE(value(*h, QStringLiteral("M"), {QStringLiteral("¿Seguro?"), 0}).toInt(), 7);
        dialogs->answer(ModalResult::Yes);
        QCOMPARE(value(*h, QStringLiteral("M"), {QStringLiteral("¿Seguro?"), 0}).toInt(), 6);
        dialogs->answer(ModalResult::Cancel);
        QCOMPARE(value(*h, QStringLiteral("M"), {QStringLiteral("¿Seguro?"), 0}).toInt(), 2);

        QCOMPARE(dialogs->shown().size(), 4);
        QCOMPARE(dialogs->shown().at(0).what, QStringLiteral("message:plain"));
        QCOMPARE(dialogs->shown().at(0).buttons, tarvelo::ui::Buttons(tarvelo::ui::Button::Ok));
        QCOMPARE(dialogs->shown().at(1).what, QStringLiteral("message:confirmation"));
        QCOMPARE(dialogs->shown().at(1).text, QStringLiteral("¿Seguro?"));
        QCOMPARE(dialogs->shown().at(1).buttons,
                 tarvelo::ui::Button::Yes | tarvelo::ui::Button::No | tarvelo::ui::Button::Cancel);
        // Every queued answer was used.
        QCOMPARE(dialogs->unanswered(), 0);
    }

    void kelReplaceAndKelLocalize()
    {
        auto h = host(QStringLiteral(
            "function R(t, a, b) { return kelReplace(t, a, b); }\n"
            "function L() { return typeof kelLocalize('Hola'); }"));
        // Every occurrence is replaced and case counts, so "a-A-a" becomes "x-A-x". An empty
        // search text leaves the text as it is.
        QCOMPARE(value(*h, QStringLiteral("R"), {QStringLiteral("a-A-a"), QStringLiteral("a"), QStringLiteral("x")}).toString(),
                 QStringLiteral("x-A-x"));
        QCOMPARE(value(*h, QStringLiteral("R"), {QStringLiteral("abc"), QString(), QStringLiteral("x")}).toString(),
                 QStringLiteral("abc"));
        // kelLocalize gives back nothing a script can use.
        QCOMPARE(value(*h, QStringLiteral("L")).toString(), QStringLiteral("undefined"));
    }

    void kelGetCurrentValue()
    {
        // Next moves QueryMaster to the second row (Luis), whose values the first checks read.
        db().exec(QStringLiteral("DROP TABLE IF EXISTS LISTA; CREATE TABLE LISTA (Id INTEGER PRIMARY KEY, Nombre NVARCHAR(50), Nota NVARCHAR(50));"
                                 "INSERT INTO LISTA VALUES (1, 'Ana', NULL), (2, 'Luis', 'x');"));
        TKelDBFormListPrueba list(m_dm->FDConnectionLocal);
        list.QueryMaster->setSQL(QStringLiteral("SELECT * FROM LISTA ORDER BY Id"));
        list.QueryMaster->Open();
        list.QueryMaster->Next();
        UnrelatedForm other;
        auto h = host(QStringLiteral(
            "function V(f, n) { return kelGetCurrentValue(f, n); }\n"
            "function Captura(f, n) { try { kelGetCurrentValue(f, n); return 'sin error'; } catch (e) { return e.message; } }"));
        h->AddObject(QStringLiteral("Lista"), &list);
        h->AddObject(QStringLiteral("Otra"), &other);
        const QJSValue listValue = h->FS->toScriptValue(&list);
        QCOMPARE(value(*h, QStringLiteral("V"), {listValue, QStringLiteral("Nombre")}).toString(), QStringLiteral("Luis"));
        // Values come back as text: Id 2 as "2" and NULL Nota as an empty string.
        QCOMPARE(value(*h, QStringLiteral("V"), {listValue, QStringLiteral("Id")}).toString(), QStringLiteral("2"));
        list.QueryMaster->First();
        QCOMPARE(value(*h, QStringLiteral("V"), {listValue, QStringLiteral("Nota")}).toString(), QString());
        // An unknown field is named in the error. A form that is not a list form is refused with a
        // message mentioning "formulario de lista".
        QVERIFY(value(*h, QStringLiteral("Captura"), {listValue, QStringLiteral("NoHay")}).toString().contains(QStringLiteral("NoHay")));
        QVERIFY(value(*h, QStringLiteral("Captura"), {h->FS->toScriptValue(&other), QStringLiteral("Nombre")})
                    .toString().contains(QStringLiteral("formulario de lista")));
        // Called without value's catch, the error reaches C++ as ScriptError.
        QVERIFY_THROWS_EXCEPTION(ScriptError, h->FS->callRoutine(QStringLiteral("V"), {listValue, QStringLiteral("NoHay")}));
    }

    // A script of a list reaches the local database through its QueryMaster; another database
    // file stays out of its reach, while the account's own tables stay writable.
    void scriptsCannotAttachAnotherDatabase()
    {
        db().exec(QStringLiteral("DROP TABLE IF EXISTS LISTA; CREATE TABLE LISTA (Id INTEGER PRIMARY KEY, Nombre NVARCHAR(50));"));
        QTemporaryDir outside;
        const QString file = outside.filePath(QStringLiteral("x.db"));
        TKelDBFormListPrueba list(m_dm->FDConnectionLocal);
        auto h = host(QStringLiteral(
            "function Ejecutar(sql) { try { Lista.QueryMaster.SQL = sql; Lista.QueryMaster.ExecSQL(); return 'sin error'; }"
            " catch (e) { return e.message; } }\n"
            "function Contar() { Lista.QueryMaster.SQL = 'SELECT COUNT(*) AS N FROM LISTA'; Lista.QueryMaster.Open();"
            " var n = Lista.QueryMaster.FieldByName('N').AsInteger; Lista.QueryMaster.Close(); return n; }"));
        h->AddObject(QStringLiteral("Lista"), &list);

        // Attaching, copying into another file and detaching all get the same refusal message.
        for (const QString &sql : {QStringLiteral("ATTACH DATABASE '%1' AS p; CREATE TABLE p.t(a)").arg(file),
                                   QStringLiteral("VACUUM INTO '%1'").arg(file), QStringLiteral("DETACH DATABASE temp")})
            QCOMPARE(value(*h, QStringLiteral("Ejecutar"), {sql}).toString(),
                     QStringLiteral("No se permite adjuntar otra base de datos."));
        // No file was written and no database besides main and temp is attached.
        QVERIFY(!QFileInfo::exists(file));
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM pragma_database_list WHERE name NOT IN ('main', 'temp')"))
                     .toInt(),
                 0);

        // Ordinary writes to the account's tables still go through, and both rows are counted.
        QCOMPARE(value(*h, QStringLiteral("Ejecutar"), {QStringLiteral("INSERT INTO LISTA VALUES (1, 'Ana'), (2, 'Luis')")})
                     .toString(),
                 QStringLiteral("sin error"));
        QCOMPARE(value(*h, QStringLiteral("Contar")).toInt(), 2);
    }

    void kelGetNextDataBaseIdFromAScript()
    {
        // Codes are stored as text; '19999' sorts below '2001' as text but is the largest number.
        db().exec(QStringLiteral("DROP TABLE IF EXISTS CODIGOS; CREATE TABLE CODIGOS (Codigo NVARCHAR(20));"
                                 "INSERT INTO CODIGOS VALUES ('2001'), ('2002'), ('19999');"));
        auto h = host(QStringLiteral(
            "function N(p) { return p === undefined ? kelGetNextDataBaseId('CODIGOS', 'Codigo') : kelGetNextDataBaseId('CODIGOS', 'Codigo', p); }\n"
            "function Mala() { try { return kelGetNextDataBaseId('NOEXISTE', 'X', ''); } catch (e) { return 'error: ' + e.message; } }"));
        // Under the pattern '20%' only 2001 and 2002 count, so the next is 2003. With no pattern,
        // 19999 is the highest, so the next is 20000.
        QCOMPARE(value(*h, QStringLiteral("N"), {QStringLiteral("20%")}).toString(), QStringLiteral("2003"));
        QCOMPARE(value(*h, QStringLiteral("N")).toString(), QStringLiteral("20000"));
        QVERIFY(value(*h, QStringLiteral("Mala")).toString().startsWith(QStringLiteral("error: ")));
    }

    // setActiveWindow may not take effect on every platform, so the expected name is read from
    // activeWindow, and "ninguna" is expected when there is none.
    void kelGetActiveForm()
    {
        auto h = host(QStringLiteral("function A() { var f = kelGetActiveForm(); return f === null ? 'ninguna' : f.objectName; }"));
        QWidget window;
        window.setObjectName(QStringLiteral("Principal"));
        window.show();
        QApplication::setActiveWindow(&window);
        const QWidget *active = QApplication::activeWindow();
        QCOMPARE(value(*h, QStringLiteral("A")).toString(), active ? active->objectName() : QStringLiteral("ninguna"));
    }

    // ---- what scripts reach of data sets and text lists

    void dataSetsFromScripts()
    {
        // The routines run in order over the same three rows, each starting from the state the
        // previous one left.
        makeProvincias();
        auto h = host(QStringLiteral(
            "function Recorrer() { var n = []; Provincias.First();"
            " while (!Provincias.Eof) { n.push(Provincias.FieldByName('Nombre').AsString); Provincias.Next(); }"
            " return n.join(',') + '|' + Provincias.RecordCount; }\n"
            "function Buscar(s) { var ok = Provincias.Locate('Nombre', s, loCaseInsensitive);"
            " return ok + ':' + Provincias.FieldByName('Codigo').Value; }\n"
            "function Cambiar() { Provincias.Edit(); Provincias.FieldByName('Nombre').AsString = 'Burgos (CyL)'; Provincias.Post(); }\n"
            "function Anadir(post) { Provincias.Append(); Provincias.FieldByName('RowKey').AsString = 'r4';"
            " Provincias.FieldByName('Nombre').Value = 'Zamora'; Provincias.FieldByName('Codigo').AsInteger = 49;"
            " if (post) Provincias.Post(); else Provincias.Cancel(); return Provincias.RecordCount; }\n"
            "function Borrar() { Provincias.Locate('RowKey', 'r1', 0); Provincias.Delete(); return Provincias.RecordCount; }\n"
            "function Filtrar(f) { Provincias.Filter = f; Provincias.Filtered = f !== ''; return Provincias.RecordCount; }\n"
            "function Campos() { var c = new TFields(Provincias); return c.Count + ':' + c.Fields(1).FieldName + ':' + c.FieldByName('codigo').FieldName; }\n"
            "function CampoQueFalta() { try { Provincias.FieldByName('NoHay'); return 'sin error'; } catch (e) { return e.message; } }\n"
            "function Consulta() { Query.SQL = 'SELECT COUNT(*) AS N FROM PROVINCIAS'; Query.Open(); var n = Query.FieldByName('N').AsInteger; Query.Close(); return n; }"));

        QCOMPARE(value(*h, QStringLiteral("Recorrer")).toString(), QStringLiteral("Álava,Burgos,Cádiz|3"));
        // Locate ignores case with loCaseInsensitive. A failed Locate stays on the record found
        // before, so Codigo is still 9.
        QCOMPARE(value(*h, QStringLiteral("Buscar"), {QStringLiteral("burgos")}).toString(), QStringLiteral("true:9"));
        QCOMPARE(value(*h, QStringLiteral("Buscar"), {QStringLiteral("Soria")}).toString(), QStringLiteral("false:9"));

        h->ExecScript(QStringLiteral("Cambiar"), QString());
        QCOMPARE(db().scalar(QStringLiteral("SELECT Nombre FROM PROVINCIAS WHERE RowKey = 'r2'")).toString(),
                 QStringLiteral("Burgos (CyL)"));

        // Cancel drops the appended row, giving 3; Post keeps Zamora, giving 4.
        QCOMPARE(value(*h, QStringLiteral("Anadir"), {false}).toInt(), 3);
        QCOMPARE(value(*h, QStringLiteral("Anadir"), {true}).toInt(), 4);
        QCOMPARE(db().scalar(QStringLiteral("SELECT Codigo FROM PROVINCIAS WHERE RowKey = 'r4'")).toInt(), 49);
        // Deleting Álava leaves Burgos (CyL), Cádiz and Zamora. Of these, only Cádiz matches the
        // filter "Nombre LIKE 'c%'", and clearing the filter gives 3 again.
        QCOMPARE(value(*h, QStringLiteral("Borrar")).toInt(), 3);
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM PROVINCIAS WHERE RowKey = 'r1'")).toInt(), 0);

        QCOMPARE(value(*h, QStringLiteral("Filtrar"), {QStringLiteral("Nombre LIKE 'c%'")}).toInt(), 1);
        QCOMPARE(value(*h, QStringLiteral("Filtrar"), {QString()}).toInt(), 3);

        // Fields(1) is 0-based, so it is Nombre; FieldByName ignores case and gives the stored
        // name, Codigo.
        QCOMPARE(value(*h, QStringLiteral("Campos")).toString(), QStringLiteral("3:Nombre:Codigo"));
        QVERIFY(value(*h, QStringLiteral("CampoQueFalta")).toString().contains(QStringLiteral("NoHay")));
        QCOMPARE(value(*h, QStringLiteral("Consulta")).toInt(), 3);
    }

    // A script's Date shows a date-time's own figures, in whatever zone the computer is, and a
    // Date a script writes is stored as the figures it shows.
    void datesInScriptsAreTheFigures()
    {
        // A winter row and a summer row, so that any daylight-saving shift in the local zone would
        // show in the figures. A DATE field reads as midnight.
        m_dm->Eventos->Close();
        db().exec(QStringLiteral("DROP TABLE IF EXISTS EVENTOS; CREATE TABLE EVENTOS "
                                 "(RowKey NVARCHAR(255) PRIMARY KEY, Comienzo DATETIME, Dia DATE);"
                                 "INSERT INTO EVENTOS VALUES ('invierno', '2026-01-20 10:00:00.000', '2026-01-20'),"
                                 " ('verano', '2026-07-15 10:30:00.000', '2026-07-15');"));
        m_dm->Eventos->setTableName(QStringLiteral("EVENTOS"));
        m_dm->Eventos->Open();
        // Closes Eventos however the test ends, leaving no other test with this table open.
        const auto closeEventos = qScopeGuard([this] { m_dm->Eventos->Close(); });
        auto h = host(QStringLiteral(
            "function texto(d) { return d.getDate() + '/' + (d.getMonth() + 1) + '/' + d.getFullYear() + ' '"
            " + d.getHours() + ':' + d.getMinutes(); }\n"
            "function Leer(k) { Eventos.Locate('RowKey', k, 0); var f = Eventos.FieldByName('Comienzo');"
            " return texto(f.AsDateTime) + '|' + texto(f.Value) + '|' + texto(Eventos.Lookup('RowKey', k, 'Comienzo'))"
            " + '|' + texto(Eventos.FieldByName('Dia').Value); }\n"
            "function Escribir(k, comoValor) { Eventos.Locate('RowKey', k, 0); Eventos.Edit();"
            " var d = new Date(2026, 9, 25, 9, 45); if (comoValor) Eventos.FieldByName('Comienzo').Value = d;"
            " else Eventos.FieldByName('Comienzo').AsDateTime = d; Eventos.Post(); }"));
        QCOMPARE(value(*h, QStringLiteral("Leer"), {QStringLiteral("invierno")}).toString(),
                 QStringLiteral("20/1/2026 10:0|20/1/2026 10:0|20/1/2026 10:0|20/1/2026 0:0"));
        QCOMPARE(value(*h, QStringLiteral("Leer"), {QStringLiteral("verano")}).toString(),
                 QStringLiteral("15/7/2026 10:30|15/7/2026 10:30|15/7/2026 10:30|15/7/2026 0:0"));
        h->ExecScript(QStringLiteral("Escribir"), QStringLiteral("invierno"));
        QVERIFY(!value(*h, QStringLiteral("Escribir"), {QStringLiteral("verano"), true}).toString().startsWith(
            QStringLiteral("ScriptError")));
        QCOMPARE(db().scalar(QStringLiteral("SELECT group_concat(Comienzo, '|') FROM (SELECT Comienzo FROM EVENTOS ORDER BY RowKey)")).toString(),
                 QStringLiteral("2026-10-25 09:45:00.000|2026-10-25 09:45:00.000"));
    }

    // Every list form has a host of its own, and all of them have the data module's tables.
    void twoHostsShareTheDataModulesTables()
    {
        // Each host has its own engine, yet both reach the data module's Provincias and see the
        // same three rows.
        makeProvincias();
        const QString script = QStringLiteral(
            "function Falta() { try { Provincias.FieldByName('NoHay'); return 'sin error'; } catch (e) { return e.message; } }\n"
            "function Cuenta() { return Provincias.RecordCount; }");
        auto first = host(script);
        auto second = host(script);
        QCOMPARE(value(*first, QStringLiteral("Cuenta")).toInt(), 3);
        QCOMPARE(value(*second, QStringLiteral("Cuenta")).toInt(), 3);
        // An error raised in the second host's engine leaves the first host's engine working.
        QVERIFY(value(*second, QStringLiteral("Falta")).toString().contains(QStringLiteral("NoHay")));
        // The first host's engine heard nothing of it, and a freed host takes nothing down.
        QCOMPARE(value(*first, QStringLiteral("Cuenta")).toString(), QStringLiteral("3"));
        QVERIFY(value(*first, QStringLiteral("Falta")).toString().contains(QStringLiteral("NoHay")));
        // Freeing the first host leaves the second still working.
        first.reset();
        QVERIFY(value(*second, QStringLiteral("Falta")).toString().contains(QStringLiteral("NoHay")));
    }

    // ---- time limit

    // A routine that never ends, in script code or in a statement it sends through the list's
    // QueryMaster, is stopped at the limit, even when it catches errors, and the message names
    // the script and the routine; the same host and QueryMaster then run a normal routine.
    void routinePastTheLimitIsStopped_data()
    {
        // An empty body stands for the main-block case: the endless loop is then put in the main
        // block and ExecScript runs it.
        QTest::addColumn<QString>("body");
        QTest::newRow("bucle") << QStringLiteral("while (true) {}");
        QTest::newRow("bucle que captura") << QStringLiteral("for (;;) { try { while (true) {} } catch (e) {} }");
        QTest::newRow("consulta sin fin") << QStringLiteral("QueryMaster.SQL = '%1'; QueryMaster.Open();").arg(kEndlessQuery);
        QTest::newRow("consulta que captura")
            << QStringLiteral("QueryMaster.SQL = '%1'; for (;;) { try { QueryMaster.Open(); } catch (e) {} }").arg(kEndlessQuery);
        QTest::newRow("bloque principal") << QString();
    }

    void routinePastTheLimitIsStopped()
    {
        QFETCH(QString, body);
        // A 1-second limit, restored when the test leaves.
        const ScopedRoutineLimit limit(std::chrono::seconds(1));
        TKelDBFormListPrueba list(m_dm->FDConnectionLocal);
        const QString mainBlock = body.isEmpty() ? QStringLiteral("while (true) {}\n") : QString();
        auto h = host(mainBlock
                      + QStringLiteral("function FormShow(a) { %1 }\n"
                                       "function Normal() { QueryMaster.SQL = 'SELECT 7 AS N'; QueryMaster.Open();"
                                       " return QueryMaster.FieldByName('N').AsInteger; }")
                            .arg(body));
        // The list's QueryMaster is also exposed under its own name, so the routines use it
        // without the form.
        h->AddObject(QStringLiteral("QueryMaster"), list.QueryMaster);
        // The script name appears in the stop message.
        h->FS->setScriptName(QStringLiteral("TKelDBFormListPrueba.tms"));

        try {
            if (body.isEmpty())
                h->ExecScript(QString(), QString());
            else
                h->ExecScript(QStringLiteral("FormShow"), QStringLiteral("Tabla=PAISES, Clave=null"));
            QFAIL("the routine was not stopped");
        } catch (const tarvelo::script::ScriptStopped &stopped) {
            QCOMPARE(stopped.message(),
                     body.isEmpty()
                         ? QStringLiteral("El guion «TKelDBFormListPrueba.tms» se detuvo: el bloque principal tardó más de 1 segundo.")
                         : QStringLiteral("El guion «TKelDBFormListPrueba.tms» se detuvo: la rutina «FormShow» tardó más de 1 segundo."));
        }
        // The same host and QueryMaster work again after the stop.
        QCOMPARE(value(*h, QStringLiteral("Normal")).toInt(), 7);
        // The connection itself is not left interrupted.
        QCOMPARE(db().scalar(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c LIMIT 1000)"
                                            " SELECT count(*) FROM c"))
                     .toInt(),
                 1000);
    }

    // A routine that only grows, by the rows of an endless query it keeps or by a script array
    // filled forever, is stopped once the memory grew past the bound, before its time is up.
    void routineThatKeepsGrowingIsStopped_data()
    {
        QTest::addColumn<QString>("body");
        // Rows of a recursive query padded with 50 characters each, or strings pushed onto an
        // array forever; either way memory only grows.
        QTest::newRow("filas de una consulta sin fin")
            << QStringLiteral("QueryMaster.SQL = 'WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c)"
                              " SELECT x, printf(\\'%.50c\\', \\'x\\') AS relleno FROM c'; QueryMaster.Open();");
        QTest::newRow("lista del script") << QStringLiteral("var a = []; for (;;) a.push('relleno ' + a.length);");
    }

    void routineThatKeepsGrowingIsStopped()
    {
        QFETCH(QString, body);
        // Two minutes is well past the time the 64 MiB bound needs, so the memory bound stops the
        // routine first.
        const ScopedRoutineLimit limit(std::chrono::minutes(2));
        const ScopedMemoryLimit memory(64 * 1024 * 1024);
        TKelDBFormListPrueba list(m_dm->FDConnectionLocal);
        auto h = host(QStringLiteral("function Crece() { %1 }\n"
                                     "function Normal() { QueryMaster.SQL = 'SELECT 7 AS N'; QueryMaster.Open();"
                                     " return QueryMaster.FieldByName('N').AsInteger; }")
                          .arg(body));
        h->AddObject(QStringLiteral("QueryMaster"), list.QueryMaster);
        h->FS->setScriptName(QStringLiteral("TKelDBFormListPrueba.tms"));
        try {
            h->ExecScript(QStringLiteral("Crece"), QString());
            QFAIL("the routine was not stopped");
        } catch (const tarvelo::script::ScriptStopped &stopped) {
            QCOMPARE(stopped.message(),
                     QStringLiteral("El guion «TKelDBFormListPrueba.tms» se detuvo: la rutina «Crece» ocupó más de 64 MB de memoria."));
        }
        QCOMPARE(value(*h, QStringLiteral("Normal")).toInt(), 7);
    }

    // Past the limit, a statement the script's thread sends stops; one sent by another thread on
    // the same connection meanwhile (a pull) runs to its end.
    void onlyTheScriptsStatementsStop()
    {
        // A 500 ms limit, and a statement that counts to 200,000, long enough to be interrupted.
        const ScopedRoutineLimit limit(std::chrono::milliseconds(500));
        const QString finite =
            QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 200000) SELECT count(*) FROM c");
        QString onScriptThread, onOtherThread;
        auto h = host(QStringLiteral("function Esperar() { Esperar_(); }"));
        // A C++ function called from the script. It polls up to 600 times at 50 ms (30 s) until
        // the limit is passed, then runs the same statement first on another thread and then on
        // its own.
        h->FS->defineFunction(QStringLiteral("Esperar_"), 0, tarvelo::script::ScriptEngine::ResultKind::None,
                              [&](const QVariantList &) {
                                  for (int i = 0; i < 600 && !tarvelo::script::routinelimits::statementsMustStop(); ++i)
                                      std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                  std::thread other([&] { onOtherThread = db().scalar(finite).toString(); });
                                  other.join();
                                  try {
                                      onScriptThread = db().scalar(finite).toString();
                                  } catch (const std::exception &error) {
                                      onScriptThread = QString::fromUtf8(error.what());
                                  }
                                  return QVariant();
                              });
        // The routine as a whole ends stopped after the function returns.
        QVERIFY_THROWS_EXCEPTION(tarvelo::script::ScriptStopped, h->ExecScript(QStringLiteral("Esperar"), QString()));
        // The other thread's statement ran to its end; only the script thread's statement was
        // interrupted.
        QCOMPARE(onOtherThread, QStringLiteral("200000"));
        QVERIFY2(onScriptThread.contains(QStringLiteral("interrupt")), qPrintable(onScriptThread));
        // The connection answers normally afterwards.
        QCOMPARE(db().scalar(finite).toInt(), 200000);
    }

    // A statement a script sends on the live connection may make no value past the bound that
    // user SQL has, however much it asks for; the script is told in words, and nothing near what
    // it asked for is ever taken. The program's own statements, and those of other threads while
    // the script runs (a pull), still make values past it, and the script's values under it come.
    void scriptStatementsMakeNoValuePastTheBound_data()
    {
        QTest::addColumn<QString>("sql");
        // Each row asks for one value far past the 16 MB bound: 900,000,000 bytes, 20,000,000
        // characters, or 9,000,000 characters doubled by replace. The last row asks in a write
        // instead of a read.
        QTest::newRow("zeroblob") << "SELECT zeroblob(900000000) AS v";
        QTest::newRow("printf") << "SELECT printf('%.*c', 900000000, 'x') AS v";
        QTest::newRow("printf con ancho") << "SELECT printf('%*c', 900000000, 'x') AS v";
        QTest::newRow("format") << "SELECT format('%.*c', 20000000, 'x') AS v";
        QTest::newRow("replace") << "SELECT replace(printf('%.*c', 9000000, 'x'), 'x', 'xy') AS v";
        QTest::newRow("en una escritura") << "INSERT INTO GRANDES VALUES (zeroblob(20000000))";
    }

    void scriptStatementsMakeNoValuePastTheBound()
    {
        QFETCH(QString, sql);
        // GRANDES is recreated empty, so the count below shows whether the insert stored anything.
        db().exec(QStringLiteral("DROP TABLE IF EXISTS GRANDES; CREATE TABLE GRANDES (v)"));
        TKelDBFormListPrueba list(m_dm->FDConnectionLocal);
        // Two values of 20,000,000 each, both past the bound; the sum of their lengths is
        // 40,000,000.
        const QString largeValue = QStringLiteral("SELECT length(zeroblob(20000000)) + length(printf('%.*c', 20000000, 'x'))");
        qint64 onOtherThread = 0;
        auto h = host(QStringLiteral(
            "function Consulta(sql) { QueryMaster.SQL = sql; if (/^INSERT/.test(sql)) QueryMaster.ExecSQL(); else QueryMaster.Open(); }\n"
            "function Largo() { QueryMaster.SQL = \"SELECT length(printf('%.*c', 15000000, 'x')) AS N\"; QueryMaster.Open();"
            " return QueryMaster.FieldByName('N').AsInteger; }\n"
            "function MientrasOtroHilo() { return OtroHilo_(); }"));
        h->AddObject(QStringLiteral("QueryMaster"), list.QueryMaster);
        h->FS->defineFunction(QStringLiteral("OtroHilo_"), 0, tarvelo::script::ScriptEngine::ResultKind::None,
                              [&](const QVariantList &) {
                                  // The statement is sent from another thread while the script's
                                  // routine runs.
                                  std::thread other([&] { onOtherThread = db().scalar(largeValue).toLongLong(); });
                                  other.join();
                                  return QVariant();
                              });

        // Measures how much resident memory grows while the refused statement runs.
        ResidentPeak peak;
        try {
            h->ExecScript(QStringLiteral("Consulta"), sql);
            QFAIL("the statement ran");
        } catch (const ScriptError &e) {
            QCOMPARE(e.message(), QStringLiteral("La consulta se ha detenido: un valor supera el tamaño máximo de 16 MB."));
        }
        const qint64 growth = peak.growthMb();
        // Growth under 100 MiB shows that nothing near the requested size was ever allocated.
        QVERIFY2(growth < 100, qPrintable(QString::number(growth)));
        QCOMPARE(db().scalar(QStringLiteral("SELECT count(*) FROM GRANDES")).toInt(), 0);

        // 15,000,000 characters is under the bound, so the script gets it.
        QCOMPARE(value(*h, QStringLiteral("Largo")).toInt(), 15000000);
        h->ExecScript(QStringLiteral("MientrasOtroHilo"), QString());
        // The other thread's statement is not bound: 20,000,000 + 20,000,000 = 40,000,000.
        QCOMPARE(onOtherThread, 40000000);
        // The program's own statement on the same connection is not bound either.
        QCOMPARE(db().scalar(largeValue).toLongLong(), 40000000);
    }

    // What a script keeps in its variables between calls counts against the memory bound. A
    // routine that keeps more at each call is stopped once the script holds more than the bound,
    // with the message; what it kept is given back and the script starts afresh, so the next call
    // runs as on a newly compiled script.
    void whatAScriptKeepsBetweenCallsIsBounded_data()
    {
        QTest::addColumn<QString>("declaration");
        // The kept array is either a declared script variable or an implicit global made by the
        // first assignment.
        QTest::newRow("variable del guion") << "var guardado;\n";
        QTest::newRow("variable global") << QString();
    }

    void whatAScriptKeepsBetweenCallsIsBounded()
    {
        QFETCH(QString, declaration);
        // A long time limit, so only the 64 MiB bound stops the routine.
        const ScopedRoutineLimit time(std::chrono::minutes(2));
        const ScopedMemoryLimit memory(64 * 1024 * 1024);
        auto h = host(declaration
                      + QStringLiteral(
                          "function Guardar() { if (typeof guardado === 'undefined' || !guardado) guardado = [];"
                          " guardado.push('x'.repeat(10 * 1024 * 1024)); return guardado.length; }\n"
                          "function Cuantos() { return typeof guardado === 'undefined' || !guardado ? 0 : guardado.length; }"));
        h->FS->setScriptName(QStringLiteral("TKelDBFormListPrueba.tms"));

        ResidentPeak peak;
        int kept = 0;
        QString told;
        // At most 10 calls, ending at the first stop. After three calls 60 MB is kept and the
        // fourth passes 64 MB, so 2 or 3 calls succeed.
        for (int call = 0; call < 10 && told.isEmpty(); ++call) {
            try {
                h->ExecScript(QStringLiteral("Guardar"), QString());
                ++kept;
            } catch (const tarvelo::script::ScriptStopped &stopped) {
                told = stopped.message();
            }
        }
        const qint64 growth = peak.growthMb();
        QCOMPARE(told, QStringLiteral("El guion «TKelDBFormListPrueba.tms» se detuvo: la rutina «Guardar» ocupó más de 64 MB de memoria."));
        // 20 MB at each call: stopped at the call that passed 64 MB.
        QVERIFY2(kept >= 2 && kept <= 3, qPrintable(QString::number(kept)));
        // The bound is 64 MiB plus two calls of 20 MiB plus 32 MiB of slack, 136 MiB in all.
        QVERIFY2(growth < 64 + 2 * 20 + 32, qPrintable(QString::number(growth)));
        // After the stop, what the script holds is given back: less than 1 MiB stays.
        QVERIFY2(h->FS->keptBytes() < (1 << 20), qPrintable(QString::number(h->FS->keptBytes())));
        // The script starts afresh: nothing is kept, and the next Guardar call starts a new array
        // of length 1.
        QCOMPARE(value(*h, QStringLiteral("Cuantos")).toInt(), 0);
        QCOMPARE(value(*h, QStringLiteral("Guardar")).toInt(), 1);
    }

    // A script keeps its variables from one call to the next, globals included, and so does one
    // that keeps a large value it replaces at each call: only what it holds counts, not what it
    // let go and the engine has not collected yet.
    void aScriptKeepsItsVariablesBetweenCalls()
    {
        const ScopedMemoryLimit memory(64 * 1024 * 1024);
        // total is assigned without var, so it is an implicit global.
        auto h = host(QStringLiteral(
            "var veces, nombres;\n"
            "function Contar(n) { veces = (veces || 0) + 1; (nombres = nombres || []).push(n);"
            " total = (typeof total === 'undefined' ? 0 : total) + n.length; return veces + ':' + total; }\n"
            "function Reemplazar(n) { ultimo = n + 'x'.repeat(8 * 1024 * 1024); return ultimo.length; }\n"
            "function Estado() { return nombres.join(',') + '|' + ultimo.charAt(0); }"));
        QString last;
        // Names cycle n1, n2, n0, each 2 characters long: 50 calls give veces 50 and total 100.
        for (int call = 1; call <= 50; ++call)
            last = value(*h, QStringLiteral("Contar"), {QStringLiteral("n%1").arg(call % 3)}).toString();
        QCOMPARE(last, QStringLiteral("50:100"));
        // Each of the 12 calls replaces ultimo with 8 MiB characters plus one digit; the last
        // call's text starts with 11 % 10 = 1.
        for (int call = 0; call < 12; ++call)
            QCOMPARE(value(*h, QStringLiteral("Reemplazar"), {QString::number(call % 10)}).toInt(), 8 * 1024 * 1024 + 1);
        QVERIFY(value(*h, QStringLiteral("Estado")).toString().startsWith(QStringLiteral("n1,n2,n0,n1")));
        QVERIFY(value(*h, QStringLiteral("Estado")).toString().endsWith(QStringLiteral("|1")));
        // Only the latest string counts, not the ones replaced and not yet collected.
        QVERIFY2(h->FS->keptBytes() < 24 * 1024 * 1024, qPrintable(QString::number(h->FS->keptBytes())));
    }

    // The time a user takes to answer a script's question is not the script's.
    void waitingForTheUserIsNotCounted()
    {
        // Two questions of 900 ms each take 1.8 s, far past the 300 ms limit, yet the routine is
        // not stopped.
        const ScopedRoutineLimit limit(std::chrono::milliseconds(300));
        auto slow = std::make_unique<SlowDialogs>(std::chrono::milliseconds(900));
        SlowDialogs *dialogs = slow.get();
        // setDialogs takes ownership and returns the previous dialogs; the raw pointer is kept
        // only to queue answers.
        auto previous = tarvelo::ui::setDialogs(std::move(slow));
        auto h = host(QStringLiteral("function Pregunta() { return kelMsg('¿Seguro?', 0, null) + kelMsg('Hecho', 1, null); }"));
        dialogs->answer(ModalResult::Yes);
        dialogs->answer(ModalResult::Ok);
        const QJSValue answer = value(*h, QStringLiteral("Pregunta"));
        // The previous dialogs are put back before the check, so a failing check cannot leave the
        // slow ones in place.
        tarvelo::ui::setDialogs(std::move(previous));
        // Yes (6) plus Ok (1) gives 7.
        QCOMPARE(answer.toInt(), 7);
    }

    void stringListsFromScripts()
    {
        auto h = host(QStringLiteral(
            "function Lista() { var s = new TStringList(); s.Add('FormShow'); var i = s.Add('Tabla=X, Clave=1');"
            " var t = TStringList.Create(); t.Text = s.Text; t.Add('otra');"
            " return [i, s.Count, s.Strings(0), t.Count, t.Strings(2), JSON.stringify(s.Text), t.ClassName()].join('|'); }\n"
            "function FueraDeRango() { var s = new TStringList(); try { s.Strings(3); return 'sin error'; } catch (e) { return 'error'; } }\n"
            "function Usar(l) { l.Add('desde el script'); return l.Count; }"));
        // Add returns the new line's index, so the second Add gives 1. Text ends every line with
        // CRLF. Create builds a list just as new does.
        QCOMPARE(value(*h, QStringLiteral("Lista")).toString(),
                 QStringLiteral("1|2|FormShow|3|otra|\"FormShow\\r\\nTabla=X, Clave=1\\r\\n\"|TStringList"));
        // Reading past the last line raises an error the script can catch.
        QCOMPARE(value(*h, QStringLiteral("FueraDeRango")).toString(), QStringLiteral("error"));

        tarvelo::script::StringList request;
        request.setText(QStringLiteral("DataChange\r\nDataSet=X, Field=Y\r\n"));
        QCOMPARE(request.Count(), 2);
        // The C++ list passed to the script is the same object the script adds to, so C++ then
        // sees a third line.
        QCOMPARE(value(*h, QStringLiteral("Usar"), {h->FS->toScriptValue(&request)}).toInt(), 3);
        QCOMPARE(request.Strings(2), QStringLiteral("desde el script"));
        QCOMPARE(tarvelo::component::componentClassName(&request), QStringLiteral("TStringList"));
    }
};

// A hand-written main, so that CatchingApplication is the application instance that
// routineErrorInCloseQueryKeepsTheFormOpen casts to.
int main(int argc, char **argv)
{
    CatchingApplication app(argc, argv);
    TestScriptHost test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_scripthost.moc"
