/*
 * Runs user-written SQL on a private in-memory copy of a live database, taken by database() the
 * first time it is needed; that copy's connection carries an authorizer, a progress handler and a
 * length limit. prepare() resets the per-statement state through startClock() and then check()
 * refuses empty text, a second statement or anything but reading. step() drives the statement and
 * counts the bytes of each row. select() binds named parameters and gathers up to maxRows rows.
 * The authorizer and the progress handler record the refusal reason and the stop cause in the
 * guard, and rethrow() reads them back to turn SQLite's generic errors into Spanish UserSqlError
 * messages.
 */
#include "platform/dataset/UserSqlGuard.h"
#include "platform/util/SizeText.h"

#include <QLocale>
#include <QSet>

#include <sqlite3.h>

namespace tarvelo::dataset {

namespace {

using Clock = std::chrono::steady_clock;

// How often, in virtual-machine instructions, a running statement looks at its clock.
constexpr int kProgressInstructions = 1000;
// Both startClock() and progress() push m_nextProgress forward by this much, so the progress
// callback runs at most once per interval however fast the instructions go.
constexpr auto kProgressInterval = std::chrono::milliseconds(50);

// What reports and inspections need, and nothing that reaches outside the statement's own
// values: no fts3_tokenizer (raw pointers), load_extension, randomblob or zeroblob (memory),
// or the FTS3 auxiliary functions.
const QSet<QString> &allowedFunctions()
{
    // Names are looked up after lowerName() lowers them. The arrow entries let the JSON -> and ->>
    // operators through, since they reach the authorizer as functions of those names.
    static const QSet<QString> names{
        // scalar
        "abs", "char", "coalesce", "format", "glob", "hex", "ifnull", "iif", "instr", "length",
        "like", "likelihood", "likely", "lower", "ltrim", "max", "min", "nullif", "printf", "quote",
        "random", "replace", "round", "rtrim", "sign", "soundex", "substr", "substring", "trim",
        "typeof", "unicode", "unlikely", "upper",
        // aggregate
        "avg", "count", "group_concat", "sum", "total",
        // window
        "row_number", "rank", "dense_rank", "percent_rank", "cume_dist", "ntile", "lag", "lead",
        "first_value", "last_value", "nth_value",
        // date and time
        "date", "time", "datetime", "julianday", "unixepoch", "strftime", "current_date",
        "current_time", "current_timestamp",
        // maths
        "acos", "acosh", "asin", "asinh", "atan", "atan2", "atanh", "ceil", "ceiling", "cos", "cosh",
        "degrees", "exp", "floor", "ln", "log", "log10", "log2", "mod", "pi", "pow", "power",
        "radians", "sin", "sinh", "sqrt", "tan", "tanh", "trunc",
        // JSON
        "json", "json_array", "json_array_length", "json_extract", "json_insert", "json_object",
        "json_patch", "json_remove", "json_replace", "json_set", "json_type", "json_valid",
        "json_quote", "json_group_array", "json_group_object", "json_each", "json_tree", "->", "->>",
    };
    return names;
}

// PRAGMAs that only describe the schema; their argument names a table or index, never a setting.
const QSet<QString> &informationalPragmas()
{
    static const QSet<QString> names{"table_info",       "table_xinfo",    "table_list",
                                     "index_list",       "index_info",     "index_xinfo",
                                     "foreign_key_list", "collation_list", "database_list",
                                     "function_list",    "module_list",    "pragma_list",
                                     "compile_options"};
    return names;
}

QString lowerName(const char *name)
{
    // A null name becomes an empty string, which neither allow-list holds, so the action is
    // refused.
    return name ? QString::fromUtf8(name).toLower() : QString();
}

} // namespace

// No copy is taken here; database() takes it on first use. `live` is held by reference and must
// outlive the guard.
UserSqlGuard::UserSqlGuard(Database &live, UserSqlLimits limits) : m_live(live), m_limits(limits) {}

UserSqlGuard::~UserSqlGuard()
{
    // Unhooks the callbacks before the copy goes, since both carry a pointer to this guard.
    releaseCopy();
}

void UserSqlGuard::releaseCopy()
{
    // Hooks are removed only on an open connection; in either case the copy is then dropped, and
    // the next database() call copies the live database again.
    if (m_copy && m_copy->isOpen()) {
        sqlite3_progress_handler(m_copy->handle(), 0, nullptr, nullptr);
        sqlite3_set_authorizer(m_copy->handle(), nullptr, nullptr);
    }
    m_copy.reset();
}

// Holds the live database only during copyFrom(). The hooks are installed before the copy is
// published in m_copy, so no statement can run on it unguarded. If copyFrom() throws, the local
// copy is destroyed, m_copy stays empty and the next call tries again.
Database &UserSqlGuard::database()
{
    if (m_copy)
        return *m_copy;
    auto copy = std::make_unique<Database>();
    copy->copyFrom(m_live);
    sqlite3 *handle = copy->handle();
    // The connection keeps `this` as user data, so the guard must stay at its address while the
    // copy exists; the class deletes copying and declares no move.
    sqlite3_set_authorizer(handle, &UserSqlGuard::authorize, this);
    sqlite3_progress_handler(handle, kProgressInstructions, &UserSqlGuard::progress, this);
    // A single value (printf's width, a long group_concat) would otherwise grow to what memory allows.
    sqlite3_limit(handle, SQLITE_LIMIT_LENGTH, m_limits.maxValueBytes);
    m_copy = std::move(copy);
    return *m_copy;
}

// One prepare can trigger several refusals; only the first is kept until startClock() clears it.
// SQLITE_DENY makes SQLite fail the prepare.
int UserSqlGuard::refuse(const QString &reason)
{
    if (m_refusal.isEmpty())
        m_refusal = reason;
    return SQLITE_DENY;
}

int UserSqlGuard::authorize(void *self, int action, const char *first, const char *second, const char *,
                            const char *)
{
    auto *guard = static_cast<UserSqlGuard *>(self);
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    case SQLITE_FUNCTION: {
        const QString name = lowerName(second);
        if (allowedFunctions().contains(name))
            return SQLITE_OK;
        return guard->refuse(QStringLiteral("La función %1 no está permitida en las consultas.").arg(name));
    }
    case SQLITE_PRAGMA: {
        const QString name = lowerName(first);
        if (informationalPragmas().contains(name))
            return SQLITE_OK;
        return guard->refuse(
            QStringLiteral("La instrucción PRAGMA %1 no está permitida en las consultas.").arg(name));
    }
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
        return guard->refuse(QStringLiteral("Las consultas no pueden abrir otras bases de datos."));
    default:
        return guard->refuse(QStringLiteral("Las consultas sólo pueden leer datos."));
    }
}

