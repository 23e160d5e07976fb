#include "platform/dataset/ScriptCall.h"

#include <QJSEngine>

namespace tarvelo::dataset::script {

bool reportError(const QObject *object, const QString &message)
{
    QJSEngine *engine = object ? qjsEngine(object) : nullptr;
    if (!engine)
        return false;
    engine->throwError(QJSValue::GenericError, message);
    return true;
}

} // namespace tarvelo::dataset::script
