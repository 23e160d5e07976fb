/*
 * Wraps a DataSource that it owns as a QObject child. The data set accessors forward to that
 * source, and the private QObject getters back the DataSet and DataSource properties.
 */
#include "BindSourceDB.h"

#include "platform/dataset/DataSet.h"
#include "platform/dataset/DataSource.h"

namespace tarvelo::widgets {

BindSourceDB::BindSourceDB(QObject *owner)
    : component::Component(owner), m_source(new dataset::DataSource(this))
{
}

dataset::DataSet *BindSourceDB::dataSet() const
{
    return m_source->dataSet();
}

void BindSourceDB::setDataSet(dataset::DataSet *dataSet)
{
    m_source->setDataSet(dataSet);
}

QObject *BindSourceDB::dataSetObject() const
{
    return m_source->dataSet();
}

QObject *BindSourceDB::dataSourceObject() const
{
    return m_source;
}

} // namespace tarvelo::widgets
