#pragma once

#include <QObject>
#include <QString>

namespace tarvelo::dataset {

class Field;

// What scripts call on a field besides its properties: Clear() and ClassName(), run through
// script::call (ScriptCall.h). Field declares the same names as plain members, which hide these
// from C++ (see DataSetScripting). Only Field derives from it.
class FieldScripting : public QObject {
    Q_OBJECT

public:
    Q_INVOKABLE QString ClassName() const;
    Q_INVOKABLE void Clear();

protected:
    explicit FieldScripting(QObject *owner) : QObject(owner) {}

private:
    Field *self();
    const Field *self() const;
};

} // namespace tarvelo::dataset