// A non-zero return interrupts the statement, which then fails with SQLITE_INTERRUPT; m_stop
// records why so rethrow() can explain it. Cancellation is checked before the deadline, so it wins
// when both hold.
int UserSqlGuard::progress(void *self)
{
    auto *guard = static_cast<UserSqlGuard *>(self);
    const Clock::time_point now = Clock::now();
    if (guard->m_cancelled) {
        guard->m_stop = Stop::Cancelled;
        return 1;
    }
    if (now >= guard->m_deadline) {
        guard->m_stop = Stop::TimeLimit;
        return 1;
    }
    // The next due time is set before the callback runs, so the callback's own time counts against
    // the interval: one starting at 50 ms and lasting 30 ms is next due at 100 ms.
    if (guard->m_progress && now >= guard->m_nextProgress) {
        guard->m_nextProgress = now + kProgressInterval;
        guard->m_progress();
        // The callback is where a cancel button is pressed: stop at once rather than 1,000
        // instructions later.
        if (guard->m_cancelled) {
            guard->m_stop = Stop::Cancelled;
            return 1;
        }
    }
    return 0;
}

// Called by prepare() before the statement is compiled, so preparing counts towards the limit:
// with the default 10000 ms the deadline is ten seconds from here.
void UserSqlGuard::startClock()
{
    m_refusal.clear();
    m_stop = Stop::None;
    m_returnedBytes = 0;
    const Clock::time_point now = Clock::now();
    m_deadline = now + m_limits.timeLimit;
    m_nextProgress = now + kProgressInterval;
}

// Order matters: an interrupted statement fails with a generic code, so the stop cause is checked
// first, then SQLITE_TOOBIG from the length limit set in database(), then an authorizer refusal.
// Anything else is the original error.
void UserSqlGuard::rethrow(const DatabaseError &error) const
{
    switch (m_stop) {
    case Stop::TimeLimit:
        // The limit is shown in seconds in the locale's format, to three significant digits: 10000
        // ms gives "10".
        throw UserSqlError(QStringLiteral("La consulta se ha detenido al superar el tiempo máximo de %1 segundos.")
                               .arg(QLocale().toString(double(m_limits.timeLimit.count()) / 1000.0, 'g', 3)),
                           SQLITE_INTERRUPT, SQLITE_INTERRUPT, error.sql());
    case Stop::Cancelled:
        throw UserSqlError(QStringLiteral("La consulta se ha cancelado."), SQLITE_INTERRUPT, SQLITE_INTERRUPT,
                           error.sql());
    case Stop::None:
        break;
    }
    if (error.code() == SQLITE_TOOBIG)
        throw UserSqlError(valueTooBigMessage(m_limits.maxValueBytes), SQLITE_TOOBIG, error.extendedCode(), error.sql());
    // SQLite reports a refused function as a plain error, other refusals as SQLITE_AUTH; either
    // way the authorizer said why.
    if (!m_refusal.isEmpty())
        throw UserSqlError(m_refusal, SQLITE_AUTH, SQLITE_AUTH, error.sql());
    throw error;
}

