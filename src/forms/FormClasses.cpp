#include "FormClasses.h"

#include "TKelDBFormList.h"

#include "platform/script/RuntimeClasses.h"

#include <QMetaObject>
#include <QWidget>

namespace tarvelo::forms {

void registerFormClasses()
{
    script::runtimeclasses::add(&TKelDBFormList::staticMetaObject);
}

QWidget *createFormByClassName(const QString &className, QObject *owner)
{
    for (const QMetaObject *meta : script::runtimeclasses::all()) {
        if (QString::fromLatin1(meta->className()) != className)
            continue;
        QObject *made = meta->newInstance(Q_ARG(QObject *, owner));
        if (auto *form = qobject_cast<QWidget *>(made))
            return form;
        delete made;
        return nullptr;
    }
    return nullptr;
}

} // namespace tarvelo::forms
