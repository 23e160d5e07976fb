/*
 * Script entry points of a field, handed on to the Field object itself.
 */
#include "platform/dataset/FieldScripting.h"

#include "platform/dataset/Field.h"
#include "platform/dataset/ScriptCall.h"

namespace tarvelo::dataset {

Field *FieldScripting::self()
{
    return static_cast<Field *>(this);
}

const Field *FieldScripting::self() const
{
    return static_cast<const Field *>(this);
}

QString FieldScripting::ClassName() const
{
    return self()->className();
}

void FieldScripting::Clear()
{
    // self()->Clear() names Field's own Clear, which hides this one, so the call does not recurse.
    script::call(this, [this] { self()->Clear(); });
}

} // namespace tarvelo::dataset