// database() runs before startClock(), so the time spent copying is not charged to the statement.
// A UserSqlError from check() passes through unchanged; a DatabaseError from compiling goes
// through rethrow().
Statement UserSqlGuard::prepare(const QString &sql)
{
    Database &db = database();
    startClock();
    try {
        Statement statement(db, sql);
        check(statement);
        return statement;
    } catch (const UserSqlError &) {
        throw;
    } catch (const DatabaseError &error) {
        rethrow(error);
    }
}

// Throws on any statement for which isValid() is false, which the message calls empty. The tail,
// the text after the first statement, is tested for a further statement on the same connection, so
// the authorizer also sees it.
void UserSqlGuard::check(const Statement &statement)
{
    if (!statement.isValid())
        throw UserSqlError(QStringLiteral("La consulta está vacía."));
    bool more = false;
    try {
        more = database().holdsStatement(statement.tail());
    } catch (const DatabaseError &) {
        more = true; // a refused second statement is still a second statement
    }
    if (more)
        throw UserSqlError(QStringLiteral("La consulta sólo puede tener una sentencia."));
    // Catches statements that the authorizer let through but SQLite does not consider read-only.
    if (!statement.isReadOnly())
        throw UserSqlError(QStringLiteral("Las consultas sólo pueden leer datos."));
}

// Only a successful step that yields a row is counted; errors are translated by rethrow().
bool UserSqlGuard::step(Statement &statement)
{
    bool row = false;
    try {
        row = statement.step();
    } catch (const DatabaseError &error) {
        rethrow(error);
    }
    if (row)
        countRow(statement);
    return row;
}

// Each row is counted as it comes, before anyone copies it: a caller that keeps the rows never
// holds much more than the bound.
void UserSqlGuard::countRow(const Statement &statement)
{
    sqlite3_stmt *handle = statement.handle();
    // Each text or blob column adds its byte length and every other column adds 8. A row holding a
    // 5-byte text, an integer and a NULL adds 5 + 8 + 8 = 21.
    const int columns = sqlite3_column_count(handle);
    for (int c = 0; c < columns; ++c) {
        // The type is asked first: sqlite3_column_bytes would turn a number into text.
        const int type = sqlite3_column_type(handle, c);
        m_returnedBytes += type == SQLITE_TEXT || type == SQLITE_BLOB ? sqlite3_column_bytes(handle, c) : 8;
    }
    // The check follows the whole row, so the row that crosses the bound is the one that throws;
    // the statement's SQL travels with the error.
    if (m_returnedBytes > m_limits.maxBytes)
        throw UserSqlError(QStringLiteral("La consulta se ha detenido al superar el tamaño máximo de %1 de datos; "
                                          "acótela.")
                               .arg(tarvelo::util::sizeText(m_limits.maxBytes)),
                           SQLITE_TOOBIG, SQLITE_TOOBIG, QString::fromUtf8(sqlite3_sql(handle)));
}

// SQLite reports parameter names with their prefix character, which mid(1) strips. Positional "?"
// parameters have no name, so they stay NULL, as does every parameter when no callback is given.
// Indexes start at 1.
UserSqlGuard::Result UserSqlGuard::select(const QString &sql,
                                          const std::function<QVariant(const QString &name)> &parameter)
{
    Statement statement = prepare(sql);
    for (int i = 1; i <= statement.parameterCount(); ++i) {
        const QString name = statement.parameterName(i).mid(1);
        statement.bind(i, parameter && !name.isEmpty() ? parameter(name) : QVariant());
    }
    Result result;
    // Column names come from the prepared statement, so they are known even when no row follows.
    for (int c = 0; c < statement.columnCount(); ++c)
        result.columns.append(statement.columnName(c));
    while (step(statement)) {
        // One row past maxRows is stepped, and counted towards maxBytes, only to learn that more
        // exist. With maxRows 1000 the 1001st row sets `truncated` and is not kept.
        if (result.rows.size() >= m_limits.maxRows) {
            result.truncated = true;
            break;
        }
        QVariantList row;
        row.reserve(result.columns.size());
        for (int c = 0; c < result.columns.size(); ++c)
            row.append(statement.value(c));
        result.rows.append(std::move(row));
    }
    return result;
}

} // namespace tarvelo::dataset
