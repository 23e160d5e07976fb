#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <mutex>

struct sqlite3;
struct sqlite3_stmt;

namespace tarvelo::dataset {

// The one local database: an SQLite database held in memory (or, for tools and tests, in a file),
// behind one connection.
//
// Lifetime: the connection opens on first use. close() discards an in-memory database; the next
// use opens a new, empty one, as the system expects of its local connection.
//
// Threads: the connection is opened serialized (SQLITE_OPEN_FULLMUTEX) and every operation of
// this class, of Statement and of Savepoint holds mutex() while it runs, so any thread may use
// it. A Savepoint holds the mutex for its whole life, so what is written inside it — one entity
// applied through a worker's data set, say — is one atomic step for every other thread, which
// never sees half of it:
//
//     Savepoint savepoint(db);
//     ... writes (data-set posts, statements) ...
//     savepoint.release();          // an exception before this undoes them all
//
// The mutex is recursive and public, so a caller can also hold it around several reads
// (std::scoped_lock lock(db.mutex())). Never wait for another thread (a blocking queued call to
// the main thread, a join) while holding it: that thread may be waiting for it. Data sets
// themselves belong to one thread each (DataSet.h, TableObject::cloneForWorker).
//
// Text matching: LIKE is replaced by a Unicode-aware version with the same syntax (% _ ESCAPE),
// so that letters outside ASCII also match without regard to case ('%ñ%' finds "ESPAÑA").
// Collations UNICODE and UNICODE_NOCASE order text as the default locale reads it (see
// UnicodeCollation.h).
//
// Every connection it opens (its own and the side connections of a backup) has the FTS3
// tokenizer function and the loading of extensions turned off, SQLite's defensive mode on, the
// schema untrusted (no function with side effects from a view, trigger or column of a file), and
// no room for another database: ATTACH fails whoever sends it (a script, report SQL, a restored
// file), with the Spanish message "No se permite adjuntar otra base de datos.".
//
// A statement sent by script code that has passed its bounds (time, memory) stops with
// SQLITE_INTERRUPT (script/RoutineLimits.h); no other statement is limited by this. While script
// code runs a statement, no text or blob it makes or reads may pass kUserValueBytes: it fails
// with SQLITE_TOOBIG and a Spanish message (valueTooBigMessage). The connection's own limit comes
// back as soon as the statement's step is over, so the program's statements and those of other
// threads (pulls) are never held to it. printf() and format() fail the same way past the limit
// instead of answering NULL (BoundedPrintf.h).
//
// Errors: failures throw DatabaseError with SQLite's codes and the statement text.
class Database : public QObject {
    Q_OBJECT
    Q_CLASSINFO("DelphiClass", "TFDConnection")
    Q_PROPERTY(QString Name READ objectName WRITE setObjectName)
    Q_PROPERTY(bool Connected READ isOpen)
    Q_PROPERTY(int Tag READ Tag WRITE setTag)

public:
    // The longest text or blob that SQL written by a user or a script may make or read: no field
    // list, report or script of the program needs more, and it keeps one statement from growing
    // the program by gigabytes (a zeroblob or a printf of a billion characters).
    static constexpr int kUserValueBytes = 16 << 20;

    // `fileName` empty or ":memory:" gives an in-memory database.
    explicit Database(QObject *owner = nullptr, const QString &fileName = {});
    ~Database() override;

    QString className() const;
    Q_INVOKABLE QString ClassName() const { return className(); }

    std::recursive_mutex &mutex() const { return m_mutex; }

    bool isOpen() const;
    // Opens the connection now when it is closed; nothing when open.
    void open();
    // Closes the connection (an in-memory database is discarded). Statements still alive keep
    // the old connection until they end, then it goes.
    void close();
    const QString &fileName() const { return m_fileName; }

    // The connection handle, opening it when closed. Hold mutex() while using it.
    sqlite3 *handle();

