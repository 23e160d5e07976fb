#pragma once

#include <QFrame>
#include <QPointer>

namespace tarvelo::widgets {

// The drop-down part of a combo or calendar edit: a frameless window under its edit that never
// takes the keyboard focus, so that typing goes on in the edit while it is open. A mouse press
// outside it and its edit, the edit losing the focus, or the edit's window moving or hiding
// dismisses it (the edit then closes it the way it closes it itself). While it is open, Escape
// goes to the edit (which closes it) before any shortcut of the window.
class DropDownPopup : public QFrame {
    Q_OBJECT

public:
    explicit DropDownPopup(QWidget *anchor);
    ~DropDownPopup() override;

    // The widget shown inside (owned by the popup).
    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }

    // Shows it under the anchor (above when there is no room below), `size` big, at least as wide
    // as the anchor. Nothing happens while the anchor is not visible.
    void popUp(QSize size);
    bool isOpen() const { return isVisible(); }

signals:
    void dismissed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_anchor;
    QWidget *m_content = nullptr;
};

} // namespace tarvelo::widgets
