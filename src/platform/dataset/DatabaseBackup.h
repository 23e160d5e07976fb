#pragma once

#include "platform/dataset/Database.h"

#include <QObject>
#include <QPointer>
#include <QString>

namespace tarvelo::dataset {

// The online-backup component: copies the main database of its database to DatabaseFile (Backup)
// or that file into the database (Restore). Its integer Tag is free for
// the owner's use. Failures throw DatabaseError (see Database::backupTo / restoreFrom).
class DatabaseBackup : public QObject {
    Q_OBJECT
    Q_CLASSINFO("DelphiClass", "TFDSQLiteBackup")
    Q_PROPERTY(QString Name READ objectName WRITE setObjectName)
    Q_PROPERTY(int Tag READ Tag WRITE setTag)
    Q_PROPERTY(QString DatabaseFile READ DatabaseFile WRITE setDatabaseFile)

public:
    explicit DatabaseBackup(QObject *owner = nullptr);

    QString className() const;

    Database *database() const { return m_database; }
    void setDatabase(Database *database) { m_database = database; }
    QString DatabaseFile() const { return m_file; }
    void setDatabaseFile(const QString &file) { m_file = file; }
    int Tag() const { return m_tag.loadRelaxed(); }
    void setTag(int tag) { m_tag.storeRelaxed(tag); }

    void Backup();
    void Restore();

    Q_INVOKABLE QString ClassName() const { return className(); }

private:
    Database &requireDatabase() const;

    QPointer<Database> m_database;
    QString m_file;
    // Read by pollers on any thread; written by its owner.
    QAtomicInt m_tag{0};
};

} // namespace tarvelo::dataset
