// The list form's side of the edit round trip: the edit buffer, the record actions' work, the
// save step and the script host. Until that round trip is in place a list only shows its rows:
// the record actions prepare nothing and no script is compiled.

#include "TKelDBFormList.h"

void TKelDBFormList::createEditBuffer() {}

void TKelDBFormList::CompileScript() {}

bool TKelDBFormList::kelApplyUpdates()
{
    return false;
}

bool TKelDBFormList::DataSetAction(const QString &)
{
    return false;
}

void TKelDBFormList::SetDataSources() {}
