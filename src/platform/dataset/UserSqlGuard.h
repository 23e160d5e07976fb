#pragma once

#include "platform/dataset/Database.h"
#include "platform/dataset/Errors.h"
#include "platform/dataset/Statement.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace tarvelo::dataset {

// SQL that a user wrote (the SQL console, report templates) refused or stopped; the message is
// Spanish and can be shown as it stands.
class UserSqlError : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

struct UserSqlLimits {
    std::chrono::milliseconds timeLimit{10000};    // per statement, from the moment it is prepared
    int maxRows = 1000;                            // rows a caller keeps of one statement
    int maxValueBytes = Database::kUserValueBytes; // one text or blob that a statement makes or reads
    qint64 maxBytes = qint64(64) << 20;            // the text and blobs of the rows one statement returns
};

// Runs SQL written by a user where it can do no harm.
//
// - It runs on a private copy of the database, taken on first use: nothing it does reaches the
//   live database, and the live connection is held only while the copy is made (an in-memory
//   copy of the whole database), never while a statement runs, so a worker writing to it is
//   not held up.
// - One statement only, and only one that reads: tables, views and the functions of an
//   allow-list (the core scalar, aggregate, window, date and time, maths and JSON functions).
//   Writes, ATTACH, transactions, every other function (fts3_tokenizer, load_extension, ...)
//   and every PRAGMA but the informational ones (table_info, index_list, ...) are refused while
//   the statement is prepared, before anything runs.
// - A statement stops with UserSqlError after limits().timeLimit, or as soon as cancel() is
//   called from any thread.
// - Memory: no value made or read may exceed limits().maxValueBytes, and a statement whose rows
//   come to more than limits().maxBytes stops with UserSqlError, whatever it returns.
//
// Use on one thread. While a statement runs, the progress callback (when set) is called on that
// thread about every 50 ms: a window can keep itself alive there and offer a cancel button.
class UserSqlGuard {
public:
    explicit UserSqlGuard(Database &live, UserSqlLimits limits = {});
    ~UserSqlGuard();
    UserSqlGuard(const UserSqlGuard &) = delete;
    UserSqlGuard &operator=(const UserSqlGuard &) = delete;

    const UserSqlLimits &limits() const { return m_limits; }
    void setProgressCallback(std::function<void()> callback) { m_progress = std::move(callback); }

    // Stops the statement running now (or the next one); safe from any thread.
    void cancel() { m_cancelled = true; }

    // The private copy the statements run on (taken now when not yet taken). Its connection
    // keeps the refusals and the limits described above for the guard's whole life.
    Database &database();
    // Lets the private copy go; the next statement copies the live database again.
    void releaseCopy();
    // When true, a data set reading through the guard lets the copy go after each read, so that
    // every read sees the database as it is then and no copy is held between reads (SQL that
    // runs now and then over a form's life, such as a lookup list). False by default: the copy
    // stays for the guard's life.
    void setCopyPerRead(bool perRead) { m_copyPerRead = perRead; }
    bool copyPerRead() const { return m_copyPerRead; }

    // Prepares `sql` on the private copy and starts its time limit. Throws UserSqlError (empty
    // text, a second statement, anything but reading, a refused function or PRAGMA) or the
    // database's DatabaseError (a syntax error, an unknown table).
    Statement prepare(const QString &sql);
    // Steps `statement` (prepared by prepare()); throws UserSqlError when the time limit passed,
    // the statement was cancelled or its rows so far pass limits().maxBytes, DatabaseError for
    // other failures.
    bool step(Statement &statement);
    // The checks of prepare() (one statement, only reading) for a statement that a data set
    // prepared on database() itself; throws UserSqlError.
    void check(const Statement &statement);
    // Starts the time limit (and the count of bytes returned) of a statement prepared on
    // database() by someone else.
    void startClock();
    // The bytes of text and blobs (and 8 for any other value) that the statement running now,
    // or the last one, has returned.
    qint64 returnedBytes() const { return m_returnedBytes; }
    // Turns a DatabaseError from database() into the UserSqlError that explains it, when there
    // is one (a refusal, a time-out, a cancellation); otherwise rethrows it unchanged.
    [[noreturn]] void rethrow(const DatabaseError &error) const;

    // The rows of one statement, at most limits().maxRows of them; `truncated` tells that more
    // exist. `parameter` gives the value of each ":name" parameter (NULL when not given).
    struct Result {
        QStringList columns;
        QList<QVariantList> rows;
        bool truncated = false;
    };
    Result select(const QString &sql, const std::function<QVariant(const QString &name)> &parameter = {});

private:
    static int authorize(void *self, int action, const char *first, const char *second, const char *,
                         const char *);
    static int progress(void *self);
    int refuse(const QString &reason);
    void countRow(const Statement &statement);

    Database &m_live;
    UserSqlLimits m_limits;
    std::unique_ptr<Database> m_copy;
    bool m_copyPerRead = false;
    std::function<void()> m_progress;
    std::atomic<bool> m_cancelled{false};
    std::chrono::steady_clock::time_point m_deadline;
    std::chrono::steady_clock::time_point m_nextProgress;
    qint64 m_returnedBytes = 0; // of the statement running now
    QString m_refusal;  // why the authorizer refused the last statement
    enum class Stop { None, TimeLimit, Cancelled };
    Stop m_stop = Stop::None;
};

} // namespace tarvelo::dataset
