// The business key of a new row (a contact's, a country's code): free among the rows of its
// table as the cloud holds them, typed by the user where the form lets them, else the next
// identifier.

#include "BusinessKey.h"

#include "TKelDBFormList.h"

#include "data/TDataModuleMain.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"

#include <QVariant>
#include <QWidget>

namespace tarvelo::forms {

namespace {

// Null when the form has no key column, no master dataset, or an inactive one; callers then leave
// the row alone.
dataset::Field *keyField(const TKelDBFormList &list)
{
    if (list.sClave.isEmpty() || !list.ClientDataSetMaster || !list.ClientDataSetMaster->Active())
        return nullptr;
    return list.ClientDataSetMaster->FindField(list.sClave);
}

// Without bClaveUnica, any code counts as free. When sClaveAmbito names a field present in the
// master, only rows sharing that field's current value are checked; otherwise the whole table is.
bool keyHeldByAnotherRow(const TKelDBFormList &list, const QString &code)
{
    if (!list.bClaveUnica)
        return false;
    const dataset::Field *scope =
        list.sClaveAmbito.isEmpty() ? nullptr : list.ClientDataSetMaster->FindField(list.sClaveAmbito);
    return DataModuleMain->codeInUse(list.sTabla, list.sClave, code, scope ? list.sClaveAmbito : QString(),
                                     scope ? scope->AsString() : QString());
}

QString keyTakenMessage(const QString &code, bool typed)
{
    const QString taken = QStringLiteral("El código %1 ya existe en otro registro.").arg(code);
    return typed ? taken + QStringLiteral(" Escriba otro código, o déjelo vacío para que se asigne el siguiente.")
                 : taken + QStringLiteral(" No se pudo asignar otro código.");
}

QString pullFailedMessage(const QString &code)
{
    const QString what = code.isEmpty() ? QStringLiteral("asignar el código siguiente")
                                        : QStringLiteral("comprobar que el código %1 está libre").arg(code);
    return QStringLiteral("No se pudo consultar la nube para %1, así que el registro no se ha guardado. "
                          "Compruebe la conexión y vuelva a intentarlo.")
        .arg(what);
}

QString nextIdentifier(const TKelDBFormList &list)
{
    // An empty result from the local table falls back to sFirstID.
    const QString next = DataModuleMain->nextIdInLocalTable(list.sTabla, list.sClave, QString());
    return next.isEmpty() ? list.sFirstID : next;
}

} // namespace

// True when some widget of the edit window is bound (case-insensitively) to the key column and is
// neither read-only nor marked Deshabilitado. Widgets in other windows are skipped.
bool keyTypedByUser(const TKelDBFormList &list)
{
    if (!list.pFormEdit || list.sClave.isEmpty())
        return false;
    const QList<QWidget *> controls = list.pFormEdit->findChildren<QWidget *>();
    for (const QWidget *control : controls) {
        if (control->window() != list.pFormEdit
            || control->property("DataField").toString().compare(list.sClave, Qt::CaseInsensitive) != 0)
            continue;
        if (!control->property("readOnly").toBool() && !control->property("Deshabilitado").toBool())
            return true;
    }
    return false;
}

void dropCopiedKeyNobodyCanType(TKelDBFormList &list)
{
    // A copied key that no one can edit is cleared, so settleBusinessKey later assigns the next
    // identifier.
    if (dataset::Field *key = keyField(list); key && !keyTypedByUser(list))
        key->setAsString(QString());
}

// Returns empty when the row may be saved and otherwise the message to show; on success it may
// write the key field.
QString settleBusinessKey(TKelDBFormList &list)
{
    dataset::Field *key = keyField(list);
    if (!key)
        return QString();
    QString code = key->AsString();
    // A key that need not be unique and already has a value is accepted without consulting the
    // cloud.
    if (!list.bClaveUnica && !code.isEmpty())
        return QString();
    // The pull runs before any check, so a failed pull blocks the save even when the code was
    // typed.
    if (!DataModuleMain->pullForIdentifiers(list.sTabla))
        return pullFailedMessage(code);

    if (!code.isEmpty() && keyHeldByAnotherRow(list, code)) {
        // A taken code the user typed is reported for them to change; a taken code they could not
        // type is cleared and replaced below.
        if (keyTypedByUser(list))
            return keyTakenMessage(code, true);
        code.clear();
    }
    if (code.isEmpty()) {
        code = nextIdentifier(list);
        // Only codes without digits before it, or a first identifier already taken: nothing here
        // the user could change, but the row must still not share its key.
        if (keyHeldByAnotherRow(list, code))
            return keyTakenMessage(code, false);
        key->setAsString(code);
    }
    return QString();
}

} // namespace tarvelo::forms
