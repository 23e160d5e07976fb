#pragma once

#include "platform/script/EventDispatcher.h"

#include <QJSValue>
#include <QObject>

#include <memory>

class QWidget;

namespace tarvelo::script {

inline constexpr char kCloseQueryEventType[] = "TCloseQueryEvent";

// The adapter of the close-query event type: (sender, may-close flag by reference). The host
// registers its implementation with EventBroker under kCloseQueryEventType.
class CloseQueryDispatcher : public EventDispatcher {
public:
    // Called when the form is about to close; setting CanClose to false keeps it open.
    virtual void CloseQuery(QObject *Sender, bool &CanClose) = 0;
};

// The close-query event of a form, to which a script may assign one of its routines. A form
// class keeps one and offers it to scripts as a property:
//
//     Q_PROPERTY(QJSValue OnCloseQuery READ onCloseQuery WRITE setOnCloseQuery)
//     QJSValue onCloseQuery() const { return m_closeQuery.handler(); }
//     void setOnCloseQuery(const QJSValue &routine) { m_closeQuery.setHandler(routine); }
//
// A script assigns a function or a routine name (`Form.OnCloseQuery = CheckClose;`); null,
// undefined or "" removes it. Assigning takes a new adapter for kCloseQueryEventType from the
// EventBroker (an error when none is registered) bound to the engine of the assigning script.
// When the form receives a close event the adapter runs; a refusal ignores the event and the
// form stays open. An error of the routine refuses the close as well and reaches the caller: as
// a script error when a script asked for the close, else as ScriptError thrown out of the event
// handler, for the application's notify() to report.
class CloseQueryEvent : public QObject {
    Q_OBJECT

public:
    explicit CloseQueryEvent(QWidget *form);
    ~CloseQueryEvent() override;

    QJSValue handler() const;
    void setHandler(const QJSValue &routine);

    // Whether the form may close now, as its close event asks (true without a handler).
    bool queryClose();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_form;
    std::unique_ptr<CloseQueryDispatcher> m_dispatcher;
};

} // namespace tarvelo::script
