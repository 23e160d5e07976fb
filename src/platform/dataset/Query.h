#pragma once

#include "platform/dataset/SqlDataSet.h"

namespace tarvelo::dataset {

// The query ("TFDQuery"): any SQL text on the local database. Open runs a SELECT and fetches all
// rows; ExecSQL runs statements that return none. When the SELECT reads one table whose primary
// key (or the whole key) is among its columns, posts and deletes write through to that table
// (columns that are expressions are not written); otherwise the rows are read-only and a post
// throws DataSetError. The base table is found from the statement's column metadata.
// Scripts reach ExecSQL through QueryScripting (see DataSetScripting for the pattern).
class QueryScripting : public SqlDataSet {
    Q_OBJECT

public:
    Q_INVOKABLE int ExecSQL();

protected:
    using SqlDataSet::SqlDataSet;
};

class Query : public QueryScripting {
    Q_OBJECT
    Q_CLASSINFO("DelphiClass", "TFDQuery")
    Q_PROPERTY(QString SQL READ SQL WRITE setSQL)
    Q_PROPERTY(bool CachedUpdates READ CachedUpdates WRITE setCachedUpdates)
    Q_PROPERTY(int RowsAffected READ RowsAffected)

public:
    explicit Query(Database *database = nullptr, QObject *owner = nullptr);

    QString SQL() const { return m_sql; }
    // Changing the text of an open query closes it.
    void setSQL(const QString &sql);

    // Runs every statement of the SQL text with the parameters; returns the rows changed by the
    // last one (also RowsAffected). Throws DatabaseError.
    int ExecSQL();
    int RowsAffected() const { return m_rowsAffected; }

    // Stored for the callers that set it; posts write through either way.
    bool CachedUpdates() const { return m_cachedUpdates; }
    void setCachedUpdates(bool cached) { m_cachedUpdates = cached; }

protected:
    BaseSelect baseSelect() const override;

private:
    QString m_sql;
    bool m_cachedUpdates = false;
    int m_rowsAffected = 0;
};

} // namespace tarvelo::dataset
