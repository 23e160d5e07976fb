/*
 * Watches a form's close events through an event filter and asks the script routine assigned to
 * them whether the form may close. setHandler takes a close-query adapter from the EventBroker and
 * binds it to an engine and the routine. queryClose runs that adapter with a may-close flag that
 * starts as true. eventFilter ignores the close event when the routine refuses or throws, and lets
 * every close through untouched while no adapter is held.
 */
#include "platform/script/CloseQueryEvent.h"

#include "platform/script/EventBroker.h"
#include "platform/script/ScriptEngine.h"
#include "platform/script/ScriptGuard.h"

#include <QCloseEvent>
#include <QWidget>

#include <stdexcept>

namespace tarvelo::script {

// The watcher is a child of the form, so it is deleted along with it; its filter is installed
// once, here.
CloseQueryEvent::CloseQueryEvent(QWidget *form) : QObject(form), m_form(form)
{
    m_form->installEventFilter(this);
}

CloseQueryEvent::~CloseQueryEvent() = default;

QJSValue CloseQueryEvent::handler() const
{
    return m_dispatcher ? m_dispatcher->Routine : QJSValue(QJSValue::NullValue);
}

void CloseQueryEvent::setHandler(const QJSValue &routine)
{
    guardScriptCall(m_form, [&] {
        const bool none = routine.isNull() || routine.isUndefined()
                          || (routine.isString() && routine.toString().isEmpty());
        if (none) {
            m_dispatcher.reset();
            return;
        }
        std::unique_ptr<EventDispatcher> adapter = EventBroker::createDispatcher(QString::fromLatin1(kCloseQueryEventType));
        auto *closeQuery = dynamic_cast<CloseQueryDispatcher *>(adapter.get());
        if (!closeQuery)
            throw std::runtime_error(
                QStringLiteral("No hay adaptador para el evento %1").arg(QString::fromLatin1(kCloseQueryEventType)).toStdString());
        // Ownership moves to m_dispatcher only after the cast succeeded, so a wrong adapter type
        // is still deleted by `adapter` when the throw unwinds.
        adapter.release();
        m_dispatcher.reset(closeQuery);
        ScriptEngine *engine = ScriptEngine::running();
        // The engine of the script running now (the assigning one) comes first; the form's own
        // engine is the fallback.
        m_dispatcher->Scripter = engine ? engine : ScriptEngine::of(m_form);
        m_dispatcher->Routine = routine;
    });
}

bool CloseQueryEvent::queryClose()
{
    bool canClose = true;
    if (m_dispatcher)
        m_dispatcher->CloseQuery(m_form, canClose);
    return canClose;
}

bool CloseQueryEvent::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_form || event->type() != QEvent::Close || !m_dispatcher)
        return false;
    bool canClose = true;
    try {
        // When the routine fails, the close is ignored either way. Inside a running script the
        // failure becomes a script error and the event counts as handled; otherwise it is rethrown
        // out of the filter.
        canClose = queryClose();
    } catch (const std::exception &error) {
        event->ignore();
        if (ScriptEngine *engine = ScriptEngine::running()) {
            engine->throwScriptError(QString::fromUtf8(error.what()));
            return true;
        }
        throw;
    }
    // A refusal consumes the event. Returning false lets the form process the close as usual.
    if (!canClose) {
        event->ignore();
        return true;
    }
    return false;
}

} // namespace tarvelo::script
