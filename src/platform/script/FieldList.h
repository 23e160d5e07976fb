#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

namespace tarvelo::dataset {
class DataSet;
class Field;
}

namespace tarvelo::script {

// The field list of a data set as scripts know it ("TFields"): `new TFields(dataSet)`, then
// Count, Fields(index), FieldByName(name) and FindField(name). It reads the data set's fields
// when asked, so it follows a data set that is reopened. A list without a data set is empty.
class FieldList : public QObject {
    Q_OBJECT
    Q_CLASSINFO("DelphiClass", "TFields")
    Q_PROPERTY(int Count READ Count)
    Q_PROPERTY(QObject *DataSet READ dataSetObject)

public:
    Q_INVOKABLE explicit FieldList(QObject *dataSet = nullptr, QObject *owner = nullptr);

    int Count() const;
    // nullptr when the index is outside the list.
    Q_INVOKABLE tarvelo::dataset::Field *Fields(int index) const;
    // nullptr when there is no such field (name compared without regard to case).
    Q_INVOKABLE tarvelo::dataset::Field *FindField(const QString &name) const;
    // A script error (an exception from C++) when there is no such field.
    Q_INVOKABLE tarvelo::dataset::Field *FieldByName(const QString &name) const;

private:
    QObject *dataSetObject() const;

    QPointer<tarvelo::dataset::DataSet> m_dataSet;
};

} // namespace tarvelo::script
