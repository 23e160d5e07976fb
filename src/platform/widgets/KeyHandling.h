#pragma once

#include <QChar>
#include <QObject>

#include <functional>

class QKeyEvent;
class QWidget;

namespace tarvelo::widgets {

// The system's key-down handler (Sender, var Key, var KeyChar, Shift). `key` is a Qt::Key code,
// `keyChar` the typed character (null for keys that type nothing). The handler may rewrite both:
//  - a new character is typed instead of the original one ("." becoming ",");
//  - Qt::Key_Tab (Qt::Key_Backtab, or Tab with Shift) moves the focus on (back) as Tab does;
//  - key 0 and a null character: the key has been dealt with and the control does nothing more.
using KeyDownHandler =
    std::function<void(QObject *sender, int &key, QChar &keyChar, Qt::KeyboardModifiers shift)>;

// Windows and controls that carry a key-down handler. The per-form set-up step copies a window's
// handler into its data-aware controls, whatever it is (also none).
class KeyDownHandlerHost {
public:
    virtual ~KeyDownHandlerHost() = default;

    const KeyDownHandler &onKeyDown() const { return m_onKeyDown; }
    void setOnKeyDown(KeyDownHandler handler) { m_onKeyDown = std::move(handler); }

private:
    KeyDownHandler m_onKeyDown;
};

// The handler of `object` when it is a host; an empty handler otherwise.
KeyDownHandler keyDownHandlerOf(QObject *object);
// Gives `object` the handler; false when it is no host.
bool setKeyDownHandlerOf(QObject *object, KeyDownHandler handler);

// Runs `handler` (when set) for a key press on `control` and then lets the control handle what is
// left: `base` gets the original event, a rewritten copy, or nothing when the handler dealt with
// the key. A rewrite to Tab moves the focus from `control`.
void dispatchKeyDown(QWidget *control, QKeyEvent *event, const KeyDownHandler &handler,
                     const std::function<void(QKeyEvent *)> &base);

} // namespace tarvelo::widgets
