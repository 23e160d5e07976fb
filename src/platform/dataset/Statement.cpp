/*
 * Wraps one SQLite prepared statement for its whole life. The constructor locks the database's
 * mutex and either takes a cached statement or prepares the first statement of the text. The
 * destructor gives the statement back to the Database's cache or finalizes it. bindValue binds
 * values by position or by name, and keeps text and blob bytes in m_bound so that SQLite reads
 * them in place. step drives sqlite3_step under a ScriptValueLimit and turns every failure into a
 * DatabaseError through fail. The column readers read the current row after step has returned
 * true.
 */
#include "platform/dataset/Statement.h"

#include "platform/dataset/Database.h"
#include "platform/dataset/Errors.h"
#include "platform/dataset/ValueConversion.h"
#include "platform/script/RoutineLimits.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <sqlite3.h>

namespace tarvelo::dataset {

namespace {

QString utf8(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// A script's SQL comes from the account, as a report's does: while script code runs a statement,
// the values it makes or reads are held to what user SQL may make. The caller holds the
// connection's mutex, so no other thread's statement runs meanwhile, and the connection's own
// limit is back before it is let go.
class ScriptValueLimit {
public:
    // Passing -1 to sqlite3_limit only reads the current limit. The limit is lowered only when it
    // is above kUserValueBytes, and only then is m_db set. So the destructor restores exactly what
    // was changed, and applied() tells whether the narrower limit was in force.
    explicit ScriptValueLimit(sqlite3 *db)
    {
        if (!tarvelo::script::routinelimits::runningScriptCode())
            return;
        const int current = sqlite3_limit(db, SQLITE_LIMIT_LENGTH, -1);
        if (current <= Database::kUserValueBytes)
            return;
        m_db = db;
        m_previous = sqlite3_limit(db, SQLITE_LIMIT_LENGTH, Database::kUserValueBytes);
    }
    ~ScriptValueLimit()
    {
        if (m_db)
            sqlite3_limit(m_db, SQLITE_LIMIT_LENGTH, m_previous);
    }
    ScriptValueLimit(const ScriptValueLimit &) = delete;
    ScriptValueLimit &operator=(const ScriptValueLimit &) = delete;

    bool applied() const { return m_db != nullptr; }

private:
    sqlite3 *m_db = nullptr;
    int m_previous = 0;
};

} // namespace

Statement::Statement(Database &db, const QString &sql, Caching caching) : Statement(db, sql.toUtf8(), caching) {}

Statement::Statement(Database &db, const QByteArray &utf8Sql, Caching caching)
    : m_db(&db), m_lock(db.m_mutex), m_sql(utf8Sql)
{
    sqlite3 *handle = db.handle();
    // Kept so that the destructor can pass it to giveBackCached together with the statement.
    m_generation = db.generation();
    if (caching == Caching::Cached) {
        m_statement = db.takeCached(m_sql);
        if (m_statement) {
            m_cached = true;
            // This class gives a statement back only when it was the whole text, so the tail
            // starts at the end.
            m_tailOffset = m_sql.size();
            return;
        }
    }
    const char *tail = nullptr;
    // SQLITE_PREPARE_PERSISTENT tells SQLite that the statement will be kept and reused.
    const unsigned flags = caching == Caching::Cached ? SQLITE_PREPARE_PERSISTENT : 0;
    const int rc = sqlite3_prepare_v3(handle, m_sql.constData(), int(m_sql.size()), flags,
                                      &m_statement, &tail);
    if (rc != SQLITE_OK) {
        m_statement = nullptr;
        const int extended = sqlite3_extended_errcode(handle);
        const QString message = QString::fromUtf8(sqlite3_errmsg(handle));
        // The primary code is the low byte of the extended code. Because the constructor throws,
        // ~Statement never runs; the already built m_lock still unlocks the mutex as the members
        // are destroyed.
        throw DatabaseError((extended & 0xff) == SQLITE_AUTH ? db.takeRefusal(message) : message,
                            extended & 0xff, extended, QString::fromUtf8(m_sql));
    }
    // For "SELECT 1; SELECT 2" SQLite's tail points just past the semicolon, so m_tailOffset is 9
    // and tail() returns " SELECT 2". Text that holds only blanks or comments leaves m_statement
    // null with SQLITE_OK.
    m_tailOffset = tail ? tail - m_sql.constData() : m_sql.size();
    // Only a statement that is the whole text goes back to the cache.
    m_cached = caching == Caching::Cached && m_statement
        && m_sql.mid(m_tailOffset).trimmed().isEmpty();
}

Statement::Statement(Statement &&other) noexcept
    : m_db(other.m_db), m_lock(std::move(other.m_lock)), m_sql(std::move(other.m_sql)),
      m_tailOffset(other.m_tailOffset), m_statement(other.m_statement), m_cached(other.m_cached),
      m_generation(other.m_generation), m_bound(std::move(other.m_bound))
{
    // With its statement null, the moved-from object's destructor neither finalizes it nor gives
    // it back. Its lock has moved too, so the mutex stays held exactly once.
    other.m_statement = nullptr;
}

Statement::~Statement()
{
    // This body runs before m_lock goes, so the mutex is still held while the statement is
    // finalized or given back.
    if (!m_statement)
        return;
    if (m_cached)
        m_db->giveBackCached(m_sql, m_statement, m_generation);
    else
        sqlite3_finalize(m_statement);
}

QString Statement::tail() const
{
    return QString::fromUtf8(m_sql.mid(m_tailOffset));
}

bool Statement::isReadOnly() const
{
    // Without a statement there is nothing to run, so it counts as read-only.
    return !m_statement || sqlite3_stmt_readonly(m_statement) != 0;
}

void Statement::fail(const QString &what)
{
    sqlite3 *handle = sqlite3_db_handle(m_statement);
    const int extended = sqlite3_extended_errcode(handle);
    QString message = QString::fromUtf8(sqlite3_errmsg(handle));
    // A statement may also be refused while it runs (VACUUM INTO attaches its file then).
    if ((extended & 0xff) == SQLITE_AUTH)
        message = m_db->takeRefusal(message);
    // Only the first statement's text is reported, without the tail.
    throw DatabaseError(what.isEmpty() ? message : what + QStringLiteral(": ") + message, extended & 0xff, extended,
                        QString::fromUtf8(m_sql.left(m_tailOffset)));
}

void Statement::bindValue(int position, const QVariant &value)
{
    int rc = SQLITE_OK;
    // An invalid or null QVariant binds SQL NULL.
    if (!value.isValid() || value.isNull()) {
        rc = sqlite3_bind_null(m_statement, position);
    } else {
        switch (value.typeId()) {
        case QMetaType::Bool:
            rc = sqlite3_bind_int(m_statement, position, value.toBool() ? 1 : 0);
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Long:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
            rc = sqlite3_bind_int64(m_statement, position, value.toLongLong());
            break;
        case QMetaType::ULongLong:
        case QMetaType::ULong:
            rc = sqlite3_bind_int64(m_statement, position, qint64(value.toULongLong()));
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(m_statement, position, value.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray &bytes = keep(value.toByteArray());
            rc = sqlite3_bind_blob64(m_statement, position, bytes.constData(),
                                     sqlite3_uint64(bytes.size()), SQLITE_STATIC);
            break;
        }
        case QMetaType::QDateTime:
            // These texts are temporaries that die at the end of the call. SQLITE_TRANSIENT makes
            // SQLite copy them first, and -1 lets it read up to the terminating zero.
            rc = sqlite3_bind_text(m_statement, position,
                                   values::dateTimeStorageText(value.toDateTime()).toUtf8().constData(),
                                   -1, SQLITE_TRANSIENT);
            break;
        case QMetaType::QDate:
            rc = sqlite3_bind_text(m_statement, position,
                                   value.toDate().toString(Qt::ISODate).toUtf8().constData(), -1,
                                   SQLITE_TRANSIENT);
            break;
        case QMetaType::QTime:
            // Times keep milliseconds, for example 09:05:03.007.
            rc = sqlite3_bind_text(m_statement, position,
                                   value.toTime().toString(QStringLiteral("HH:mm:ss.zzz")).toUtf8().constData(),
                                   -1, SQLITE_TRANSIENT);
            break;
        default: {
            // Every other type, QString included, binds as its toString() text in UTF-8.
            const QByteArray &text = keep(value.toString().toUtf8());
            rc = sqlite3_bind_text64(m_statement, position, text.constData(),
                                     sqlite3_uint64(text.size()), SQLITE_STATIC, SQLITE_UTF8);
            break;
        }
        }
    }
    if (rc != SQLITE_OK)
        fail(QStringLiteral("Cannot bind parameter %1").arg(position));
}

// Bound texts and blobs stay here, unchanged, for as long as the statement may read them: SQLite
// then reads them in place instead of copying each one (SQLITE_STATIC). The statement's bindings
// are cleared or it is finalized before these go (the destructor's body runs before members go).
const QByteArray &Statement::keep(QByteArray bytes)
{
    // The returned reference lasts only until the next push_back. Callers take constData() from it
    // at once, and those bytes stay where they are even when the vector grows.
    m_bound.push_back(std::move(bytes));
    return m_bound.back();
}

void Statement::bind(int position, const QVariant &value)
{
    if (m_statement)
        bindValue(position, value);
}

void Statement::bind(const QString &name, const QVariant &value)
{
    if (!m_statement)
        return;
    int position = sqlite3_bind_parameter_index(m_statement, name.toUtf8().constData());
    // bind("id", v) looks up "id", finds nothing, then tries ":id". A name that starts with "@" or
    // "$" gets no prefix, because its first character is not a letter or digit.
    if (position == 0 && !name.isEmpty() && name.at(0).isLetterOrNumber())
        position = sqlite3_bind_parameter_index(m_statement, (u':' + name).toUtf8().constData());
    // Position 0 means there is no such parameter; the value is dropped without an error.
    if (position > 0)
        bindValue(position, value);
}

void Statement::bindAll(const QVariantList &values)
{
    // SQLite numbers parameters from 1, so list item 0 goes to ?1.
    for (int i = 0; i < values.size(); ++i)
        bind(i + 1, values.at(i));
}

int Statement::parameterCount() const
{
    return m_statement ? sqlite3_bind_parameter_count(m_statement) : 0;
}

QString Statement::parameterName(int position) const
{
    return m_statement ? utf8(sqlite3_bind_parameter_name(m_statement, position)) : QString();
}

bool Statement::step()
{
    if (!m_statement)
        return false;
    // Lives only for this step. Its destructor restores the connection's limit before step returns
    // or throws.
    const ScriptValueLimit limit(sqlite3_db_handle(m_statement));
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Reset before throwing, so the statement can be stepped again from the start.
    sqlite3_reset(m_statement);
    // A length overflow that happens while the script limit is in force gets the user-size message
    // instead of SQLite's own.
    if ((rc & 0xff) == SQLITE_TOOBIG && limit.applied())
        throw DatabaseError(valueTooBigMessage(Database::kUserValueBytes), SQLITE_TOOBIG, rc,
                            QString::fromUtf8(m_sql.left(m_tailOffset)));
    fail({});
}

int Statement::execute()
{
    while (step()) {
    }
    // sqlite3_changes counts the rows changed by the connection's most recent INSERT, UPDATE or
    // DELETE. The held mutex keeps other Statements on this Database from running in between.
    return m_statement ? sqlite3_changes(sqlite3_db_handle(m_statement)) : 0;
}

void Statement::reset()
{
    if (m_statement)
        sqlite3_reset(m_statement);
}

int Statement::columnCount() const
{
    return m_statement ? sqlite3_column_count(m_statement) : 0;
}

QString Statement::columnName(int column) const
{
    // Unlike columnCount, the column readers call SQLite without checking m_statement, so they
    // need a valid statement.
    return utf8(sqlite3_column_name(m_statement, column));
}

QString Statement::declaredType(int column) const
{
    return utf8(sqlite3_column_decltype(m_statement, column));
}

QString Statement::originTable(int column) const
{
    return utf8(sqlite3_column_table_name(m_statement, column));
}

QString Statement::originColumn(int column) const
{
    return utf8(sqlite3_column_origin_name(m_statement, column));
}

int Statement::storageClass(int column) const
{
    return sqlite3_column_type(m_statement, column);
}

QVariant Statement::value(int column) const
{
    // The storage class is read before the text or blob is fetched, and chooses which of the two
    // to fetch.
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_INTEGER:
        return qlonglong(sqlite3_column_int64(m_statement, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(m_statement, column);
    case SQLITE_TEXT:
        // The length is passed explicitly, so zero characters inside the text are kept.
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column)),
                                 sqlite3_column_bytes(m_statement, column));
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(m_statement, column)),
                          sqlite3_column_bytes(m_statement, column));
    default:
        return {};
    }
}

} // namespace tarvelo::dataset
