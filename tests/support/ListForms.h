#pragma once

#include "forms/FormClasses.h"
#include "platform/component/Timer.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include <memory>

namespace tarvelo::test {

// A list form created by its class name, as the main window creates it, once its after-create
// step has run; nullptr when the class is not a `List` or the step does not run.
template <typename List>
std::unique_ptr<List> openList(const char *className)
{
    std::unique_ptr<QWidget> made(forms::createFormByClassName(QString::fromLatin1(className)));
    auto *list = qobject_cast<List *>(made.get());
    if (!list)
        return nullptr;
    made.release();
    std::unique_ptr<List> owned(list);
    if (!QTest::qWaitFor([&] { return !owned->TimerAfterCreate->isEnabled(); }, 5000))
        return nullptr;
    return owned;
}

// Closes the list as the user closes its tab (its layout is saved on the way) and waits until it
// is gone; false when it stays.
template <typename List>
bool closeList(std::unique_ptr<List> list)
{
    QPointer<List> closing = list.release();
    closing->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return QTest::qWaitFor([&] { return closing.isNull(); }, 2000);
}

} // namespace tarvelo::test
