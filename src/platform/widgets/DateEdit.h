#pragma once

#include "FieldDataLink.h"
#include "KeyHandling.h"

#include "platform/component/Tags.h"

#include <QDateEdit>
#include <QTimeEdit>

namespace tarvelo::widgets {

class TypedEntry;

// The plain date edit ("TDateEdit"), with a drop-down calendar. It keeps its own format (Qt's
// date format letters; the locale's short date by default). Bound to a date or date-time field it
// shows the date part and writes it back keeping the field's time of day; a null field shows
// empty, and the first digit typed into it starts from today's date.
//
// Typed dates (Spanish dd/mm/yyyy, also as eight bare digits) reach the field, and
// valueCommitted(), when the edit is left or Enter is pressed; a date that does not exist is
// refused with a message and the edit shows its last value again. Changes by code, the arrows or
// the calendar go out at once (TypedEntry). A click, Home or End selects the section at the caret
// for typing over; Tab leaves the edit, as in any other control of a form. Its date-time is a
// wall-clock value (util/WallClock.h), as is the time edit's below.
class DateEdit : public QDateEdit, public KeyDownHandlerHost, public FieldBinding {
    Q_OBJECT
    Q_CLASSINFO("DelphiClass", "TDateEdit")
    TARVELO_COMPONENT_TAGS
    Q_PROPERTY(QString DataField READ dataField WRITE setDataField)

public:
    explicit DateEdit(QWidget *parent = nullptr);

    // True while the user is typing a value that has not gone out yet.
    bool isTyping() const;

signals:
    // The date changed by code, by a step or the calendar, or typed and completed.
    void valueCommitted();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refreshFromField();
    void writeToField(const QDate &date);
    void refuse(const QString &typed);

    TypedEntry *m_entry;
    bool m_refreshing = false;
};

// The plain time edit ("TTimeEdit"): hours and minutes by default. Bound to a time or date-time
// field it shows the time part and writes it back keeping the field's date. Typed times go out
// when the edit is left or Enter is pressed; clicks, Home, End and Tab act as for DateEdit.
class TimeEdit : public QTimeEdit, public KeyDownHandlerHost, public FieldBinding {
    Q_OBJECT
    Q_CLASSINFO("DelphiClass", "TTimeEdit")
    TARVELO_COMPONENT_TAGS
    Q_PROPERTY(QString DataField READ dataField WRITE setDataField)

public:
    explicit TimeEdit(QWidget *parent = nullptr);

    bool isTyping() const;

signals:
    // The time changed by code or a step, or typed and completed.
    void valueCommitted();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refreshFromField();
    void writeToField(const QTime &time);

    TypedEntry *m_entry;
    bool m_refreshing = false;
};

} // namespace tarvelo::widgets
