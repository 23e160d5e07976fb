#include "platform/component/ClassKind.h"
#include "platform/dataset/Database.h"

#include "platform/dataset/BoundedPrintf.h"
#include "platform/dataset/ClassNames.h"
#include "platform/dataset/Errors.h"
#include "platform/dataset/Statement.h"
#include "platform/dataset/UnicodeCollation.h"
#include "platform/dataset/UnicodeLike.h"
#include "platform/script/RoutineLimits.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QUuid>

#include <algorithm>
#include <filesystem>
#include <sqlite3.h>

namespace tarvelo::dataset {

namespace {

// Cached statements per distinct text; writes of a data set repeat a handful of texts.
constexpr int kMaxCachedPerText = 4;
constexpr qsizetype kMaxCachedTexts = 256;

bool isInMemory(const QString &fileName)
{
    return fileName.isEmpty() || fileName == QLatin1String(":memory:");
}

// Closes a backup handle and a side connection whatever happens.
struct BackupGuard {
    sqlite3 *file = nullptr;
    sqlite3_backup *backup = nullptr;
    ~BackupGuard()
    {
        if (backup)
            sqlite3_backup_finish(backup);
        if (file)
            sqlite3_close_v2(file);
    }
};

// Copies the main database of `source` over that of `destination` in one step; SQLite's result.
int copyDatabase(BackupGuard &guard, sqlite3 *destination, sqlite3 *source)
{
    guard.backup = sqlite3_backup_init(destination, "main", source, "main");
    if (!guard.backup)
        return sqlite3_extended_errcode(destination);
    const int stepped = sqlite3_backup_step(guard.backup, -1);
    const int finished = sqlite3_backup_finish(guard.backup);
    guard.backup = nullptr;
    return stepped == SQLITE_DONE ? finished : stepped;
}

// What no statement of the program needs and a hostile one could use: the FTS3 tokenizer
// function (which hands out and accepts raw pointers), loading native code, and another database
// file (ATTACH would create or change any file the user can write; VACUUM INTO writes one too).
// Defensive mode keeps the schema itself from being written around SQLite, and a schema that
// came with a restored file may not call functions that have side effects.
void restrictConnection(sqlite3 *db)
{
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
}

// A copy that failed leaves nothing behind: neither the partial file nor the journal SQLite kept
// beside it while it wrote (a full disk stops it half way, with the journal still there).
void removeSideFiles(const QString &file)
{
    for (const char *suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(file + QLatin1String(suffix));
}

// Opens a side connection (a backup's file) with the same features turned off.
int openSideConnection(const QString &fileName, sqlite3 **db, int flags)
{
    const int rc = sqlite3_open_v2(fileName.toUtf8().constData(), db, flags, nullptr);
    if (rc == SQLITE_OK)
        restrictConnection(*db);
    return rc;
}

// How many virtual machine steps a statement runs between two looks at the bounds of script
// code; a look costs one atomic read while no script is past them.
constexpr int kScriptBoundsInstructions = 1000;

// Scripts send their statements on this connection; one that is past its bounds must not keep
// a statement running (an endless recursive query). Statements of other threads (pulls)
// and of the program itself are never stopped here.
int stopStatementOfOverdueScript(void *)
{
    return tarvelo::script::routinelimits::statementsMustStop() ? 1 : 0;
}

const QString kAttachRefused = QStringLiteral("No se permite adjuntar otra base de datos.");

QString errorText(sqlite3 *db, int code)
{
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(code));
}

} // namespace

Database::Database(QObject *owner, const QString &fileName)
    : QObject(owner), m_fileName(isInMemory(fileName) ? QString() : fileName)
{
}

Database::~Database()
{
    std::scoped_lock lock(m_mutex);
    closeLocked();
}

QString Database::className() const
{
    return component::componentClassName(this);
}

bool Database::isOpen() const
{
    std::scoped_lock lock(m_mutex);
    return m_db != nullptr;
}

void Database::open()
{
    std::scoped_lock lock(m_mutex);
    openLocked();
}

void Database::close()
{
    std::scoped_lock lock(m_mutex);
    closeLocked();
}

sqlite3 *Database::handle()
{
    std::scoped_lock lock(m_mutex);
    openLocked();
    return m_db;
}

void Database::openLocked()
{
    if (m_db)
        return;
    const QByteArray name = isInMemory(m_fileName) ? QByteArray(":memory:") : m_fileName.toUtf8();
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(name.constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = errorText(db, rc);
        sqlite3_close_v2(db);
        throw DatabaseError(QStringLiteral("Cannot open the local database: %1").arg(message), rc,
                            rc);
    }
    sqlite3_extended_result_codes(db, 1);
    restrictConnection(db);
    // The limit already stops ATTACH; the authorizer stops it while the statement is prepared,
    // and says why in words a user reads.
    sqlite3_set_authorizer(db, &Database::authorize, this);
    sqlite3_progress_handler(db, kScriptBoundsInstructions, &stopStatementOfOverdueScript, nullptr);
    installUnicodeLike(db);
    installBoundedPrintf(db);
    installUnicodeCollations(db);
    m_db = db;
    ++m_generation;
}

void Database::closeLocked()
{
    if (!m_db)
        return;
    finalizeCached();
    // close_v2 waits for statements still alive elsewhere on this thread to end.
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    ++m_generation;
}

void Database::fail(const QString &what, const QString &sql)
{
    const int extended = sqlite3_extended_errcode(m_db);
    throw DatabaseError(QStringLiteral("%1: %2").arg(what, QString::fromUtf8(sqlite3_errmsg(m_db))),
                        extended & 0xff, extended, sql);
}

void Database::exec(const QString &sql)
{
    std::scoped_lock lock(m_mutex);
    QString rest = sql;
    while (!rest.trimmed().isEmpty()) {
        Statement statement(*this, rest);
        if (statement.isValid())
            statement.execute();
        // An empty statement (a lone ";") or comments leave nothing to run but may precede more.
        const QString next = statement.tail();
        if (next.size() >= rest.size())
            break;
        rest = next;
    }
}

int Database::execute(const QString &sql, const QVariantList &parameters)
{
    Statement statement(*this, sql, Statement::Caching::Cached);
    statement.bindAll(parameters);
    return statement.execute();
}

QVariant Database::scalar(const QString &sql, const QVariantList &parameters)
{
    Statement statement(*this, sql);
    statement.bindAll(parameters);
    if (!statement.step())
        return {};
    return statement.value(0);
}

bool Database::holdsStatement(const QString &sql)
{
    std::scoped_lock lock(m_mutex);
    QString rest = sql;
    while (!rest.trimmed().isEmpty()) {
        Statement statement(*this, rest);
        if (statement.isValid())
            return true;
        const QString next = statement.tail();
        if (next.size() >= rest.size())
            return false;
        rest = next;
    }
    return false;
}

QStringList Database::tableNames()
{
    Statement statement(*this, QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table' "
                                              "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
                                              "ORDER BY rowid"));
    QStringList names;
    while (statement.step())
        names.append(statement.value(0).toString());
    return names;
}

