#include "DateEdit.h"

#include "FieldDataLink.h"

#include "platform/dataset/Field.h"
#include "platform/dataset/ValueConversion.h"

#include <QKeyEvent>

namespace tarvelo::widgets {

using dataset::Field;
using dataset::FieldKind;

namespace {
// Shown in place of the minimum date or time, which stands for a null field.
const QString kEmpty = QStringLiteral(" ");
} // namespace

DateEdit::DateEdit(QWidget *parent) : QDateEdit(parent), FieldBinding(new FieldDataLink(this))
{
    setCalendarPopup(true);
    setDisplayFormat(dataset::values::shortDateFormat());
    setMinimumDate(QDate(1753, 1, 1));
    connect(dataLink(), &FieldDataLink::changed, this, &DateEdit::refreshFromField);
    connect(this, &QDateEdit::dateChanged, this, [this](const QDate &date) {
        if (!m_refreshing)
            writeToField(date);
    });
}

void DateEdit::refreshFromField()
{
    const Field *f = dataLink()->field();
    if (!f)
        return;
    m_refreshing = true;
    setSpecialValueText(f->IsNull() ? kEmpty : QString());
    setDate(f->IsNull() ? minimumDate() : f->AsDateTime().date());
    m_refreshing = false;
}

void DateEdit::writeToField(const QDate &date)
{
    Field *f = dataLink()->field();
    if (!f || !dataLink()->canModify())
        return;
    setSpecialValueText(QString());
    if (f->kind() == FieldKind::Date)
        dataLink()->writeValue(date);
    else
        dataLink()->writeValue(QDateTime(date, f->IsNull() ? QTime(0, 0) : f->AsDateTime().time()));
}

void DateEdit::keyPressEvent(QKeyEvent *event)
{
    dispatchKeyDown(this, event, onKeyDown(), [this](QKeyEvent *e) { QDateEdit::keyPressEvent(e); });
}

TimeEdit::TimeEdit(QWidget *parent) : QTimeEdit(parent), FieldBinding(new FieldDataLink(this))
{
    setDisplayFormat(QStringLiteral("HH:mm"));
    connect(dataLink(), &FieldDataLink::changed, this, &TimeEdit::refreshFromField);
    connect(this, &QTimeEdit::timeChanged, this, [this](const QTime &time) {
        if (!m_refreshing)
            writeToField(time);
    });
}

void TimeEdit::refreshFromField()
{
    const Field *f = dataLink()->field();
    if (!f)
        return;
    m_refreshing = true;
    const QVariant value = f->Value();
    setTime(f->IsNull() ? QTime(0, 0)
            : f->kind() == FieldKind::Time ? value.toTime()
                                           : f->AsDateTime().time());
    m_refreshing = false;
}

void TimeEdit::writeToField(const QTime &time)
{
    Field *f = dataLink()->field();
    if (!f || !dataLink()->canModify())
        return;
    if (f->kind() == FieldKind::Time)
        dataLink()->writeValue(time);
    else
        dataLink()->writeValue(QDateTime(f->IsNull() ? QDate::currentDate() : f->AsDateTime().date(), time));
}

void TimeEdit::keyPressEvent(QKeyEvent *event)
{
    dispatchKeyDown(this, event, onKeyDown(), [this](QKeyEvent *e) { QTimeEdit::keyPressEvent(e); });
}

} // namespace tarvelo::widgets
