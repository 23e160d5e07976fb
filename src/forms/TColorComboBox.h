#pragma once

#include "platform/component/Tags.h"
#include "platform/widgets/FieldDataLink.h"

#include <QComboBox>

// The data-aware colour picker ("TColorComboBox") of the activity form: a drop-down list of named
// opaque colours whose field holds the chosen colour as a number, 0xAARRGGBB. The field's value
// is read cut to a whole number and to its low 32 bits; a colour that is not among the named ones
// shows as an extra entry with its #RRGGBB text. Choosing an entry writes its colour, always
// opaque, into the field. Unbound or without a value it shows white.
class TColorComboBox : public QComboBox, public tarvelo::widgets::FieldBinding {
    Q_OBJECT
    Q_CLASSINFO("DelphiClass", "TColorComboBox")
    TARVELO_COMPONENT_TAGS
    Q_PROPERTY(QString DataField READ dataField WRITE setDataField)
    Q_PROPERTY(quint32 Color READ color WRITE setColor)

public:
    explicit TColorComboBox(QWidget *parent = nullptr);

    // The colour shown, as 0xAARRGGBB.
    quint32 color() const;
    // Shows `argb` (adding an entry for it when no named colour matches); writes nothing.
    void setColor(quint32 argb);

    // The whole-number ARGB colour a field value stands for: the value cut to a whole number,
    // its low 32 bits.
    static quint32 colorOfValue(const QVariant &value);

private:
    void refreshFromField();
    void chosen(int index);

    bool m_refreshing = false;
};
