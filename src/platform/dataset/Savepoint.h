#pragma once

#include <QByteArray>

#include <mutex>

namespace tarvelo::dataset {

class Database;

// A savepoint that rolls back unless released. Holds the database's mutex for its lifetime, so
// no other thread's statement can land inside it. The outermost savepoint acts as a transaction.
// Savepoints nest as their objects do (one inside another's lifetime, on one thread).
//
//     Savepoint savepoint(db);
//     ... writes; any exception leaves nothing of them ...
//     savepoint.release();
class Savepoint {
public:
    explicit Savepoint(Database &db);
    Savepoint(const Savepoint &) = delete;
    Savepoint &operator=(const Savepoint &) = delete;
    ~Savepoint();

    // Keeps the writes made since construction (RELEASE). Throws DatabaseError.
    void release();
    // Undoes them now (ROLLBACK TO and RELEASE).
    void rollback();

private:
    void run(const QByteArray &sql);
    void close();

    Database &m_db;
    std::unique_lock<std::recursive_mutex> m_lock;
    int m_depth; // 1 for the outermost
    quint64 m_generation;
    bool m_open = true;
};

} // namespace tarvelo::dataset
