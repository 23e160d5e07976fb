#pragma once

#include "platform/component/Tags.h"
#include "platform/script/CloseQueryEvent.h"

#include <QDialog>
#include <QJSValue>

namespace tarvelo::script {

// The form scripts create and show ("TScriptForm"): `var f = new TScriptForm();`, then Caption,
// Left, Top, Width, Height, Position, WindowState, Visible, ModalResult, Show(), ShowModal(),
// Close(), Hide(), Release(), and the close-query event OnCloseQuery (CloseQueryEvent.h).
//
// Position 4 centres the form on the screen when it is shown. WindowState 1 is normal, 2
// minimised, 3 maximised. ShowModal returns the modal result: setting ModalResult to a value
// other than 0 while the form is shown modally closes it (when the close query allows; a refused
// close puts ModalResult back to 0); a form closed otherwise answers 2 (cancel). Close asks the
// close query first. Release frees the form once the current event is done.
class ScriptForm : public QDialog {
    Q_OBJECT
    Q_CLASSINFO("DelphiClass", "TScriptForm")
    TARVELO_COMPONENT_TAGS
    Q_PROPERTY(QString Name READ objectName WRITE setObjectName)
    Q_PROPERTY(QString Caption READ windowTitle WRITE setWindowTitle)
    Q_PROPERTY(int Left READ Left WRITE setLeft)
    Q_PROPERTY(int Top READ Top WRITE setTop)
    Q_PROPERTY(int Width READ Width WRITE setWidth)
    Q_PROPERTY(int Height READ Height WRITE setHeight)
    Q_PROPERTY(int Position READ Position WRITE setPosition)
    Q_PROPERTY(int WindowState READ WindowState WRITE setWindowState)
    Q_PROPERTY(bool Visible READ isVisible WRITE setVisible)
    Q_PROPERTY(int ModalResult READ ModalResult WRITE setModalResult)
    Q_PROPERTY(QJSValue OnCloseQuery READ onCloseQuery WRITE setOnCloseQuery)

public:
    static constexpr int kScreenCenter = 4;

    Q_INVOKABLE explicit ScriptForm(QWidget *parent = nullptr);

    int Left() const { return x(); }
    void setLeft(int left) { move(left, y()); }
    int Top() const { return y(); }
    void setTop(int top) { move(x(), top); }
    int Width() const { return width(); }
    void setWidth(int width) { resize(width, height()); }
    int Height() const { return height(); }
    void setHeight(int height) { resize(width(), height); }
    int Position() const { return m_position; }
    void setPosition(int position) { m_position = position; }
    int WindowState() const;
    void setWindowState(int state);
    int ModalResult() const { return m_modalResult; }
    void setModalResult(int result);

    QJSValue onCloseQuery() const { return m_closeQuery.handler(); }
    void setOnCloseQuery(const QJSValue &routine) { m_closeQuery.setHandler(routine); }

    Q_INVOKABLE QString ClassName() const { return QStringLiteral("TScriptForm"); }
    Q_INVOKABLE void Show();
    Q_INVOKABLE int ShowModal();
    Q_INVOKABLE bool Close();
    Q_INVOKABLE void Hide();
    Q_INVOKABLE void Release();

private:
    void placeOnScreen();

    CloseQueryEvent m_closeQuery{this};
    int m_position = 0;
    int m_modalResult = 0;
    bool m_inShowModal = false;
};

} // namespace tarvelo::script