bool Database::hasTable(const QString &table)
{
    return scalar(QStringLiteral("SELECT 1 FROM sqlite_schema WHERE type = 'table' "
                                 "AND name = ?1 COLLATE NOCASE"),
                  {table})
        .isValid();
}

QList<Database::SchemaObject> Database::schemaObjects()
{
    Statement statement(*this, QStringLiteral("SELECT type, name, sql LIKE 'CREATE VIRTUAL TABLE%' FROM sqlite_schema "
                                              "WHERE type IN ('trigger', 'view') "
                                              "OR (type = 'index' AND sql IS NOT NULL) "
                                              "OR name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
                                              "ORDER BY rowid"));
    QList<SchemaObject> objects;
    while (statement.step())
        objects.append({statement.value(0).toString(), statement.value(1).toString(), statement.value(2).toBool()});
    return objects;
}

void Database::drop(const SchemaObject &object)
{
    static const QHash<QString, QString> keywords{{QStringLiteral("table"), QStringLiteral("TABLE")},
                                                  {QStringLiteral("index"), QStringLiteral("INDEX")},
                                                  {QStringLiteral("view"), QStringLiteral("VIEW")},
                                                  {QStringLiteral("trigger"), QStringLiteral("TRIGGER")}};
    const QString keyword = keywords.value(object.type);
    if (keyword.isEmpty())
        throw DatabaseError(QStringLiteral("cannot drop a schema entry of type %1").arg(object.type), SQLITE_ERROR,
                            SQLITE_ERROR);
    exec(QStringLiteral("DROP ") + keyword + QStringLiteral(" IF EXISTS ") + quoteIdentifier(object.name));
}

