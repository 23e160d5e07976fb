/*
 * Relays a data set's notifications to this source's listeners while it is enabled. The
 * connections to the current data set are kept in m_connections, so switching data sets drops them
 * before new ones are made. Both setDataSet and turning the source back on emit dataSetChanged,
 * stateChanged and dataChange(nullptr), so listeners reread everything.
 */
#include "platform/component/ClassKind.h"
#include "platform/dataset/DataSource.h"

#include "platform/dataset/ClassNames.h"
#include "platform/dataset/DataSet.h"

namespace tarvelo::dataset {

DataSource::DataSource(QObject *owner) : QObject(owner) {}

QString DataSource::className() const
{
    return component::componentClassName(this);
}

QObject *DataSource::dataSetObject() const
{
    return m_dataSet;
}

void DataSource::setDataSet(tarvelo::dataset::DataSet *dataSet)
{
    // Setting the same data set again emits nothing and keeps the existing connections.
    if (dataSet == m_dataSet)
        return;
    // Without this, the old data set's signals would keep reaching this source's listeners.
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_dataSet = dataSet;
    connectDataSet();
    // A disabled source stays silent; setEnabled(true) emits the same three signals later.
    if (m_enabled) {
        emit dataSetChanged();
        emit stateChanged();
        emit dataChange(nullptr);
    }
}

void DataSource::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    // Controls that come back catch up with whatever happened meanwhile.
    if (enabled) {
        emit dataSetChanged();
        emit stateChanged();
        emit dataChange(nullptr);
    }
}

void DataSource::connectDataSet()
{
    if (!m_dataSet)
        return;
    using tarvelo::dataset::DataSet;
    m_connections = {
        connect(m_dataSet, &DataSet::recordChanged, this, [this](Field *field) {
            // The check runs at each notification, so disabling needs no disconnect.
            if (m_enabled)
                emit recordChanged(field);
        }),
        connect(m_dataSet, &DataSet::dataSetChanged, this, [this] {
            if (m_enabled)
                emit dataSetChanged();
        }),
        connect(m_dataSet, &DataSet::scrolled, this, [this] {
            if (m_enabled)
                emit scrolled();
        }),
        connect(m_dataSet, &DataSet::stateChanged, this, [this] {
            if (m_enabled)
                emit stateChanged();
        }),
        connect(m_dataSet, &DataSet::dataChanged, this, [this](Field *field) {
            if (m_enabled)
                emit dataChange(field);
        }),
    };
}

} // namespace tarvelo::dataset
