#pragma once

#include "FieldDataLink.h"
#include "KeyHandling.h"

#include "platform/component/Tags.h"

#include <QCheckBox>

namespace tarvelo::widgets {

// The data-aware check box ("TwwCheckBox"): ticked when its Boolean field is true (null shows
// unticked); a click writes the new state into the field at once.
class DataCheckBox : public QCheckBox, public KeyDownHandlerHost, public FieldBinding {
    Q_OBJECT
    Q_CLASSINFO("DelphiClass", "TwwCheckBox")
    TARVELO_COMPONENT_TAGS
    Q_PROPERTY(QString DataField READ dataField WRITE setDataField)

public:
    explicit DataCheckBox(QWidget *parent = nullptr);
    explicit DataCheckBox(const QString &text, QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refreshFromField();

    bool m_refreshing = false;
};

} // namespace tarvelo::widgets
