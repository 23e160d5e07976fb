/*
 * Builds the script engine for a list form's script and fills it before any script runs. The
 * file-local register helpers each take the engine and run once from the constructor, in a fixed
 * order. The last of them defines functions whose calls go back into the data module through a
 * guarded pointer. After construction, the host methods hand objects, script text and routine
 * calls straight to the engine, and the close-query adapter feeds a form's may-close flag through
 * a script routine.
 */
#include "TKelScript.h"

#include "TDataModuleMain.h"

#include "platform/component/ClassKind.h"
#include "platform/component/Ownership.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"
#include "platform/script/EventBroker.h"
#include "platform/script/FieldList.h"
#include "platform/script/RuntimeClasses.h"
#include "platform/script/ScriptEngine.h"
#include "platform/script/ScriptForm.h"
#include "platform/script/StringList.h"
#include "platform/ui/Dialogs.h"

#include <QPointer>

using tarvelo::script::EventBroker;
using tarvelo::script::ScriptEngine;

namespace {

void registerClasses(ScriptEngine &engine)
{
    using Mode = ScriptEngine::ClassMode;
    engine.defineClass(&tarvelo::script::ScriptForm::staticMetaObject, QStringLiteral("TScriptForm"),
                       Mode::Replace, true);
    engine.defineClass(&tarvelo::dataset::DataSet::staticMetaObject, QStringLiteral("TDataSet"));
    engine.defineClass(&tarvelo::script::FieldList::staticMetaObject, QStringLiteral("TFields"));
    engine.defineClass(&tarvelo::dataset::Field::staticMetaObject, QStringLiteral("TField"));
    engine.defineClass(&tarvelo::script::StringList::staticMetaObject, QStringLiteral("TStringList"));
    // One field class serves every kind; the auto-increment kind is known by its own name too.
    engine.defineClass(&tarvelo::dataset::Field::staticMetaObject, QStringLiteral("TAutoIncField"));
}

void registerConstants(ScriptEngine &engine)
{
    // The names are Latin-1 C strings turned into QStrings, so they must stay ASCII; each value
    // reaches scripts as a plain number.
    const std::pair<const char *, int> constants[] = {
        {"loCaseInsensitive", 1}, {"loPartialKey", 2}, {"wsNormal", 1},
        {"mrOk", 1},              {"mrCancel", 2},     {"ScreenCenter", 4},
    };
    for (const auto &[name, value] : constants)
        engine.addConstant(QString::fromLatin1(name), QJSValue(value));
}

void registerDataSets(TKelScript &host, TDataModuleMain &dataModule)
{
    using tarvelo::component::Kind;
    const QList<QObject *> owned = tarvelo::component::components(&dataModule);
    // The kinds form the outer loop, so every query is added before any table, whatever their
    // order among the owned components.
    for (const Kind kind : {Kind::Query, Kind::Table}) {
        for (QObject *component : owned) {
            if (tarvelo::component::isKind(component, kind))
                host.AddObject(component->objectName(), component);
        }
    }
}

void registerListForms(ScriptEngine &engine)
{
    // Each class found is registered under its own meta-object class name, not under a chosen
    // alias as in registerClasses.
    for (const QMetaObject *meta : tarvelo::script::runtimeclasses::named(u"TKelDBFormList"))
        engine.defineClass(meta, QString::fromLatin1(meta->className()));
}

void registerFunctions(ScriptEngine &engine, TDataModuleMain *dataModule)
{
    using Kind = ScriptEngine::ResultKind;
    using Method = QVariant (TDataModuleMain::*)(const QVariantList &);
    // One script function: the name scripts call it by, its argument count, its result kind and
    // the data-module member that computes it.
    struct Entry {
        const char *name;
        int argCount;
        Kind result;
        Method method;
    };
    const Entry entries[] = {
        {"DaysInMonth", 1, Kind::Integer, &TDataModuleMain::kelDaysInMonthCall},
        {"kelRound", 2, Kind::Real, &TDataModuleMain::kelRoundCall},
        {"kelReplace", 3, Kind::Text, &TDataModuleMain::kelReplaceCall},
        {"kelLocalize", 1, Kind::Text, &TDataModuleMain::kelLocalizeCall},
        {"kelMsg", 3, Kind::Integer, &TDataModuleMain::kelMsgCall},
        {"kelGetCurrentValue", 2, Kind::Text, &TDataModuleMain::kelGetCurrentValueCall},
        {"kelGetNextDataBaseId", 3, Kind::Text, &TDataModuleMain::kelGetNextDataBaseIdCall},
        {"kelGetActiveForm", 0, Kind::Object, &TDataModuleMain::kelGetActiveForm},
    };
    // A QPointer lets each call see a data module that has been deleted; a null dataModule also
    // leaves it null, so every function then throws when called.
    QPointer<TDataModuleMain> target(dataModule);
    for (const Entry &entry : entries) {
        const QString name = QString::fromLatin1(entry.name);
        // Name and method are copied into locals and captured by value, because entries and entry
        // no longer exist once registration ends.
        const Method method = entry.method;
        engine.defineFunction(
            name, entry.argCount, entry.result,
            [target, method, name](const QVariantList &args) -> QVariant {
                // The message names the function, for example "kelRound: no hay módulo de datos".
                if (!target)
                    throw std::runtime_error(
                        QStringLiteral("%1: no hay módulo de datos").arg(name).toStdString());
                // The argument list goes through unchanged, and the member's QVariant becomes the
                // script's result.
                return (target.data()->*method)(args);
            },
            entry.argCount > 0 ? 1 : 0);
    }
}

} // namespace

