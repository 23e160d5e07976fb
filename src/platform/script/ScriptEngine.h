#pragma once

#include <QHash>
#include <QJSValue>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QJSEngine;

namespace tarvelo::script {

class FunctionBridge;

// One script engine instance: JavaScript on a QJSEngine of its own, the registrations of its
// host and one script text.
//
// Script text. A script is a program of routines (function declarations) and a main block (its
// top-level statements). Compiling checks the text and prepares the script's scope — routines
// exist, script variables are declared but not yet set — without running any of it. The main
// block runs only when asked (runMain); routines run when called (callRoutine), in the script's
// scope, so script variables keep their values from one call to the next. Running the main block
// again starts from a fresh scope, as right after compiling. A text that has not been compiled
// is compiled by the first run or call. (The text becomes the body of a generator function, so
// `yield` is a reserved word in it.)
//
// Registrations. Classes, objects, constants and host functions are globals of the engine; they
// stay when the script text is cleared or replaced. Objects handed to scripts (registered, or
// returned by a member or a host function) show their Qt properties, invokable methods and slots
// and stay owned by C++: the engine never deletes them. Objects a script creates with `new`
// belong to the engine.
//
// Errors. What the engine raises while compiling or running reaches the caller as ScriptError
// with its message and line. A C++ exception must never cross the engine (it would end the
// program): host functions run guarded, and their exceptions become script errors that the
// script can catch and that otherwise end the run with a ScriptError.
//
// Bounds. Every run of script code (the main block, a routine, a function value) is watched
// (RoutineLimits.h): one that runs too long or grows the memory too much is stopped, with the
// statements it sends, and ends with ScriptStopped naming the script (scriptName), the routine
// and the bound. The memory bound counts what the script keeps between its runs too (its
// variables, measured on the engine's heap once a run is over) together with what a run grows
// by; a run that leaves the script holding more than the bound ends with ScriptStopped as well.
// Past the memory bound the script starts afresh, as right after compiling: the variables and
// globals it made are dropped and their memory given back; registrations stay. The engine runs
// later code as usual.
//
// Threads: one thread, the one that created the engine.
class ScriptEngine : public QObject {
    Q_OBJECT

public:
    enum class ClassMode {
        Add,     // an existing definition of the name stays
        Replace, // this definition takes the place of an existing one
    };

    // What a host function declares it returns (for introspection; the function's value is
    // what it returns).
    enum class ResultKind { None, Integer, Real, Text, Boolean, DateTime, Object, Variant };

    // A host function: gets the arguments the script passed (as many as it passed, as
    // QVariants; objects as QObject*) and returns the script's value; an invalid QVariant gives
    // undefined. It may throw: the exception becomes a script error.
    using NativeFunction = std::function<QVariant(const QVariantList &args)>;

    struct FunctionInfo {
        QString name;
        int argCount = 0;        // declared arguments
        int defaultArgCount = 0; // of those, how many at the end are optional
        ResultKind result = ResultKind::None;
    };

    explicit ScriptEngine(QObject *parent = nullptr);
    ~ScriptEngine() override;

    QJSEngine &jsEngine() const { return *m_js; }
    // The ScriptEngine of a QJSEngine made by this class, else nullptr.
    static ScriptEngine *fromJsEngine(const QJSEngine *engine);
    // The ScriptEngine that `object` was first handed to (Qt keeps that one engine per object,
    // even when several have it), else nullptr. To report an error of a call a script made, use
    // running() instead: it is the engine that made the call.
    static ScriptEngine *of(const QObject *object);
    // The engine whose script is running the current call on this thread (the innermost one when
    // runs nest), else nullptr.
    static ScriptEngine *running();

    // ---- registrations

    // Makes a class known to scripts under `name` (default: the class's own name): a global
    // holding the class's meta-object, which gives its enums and, for a class with an invokable
    // constructor, `new Name(...)` and `Name.Create(...)`. With `withAncestors`, every base class
    // is defined too, each under its own name, in Add mode. Names that are not identifiers are
    // skipped.
    void defineClass(const QMetaObject *metaObject, const QString &name = {},
                     ClassMode mode = ClassMode::Add, bool withAncestors = false);
    // The class defined under `name`, or nullptr.
    const QMetaObject *definedClass(const QString &name) const;
    QStringList classNames() const; // in definition order

    // `object` becomes the global `name` (null: the global holds null).
    void addObject(const QString &name, QObject *object);
    // A read-only global.
    void addConstant(const QString &name, const QJSValue &value);

