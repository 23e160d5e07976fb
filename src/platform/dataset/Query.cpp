/*
 * Runs the query's SQL text. setSQL closes an open query when the text changes. ExecSQL runs each
 * statement of the text in turn under the database mutex. baseSelect hands the same text to
 * SqlDataSet for reading.
 */
#include "platform/dataset/Query.h"

#include "platform/dataset/Database.h"
#include "platform/dataset/ScriptCall.h"
#include "platform/dataset/Statement.h"

#include <mutex>

namespace tarvelo::dataset {

Query::Query(Database *database, QObject *owner) : QueryScripting(database, owner) {}

void Query::setSQL(const QString &sql)
{
    if (sql == m_sql)
        return;
    Close();
    m_sql = sql;
}

int Query::ExecSQL()
{
    Database &db = requireDatabase();
    std::scoped_lock lock(db.mutex());
    QString rest = m_sql;
    int changed = 0;
    while (!rest.trimmed().isEmpty()) {
        Statement statement(db, rest);
        if (statement.isValid()) {
            bindParams(statement);
            // Each executed statement overwrites the count, so only the last one's is kept.
            changed = statement.execute();
        }
        const QString next = statement.tail();
        // A tail no shorter than the remaining text means nothing was consumed, so stopping avoids
        // an endless loop.
        if (next.size() >= rest.size())
            break;
        rest = next;
    }
    m_rowsAffected = changed;
    return changed;
}

int QueryScripting::ExecSQL()
{
    return script::call(this, [this] { return static_cast<Query *>(this)->ExecSQL(); });
}

SqlDataSet::BaseSelect Query::baseSelect() const
{
    BaseSelect select;
    select.sql = m_sql;
    return select;
}

} // namespace tarvelo::dataset