QStringList Database::TableInfo::primaryKey() const
{
    QList<const ColumnInfo *> key;
    for (const ColumnInfo &column : columns)
        if (column.primaryKeyOrder > 0)
            key.append(&column);
    std::sort(key.begin(), key.end(), [](const ColumnInfo *a, const ColumnInfo *b) {
        return a->primaryKeyOrder < b->primaryKeyOrder;
    });
    QStringList names;
    for (const ColumnInfo *column : key)
        names.append(column->name);
    return names;
}

Database::TableInfo Database::tableInfo(const QString &table)
{
    std::scoped_lock lock(m_mutex);
    TableInfo info;
    QString createSql;
    {
        Statement statement(*this, QStringLiteral("SELECT name, sql FROM sqlite_schema "
                                                  "WHERE type = 'table' AND name = ?1 COLLATE NOCASE"));
        statement.bind(1, table);
        if (!statement.step())
            throw DatabaseError(QStringLiteral("no such table: %1").arg(table), SQLITE_ERROR,
                                SQLITE_ERROR);
        info.name = statement.value(0).toString();
        createSql = statement.value(1).toString();
    }
    Statement columns(*this, QStringLiteral("SELECT name, type, \"notnull\", pk "
                                            "FROM pragma_table_info(?1)"));
    columns.bind(1, info.name);
    while (columns.step()) {
        ColumnInfo column;
        column.name = columns.value(0).toString();
        column.declaredType = columns.value(1).toString();
        column.notNull = columns.value(2).toLongLong() != 0;
        column.primaryKeyOrder = int(columns.value(3).toLongLong());
        info.columns.append(column);
    }
    info.autoIncrement = createSql.contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive);
    info.withoutRowid = createSql.contains(QLatin1String("WITHOUT ROWID"), Qt::CaseInsensitive);
    return info;
}

qint64 Database::lastInsertRowId()
{
    std::scoped_lock lock(m_mutex);
    openLocked();
    return sqlite3_last_insert_rowid(m_db);
}

int Database::changes()
{
    std::scoped_lock lock(m_mutex);
    openLocked();
    return sqlite3_changes(m_db);
}