    // A global function `name` whose `length` is argCount; the last defaultArgCount arguments
    // are optional. Calls with fewer or more arguments still reach `function`, which sees how
    // many were passed.
    void defineFunction(const QString &name, int argCount, ResultKind result, NativeFunction function,
                        int defaultArgCount = 0);
    std::optional<FunctionInfo> functionInfo(const QString &name) const;
    QList<FunctionInfo> functions() const; // in definition order

    // ---- script text

    // The name the user knows the script by (its SCRIPTS name), for messages.
    QString scriptName() const { return m_scriptName; }
    void setScriptName(const QString &name) { m_scriptName = name; }

    QString sourceCode() const { return m_source; }
    // Sets the script text; compiled code of an earlier text is discarded.
    void setSourceCode(const QString &source);
    // Discards the script text and its compiled code; registrations stay.
    void clearScript();

    // Compiles the script text. Throws ScriptError for a text the engine rejects (message and
    // line of the first error). Returns false, without an error, for a text that parses only
    // when read together with the code around it (one that closes the script's own scope);
    // true when compiled.
    bool compile();
    bool isCompiled() const { return m_compiled; }

    // ---- running

    // Runs the main block; throws ScriptError (also when the text does not compile).
    QJSValue runMain();
    // Calls the script's routine `name` with `args` and returns its value. Throws ScriptError
    // when the script defines no such routine (registrations and built-ins are not routines) or
    // when the routine raises an error.
    QJSValue callRoutine(const QString &name, const QJSValueList &args = {});
    bool hasRoutine(const QString &name);
    // Calls a function value that the script handed over (an event handler, say).
    QJSValue callFunction(const QJSValue &function, const QJSValueList &args = {});

    // True while a script runs on this engine (a host function or a member called by a script
    // is running).
    bool isRunning() const { return m_runDepth > 0; }
    // What the script kept when its last run was over, in bytes of the engine's heap beyond what
    // it held once the script was compiled.
    std::int64_t keptBytes() const { return m_kept; }

    // ---- values

    // The script value of `object`, kept owned by C++ (unless the script made it).
    QJSValue toScriptValue(QObject *object);
    // The script value of `value`; QObject pointers as toScriptValue(QObject*), an invalid
    // variant as undefined.
    QJSValue toScriptValue(const QVariant &value);
    // An object { Value: value }: how an argument passed by reference reaches a routine (the
    // routine changes its Value).
    QJSValue newReference(const QJSValue &value);

    // Raises an Error with `message` in this engine's running script (for C++ called by a script,
    // which must not throw); the script can catch it, else its run ends with it.
    void throwScriptError(const QString &message);

private:
    friend class FunctionBridge;

    struct Definition {
        FunctionInfo info;
        NativeFunction function;
    };

    QJSValue invokeNative(int id, const QJSValue &args);
    void ensureCompiled();
    void instantiateScope();
    // `routine` names the code for a ScriptStopped (empty: the main block). Taken by value, so
    // that what the stopped code held can be let go before the call returns. Without
    // `countKept`, what the script keeps is not measured (for the step that makes its scope).
    QJSValue guardedCall(QJSValue function, QJSValue self, const QJSValueList &args, const QString &routine,
                         bool countKept = true);
    QJSValue findRoutine(const QString &name);
    std::int64_t heldSinceCompiled() const;
    bool keepsWithinTheBound();
    void dropScriptState();
    void discardStrayError();
    [[noreturn]] void fail(const QJSValue &error);
    void setGlobal(const QString &name, const QJSValue &value);

    QJSEngine *m_js = nullptr;                  // child of this object
    std::unique_ptr<FunctionBridge> m_bridge;
    QJSValue m_bridgeValue;
    QJSValue m_invoker;       // runs a function inside try/catch
    QJSValue m_functionMaker; // builds a global host function
    QJSValue m_defineConstant;
    QJSValue m_addCreate;

    QList<Definition> m_functions;
    QList<QPair<QString, const QMetaObject *>> m_classes;

    QString m_scriptName;
    QString m_source;
    bool m_compiled = false;
    QJSValue m_factory;   // the compiled script: a generator function
    QJSValue m_scope;     // its scope's handle: { find(name) }
    QJSValue m_generator; // the running instance; its next step runs the main block
    bool m_mainRan = false;
    int m_runDepth = 0;

    QSet<QString> m_ownGlobals;         // globals that are not the script's: built-ins, registrations
    std::int64_t m_heapWhenCompiled = 0; // the engine's heap right after the last compile
    std::int64_t m_kept = 0;             // see keptBytes()
};

} // namespace tarvelo::script
