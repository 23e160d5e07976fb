#pragma once

#include "platform/component/Component.h"

namespace tarvelo::dataset {
class DataSet;
class DataSource;
}

namespace tarvelo::widgets {

// The bind source ("TBindSourceDB") through which a form's data-aware controls reach a data set:
// it holds its own data source, which the controls listen to and whose data-change handler
// (DataChangeHandler.h) the system copies between a list form and its record form. Pointing it
// at another data set moves every control bound to it.
class BindSourceDB : public component::Component {
    Q_OBJECT
    Q_CLASSINFO("DelphiClass", "TBindSourceDB")
    Q_PROPERTY(QObject *DataSet READ dataSetObject)
    Q_PROPERTY(QObject *DataSource READ dataSourceObject)

public:
    explicit BindSourceDB(QObject *owner = nullptr);

    tarvelo::dataset::DataSet *dataSet() const;
    void setDataSet(tarvelo::dataset::DataSet *dataSet);
    tarvelo::dataset::DataSource *dataSource() const { return m_source; }

private:
    QObject *dataSetObject() const;
    QObject *dataSourceObject() const;

    tarvelo::dataset::DataSource *m_source;
};

} // namespace tarvelo::widgets
