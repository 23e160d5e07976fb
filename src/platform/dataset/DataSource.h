#pragma once

#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"

#include <QObject>
#include <QPointer>

namespace tarvelo::dataset {

// The data source ("TDataSource"): what data-aware controls and handlers listen to. It relays the
// control notifications of its data set (see DataSet: suppressed while the data set's controls
// are disabled) as long as it is Enabled:
//   recordChanged(field)  a field of the current record changed (nullptr: the whole record)
//   dataSetChanged()      rows, fields or the record set changed (open, close, post, delete, …)
//   scrolled()            the cursor moved
//   stateChanged()        the data set's state changed
//   dataChange(field)     the system's OnDataChange: with each of the first three, the field or
//                         nullptr
// Changing the data set emits dataSetChanged and stateChanged for the new one.
class DataSource : public QObject {
    Q_OBJECT
    Q_CLASSINFO("DelphiClass", "TDataSource")
    Q_PROPERTY(QString Name READ objectName WRITE setObjectName)
    Q_PROPERTY(QObject *DataSet READ dataSetObject)
    Q_PROPERTY(bool Enabled READ Enabled WRITE setEnabled)
    Q_PROPERTY(int Tag READ Tag WRITE setTag)

public:
    explicit DataSource(QObject *owner = nullptr);

    QString className() const;
    Q_INVOKABLE QString ClassName() const { return className(); }

    tarvelo::dataset::DataSet *dataSet() const { return m_dataSet; }
    void setDataSet(tarvelo::dataset::DataSet *dataSet);
    bool Enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    int Tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

signals:
    void recordChanged(tarvelo::dataset::Field *field);
    void dataSetChanged();
    void scrolled();
    void stateChanged();
    void dataChange(tarvelo::dataset::Field *field);

private:
    QObject *dataSetObject() const;
    void connectDataSet();

    QPointer<tarvelo::dataset::DataSet> m_dataSet;
    QList<QMetaObject::Connection> m_connections;
    bool m_enabled = true;
    int m_tag = 0;
};

} // namespace tarvelo::dataset
