#include "FormActionList.h"

#include "platform/component/Ownership.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/Platform.h"
#include "platform/widgets/SpeedButton.h"

#include <QSignalBlocker>

namespace tarvelo::forms {

FormAction::FormAction(FormActionList *list, const QString &name, const QString &caption)
    : QAction(caption, list), m_list(list)
{
    setObjectName(name);
    if (list) {
        list->m_actions.append(this);
        component::addComponent(component::ownerOf(list), this);
    }
    connect(this, &QAction::triggered, this, [this] { Execute(); });
}

void FormAction::Update()
{
    if (!m_onUpdate)
        return;
    // A handler may set the state more than once on its way to the final one (a general rule,
    // then the list's own). What follows the action (bound buttons, menus) hears only of the state
    // the handler ends in, and only when that differs from the state before: each change repaints
    // a button, and the repaint wakes the event loop, whose next rest runs this update again.
    const bool wasEnabled = isEnabled();
    const bool wasVisible = isVisible();
    const QString oldText = text();
    {
        const QSignalBlocker quiet(this);
        m_onUpdate(this);
    }
    const bool enabledDiffers = isEnabled() != wasEnabled;
    const bool visibleDiffers = isVisible() != wasVisible;
    if (!enabledDiffers && !visibleDiffers && text() == oldText)
        return;
    emit changed();
    if (enabledDiffers)
        emit QAction::enabledChanged(isEnabled());
    if (visibleDiffers)
        emit QAction::visibleChanged();
}

bool FormAction::Execute()
{
    // A handler that triggers its own action again (a button inside the handler's dialog) must
    // not recurse.
    if (m_executing)
        return false;
    Update();
    if (!isEnabled() || !m_onExecute)
        return false;
    m_executing = true;
    struct Reset {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{m_executing};
    QPointer<FormAction> self(this);
    if (m_list)
        m_list->runOnExecute(this);
    if (self)
        m_onExecute(this);
    return true;
}

FormActionList::FormActionList(QObject *owner, const QString &name) : QObject(owner)
{
    setObjectName(name);
    component::addComponent(owner, this);
    ui::Platform::onIdle(this, [this] { UpdateActions(); });
}

QList<FormAction *> FormActionList::actions() const
{
    QList<FormAction *> live;
    for (const QPointer<FormAction> &action : m_actions) {
        if (action)
            live.append(action.data());
    }
    return live;
}

void FormActionList::runOnExecute(FormAction *action)
{
    if (m_onExecute)
        m_onExecute(action);
}

void FormActionList::UpdateActions()
{
    for (FormAction *action : actions())
        action->Update();
}

void bindButton(widgets::SpeedButton *button, FormAction *action)
{
    if (!button || !action)
        return;
    auto follow = [button, action] {
        button->setText(action->text());
        button->setEnabled(action->isEnabled());
        button->setVisible(action->isVisible());
    };
    follow();
    QObject::connect(action, &QAction::changed, button, follow);
    QObject::connect(button, &QAbstractButton::clicked, action, [action] { action->Execute(); });
}

} // namespace tarvelo::forms
