#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

namespace tarvelo::dataset {

class Database;

// The online-backup component: copies the main database of `Database` to the file
// `DatabaseFile` (Backup) or the file into the database (Restore). Its integer Tag is free for
// the owner's use. Failures throw DatabaseError (see Database::backupTo / restoreFrom).
class DatabaseBackup : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Name READ objectName WRITE setObjectName)
    Q_PROPERTY(int Tag READ Tag WRITE setTag)
    Q_PROPERTY(QString DatabaseFile READ DatabaseFile WRITE setDatabaseFile)

public:
    explicit DatabaseBackup(QObject *owner = nullptr);

    Q_INVOKABLE QString className() const;

    Database *database() const { return m_database; }
    void setDatabase(Database *database) { m_database = database; }
    QString DatabaseFile() const { return m_file; }
    void setDatabaseFile(const QString &file) { m_file = file; }
    int Tag() const { return m_tag.loadRelaxed(); }
    void setTag(int tag) { m_tag.storeRelaxed(tag); }

    Q_INVOKABLE void Backup();
    Q_INVOKABLE void Restore();

private:
    Database &requireDatabase() const;

    QPointer<Database> m_database;
    QString m_file;
    // Read by pollers on any thread; written by its owner.
    QAtomicInt m_tag{0};
};

} // namespace tarvelo::dataset
