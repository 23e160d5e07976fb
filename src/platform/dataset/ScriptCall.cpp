#include "platform/dataset/ScriptCall.h"

#include "platform/script/ScriptEngine.h"

#include <QJSEngine>

namespace tarvelo::dataset::script {

// The error goes to the engine whose script made the call. qjsEngine() names only the first
// engine that ever wrapped the object: with several script hosts sharing the data module's
// tables that is another host's engine, or none once it is freed.
bool reportError(const QObject *object, const QString &message)
{
    if (auto *running = tarvelo::script::ScriptEngine::running()) {
        running->throwScriptError(message);
        return true;
    }
    QJSEngine *engine = object ? qjsEngine(object) : nullptr;
    if (!engine)
        return false;
    engine->throwError(QJSValue::GenericError, message);
    return true;
}

} // namespace tarvelo::dataset::script
