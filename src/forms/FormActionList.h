#pragma once

#include "platform/component/Tags.h"

#include <QAction>
#include <QPointer>

#include <functional>

namespace tarvelo::widgets { class SpeedButton; }

namespace tarvelo::forms {

class FormActionList;

// An action of a form's action list: a caption, an execute handler and an update handler that
// decides whether it is enabled (and visible). Execute() updates the action first and runs it only
// when it is then enabled, after the list's own execute step (the busy cursor). Triggering the
// QAction (a menu, a shortcut, a bound button) is Execute().
class FormAction : public QAction {
    Q_OBJECT
    TARVELO_COMPONENT_TAGS
    Q_PROPERTY(QString Caption READ text WRITE setText)
    Q_PROPERTY(bool Enabled READ isEnabled WRITE setEnabled)
    Q_PROPERTY(bool Visible READ isVisible WRITE setVisible)

public:
    using Handler = std::function<void(FormAction *action)>;

    FormAction(FormActionList *list, const QString &name, const QString &caption);

    FormActionList *actionList() const { return m_list; }

    void setOnExecute(Handler handler) { m_onExecute = std::move(handler); }
    bool hasOnExecute() const { return bool(m_onExecute); }
    void setOnUpdate(Handler handler) { m_onUpdate = std::move(handler); }

    // Runs the update handler, when there is one.
    Q_INVOKABLE void Update();
    // True when the handler ran (the action was enabled and has one).
    Q_INVOKABLE bool Execute();

private:
    QPointer<FormActionList> m_list;
    Handler m_onExecute;
    Handler m_onUpdate;
    bool m_executing = false;
};

// The action list of a form: its actions in order, the step run before any of them executes, and
// the periodic update of their states, done whenever the event loop runs out of work (as the
// framework's idle update does) and on UpdateActions().
class FormActionList : public QObject {
    Q_OBJECT
    TARVELO_COMPONENT_TAGS

public:
    explicit FormActionList(QObject *owner, const QString &name);

    QList<FormAction *> actions() const;

    void setOnExecute(std::function<void(FormAction *action)> handler) { m_onExecute = std::move(handler); }
    void runOnExecute(FormAction *action);

    // Runs every action's update handler now.
    Q_INVOKABLE void UpdateActions();

private:
    friend class FormAction;
    QList<QPointer<FormAction>> m_actions;
    std::function<void(FormAction *action)> m_onExecute;
};

// Makes `button` show and run `action`: its caption, enabled and visible state follow the action,
// and a click executes it. The button keeps its own image.
void bindButton(tarvelo::widgets::SpeedButton *button, FormAction *action);

} // namespace tarvelo::forms
