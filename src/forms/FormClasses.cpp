/*
 * Makes the form classes known to the script runtime by meta-object and installs the factory for
 * the event record form. createFormByClassName() then searches that same table by class name and
 * builds the form through the meta-object's constructor that takes an owner.
 */
#include "FormClasses.h"

#include "TKelDBFormEventos.h"
#include "TKelDBFormList.h"
#include "TKelDBFormListActividades.h"
#include "TKelDBFormListBinarios.h"
#include "TKelDBFormListContactos.h"
#include "TKelDBFormListEventos.h"
#include "TKelDBFormListPaises.h"
#include "TKelDBFormListProvincias.h"
#include "TKelDBFormListTareas.h"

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
    script::runtimeclasses::add(&TKelDBFormListContactos::staticMetaObject);
    script::runtimeclasses::add(&TKelDBFormListEventos::staticMetaObject);
    script::runtimeclasses::add(&TKelDBFormListTareas::staticMetaObject);
    // Named here so that the record form is linked into the program with its list.
    setEventRecordFormFactory([](TKelDBFormList *owner) -> QWidget * { return new TKelDBFormEventos(owner); });
}

QWidget *createFormByClassName(const QString &className, QObject *owner)
{
    for (const QMetaObject *meta : script::runtimeclasses::all()) {
        // Case-sensitive comparison, so "tkeldbformlist" finds nothing.
        if (QString::fromLatin1(meta->className()) != className)
            continue;
        // Qt's newInstance gives null when the class has no invokable constructor taking a QObject
        // pointer.
        QObject *made = meta->newInstance(Q_ARG(QObject *, owner));
        if (auto *form = qobject_cast<QWidget *>(made))
            return form;
        // The search stops at the first class with that name; an object of it that is no widget is
        // deleted and null returned.
        delete made;
        return nullptr;
    }
    return nullptr;
}

} // namespace tarvelo::forms
