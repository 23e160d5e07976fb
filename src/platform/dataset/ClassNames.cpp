/*
 * Maps exact meta-objects to the class names the system tests for. One registry, built on first
 * use, is seeded with the data set classes, grows through registerClassName under a write lock,
 * and is read by `of` under a read lock. Lookup is by the object's own meta-object, so a subclass
 * that was never registered falls back to Qt's class name rather than to its base's name.
 */
#include "platform/dataset/ClassNames.h"

#include "platform/dataset/DataSource.h"
#include "platform/dataset/Database.h"
#include "platform/dataset/DatabaseBackup.h"
#include "platform/dataset/Query.h"
#include "platform/dataset/TableObject.h"

#include <QHash>
#include <QObject>
#include <QReadWriteLock>

namespace tarvelo::dataset::classnames {

namespace {

struct Registry {
    QReadWriteLock lock;
    QHash<const QMetaObject *, QString> names;

    // Our own classes are known from the start, so no caller depends on start-up order.
    Registry()
    {
        names.insert(&Database::staticMetaObject, QString::fromLatin1(FDConnection));
        names.insert(&DatabaseBackup::staticMetaObject, QString::fromLatin1(FDSQLiteBackup));
        names.insert(&TableObject::staticMetaObject, QString::fromLatin1(FDTable));
        names.insert(&Query::staticMetaObject, QString::fromLatin1(FDQuery));
        names.insert(&tarvelo::dataset::DataSource::staticMetaObject,
                     QString::fromLatin1(classnames::DataSource));
    }
};

Registry &registry()
{
    // The function-local static is built on the first call from any function, so registering or
    // asking before static initialisation is over still finds the seeded names.
    static Registry instance;
    return instance;
}

} // namespace

void registerClassName(const QMetaObject *metaObject, const QString &name)
{
    Registry &r = registry();
    QWriteLocker locker(&r.lock);
    // Registering a meta-object again replaces its earlier name.
    r.names.insert(metaObject, name);
}

QString of(const QObject *object)
{
    if (!object)
        return {};
    const QMetaObject *meta = object->metaObject();
    Registry &r = registry();
    QReadLocker locker(&r.lock);
    const auto found = r.names.constFind(meta);
    return found != r.names.cend() ? *found : QString::fromLatin1(meta->className());
}

} // namespace tarvelo::dataset::classnames