void TatFormsDispatcher::CloseQuery(QObject *Sender, bool &CanClose)
{
    // It returns before touching CanClose, so the caller's flag keeps its value.
    if (!EventBroker::enabled())
        return;
    QJSValue flag(CanClose);
    // Without an assigned routine, flag still holds the incoming CanClose, and that value is
    // written back unchanged.
    if (isAssigned()) {
        // The flag is wrapped as a reference object so the routine can change it; the new value is
        // read back from its Value property.
        QJSValue reference = Scripter->newReference(flag);
        callRoutine({Scripter->toScriptValue(Sender), reference});
        flag = reference.property(QStringLiteral("Value"));
    }
    CanClose = flag.toBool();
}

// FS is created in the initializer so that every register helper below already has an engine.
TKelScript::TKelScript(TDataModuleMain *dataModule) : FS(std::make_unique<ScriptEngine>())
{
    registerClasses(*FS);
    // The adapter factory goes to the broker on each construction and applies process-wide, not
    // only to this engine.
    EventBroker::registerAdapter(QString::fromLatin1(tarvelo::script::kCloseQueryEventType),
                                 [] { return std::make_unique<TatFormsDispatcher>(); });
    registerConstants(*FS);
    // Without a data module, no datasets are added, but the functions below are still defined and
    // throw when called.
    if (dataModule)
        registerDataSets(*this, *dataModule);
    registerListForms(*FS);
    registerFunctions(*FS, dataModule);
}

TKelScript::~TKelScript() = default;

void TKelScript::AddObject(const QString &sName, QObject *pObject)
{
    FS->addObject(sName, pObject);
}

void TKelScript::AddVariable(const QString &, QVariant &) {}

void TKelScript::ClearScript()
{
    FS->clearScript();
}

bool TKelScript::CompileScript(const QString &sScript)
{
    FS->setSourceCode(sScript);
    // On failure, the dialog shows the whole source text rather than an engine message.
    if (FS->compile())
        return true;
    tarvelo::ui::dialogs().showMessage(sScript);
    return false;
}

QVariant TKelScript::ExecScript(const QString &sFunction, const QString &sField)
{
    if (sFunction.isEmpty()) {
        // Anything the main block produces is dropped; the caller always gets 0.
        FS->runMain();
        return 0;
    }
    if (sField.isEmpty())
        FS->callRoutine(sFunction);
    else
        FS->callRoutine(sFunction, {QJSValue(sField)});
    return QVariant();
}
