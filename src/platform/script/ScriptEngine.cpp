#include "platform/script/ScriptEngine.h"

#include "platform/script/EngineHeap.h"
#include "platform/script/FunctionBridge.h"
#include "platform/script/RoutineLimits.h"
#include "platform/script/ScriptError.h"

#include <QJSEngine>
#include <QJSValueIterator>
#include <QMetaClassInfo>
#include <QMetaObject>
#include <QRegularExpression>

#include <algorithm>

namespace tarvelo::script {

namespace {

// The script is compiled as the body of a generator function. Its first step hands out a finder
// that reads a name in the script's scope, then stops before the main block; the next step runs
// the main block. So routines are declared (hoisted) and reachable without any of the script
// having run. The prologue shares the first line with the script, so line numbers match.
const QString kScopeParameter = QStringLiteral("__tarveloScope");
const QString kPrologue =
    QStringLiteral("__tarveloScope.find = function (__tarveloName) { return eval(__tarveloName); }; yield; ");
const QString kParsedMarker = QStringLiteral("__tarvelo_parsed__");
const QString kFileName = QStringLiteral("script");

// Qt 6.4's QJSValue::call hands back a thrown value as if it were the result; running every call
// inside try/catch tells the two apart.
const char kInvoker[] =
    "(function (f, self, args) {"
    " try { return { ok: true, value: f.apply(self, args) }; }"
    " catch (e) { return { ok: false, error: e }; } })";

const char kFunctionMaker[] =
    "(function (bridge, id, name, count) {"
    " var f = function () { return bridge.invoke(id, Array.prototype.slice.call(arguments)); };"
    " Object.defineProperty(f, 'name', { value: name });"
    " Object.defineProperty(f, 'length', { value: count });"
    " return f; })";

const char kConstantMaker[] =
    "(function (g, name, value) {"
    " Object.defineProperty(g, name, { value: value, writable: false, enumerable: true, configurable: true });"
    " })";

const char kCreateMaker[] =
    "(function (C) { C.Create = function () { return Reflect.construct(C, arguments); }; return C; })";

bool isIdentifier(const QString &name)
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_$][A-Za-z0-9_$]*$"));
    return identifier.match(name).hasMatch();
}

// The name a class goes by: the system's class name it declares itself, else Qt's.
QString ownClassName(const QMetaObject *meta)
{
    const int index = meta->indexOfClassInfo("DelphiClass");
    if (index >= meta->classInfoOffset())
        return QString::fromLatin1(meta->classInfo(index).value());
    return QString::fromLatin1(meta->className());
}

thread_local ScriptEngine *t_running = nullptr;

// Marks the engine as running for the length of a call into the script, and as the engine that
// errors of the calls the script makes belong to.
class RunScope {
public:
    RunScope(ScriptEngine *engine, int &depth) : m_depth(depth), m_previous(t_running)
    {
        ++m_depth;
        t_running = engine;
    }
    ~RunScope()
    {
        --m_depth;
        t_running = m_previous;
    }
    RunScope(const RunScope &) = delete;
    RunScope &operator=(const RunScope &) = delete;

private:
    int &m_depth;
    ScriptEngine *m_previous;
};

} // namespace

ScriptEngine::ScriptEngine(QObject *parent)
    : QObject(parent), m_js(new QJSEngine(this)), m_bridge(std::make_unique<FunctionBridge>(this))
{
    m_js->installExtensions(QJSEngine::ConsoleExtension);
    QJSEngine::setObjectOwnership(m_bridge.get(), QJSEngine::CppOwnership);
    m_bridgeValue = m_js->newQObject(m_bridge.get());
    m_invoker = m_js->evaluate(QString::fromLatin1(kInvoker));
    m_functionMaker = m_js->evaluate(QString::fromLatin1(kFunctionMaker));
    m_defineConstant = m_js->evaluate(QString::fromLatin1(kConstantMaker));
    m_addCreate = m_js->evaluate(QString::fromLatin1(kCreateMaker));
    Q_ASSERT(m_invoker.isCallable() && m_functionMaker.isCallable() && m_defineConstant.isCallable()
             && m_addCreate.isCallable());
    for (QJSValueIterator it(m_js->globalObject()); it.hasNext();) {
        it.next();
        m_ownGlobals.insert(it.name());
    }
}

