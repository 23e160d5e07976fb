#pragma once

#include "platform/dataset/DataSet.h"
#include "platform/dataset/Database.h"

#include <QByteArray>
#include <QHash>
#include <QPointer>
#include <QVarLengthArray>
#include <QVariantMap>

#include <memory>

namespace tarvelo::dataset {

class Statement;
class UserSqlGuard;

// A data set over the local database: the common part of TableObject and Query.
//
// Reading: Open and Refresh run the subclass's base SELECT (one statement: a second one in the
// text is refused, and never runs). When Filtered is on with a filter text, or IndexFieldNames is
// set, the database evaluates them:
//     SELECT * FROM (<base>) WHERE (<filter>) ORDER BY <fields>
// so a filter is any SQL expression over the row's columns as the database reads it
// (`Realizado = false`, `Nombre LIKE '%x%'`), except that a date or date-time field compared with
// a quoted date compares as a date (`Comienzo='01/02/2000'` finds every row of that day). The filter must be one expression: text that would
// end the statement or add another is refused (DataSetError), and reading never writes.
// Text fields of IndexFieldNames are ordered with the UNICODE collation (UNICODE_NOCASE for
// ":N"), as people read them; other fields as the database compares them. The base's own
// ORDER BY keeps the database's binary order.
// Field kinds come from the columns' declared types (FieldKind.h); a column without one (an
// expression) takes its kind from its value in the first row.
//
// Writing: posts and deletes write through at once to one base table, row by row, by key:
// the table's primary key (RowKey for the synchronised tables) or, for a table without one, its
// row id. An update writes only the fields that changed and throws DataSetError when the row is
// no longer there (another thread deleted it); a delete of a row that is gone succeeds. Each post
// is one statement and so atomic. With UpsertPosts on, a post writes the whole row as "insert or
// update by key" instead, which neither fails on a row another thread inserted meanwhile nor on
// one it deleted.
//
// Scripts see Connection and UpsertPosts besides the data set's names.
class SqlDataSet : public DataSet {
    Q_OBJECT
    Q_PROPERTY(QObject *Connection READ connectionObject)
    Q_PROPERTY(bool UpsertPosts READ upsertPosts WRITE setUpsertPosts)

public:
    explicit SqlDataSet(Database *database = nullptr, QObject *owner = nullptr);

    Database *database() const { return m_database; }
    void setDatabase(Database *database);

    QString fieldClassName(FieldKind kind) const override;

    // Parameters of the SQL text (":name"), bound at Open and ExecSQL; names compared without
    // regard to case; a parameter without a value binds NULL.
    void setParam(const QString &name, const QVariant &value);
    QVariant param(const QString &name) const;
    void clearParams() { m_params.clear(); }

    // The table posts write to and its key fields, known once open; empty when not updatable.
    QString updateTable() const { return m_updateTable; }
    QStringList updateKeyFields() const { return m_keyFields; }
    bool isUpdatable() const { return !m_updateTable.isEmpty(); }

    bool upsertPosts() const { return m_upsertPosts; }
    void setUpsertPosts(bool upsert) { m_upsertPosts = upsert; }

    // For SQL that a user wrote: from now on every read (Open, Refresh, a filter or ordering)
    // runs through `guard` (UserSqlGuard.h) on its private copy of the database, with its
    // refusals and time limit, and keeps at most its limits().maxRows rows; the rows are then
    // never updatable. Null returns to reading the database directly.
    void setUserSqlGuard(std::shared_ptr<UserSqlGuard> guard);
    // True when the last guarded read left rows out.
    bool truncated() const { return m_truncated; }

protected:
    // The statement to read rows with. `hiddenRowId` true when its last column is the row id of
    // the update table (named rowIdColumn()), which no field shows.
    struct BaseSelect {
        QString sql;
        bool hiddenRowId = false;
        QString updateTable; // the table posts go to; empty to find it from the columns
    };
    virtual BaseSelect baseSelect() const = 0;
    static QString rowIdColumn();

    Loaded load() override;
    void writeInsert(Row &row) override;
    void writeUpdate(const Row &before, Row &after) override;
    void writeDelete(const Row &row) override;
    QStringList keyFieldNames() const override;

    Database &requireDatabase() const;
    void bindParams(Statement &statement) const;

private:
    struct OrderItem {
        QString field;
        bool descending = false;
        bool noCase = false;
        bool text = false;
    };

    QString readSql(const QString &base, const QString &filter, const QList<OrderItem> &order) const;
    // The filter text as the database evaluates it (DateFilter.h), given the prepared base.
    QString filterSql(const Statement &probe) const;
    // Checks each field of `order` against the prepared base and takes the base's spelling and kind.
    void resolveOrder(const Statement &probe, QList<OrderItem> &order) const;
    QList<OrderItem> orderItems() const;
    void clearUpdateTarget(int fieldCount);
    void resolveUpdateTarget(FieldDefs &defs, const QString &table, bool hiddenRowId);
    using Parameters = QVarLengthArray<QVariant, 32>;
    void appendKeyShape(const Row &row, QByteArray &shape, Parameters &parameters) const;
    QString keyConditionSql(QByteArrayView keyShape) const;
    QString wholeRowSql(QByteArrayView shape) const;
    QString updateSql(QByteArrayView shape) const;
    const QByteArray &writeSql(const QByteArray &shape);
    // Runs the write of that shape; returns the rows it changed and, when asked, the last row id.
    int runWrite(const QByteArray &shape, const Parameters &parameters, qint64 *rowId = nullptr);
    void writeWholeRow(Row &row);
    QObject *connectionObject() const;

    Loaded readRows(Database &db, const BaseSelect &base, const QString &baseSql);
    bool step(Statement &statement);

    QPointer<Database> m_database;
    std::shared_ptr<UserSqlGuard> m_guard;
    bool m_truncated = false;
    QVariantMap m_params;
    bool m_upsertPosts = false;

    // Known from the last read.
    QString m_updateTable;
    QStringList m_keyFields;      // field names, in key order
    QList<int> m_keyIndexes;      // their field indexes
    QList<int> m_writable;        // field indexes that map to a column of the update table
    QStringList m_columnOf;       // per field: its column in the update table, empty when none
    QStringList m_quotedColumnOf; // the same, quoted for SQL text
    QHash<QByteArray, QByteArray> m_writeSql; // write texts by shape (see SqlDataSet.cpp)
    bool m_rowIdKey = false;      // key is the hidden row id
    int m_autoIncIndex = -1;
};

} // namespace tarvelo::dataset
