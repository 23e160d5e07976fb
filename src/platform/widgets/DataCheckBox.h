#pragma once

#include "KeyHandling.h"

#include "platform/component/Tags.h"

#include <QCheckBox>

namespace tarvelo::dataset { class DataSource; }

namespace tarvelo::widgets {

class FieldDataLink;

// The data-aware check box ("TwwCheckBox"): ticked when its Boolean field is true (null shows
// unticked); a click writes the new state into the field at once.
class DataCheckBox : public QCheckBox, public KeyDownHandlerHost {
    Q_OBJECT
    Q_CLASSINFO("DelphiClass", "TwwCheckBox")
    TARVELO_COMPONENT_TAGS
    Q_PROPERTY(QString DataField READ dataField WRITE setDataField)

public:
    explicit DataCheckBox(QWidget *parent = nullptr);
    explicit DataCheckBox(const QString &text, QWidget *parent = nullptr);

    tarvelo::dataset::DataSource *dataSource() const;
    void setDataSource(tarvelo::dataset::DataSource *source);
    QString dataField() const;
    void setDataField(const QString &name);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refreshFromField();

    FieldDataLink *m_link;
    bool m_refreshing = false;
};

} // namespace tarvelo::widgets