ScriptEngine::~ScriptEngine()
{
    // Script values go before the engine they live in.
    m_bridgeValue = m_invoker = m_functionMaker = m_defineConstant = m_addCreate = QJSValue();
    m_factory = m_scope = m_generator = QJSValue();
    delete m_js;
    m_js = nullptr;
}

ScriptEngine *ScriptEngine::fromJsEngine(const QJSEngine *engine)
{
    return engine ? qobject_cast<ScriptEngine *>(engine->parent()) : nullptr;
}

ScriptEngine *ScriptEngine::of(const QObject *object)
{
    return object ? fromJsEngine(qjsEngine(object)) : nullptr;
}

ScriptEngine *ScriptEngine::running()
{
    return t_running;
}

// ---- registrations

void ScriptEngine::defineClass(const QMetaObject *metaObject, const QString &name, ClassMode mode,
                               bool withAncestors)
{
    if (!metaObject)
        return;
    const QString className = name.isEmpty() ? ownClassName(metaObject) : name;
    if (isIdentifier(className)) {
        qsizetype existing = -1;
        for (qsizetype i = 0; i < m_classes.size(); ++i) {
            if (m_classes.at(i).first == className)
                existing = i;
        }
        if (existing < 0 || mode == ClassMode::Replace) {
            QJSValue value = m_js->newQMetaObject(metaObject);
            if (metaObject->constructorCount() > 0)
                value = m_addCreate.call({value});
            setGlobal(className, value);
            if (existing >= 0)
                m_classes[existing].second = metaObject;
            else
                m_classes.append({className, metaObject});
        }
    }
    if (withAncestors) {
        for (const QMetaObject *base = metaObject->superClass(); base; base = base->superClass())
            defineClass(base, {}, ClassMode::Add, false);
    }
}

const QMetaObject *ScriptEngine::definedClass(const QString &name) const
{
    for (const auto &entry : m_classes) {
        if (entry.first == name)
            return entry.second;
    }
    return nullptr;
}

QStringList ScriptEngine::classNames() const
{
    QStringList names;
    for (const auto &entry : m_classes)
        names << entry.first;
    return names;
}

void ScriptEngine::addObject(const QString &name, QObject *object)
{
    setGlobal(name, toScriptValue(object));
}

void ScriptEngine::addConstant(const QString &name, const QJSValue &value)
{
    m_ownGlobals.insert(name);
    m_defineConstant.call({m_js->globalObject(), name, value});
}

void ScriptEngine::defineFunction(const QString &name, int argCount, ResultKind result,
                                  NativeFunction function, int defaultArgCount)
{
    Definition definition{{name, argCount, defaultArgCount, result}, std::move(function)};
    qsizetype id = -1;
    for (qsizetype i = 0; i < m_functions.size(); ++i) {
        if (m_functions.at(i).info.name == name)
            id = i;
    }
    if (id >= 0) {
        m_functions[id] = std::move(definition);
    } else {
        id = m_functions.size();
        m_functions.append(std::move(definition));
    }
    setGlobal(name, m_functionMaker.call({m_bridgeValue, int(id), name, argCount}));
}

std::optional<ScriptEngine::FunctionInfo> ScriptEngine::functionInfo(const QString &name) const
{
    for (const auto &definition : m_functions) {
        if (definition.info.name == name)
            return definition.info;
    }
    return std::nullopt;
}

