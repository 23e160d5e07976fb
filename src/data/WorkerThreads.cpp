/*
 * Starts self-freeing threads that are children of an owner and share one object name, so that
 * of() can list them.
 */
#include "WorkerThreads.h"

namespace {
const QString kWorkerName = QStringLiteral("TarveloWorker");
}

void WorkerThreads::start(QObject *owner, std::function<void()> work)
{
    QThread *thread = QThread::create(std::move(work));
    thread->setObjectName(kWorkerName);
    thread->setParent(owner);
    // Once the thread finishes it is deleted, and the QPointers handed out by of() then turn null.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

QList<QPointer<QThread>> WorkerThreads::of(const QObject *owner)
{
    QList<QPointer<QThread>> threads;
    // Only direct children with the worker name are listed, so other threads deeper in the owner's
    // tree are skipped.
    for (QThread *thread : owner->findChildren<QThread *>(kWorkerName, Qt::FindDirectChildrenOnly))
        threads << thread;
    return threads;
}
