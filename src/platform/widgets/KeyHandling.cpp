/*
 * Lets a control's stored key-down handler see and rewrite a key press before the control's own
 * handling. The handler is found through the KeyDownHandlerHost mix-in by dynamic_cast.
 * dispatchKeyDown() gives the handler copies of the key and the character, then compares them
 * afterwards. From that it chooses between swallowing the press, passing the original, moving the
 * focus, or sending a rewritten event.
 */
#include "KeyHandling.h"

#include <QKeyEvent>
#include <QWidget>

namespace tarvelo::widgets {

KeyDownHandler keyDownHandlerOf(QObject *object)
{
    auto *host = dynamic_cast<KeyDownHandlerHost *>(object);
    return host ? host->onKeyDown() : KeyDownHandler();
}

bool setKeyDownHandlerOf(QObject *object, KeyDownHandler handler)
{
    auto *host = dynamic_cast<KeyDownHandlerHost *>(object);
    if (!host)
        return false;
    host->setOnKeyDown(std::move(handler));
    return true;
}

namespace {

// QWidget::focusNextPrevChild is protected; the widget's own focus chain is what Tab follows.
void moveFocus(QWidget *control, bool forward)
{
    QWidget *target = control;
    // Walks the focus chain from the control until it finds a widget Tab could take, or comes back
    // round to the control; a null link also ends the walk.
    do {
        target = forward ? target->nextInFocusChain() : target->previousInFocusChain();
    } while (target && target != control
             && !(target->isVisibleTo(control->window()) && target->isEnabled()
                  && (target->focusPolicy() & Qt::TabFocus) && target->window() == control->window()
                  // The inner edit of a date, time or spin box is the control itself.
                  && !control->isAncestorOf(target)));
    if (target && target != control)
        target->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

} // namespace

void dispatchKeyDown(QWidget *control, QKeyEvent *event, const KeyDownHandler &handler,
                     const std::function<void(QKeyEvent *)> &base)
{
    if (!handler) {
        base(event);
        return;
    }
    const int originalKey = event->key();
    const QChar originalChar = event->text().isEmpty() ? QChar() : event->text().at(0);
    int key = originalKey;
    QChar keyChar = originalChar;
    handler(control, key, keyChar, event->modifiers());

    if (key == 0 && keyChar.isNull()) {
        event->accept();
        return;
    }
    // The untouched original event goes to base(), keeping all its fields.
    if (key == originalKey && keyChar == originalChar) {
        base(event);
        return;
    }
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        event->accept();
        // Shift held with a rewritten Tab, or a Backtab, moves the focus back.
        moveFocus(control, key == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
        return;
    }
    QKeyEvent rewritten(QEvent::KeyPress, key, event->modifiers(),
                        keyChar.isNull() ? QString() : QString(keyChar), event->isAutoRepeat());
    base(&rewritten);
    // The caller's event takes over whether the control accepted the rewritten one.
    event->setAccepted(rewritten.isAccepted());
}

} // namespace tarvelo::widgets
