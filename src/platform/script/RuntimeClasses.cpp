/*
 * Keeps one process-wide list of meta-objects in the order added. The list is guarded by a mutex.
 * add skips null and duplicate pointers, all returns a copy taken under the lock, and named
 * filters that copy by class name.
 */
#include "platform/script/RuntimeClasses.h"

#include <QMetaObject>
#include <QMutex>
#include <QString>

namespace tarvelo::script::runtimeclasses {

namespace {

struct Registry {
    QMutex mutex;
    QList<const QMetaObject *> classes;
};

Registry &registry()
{
    static Registry instance;
    return instance;
}

} // namespace

void add(const QMetaObject *metaObject)
{
    if (!metaObject)
        return;
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    if (!r.classes.contains(metaObject))
        r.classes.append(metaObject);
}

QList<const QMetaObject *> all()
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    return r.classes;
}

QList<const QMetaObject *> named(QStringView part)
{
    QList<const QMetaObject *> found;
    // Matching runs over the copy from all(), so the mutex is not held during the search.
    for (const QMetaObject *meta : all()) {
        if (QString::fromLatin1(meta->className()).contains(part, Qt::CaseSensitive))
            found.append(meta);
    }
    return found;
}

} // namespace tarvelo::script::runtimeclasses
