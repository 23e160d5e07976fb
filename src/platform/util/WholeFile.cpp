#include "WholeFile.h"

#include <QSaveFile>

namespace tarvelo::util {

bool commitWhole(QSaveFile &file)
{
    // The buffer is emptied here, where a failure is seen, before the rename can happen.
    if (!file.flush())
        return false;
    return file.commit();
}

} // namespace tarvelo::util
