/*
 * Gives scripts a view of a data set's fields by forwarding each call to the data set while it
 * lives. Once the data set is deleted the QPointer becomes null, and every accessor then answers
 * as an empty list would.
 */
#include "platform/script/FieldList.h"

#include "platform/dataset/DataSet.h"
#include "platform/dataset/Errors.h"
#include "platform/dataset/Field.h"
#include "platform/script/ScriptGuard.h"

namespace tarvelo::script {

// An object that is not a DataSet leaves m_dataSet null, which gives an empty list.
FieldList::FieldList(QObject *dataSet, QObject *owner)
    : QObject(owner), m_dataSet(qobject_cast<tarvelo::dataset::DataSet *>(dataSet))
{
}

int FieldList::Count() const
{
    return m_dataSet ? m_dataSet->FieldCount() : 0;
}

tarvelo::dataset::Field *FieldList::Fields(int index) const
{
    return m_dataSet ? m_dataSet->Fields(index) : nullptr;
}

tarvelo::dataset::Field *FieldList::FindField(const QString &name) const
{
    return m_dataSet ? m_dataSet->FindField(name) : nullptr;
}

tarvelo::dataset::Field *FieldList::FieldByName(const QString &name) const
{
    return guardScriptCall(this, [&]() -> tarvelo::dataset::Field * {
        // Without a data set no name can be found, so this throws as for a missing field rather
        // than returning nullptr as FindField does.
        if (!m_dataSet)
            throw tarvelo::dataset::DataSetError(QStringLiteral("Campo '%1' no encontrado").arg(name));
        return m_dataSet->FieldByName(name);
    });
}

QObject *FieldList::dataSetObject() const
{
    return m_dataSet.data();
}

} // namespace tarvelo::script
