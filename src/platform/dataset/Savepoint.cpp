#include "platform/dataset/Savepoint.h"

#include "platform/dataset/Database.h"
#include "platform/dataset/Statement.h"

namespace tarvelo::dataset {

Savepoint::Savepoint(Database &db)
    : m_db(db), m_lock(db.m_mutex), m_name(db.nextSavepointName())
{
    db.exec(QStringLiteral("SAVEPOINT ") + m_name);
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

void Savepoint::release()
{
    if (!m_open)
        return;
    m_open = false;
    if (m_db.generation() != m_generation)
        return;
    m_db.exec(QStringLiteral("RELEASE ") + m_name);
}

void Savepoint::rollback()
{
    if (!m_open)
        return;
    m_open = false;
    if (m_db.generation() != m_generation)
        return;
    m_db.exec(QStringLiteral("ROLLBACK TO ") + m_name + QStringLiteral("; RELEASE ") + m_name);
}

} // namespace tarvelo::dataset
