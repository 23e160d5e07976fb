#pragma once

#include "FieldDataLink.h"

#include "platform/component/Tags.h"

#include <QPlainTextEdit>

namespace tarvelo::widgets {

// A multi-line text ("TMemo"), optionally bound to a text or memo field; a changed text is
// written into the field when the memo loses the focus.
class Memo : public QPlainTextEdit, public FieldBinding {
    Q_OBJECT
    Q_CLASSINFO("DelphiClass", "TMemo")
    TARVELO_COMPONENT_TAGS
    Q_PROPERTY(QString DataField READ dataField WRITE setDataField)
    Q_PROPERTY(QString Text READ toPlainText WRITE setPlainText)

public:
    explicit Memo(QWidget *parent = nullptr);

protected:
    void focusOutEvent(QFocusEvent *event) override;

private:
    void refreshFromField();

    bool m_dirty = false;
    bool m_refreshing = false;
};

} // namespace tarvelo::widgets
