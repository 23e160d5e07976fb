#include "platform/dataset/BoundedPrintf.h"

#include <QByteArray>

#include <sqlite3.h>

#include <array>

namespace tarvelo::dataset {

namespace {

// SQLite's printf, reached through a connection of its own: once a connection defines printf,
// its statements no longer see the built-in one. Used only from inside a statement of the
// connection it belongs to, which SQLite runs one at a time.
class Formatter {
public:
    ~Formatter()
    {
        for (sqlite3_stmt *statement : m_byArgumentCount)
            sqlite3_finalize(statement);
        sqlite3_close_v2(m_db);
    }

    // "SELECT printf(?1, ..., ?n)" for n arguments, prepared once; null when it cannot be.
    sqlite3_stmt *statement(int arguments)
    {
        if (arguments < 0 || arguments >= int(m_byArgumentCount.size()))
            return nullptr;
        if (!m_db && sqlite3_open_v2(":memory:", &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr)
                         != SQLITE_OK)
            return nullptr;
        sqlite3_stmt *&statement = m_byArgumentCount[std::size_t(arguments)];
        if (!statement) {
            QByteArray sql = "SELECT printf(";
            for (int i = 1; i <= arguments; ++i)
                sql += (i > 1 ? ", ?" : "?") + QByteArray::number(i);
            sql += ')';
            sqlite3_prepare_v3(m_db, sql.constData(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
        }
        return statement;
    }

    sqlite3 *db() const { return m_db; }

private:
    sqlite3 *m_db = nullptr;
    // SQLite takes at most 127 arguments to a function.
    std::array<sqlite3_stmt *, 128> m_byArgumentCount{};
};

void boundedPrintf(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    auto *formatter = static_cast<Formatter *>(sqlite3_user_data(context));
    sqlite3_stmt *statement = formatter->statement(argc);
    if (!statement) {
        sqlite3_result_error_nomem(context);
        return;
    }
    sqlite3_limit(formatter->db(), SQLITE_LIMIT_LENGTH,
                  sqlite3_limit(sqlite3_context_db_handle(context), SQLITE_LIMIT_LENGTH, -1));
    for (int i = 0; i < argc; ++i)
        sqlite3_bind_value(statement, i + 1, argv[i]);
    if (sqlite3_step(statement) != SQLITE_ROW) {
        sqlite3_result_error(context, sqlite3_errmsg(formatter->db()), -1);
        sqlite3_result_error_code(context, sqlite3_errcode(formatter->db()));
    } else if (sqlite3_column_type(statement, 0) == SQLITE_NULL && argc > 0
               && sqlite3_value_type(argv[0]) != SQLITE_NULL) {
        // A format gives NULL only when there is none; with one, the text did not fit.
        sqlite3_result_error_toobig(context);
    } else {
        sqlite3_result_value(context, sqlite3_column_value(statement, 0));
    }
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
}

void destroyFormatter(void *formatter)
{
    delete static_cast<Formatter *>(formatter);
}

} // namespace

void installBoundedPrintf(sqlite3 *db)
{
    auto *formatter = new Formatter;
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    // The second name shares the formatter; the first one frees it with the connection (or at
    // once, when SQLite refuses it).
    if (sqlite3_create_function_v2(db, "printf", -1, flags, formatter, boundedPrintf, nullptr, nullptr,
                                   destroyFormatter)
        != SQLITE_OK)
        return;
    sqlite3_create_function_v2(db, "format", -1, flags, formatter, boundedPrintf, nullptr, nullptr, nullptr);
}

} // namespace tarvelo::dataset
