/*
 * Each Savepoint locks the database mutex, takes the next savepoint depth and opens a savepoint at
 * that depth. Release or rollback marks it closed and restores the depth. The matching SQL is
 * issued only while the connection's generation is unchanged.
 */
#include "platform/dataset/Savepoint.h"

#include "platform/dataset/Database.h"
#include "platform/dataset/Statement.h"

namespace tarvelo::dataset {

// Members initialise in declaration order, so the mutex is held before the current depth is read.
Savepoint::Savepoint(Database &db) : m_db(db), m_lock(db.m_mutex), m_depth(db.m_savepointDepth + 1)
{
    run(db.savepointSql(m_depth).begin);
    db.m_savepointDepth = m_depth;
    m_generation = db.generation();
}

Savepoint::~Savepoint()
{
    if (!m_open)
        return;
    try {
        rollback();
    } catch (...) {
        // The connection went away with the savepoint; nothing is left to undo.
    }
}

void Savepoint::run(const QByteArray &sql)
{
    Statement statement(m_db, sql, Statement::Caching::Cached);
    statement.execute();
}

void Savepoint::close()
{
    m_open = false;
    m_db.m_savepointDepth = m_depth - 1;
}

void Savepoint::release()
{
    if (!m_open)
        return;
    close();
    // A different generation means the connection this savepoint began on is gone, so its SQL is
    // skipped.
    if (m_db.generation() != m_generation)
        return;
    run(m_db.savepointSql(m_depth).release);
}

void Savepoint::rollback()
{
    if (!m_open)
        return;
    close();
    if (m_db.generation() != m_generation)
        return;
    run(m_db.savepointSql(m_depth).rollbackTo);
    run(m_db.savepointSql(m_depth).release);
}

} // namespace tarvelo::dataset
