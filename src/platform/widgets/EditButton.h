#pragma once

#include "platform/component/Tags.h"

#include <QToolButton>

#include <functional>

class QLineEdit;

namespace tarvelo::widgets {

// A button inside an edit ("TEditButton"), at the edit's right edge; the edit keeps its text clear
// of its buttons. Its click runs one click handler (the system replaces it at run time), besides
// Qt's clicked() signal.
class EditButton : public QToolButton {
    Q_OBJECT
    Q_CLASSINFO("DelphiClass", "TEditButton")
    TARVELO_COMPONENT_TAGS
    Q_PROPERTY(QString Text READ text WRITE setText)

public:
    using ClickHandler = std::function<void(QObject *sender)>;

    // Placed inside `edit` (may be null, then attach() later).
    explicit EditButton(QLineEdit *edit = nullptr);
    void attach(QLineEdit *edit);

    const ClickHandler &onClick() const { return m_onClick; }
    void setOnClick(ClickHandler handler) { m_onClick = std::move(handler); }

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static void layoutButtons(QLineEdit *edit);

    ClickHandler m_onClick;
};

// The search button of an edit ("TSearchEditButton"): shows a magnifying glass. Its text is not
// shown; the system keeps a setting in it (which script routine to ask for).
class SearchEditButton : public EditButton {
    Q_OBJECT
    Q_CLASSINFO("DelphiClass", "TSearchEditButton")

public:
    explicit SearchEditButton(QLineEdit *edit = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace tarvelo::widgets