    // Runs every statement of `sql` in order.
    void exec(const QString &sql);
    // Runs one statement with positional parameters; returns the number of rows it changed.
    int execute(const QString &sql, const QVariantList &parameters = {});
    // The first column of the first row of one statement, or null when it returns no row.
    QVariant scalar(const QString &sql, const QVariantList &parameters = {});

    // Whether `sql` holds a statement at all (not only blanks, comments and semicolons).
    bool holdsStatement(const QString &sql);

    // Names of the tables of the main database, as the database lists them (no internal tables).
    QStringList tableNames();
    // Whether a table of that name exists, compared without regard to case as the database does.
    bool hasTable(const QString &table);

    struct ColumnInfo {
        QString name;
        QString declaredType;
        bool notNull = false;
        int primaryKeyOrder = 0; // 1-based position in the primary key, 0 when not part of it
    };
    struct TableInfo {
        QString name;
        QList<ColumnInfo> columns;
        bool autoIncrement = false; // declared with AUTOINCREMENT
        bool withoutRowid = false;
        QStringList primaryKey() const; // names in key order
    };
    // Columns and key of a table; throws DatabaseError when the table does not exist.
    TableInfo tableInfo(const QString &table);

    struct SchemaObject {
        QString type; // "table", "index", "view" or "trigger"
        QString name;
        bool virtualTable = false;
    };
    // The entries of the main database's schema, in schema order, except SQLite's own tables
    // (names beginning "sqlite_") and the indexes SQLite makes for a table's keys (no SQL text).
    // An index that was made by a statement is listed whatever its name.
    QList<SchemaObject> schemaObjects();
    // Drops `object` when it still exists (a table takes its indexes and triggers with it).
    // Throws DatabaseError when SQLite refuses.
    void drop(const SchemaObject &object);

    // Rebuilds the main database without its free pages (what dropped tables left behind).
    void vacuum();

    qint64 lastInsertRowId();
    int changes();

    // Online backup of the main database into the database file `fileName`, readable by its
    // owner only. The file is written beside its final name and then moved over it, so a
    // failure leaves an older file intact.
    void backupTo(const QString &fileName);
    // Replaces the main database by the content of the database file `fileName`. Throws
    // DatabaseError when the file does not exist or is no database; the main database is then
    // left as it was. Open data sets keep their rows until reopened.
    void restoreFrom(const QString &fileName);

    // Replaces the main database by a copy of `source`'s main database, holding both connections
    // while it copies. Throws DatabaseError, leaving this database as it was.
    void copyFrom(Database &source);

    // Quotes an identifier for SQL text ("Nombre" → "\"Nombre\"").
    static QString quoteIdentifier(const QString &name);

    int Tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

private:
    friend class Statement;
    friend class Savepoint;

    void openLocked();
    void closeLocked();
    [[noreturn]] void fail(const QString &what, const QString &sql = {});
    static int authorize(void *self, int action, const char *file, const char *, const char *, const char *);
    // The message for a statement the authorizer refused: its own words when it refused one,
    // else SQLite's. Hold m_mutex.
    QString takeRefusal(const QString &sqliteMessage);
    void finalizeCached();
    sqlite3_stmt *takeCached(const QByteArray &sql);
    void giveBackCached(const QByteArray &sql, sqlite3_stmt *statement, quint64 generation);
    quint64 generation() const { return m_generation; }

    mutable std::recursive_mutex m_mutex;
    QString m_fileName;
    sqlite3 *m_db = nullptr;
    quint64 m_generation = 0;
    QHash<QByteArray, QList<sqlite3_stmt *>> m_cache;
    struct SavepointSql {
        QByteArray begin;
        QByteArray release;
        QByteArray rollbackTo;
    };
    // The statements of the savepoint at `depth` (1 for the outermost). Hold m_mutex.
    const SavepointSql &savepointSql(int depth);
    int m_savepointDepth = 0; // open Savepoints; guarded by m_mutex
    QList<SavepointSql> m_savepointSql;
    int m_tag = 0;
    QString m_refusal;        // why the authorizer refused the statement being prepared
    bool m_vacuuming = false; // VACUUM may attach its temporary database
};

} // namespace tarvelo::dataset
