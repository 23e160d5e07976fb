#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <mutex>
#include <vector>

struct sqlite3_stmt;

namespace tarvelo::dataset {

class Database;

// One prepared statement: the first statement of an SQL text (tail() holds the rest).
//
// It holds the database's mutex from construction to destruction, so its whole use — binding,
// stepping through every row — is one step for other threads. Use it on one thread and keep it
// short-lived. Cached statements are kept prepared by the Database between uses (for statements
// that repeat, such as the writes of a data set).
class Statement {
public:
    enum class Caching { None, Cached };

    // Prepares the first statement of `sql`; throws DatabaseError when it does not compile.
    Statement(Database &db, const QString &sql, Caching caching = Caching::None);
    // The same for a text already in UTF-8, which statements run again and again can keep.
    Statement(Database &db, const QByteArray &utf8Sql, Caching caching = Caching::None);
    Statement(Statement &&other) noexcept;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    Statement &operator=(Statement &&) = delete;
    ~Statement();

    // False when the text held no statement (only blanks or comments).
    bool isValid() const { return m_statement != nullptr; }
    // The text after the first statement.
    QString tail() const;
    bool isReadOnly() const;

    // Binds by 1-based position, or by name (":name", "@name", "$name"; a name without its
    // prefix is tried with ":"). Unknown names are ignored. Values: see bindValue.
    void bind(int position, const QVariant &value);
    void bind(const QString &name, const QVariant &value);
    void bindAll(const QVariantList &values);
    int parameterCount() const;
    QString parameterName(int position) const;

    // Advances to the next row: true on a row, false when done. Throws DatabaseError.
    bool step();
    // Runs to the end; returns the number of rows changed.
    int execute();
    void reset();

    int columnCount() const;
    QString columnName(int column) const;
    QString declaredType(int column) const;  // empty for an expression
    QString originTable(int column) const;   // table of a plain column reference, else empty
    QString originColumn(int column) const;  // its column name in that table
    // The column of the current row in its natural type: qlonglong, double, QString, QByteArray,
    // or an invalid QVariant for NULL.
    QVariant value(int column) const;
    int storageClass(int column) const; // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB, SQLITE_NULL

    sqlite3_stmt *handle() const { return m_statement; }

private:
    void bindValue(int position, const QVariant &value);
    const QByteArray &keep(QByteArray bytes);
    [[noreturn]] void fail(const QString &what);

    Database *m_db;
    std::unique_lock<std::recursive_mutex> m_lock;
    QByteArray m_sql;
    qsizetype m_tailOffset = 0;
    sqlite3_stmt *m_statement = nullptr;
    bool m_cached = false;
    quint64 m_generation = 0;
    // What the bindings point into. Moving a QByteArray keeps its bytes where they are, so the
    // vector may grow.
    std::vector<QByteArray> m_bound;
};

} // namespace tarvelo::dataset
