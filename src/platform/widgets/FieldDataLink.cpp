/*
 * Links a control to a named field of its data source. Connections to the source's record, data
 * set, scroll and state signals all end in notify(), which emits changed() unless the link is
 * itself writing. Reads look the field up afresh on each call through dataSet() and field().
 * Writes go through writeField(), which sets the writing flag, puts a browsing data set into edit
 * state and applies the change.
 */
#include "FieldDataLink.h"

#include "platform/dataset/DataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Field.h"
#include "platform/util/WallClock.h"

#include <QScopeGuard>

namespace tarvelo::widgets {

using dataset::DataSet;
using dataset::DataSource;
using dataset::Field;

FieldDataLink::FieldDataLink(QObject *parent) : QObject(parent) {}

void FieldDataLink::setDataSource(DataSource *source)
{
    if (source == m_source)
        return;
    // Only the previous source's connections are dropped; changed() then fires once so the control
    // shows the new source.
    for (const auto &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_source = source;
    connectSource();
    notify();
}

void FieldDataLink::setFieldName(const QString &name)
{
    if (name == m_fieldName)
        return;
    m_fieldName = name;
    notify();
}

void FieldDataLink::connectSource()
{
    if (!m_source)
        return;
    m_connections = {
        connect(m_source, &DataSource::recordChanged, this,
                [this](Field *changedField) {
                    // A null field notifies every link, while a change to some other field is
                    // ignored.
                    if (!changedField || changedField == field())
                        notify();
                }),
        connect(m_source, &DataSource::dataSetChanged, this, &FieldDataLink::notify),
        connect(m_source, &DataSource::scrolled, this, &FieldDataLink::notify),
        connect(m_source, &DataSource::stateChanged, this, &FieldDataLink::notify),
    };
}

void FieldDataLink::notify()
{
    // The control already shows what it is writing.
    if (!m_writing)
        emit changed();
}

DataSet *FieldDataLink::dataSet() const
{
    return m_source ? m_source->dataSet() : nullptr;
}

Field *FieldDataLink::field() const
{
    DataSet *set = dataSet();
    if (!set || !set->Active() || m_fieldName.isEmpty())
        return nullptr;
    return set->FindField(m_fieldName);
}

QVariant FieldDataLink::value() const
{
    const Field *f = field();
    return f ? f->Value() : QVariant();
}

QString FieldDataLink::text() const
{
    const Field *f = field();
    return f ? f->AsString() : QString();
}

bool FieldDataLink::canModify() const
{
    const Field *f = field();
    return f && !f->ReadOnly();
}

void FieldDataLink::beginWrite()
{
    DataSet *set = dataSet();
    // This runs only after field() has found a field, so the data set exists. An inserting or
    // editing data set is left as it is.
    if (set->State() == DataSet::DataSetState::Browse)
        set->Edit();
}

template <typename Write>
void FieldDataLink::writeField(Write write)
{
    Field *f = field();
    if (!f)
        return;
    m_writing = true;
    // The guard clears the flag even when Edit() or the write throws, so later notifications are
    // not lost.
    const auto reset = qScopeGuard([this] { m_writing = false; });
    beginWrite();
    write(*f);
}

void FieldDataLink::writeValue(const QVariant &value)
{
    writeField([&](Field &f) { f.setValue(value); });
}

void FieldDataLink::writeText(const QString &text)
{
    writeField([&](Field &f) { f.setAsString(text); });
}

void FieldDataLink::writeDate(const QDate &date)
{
    const Field *f = field();
    if (!f)
        return;
    if (f->kind() == dataset::FieldKind::Date)
        writeValue(date);
    else
        writeValue(util::wallClock(date, f->IsNull() ? QTime(0, 0) : f->AsDateTime().time()));
}

} // namespace tarvelo::widgets
