/*
 * Forwards Backup and Restore, with the configured file name, to the linked database; both go
 * through one check that a database is set.
 */
#include "platform/component/ClassKind.h"
#include "platform/dataset/DatabaseBackup.h"

#include "platform/dataset/ClassNames.h"
#include "platform/dataset/Database.h"
#include "platform/dataset/Errors.h"

namespace tarvelo::dataset {

DatabaseBackup::DatabaseBackup(QObject *owner) : QObject(owner) {}

QString DatabaseBackup::className() const
{
    return component::componentClassName(this);
}

Database &DatabaseBackup::requireDatabase() const
{
    // m_database is a QPointer, so a database that has been deleted also reads as null here and
    // gives this error instead of a dangling call.
    if (!m_database)
        throw DataSetError(QStringLiteral("%1: no database").arg(objectName()));
    return *m_database;
}

void DatabaseBackup::Backup()
{
    requireDatabase().backupTo(m_file);
}

void DatabaseBackup::Restore()
{
    requireDatabase().restoreFrom(m_file);
}

} // namespace tarvelo::dataset