QList<ScriptEngine::FunctionInfo> ScriptEngine::functions() const
{
    QList<FunctionInfo> infos;
    for (const auto &definition : m_functions)
        infos << definition.info;
    return infos;
}

QJSValue ScriptEngine::invokeNative(int id, const QJSValue &args)
{
    if (id < 0 || id >= m_functions.size())
        return QJSValue(QJSValue::UndefinedValue);
    // A copy: the function may define further functions meanwhile.
    const NativeFunction function = m_functions.at(id).function;
    QVariantList values;
    const int count = args.property(QStringLiteral("length")).toInt();
    for (int i = 0; i < count; ++i) {
        const QJSValue arg = args.property(quint32(i));
        values << (arg.isQObject() ? QVariant::fromValue(arg.toQObject()) : arg.toVariant());
    }
    RunScope scope(this, m_runDepth);
    try {
        return toScriptValue(function(values));
    } catch (const std::exception &error) {
        throwScriptError(QString::fromUtf8(error.what()));
    } catch (...) {
        throwScriptError(QStringLiteral("Error desconocido en %1").arg(m_functions.at(id).info.name));
    }
    return QJSValue(QJSValue::UndefinedValue);
}

// ---- script text

void ScriptEngine::setSourceCode(const QString &source)
{
    clearScript();
    m_source = source;
}

void ScriptEngine::clearScript()
{
    m_source.clear();
    m_compiled = false;
    m_mainRan = false;
    m_factory = m_scope = m_generator = QJSValue();
}

bool ScriptEngine::compile()
{
    discardStrayError();
    m_compiled = false;
    m_mainRan = false;
    m_factory = m_scope = m_generator = QJSValue();

    const QString body = kPrologue + m_source;
    const QString function = QStringLiteral("(function* (%1) {").arg(kScopeParameter) + body
                             + QStringLiteral("\n})");

    // Parsing only: the leading throw ends the program before anything in it runs.
    const QJSValue parsed =
        m_js->evaluate(QStringLiteral("throw '%1'; ").arg(kParsedMarker) + function, kFileName, 1);
    if (m_js->hasError())
        m_js->catchError();
    if (!(parsed.isString() && parsed.toString() == kParsedMarker)) {
        // The end of the text shows as the line that closes the function around it.
        const int lines = int(m_source.count(QLatin1Char('\n'))) + 1;
        QJSValue error = parsed;
        if (error.isObject() && error.property(QStringLiteral("lineNumber")).toInt() > lines)
            error.setProperty(QStringLiteral("lineNumber"), lines);
        fail(error);
    }

    // A text that closes the function around it parses above and yet is no script: it must
    // also stand as a function body on its own.
    const QJSValue generatorConstructor =
        m_js->evaluate(QStringLiteral("Object.getPrototypeOf(function* () {}).constructor"));
    const QJSValue alone = m_invoker.call(
        {generatorConstructor, QJSValue(), m_js->toScriptValue(QStringList{kScopeParameter, body})});
    if (!alone.property(QStringLiteral("ok")).toBool())
        return false;

    m_factory = m_js->evaluate(function, kFileName, 1);
    if (m_js->hasError())
        m_js->catchError();
    if (m_factory.isError() || !m_factory.isCallable())
        fail(m_factory);
    instantiateScope();
    m_compiled = true;
    // What the engine holds now is the registrations and the compiled script, not the script's.
    m_js->collectGarbage();
    m_heapWhenCompiled = engineHeapBytes(*m_js);
    m_kept = 0;
    return true;
}

void ScriptEngine::instantiateScope()
{
    m_scope = m_js->newObject();
    m_generator = guardedCall(m_factory, QJSValue(), {m_scope}, {}, false);
    guardedCall(m_generator.property(QStringLiteral("next")), m_generator, {}, {}, false);
    m_mainRan = false;
}

void ScriptEngine::ensureCompiled()
{
    if (!m_compiled && !compile())
        throw ScriptError(QStringLiteral("El script no se ha podido compilar"));
}

