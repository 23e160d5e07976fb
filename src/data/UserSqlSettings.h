#pragma once

#include "platform/dataset/UserSqlGuard.h"

#include <QString>

// The limits of SQL that users write (the SQL console, report templates): the time limit of a
// statement comes from the environment (TARVELO_SQL_TIME_LIMIT, seconds) or else from key
// TimeLimitSeconds of section [Consultas] of "tarvelo.ini" in `settingsFolder`; 10 seconds when
// neither gives a whole number from 1 to 3600. Rows kept for a grid: 1,000.
tarvelo::dataset::UserSqlLimits loadUserSqlLimits(const QString &settingsFolder);
