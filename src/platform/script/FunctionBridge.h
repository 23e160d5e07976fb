#pragma once

#include <QJSValue>
#include <QObject>

namespace tarvelo::script {

class ScriptEngine;

// What a script's host functions call (ScriptEngine::defineFunction): one invokable that hands
// the call to the engine. Internal to ScriptEngine.
class FunctionBridge : public QObject {
    Q_OBJECT

public:
    explicit FunctionBridge(ScriptEngine *engine) : m_engine(engine) {}

    Q_INVOKABLE QJSValue invoke(int id, const QJSValue &args);

private:
    ScriptEngine *m_engine;
};

} // namespace tarvelo::script
