/*
 * Gives scripts a data set's operations under the system's method names, each forwarding through
 * self() to the DataSet member of the same name. The calls that open, move, search or edit go
 * through script::call, so a failure reaches the script as its own error. ClassName, Fields,
 * FindField, IsEmpty, DisableControls and EnableControls forward directly.
 */
#include "platform/dataset/DataSetScripting.h"

#include "platform/dataset/DataSet.h"
#include "platform/dataset/ScriptCall.h"
#include "platform/dataset/ValueConversion.h"

namespace tarvelo::dataset {

// Assumes this object is the base part of a DataSet; the protected constructor keeps it from being
// made on its own.
DataSet *DataSetScripting::self()
{
    return static_cast<DataSet *>(this);
}

const DataSet *DataSetScripting::self() const
{
    return static_cast<const DataSet *>(this);
}

QString DataSetScripting::ClassName() const
{
    return self()->className();
}

void DataSetScripting::Open()
{
    // DataSet declares Open itself, which hides this one, so self()->Open() reaches DataSet's
    // member and does not come back here; the same holds for every forward below.
    script::call(this, [this] { self()->Open(); });
}

void DataSetScripting::Close()
{
    script::call(this, [this] { self()->Close(); });
}

void DataSetScripting::Refresh()
{
    script::call(this, [this] { self()->Refresh(); });
}

Field *DataSetScripting::Fields(int index) const
{
    return self()->Fields(index);
}

Field *DataSetScripting::FindField(const QString &name) const
{
    return self()->FindField(name);
}

Field *DataSetScripting::FieldByName(const QString &name) const
{
    return script::call(this, [&] { return self()->FieldByName(name); });
}

void DataSetScripting::First()
{
    script::call(this, [this] { self()->First(); });
}

void DataSetScripting::Next()
{
    script::call(this, [this] { self()->Next(); });
}

void DataSetScripting::Prior()
{
    script::call(this, [this] { self()->Prior(); });
}

void DataSetScripting::Last()
{
    script::call(this, [this] { self()->Last(); });
}

int DataSetScripting::MoveBy(int distance)
{
    return script::call(this, [&] { return self()->MoveBy(distance); });
}

bool DataSetScripting::IsEmpty() const
{
    return self()->IsEmpty();
}

bool DataSetScripting::Locate(const QString &keyFields, const QVariant &values, int options)
{
    return script::call(this, [&] {
        // The script's int becomes the flag set: 3 gives CaseInsensitive and PartialKey together,
        // 0 gives neither.
        return self()->Locate(keyFields, values, DataSet::LocateOptions(options));
    });
}

QVariant DataSetScripting::Lookup(const QString &keyFields, const QVariant &values,
                                  const QString &resultFields) const
{
    return script::call(this, [&] {
        // The conversion to a script value also runs inside script::call, so a failure there
        // becomes a script error too.
        return ::tarvelo::dataset::values::toScript(self()->Lookup(keyFields, values, resultFields));
    });
}

void DataSetScripting::Edit()
{
    script::call(this, [this] { self()->Edit(); });
}

void DataSetScripting::Insert()
{
    script::call(this, [this] { self()->Insert(); });
}

void DataSetScripting::Append()
{
    script::call(this, [this] { self()->Append(); });
}

void DataSetScripting::Post()
{
    script::call(this, [this] { self()->Post(); });
}

void DataSetScripting::Cancel()
{
    script::call(this, [this] { self()->Cancel(); });
}

void DataSetScripting::Delete()
{
    script::call(this, [this] { self()->Delete(); });
}

void DataSetScripting::CheckBrowseMode()
{
    script::call(this, [this] { self()->CheckBrowseMode(); });
}

void DataSetScripting::DisableControls()
{
    self()->DisableControls();
}

void DataSetScripting::EnableControls()
{
    self()->EnableControls();
}

} // namespace tarvelo::dataset
