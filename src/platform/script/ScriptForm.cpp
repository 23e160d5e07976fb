/*
 * Implements the script form's members on top of QDialog: the numeric WindowState mapping,
 * centring when Position is 4, and the modal loop whose result scripts set through ModalResult.
 * Members that may close the form or run the modal loop go through guardScriptCall, so a C++
 * exception there becomes a script error instead of crossing the engine.
 */
#include "platform/script/ScriptForm.h"

#include "platform/script/RoutineLimits.h"
#include "platform/script/ScriptGuard.h"
#include "platform/ui/KeepOnScreen.h"

#include <QGuiApplication>
#include <QScreen>

namespace tarvelo::script {

ScriptForm::ScriptForm(QWidget *parent) : QDialog(parent) {}

int ScriptForm::WindowState() const
{
    // Minimised is checked first, so a window flagged both minimised and maximised reports 2.
    if (windowState() & Qt::WindowMinimized)
        return 2;
    if (windowState() & Qt::WindowMaximized)
        return 3;
    return 1;
}

void ScriptForm::setWindowState(int state)
{
    // Any value other than 2 or 3, including 1 and out-of-range numbers, gives the normal state.
    QDialog::setWindowState(state == 2   ? Qt::WindowMinimized
                            : state == 3 ? Qt::WindowMaximized
                                         : Qt::WindowNoState);
}

void ScriptForm::setModalResult(int result)
{
    guardScriptCall(this, [&] {
        m_modalResult = result;
        // Only a non-zero result set during ShowModal closes the form; close() can be refused by
        // the close query, and the result then goes back to 0 so ShowModal keeps waiting.
        if (result != 0 && m_inShowModal && !close())
            m_modalResult = 0;
    });
}

void ScriptForm::placeOnScreen()
{
    if (m_position != kScreenCenter)
        return;
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    tarvelo::ui::keepOnScreen(this);
}

void ScriptForm::Show()
{
    placeOnScreen();
    show();
}

int ScriptForm::ShowModal()
{
    return guardScriptCall(this, [&] {
        placeOnScreen();
        m_modalResult = 0;
        m_inShowModal = true;
        // Clears m_inShowModal when the lambda leaves, also when exec() throws, so a later
        // ModalResult assignment does not try to close a form that is no longer in ShowModal.
        struct Reset {
            bool &flag;
            ~Reset() { flag = false; }
        } reset{m_inShowModal};
        // The time the form is open is the user's, not the script's.
        const routinelimits::Pause waitingForTheUser;
        exec();
        // Nothing set a result (the window was closed another way), so the answer is 2, cancel.
        if (m_modalResult == 0)
            m_modalResult = 2;
        return m_modalResult;
    });
}

bool ScriptForm::Close()
{
    return guardScriptCall(this, [&] { return close(); });
}

void ScriptForm::Hide()
{
    hide();
}

void ScriptForm::Release()
{
    // Deferred deletion: the form outlives the script's current call and is freed once control
    // returns to the event loop.
    deleteLater();
}

} // namespace tarvelo::script