// ---- running

QJSValue ScriptEngine::runMain()
{
    ensureCompiled();
    if (m_mainRan)
        instantiateScope();
    m_mainRan = true;
    const QJSValue step = guardedCall(m_generator.property(QStringLiteral("next")), m_generator, {}, {});
    return step.property(QStringLiteral("value"));
}

QJSValue ScriptEngine::findRoutine(const QString &name)
{
    if (!isIdentifier(name))
        return QJSValue();
    ensureCompiled();
    discardStrayError();
    const QJSValue outcome = m_invoker.call(
        {m_scope.property(QStringLiteral("find")), m_scope, m_js->toScriptValue(QStringList{name})});
    if (m_js->hasError())
        m_js->catchError();
    if (!outcome.property(QStringLiteral("ok")).toBool())
        return QJSValue();
    const QJSValue found = outcome.property(QStringLiteral("value"));
    // Built-ins and registrations are reachable from the script's scope too, but they are not
    // routines of the script.
    if (!found.isCallable() || m_js->globalObject().property(name).strictlyEquals(found))
        return QJSValue();
    return found;
}

bool ScriptEngine::hasRoutine(const QString &name)
{
    return findRoutine(name).isCallable();
}

QJSValue ScriptEngine::callRoutine(const QString &name, const QJSValueList &args)
{
    QJSValue routine = findRoutine(name);
    if (!routine.isCallable())
        throw ScriptError(QStringLiteral("El script no tiene la rutina %1").arg(name), 0,
                          QStringLiteral("ReferenceError"));
    return guardedCall(std::move(routine), QJSValue(), args, name);
}

QJSValue ScriptEngine::callFunction(const QJSValue &function, const QJSValueList &args)
{
    if (!function.isCallable())
        throw ScriptError(QStringLiteral("%1 no es una rutina").arg(function.toString()), 0,
                          QStringLiteral("TypeError"));
    const QString name = function.property(QStringLiteral("name")).toString();
    return guardedCall(function, QJSValue(), args, name.isEmpty() ? QStringLiteral("(anónima)") : name);
}

QJSValue ScriptEngine::guardedCall(QJSValue function, QJSValue self, const QJSValueList &args,
                                   const QString &routine, bool countKept)
{
    QJSValue array = m_js->newArray(uint(args.size()));
    for (int i = 0; i < args.size(); ++i)
        array.setProperty(quint32(i), args.at(i));
    discardStrayError();
    using routinelimits::Limit;
    // What the script keeps is counted by the run of this engine that no other run of it holds.
    const bool outermost = m_runDepth == 0;
    QJSValue outcome;
    Limit passed = Limit::None;
    {
        RunScope scope(this, m_runDepth);
        routinelimits::Run run(*m_js, outermost ? m_kept : 0);
        outcome = m_invoker.call({function, self, array});
        passed = run.passed();
    }
    // An interrupted engine hands back its own error instead of the wrapper's outcome. Code
    // that finished just as it passed a bound keeps its result, unless it left the script
    // holding more than the memory bound.
    const bool finished = outcome.property(QStringLiteral("ok")).toBool() && !m_js->hasError();
    const bool stopped = passed != Limit::None && !finished;
    const bool stoppedForMemory = stopped && passed == Limit::Memory;
    const bool keptTooMuch = outermost && countKept && !stoppedForMemory && !keepsWithinTheBound();
    if (stopped || keptTooMuch) {
        if (m_js->hasError())
            m_js->catchError();
        outcome = function = self = array = QJSValue();
        if (stoppedForMemory || keptTooMuch) {
            // What the stopped code had built is no longer reachable: give it back now, and
            // what the script kept with it once no other run of this engine goes on.
            if (outermost)
                dropScriptState();
            else
                m_js->collectGarbage();
        }
        throw ScriptStopped(m_scriptName, routine, stopped ? passed : Limit::Memory);
    }
    if (m_js->hasError())
        fail(m_js->catchError());
    if (!outcome.property(QStringLiteral("ok")).toBool())
        fail(outcome.property(QStringLiteral("error")));
    return outcome.property(QStringLiteral("value"));
}

