#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

namespace tarvelo::dataset {

class DataSet;
class Field;

// What scripts call on a data set: the system's method names as Q_INVOKABLE members. Each runs
// the DataSet member of the same name through script::call (ScriptCall.h), so that an error
// becomes a script error instead of an exception crossing the script engine, which would end
// the program.
//
// DataSet derives from this class and declares the same names as plain members, which hide these
// from C++: `dataSet->Post()` throws as C++ expects, while a script's Post() (and
// QMetaObject::invokeMethod) arrives here. Only DataSet derives from it.
class DataSetScripting : public QObject {
    Q_OBJECT

public:
    Q_INVOKABLE QString ClassName() const;
    Q_INVOKABLE void Open();
    Q_INVOKABLE void Close();
    Q_INVOKABLE void Refresh();
    Q_INVOKABLE tarvelo::dataset::Field *Fields(int index) const;
    Q_INVOKABLE tarvelo::dataset::Field *FindField(const QString &name) const;
    Q_INVOKABLE tarvelo::dataset::Field *FieldByName(const QString &name) const;
    Q_INVOKABLE void First();
    Q_INVOKABLE void Next();
    Q_INVOKABLE void Prior();
    Q_INVOKABLE void Last();
    Q_INVOKABLE int MoveBy(int distance);
    Q_INVOKABLE bool IsEmpty() const;
    // options: 1 CaseInsensitive, 2 PartialKey (DataSet::LocateOption).
    Q_INVOKABLE bool Locate(const QString &keyFields, const QVariant &values, int options = 0);
    Q_INVOKABLE QVariant Lookup(const QString &keyFields, const QVariant &values,
                                const QString &resultFields) const;
    Q_INVOKABLE void Edit();
    Q_INVOKABLE void Insert();
    Q_INVOKABLE void Append();
    Q_INVOKABLE void Post();
    Q_INVOKABLE void Cancel();
    Q_INVOKABLE void Delete();
    Q_INVOKABLE void CheckBrowseMode();
    Q_INVOKABLE void DisableControls();
    Q_INVOKABLE void EnableControls();

protected:
    explicit DataSetScripting(QObject *owner) : QObject(owner) {}

private:
    DataSet *self();
    const DataSet *self() const;
};

} // namespace tarvelo::dataset
