#pragma once

#include <QList>
#include <QStringView>

struct QMetaObject;

namespace tarvelo::script {

// The classes known to the run-time type system: classes whose objects scripts may meet and that
// a script host defines by name (the list forms add themselves, so that every host registers
// them). Adding a class twice keeps one entry. Thread-safe.
namespace runtimeclasses {

void add(const QMetaObject *metaObject);
// Every class added, in the order added.
QList<const QMetaObject *> all();
// The classes whose Qt class name contains `part` (case-sensitive), in the order added.
QList<const QMetaObject *> named(QStringView part);

} // namespace runtimeclasses

// Adds a class when constructed; for a static object beside the class:
//     static const tarvelo::script::RuntimeClass registration(&TKelDBFormList::staticMetaObject);
class RuntimeClass {
public:
    explicit RuntimeClass(const QMetaObject *metaObject) { runtimeclasses::add(metaObject); }
};

} // namespace tarvelo::script
