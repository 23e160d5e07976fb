#pragma once

#include "FieldDataLink.h"
#include "KeyHandling.h"

#include "platform/component/Tags.h"

#include <QDateEdit>
#include <QTimeEdit>

namespace tarvelo::widgets {

// The plain date edit ("TDateEdit"), with a drop-down calendar. It keeps its own format (Qt's
// date format letters; the locale's short date by default). Bound to a date or date-time field it
// shows the date part and writes it back keeping the field's time of day; a null field shows
// empty.
class DateEdit : public QDateEdit, public KeyDownHandlerHost, public FieldBinding {
    Q_OBJECT
    Q_CLASSINFO("DelphiClass", "TDateEdit")
    TARVELO_COMPONENT_TAGS
    Q_PROPERTY(QString DataField READ dataField WRITE setDataField)

public:
    explicit DateEdit(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refreshFromField();
    void writeToField(const QDate &date);

    bool m_refreshing = false;
};

// The plain time edit ("TTimeEdit"): hours and minutes by default. Bound to a time or date-time
// field it shows the time part and writes it back keeping the field's date.
class TimeEdit : public QTimeEdit, public KeyDownHandlerHost, public FieldBinding {
    Q_OBJECT
    Q_CLASSINFO("DelphiClass", "TTimeEdit")
    TARVELO_COMPONENT_TAGS
    Q_PROPERTY(QString DataField READ dataField WRITE setDataField)

public:
    explicit TimeEdit(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refreshFromField();
    void writeToField(const QTime &time);

    bool m_refreshing = false;
};

} // namespace tarvelo::widgets