std::int64_t ScriptEngine::heldSinceCompiled() const
{
    return std::max<std::int64_t>(0, engineHeapBytes(*m_js) - m_heapWhenCompiled);
}

// Measures what the script keeps now that a run is over; false when that passes the memory bound.
bool ScriptEngine::keepsWithinTheBound()
{
    const std::int64_t limit = routinelimits::memoryLimit();
    m_kept = heldSinceCompiled();
    // Garbage the engine has not collected yet is not kept by the script; once the figure
    // matters, the engine collects it before what is left counts.
    if (m_kept > limit / 4) {
        m_js->collectGarbage();
        m_kept = heldSinceCompiled();
    }
    return m_kept <= limit;
}

// The script starts afresh, as right after compiling: the globals it made and the variables of
// its scope go, and the engine gives their memory back. Registrations stay.
void ScriptEngine::dropScriptState()
{
    QJSValue global = m_js->globalObject();
    QStringList made;
    for (QJSValueIterator it(global); it.hasNext();) {
        it.next();
        if (!m_ownGlobals.contains(it.name()))
            made << it.name();
    }
    // The value is cleared first: the engine may keep a deleted property's last value.
    for (const QString &name : std::as_const(made)) {
        global.setProperty(name, QJSValue());
        global.deleteProperty(name);
    }
    m_scope = m_generator = QJSValue();
    m_js->collectGarbage();
    m_kept = 0;
    if (m_compiled)
        instantiateScope();
}

// An error reported to this engine while it was not running (by a member that a script of
// another engine called) stays pending and would end the next run here: it belongs to no run of
// this engine, so it is dropped. Within a run of this engine it is left alone.
void ScriptEngine::discardStrayError()
{
    if (m_runDepth == 0 && m_js->hasError())
        m_js->catchError();
}

void ScriptEngine::fail(const QJSValue &error)
{
    if (error.isObject() && error.hasProperty(QStringLiteral("message"))) {
        throw ScriptError(error.property(QStringLiteral("message")).toString(),
                          error.property(QStringLiteral("lineNumber")).toInt(),
                          error.property(QStringLiteral("name")).toString());
    }
    throw ScriptError(error.toString());
}

void ScriptEngine::throwScriptError(const QString &message)
{
    m_js->throwError(QJSValue::GenericError, message);
}

// ---- values

void ScriptEngine::setGlobal(const QString &name, const QJSValue &value)
{
    m_ownGlobals.insert(name);
    m_js->globalObject().setProperty(name, value);
}

QJSValue ScriptEngine::toScriptValue(QObject *object)
{
    if (!object)
        return QJSValue(QJSValue::NullValue);
    // Objects the script made stay the engine's; everything else is C++'s to free.
    if (QJSEngine::objectOwnership(object) != QJSEngine::JavaScriptOwnership)
        QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
    return m_js->newQObject(object);
}

QJSValue ScriptEngine::toScriptValue(const QVariant &value)
{
    if (!value.isValid())
        return QJSValue(QJSValue::UndefinedValue);
    if (value.metaType().flags().testFlag(QMetaType::PointerToQObject))
        return toScriptValue(value.value<QObject *>());
    return m_js->toScriptValue(value);
}

QJSValue ScriptEngine::newReference(const QJSValue &value)
{
    QJSValue reference = m_js->newObject();
    reference.setProperty(QStringLiteral("Value"), value);
    return reference;
}

} // namespace tarvelo::script

namespace tarvelo::script {

QJSValue FunctionBridge::invoke(int id, const QJSValue &args)
{
    return m_engine->invokeNative(id, args);
}

} // namespace tarvelo::script