void Database::backupTo(const QString &fileName)
{
    std::scoped_lock lock(m_mutex);
    openLocked();
    const QFileInfo target(fileName);
    const QString partial = target.absolutePath() + QStringLiteral("/.") + target.fileName()
        + QLatin1Char('.') + QUuid::createUuid().toString(QUuid::Id128).left(8)
        + QStringLiteral(".part");
    // A copy of the local database holds the account's data (and its mail password): it is
    // made readable by its owner only before anything is written into it.
    {
        QFile file(partial);
        const bool opened = file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
        if (!opened || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            const QString reason = file.errorString();
            if (opened)
                file.remove();
            throw DatabaseError(QStringLiteral("Cannot write %1: %2").arg(fileName, reason));
        }
    }
    int rc = SQLITE_OK;
    {
        BackupGuard guard;
        rc = openSideConnection(partial, &guard.file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        if (rc == SQLITE_OK)
            rc = copyDatabase(guard, guard.file, m_db);
    }
    if (rc != SQLITE_OK) {
        removeSideFiles(partial);
        throw DatabaseError(QStringLiteral("Cannot back up the local database to %1: %2")
                                .arg(fileName, QString::fromUtf8(sqlite3_errstr(rc))),
                            rc & 0xff, rc);
    }
    std::error_code error;
    std::filesystem::rename(partial.toStdString(), fileName.toStdString(), error);
    if (error) {
        QFile::remove(partial);
        throw DatabaseError(QStringLiteral("Cannot write %1: %2")
                                .arg(fileName, QString::fromStdString(error.message())));
    }
}

void Database::restoreFrom(const QString &fileName)
{
    std::scoped_lock lock(m_mutex);
    if (!QFileInfo::exists(fileName))
        throw DatabaseError(QStringLiteral("Cannot restore the local database: %1 does not exist")
                                .arg(fileName),
                            SQLITE_CANTOPEN, SQLITE_CANTOPEN);
    openLocked();
    // Cached statements may refer to tables the restore replaces.
    finalizeCached();
    int rc = SQLITE_OK;
    {
        BackupGuard guard;
        rc = openSideConnection(fileName, &guard.file, SQLITE_OPEN_READONLY);
        if (rc == SQLITE_OK)
            rc = copyDatabase(guard, m_db, guard.file);
    }
    if (rc != SQLITE_OK)
        throw DatabaseError(QStringLiteral("Cannot restore the local database from %1: %2")
                                .arg(fileName, QString::fromUtf8(sqlite3_errstr(rc))),
                            rc & 0xff, rc);
}

void Database::copyFrom(Database &source)
{
    Q_ASSERT(&source != this);
    std::scoped_lock lock(m_mutex, source.m_mutex);
    openLocked();
    sqlite3 *from = source.handle();
    finalizeCached();
    BackupGuard guard;
    const int rc = copyDatabase(guard, m_db, from);
    if (rc != SQLITE_OK)
        throw DatabaseError(QStringLiteral("Cannot copy the local database: %1")
                                .arg(QString::fromUtf8(sqlite3_errstr(rc))),
                            rc & 0xff, rc);
}

int Database::authorize(void *self, int action, const char *file, const char *, const char *, const char *)
{
    if (action != SQLITE_ATTACH && action != SQLITE_DETACH)
        return SQLITE_OK;
    auto *database = static_cast<Database *>(self);
    // VACUUM rebuilds the database through a temporary one that it attaches under no file name.
    if (database->m_vacuuming && action == SQLITE_ATTACH && (!file || !*file))
        return SQLITE_OK;
    database->m_refusal = kAttachRefused;
    return SQLITE_DENY;
}

QString Database::takeRefusal(const QString &sqliteMessage)
{
    const QString refusal = m_refusal;
    m_refusal.clear();
    return refusal.isEmpty() ? sqliteMessage : refusal;
}

void Database::vacuum()
{
    std::scoped_lock lock(m_mutex);
    openLocked();
    // Cached statements would keep the old pages' schema alive; VACUUM refuses to run beside them.
    finalizeCached();
    m_vacuuming = true;
    sqlite3_limit(m_db, SQLITE_LIMIT_ATTACHED, 1);
    const auto restore = qScopeGuard([this] {
        sqlite3_limit(m_db, SQLITE_LIMIT_ATTACHED, 0);
        m_vacuuming = false;
    });
    exec(QStringLiteral("VACUUM"));
}

QString Database::quoteIdentifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

void Database::finalizeCached()
{
    for (const QList<sqlite3_stmt *> &statements : std::as_const(m_cache))
        for (sqlite3_stmt *statement : statements)
            sqlite3_finalize(statement);
    m_cache.clear();
}

sqlite3_stmt *Database::takeCached(const QByteArray &sql)
{
    auto found = m_cache.find(sql);
    if (found == m_cache.end() || found->isEmpty())
        return nullptr;
    return found->takeLast();
}

void Database::giveBackCached(const QByteArray &sql, sqlite3_stmt *statement, quint64 generation)
{
    if (generation != m_generation || !m_db) {
        sqlite3_finalize(statement);
        return;
    }
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    QList<sqlite3_stmt *> &list = m_cache[sql];
    if (list.size() >= kMaxCachedPerText || (list.isEmpty() && m_cache.size() > kMaxCachedTexts)) {
        sqlite3_finalize(statement);
        if (list.isEmpty())
            m_cache.remove(sql);
        return;
    }
    list.append(statement);
}

// A savepoint is named by its depth: the same few texts come back for every entity of a pull, so
// their statements stay prepared, and a name never stands for two open savepoints at once, so
// RELEASE and ROLLBACK TO always reach the right one even when an inner one was left open.
const Database::SavepointSql &Database::savepointSql(int depth)
{
    while (m_savepointSql.size() < depth) {
        const QByteArray name = "tarvelo_sp_" + QByteArray::number(m_savepointSql.size() + 1);
        m_savepointSql.append({"SAVEPOINT " + name, "RELEASE " + name, "ROLLBACK TO " + name});
    }
    return m_savepointSql.at(depth - 1);
}

} // namespace tarvelo::dataset
