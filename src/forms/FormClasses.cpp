#include "FormClasses.h"

#include "TKelDBFormList.h"
#include "TKelDBFormListActividades.h"
#include "TKelDBFormListBinarios.h"
#include "TKelDBFormListPaises.h"
#include "TKelDBFormListProvincias.h"

#include "platform/script/RuntimeClasses.h"

#include <QMetaObject>
#include <QWidget>

namespace tarvelo::forms {

void registerFormClasses()
{
    script::runtimeclasses::add(&TKelDBFormList::staticMetaObject);
    script::runtimeclasses::add(&TKelDBFormListActividades::staticMetaObject);
    script::runtimeclasses::add(&TKelDBFormListPaises::staticMetaObject);
    script::runtimeclasses::add(&TKelDBFormListProvincias::staticMetaObject);
    script::runtimeclasses::add(&TKelDBFormListBinarios::staticMetaObject);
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
