/*
 * Reads and writes rows for the local-database data sets. load runs the subclass's base SELECT,
 * wrapped with the filter and IndexFieldNames ordering when either is set, under the database
 * mutex or through a user SQL guard. It turns the columns into field definitions and the rows into
 * values. Each read also works out the table and key that posts go to, and drops the cached write
 * texts. writeInsert, writeUpdate and writeDelete describe each write as a shape string, build its
 * SQL once per shape and run it as one cached statement.
 */
#include "platform/dataset/SqlDataSet.h"

#include "platform/dataset/ClassNames.h"
#include "platform/dataset/Database.h"
#include "platform/dataset/DateFilter.h"
#include "platform/dataset/Errors.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/Statement.h"
#include "platform/dataset/UnicodeCollation.h"
#include "platform/dataset/UserSqlGuard.h"
#include "platform/dataset/ValueConversion.h"

#include <QScopeGuard>

#include <mutex>
#include <sqlite3.h>

namespace tarvelo::dataset {

namespace {

QString trimmedStatement(QString sql)
{
    sql = sql.trimmed();
    // Trailing semicolons go because the base is later wrapped in SELECT * FROM ( … ): "SELECT *
    // FROM T ;;" becomes "SELECT * FROM T". An all-blank text ends empty and load refuses it.
    while (sql.endsWith(u';'))
        sql = sql.chopped(1).trimmed();
    return sql;
}

// The kind of an expression column, from the value it holds in the first row.
FieldKind kindFromStorage(int storageClass)
{
    switch (storageClass) {
    case SQLITE_INTEGER:
        return FieldKind::LargeInt;
    case SQLITE_FLOAT:
        return FieldKind::Float;
    case SQLITE_BLOB:
        return FieldKind::Blob;
    // SQLITE_TEXT and SQLITE_NULL both land here, so an expression whose first value is NULL
    // becomes a string field.
    default:
        return FieldKind::String;
    }
}

QString q(const QString &identifier)
{
    return Database::quoteIdentifier(identifier);
}

} // namespace

SqlDataSet::SqlDataSet(Database *database, QObject *owner) : DataSet(owner), m_database(database) {}

void SqlDataSet::setDatabase(Database *database)
{
    if (database == m_database)
        return;
    // The data set is closed before the switch, so no open rows remain from the previous database.
    Close();
    m_database = database;
}

QObject *SqlDataSet::connectionObject() const
{
    return m_database;
}

QString SqlDataSet::fieldClassName(FieldKind kind) const
{
    // The local database's driver gives wide text fields and its own auto-increment class.
    switch (kind) {
    case FieldKind::String:
        return QString::fromLatin1(classnames::WideStringField);
    case FieldKind::Memo:
        return QString::fromLatin1(classnames::WideMemoField);
    case FieldKind::AutoInc:
        return QString::fromLatin1(classnames::FDAutoIncField);
    default:
        return DataSet::fieldClassName(kind);
    }
}

QString SqlDataSet::rowIdColumn()
{
    return QStringLiteral("tarvelo$rowid");
}

void SqlDataSet::setParam(const QString &name, const QVariant &value)
{
    QString key = name.trimmed();
    // Only one leading prefix character is dropped and the rest is upper-cased, so ":Id", " id "
    // and "ID" all store under "ID".
    if (!key.isEmpty() && !key.at(0).isLetterOrNumber())
        key.remove(0, 1);
    m_params.insert(key.toUpper(), value);
}

QVariant SqlDataSet::param(const QString &name) const
{
    QString key = name.trimmed();
    if (!key.isEmpty() && !key.at(0).isLetterOrNumber())
        key.remove(0, 1);
    return m_params.value(key.toUpper());
}

void SqlDataSet::bindParams(Statement &statement) const
{
    // Positions are 1-based. A name of at most one character is skipped. Otherwise its prefix is
    // cut, so ":id" looks up "ID" as setParam stored it.
    for (int position = 1; position <= statement.parameterCount(); ++position) {
        const QString name = statement.parameterName(position);
        if (name.size() > 1)
            statement.bind(position, m_params.value(name.mid(1).toUpper()));
    }
}

Database &SqlDataSet::requireDatabase() const
{
    // m_database is a QPointer, so it is also null once the Database object has been destroyed.
    if (!m_database)
        throw DataSetError(QStringLiteral("%1: no connection").arg(objectName()));
    return *m_database;
}

QList<SqlDataSet::OrderItem> SqlDataSet::orderItems() const
{
    QList<OrderItem> items;
    // "Name:DN;Id" gives Name descending without case, then Id ascending. Any D or N after the
    // colon counts, and a part with no field name is skipped.
    for (const QString &part : IndexFieldNames().split(u';', Qt::SkipEmptyParts)) {
        const qsizetype colon = part.indexOf(u':');
        OrderItem item;
        item.field = part.left(colon).trimmed();
        if (item.field.isEmpty())
            continue;
        const QString options = colon >= 0 ? part.mid(colon + 1).trimmed().toUpper() : QString();
        item.descending = options.contains(u'D');
        item.noCase = options.contains(u'N');
        items.append(item);
    }
    return items;
}

QString SqlDataSet::readSql(const QString &base, const QString &filter, const QList<OrderItem> &order) const
{
    const bool filtering = !filter.isEmpty();
    // With neither a filter nor an order, the base runs untouched and its own ORDER BY decides the
    // row order.
    if (!filtering && order.isEmpty())
        return base;
    // Line breaks keep a comment at the end of the base or the filter from swallowing the rest.
    QString sql = QStringLiteral("SELECT * FROM (\n") + base + QStringLiteral("\n)");
    if (filtering)
        sql += QStringLiteral(" WHERE (\n") + filter + QStringLiteral("\n)");
    if (!order.isEmpty()) {
        QStringList terms;
        for (const OrderItem &item : order) {
            QString term = q(item.field);
            // Text fields use the Unicode collation, or its no-case form for ":N". Other kinds get
            // SQLite's NOCASE only when ":N" is set.
            if (item.text)
                term += QStringLiteral(" COLLATE ")
                    + (item.noCase ? unicodeNoCaseCollation() : unicodeCollation());
            else if (item.noCase)
                term += QStringLiteral(" COLLATE NOCASE");
            terms.append(term + (item.descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC")));
        }
        sql += QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", "));
    }
    return sql;
}

// The base's columns name the fields an ordering may use and tell text from other kinds.
void SqlDataSet::resolveOrder(const Statement &probe, QList<OrderItem> &order) const
{
    for (OrderItem &item : order) {
        bool known = false;
        for (int c = 0; c < probe.columnCount() && !known; ++c) {
            if (probe.columnName(c).compare(item.field, Qt::CaseInsensitive) != 0)
                continue;
            known = true;
            // The base's spelling replaces the user's, so "name" resolves to "Name". A column
            // without a declared type is never ordered as text.
            item.field = probe.columnName(c);
            const QString declared = probe.declaredType(c);
            item.text = !declared.isEmpty() && isTextKind(fieldKindFromDeclaredType(declared));
        }
        if (!known)
            throw DataSetError(QStringLiteral("%1: Field '%2' not found").arg(objectName(), item.field));
    }
}

void SqlDataSet::setUserSqlGuard(std::shared_ptr<UserSqlGuard> guard)
{
    m_guard = std::move(guard);
    m_truncated = false;
}

bool SqlDataSet::step(Statement &statement)
{
    return m_guard ? m_guard->step(statement) : statement.step();
}

// Only the base's columns are the row's fields a filter may compare as dates.
QString SqlDataSet::filterSql(const Statement &probe) const
{
    QStringList dateFields;
    for (int c = 0; c < probe.columnCount(); ++c) {
        const FieldKind kind = fieldKindFromDeclaredType(probe.declaredType(c));
        // A column without a declared type, such as an expression, is never compared as a date.
        if (!probe.declaredType(c).isEmpty() && (kind == FieldKind::Date || kind == FieldKind::DateTime))
            dateFields.append(probe.columnName(c));
    }
    // With no date column, the filter reaches the database exactly as written.
    if (dateFields.isEmpty())
        return Filter();
    return dateAwareFilter(Filter(), [&dateFields](const QString &field) {
        return dateFields.contains(field, Qt::CaseInsensitive);
    });
}

DataSet::Loaded SqlDataSet::load()
{
    const BaseSelect base = baseSelect();
    const QString baseSql = trimmedStatement(base.sql);
    if (baseSql.isEmpty())
        throw DataSetError(QStringLiteral("%1: no SQL to open").arg(objectName()));
    if (!m_guard)
        return readRows(requireDatabase(), base, baseSql);
    // Keep the guard alive for the whole read, even if the data set is given another meanwhile.
    const std::shared_ptr<UserSqlGuard> guard = m_guard;
    // The scope guard runs on both return and throw, so a per-read copy is released however the
    // read ends.
    const auto release = qScopeGuard([&guard] {
        if (guard->copyPerRead())
            guard->releaseCopy();
    });
    Database &db = guard->database();
    guard->startClock();
    try {
        return readRows(db, base, baseSql);
    } catch (const UserSqlError &) {
        throw;
    } catch (const DatabaseError &error) {
        guard->rethrow(error);
    }
}

SqlDataSet::Loaded SqlDataSet::readRows(Database &db, const BaseSelect &base, const QString &baseSql)
{
    // The mutex is held from the probe through the last row, so no other statement on this
    // connection runs in between.
    std::scoped_lock lock(db.mutex());
    QList<OrderItem> order = orderItems();
    QString filter;
    // The base is prepared on its own only when an ordering or a filter needs its column names and
    // declared types.
    if (!order.isEmpty() || filtering()) {
        // One preparation of the base tells both the ordering and the filter about its columns.
        const Statement probe(db, baseSql);
        resolveOrder(probe, order);
        if (filtering())
            filter = filterSql(probe);
    }
    Statement statement(db, readSql(baseSql, filter, order));
    // The tail is the text after the first statement. If it holds another statement, the read is
    // refused before anything runs. A guarded read leaves this check to the guard.
    if (m_guard)
        m_guard->check(statement);
    else if (db.holdsStatement(statement.tail()))
        throw DataSetError(QStringLiteral("%1: the SQL text or filter holds more than one statement")
                               .arg(objectName()));
    if (statement.columnCount() == 0)
        throw DataSetError(QStringLiteral("%1: the SQL text returns no rows").arg(objectName()));
    // A base or filter that would write is refused here, before any step runs it.
    if (!statement.isReadOnly())
        throw DataSetError(QStringLiteral("%1: opening must not write").arg(objectName()));

    // The hidden row id is the last column. With four columns and a hidden id there are three
    // fields, and each row holds four values with the id last.
    const int hidden = base.hiddenRowId ? 1 : 0;
    const int visible = statement.columnCount() - hidden;
    QStringList names;
    for (int c = 0; c < visible; ++c)
        names.append(statement.columnName(c));
    bindParams(statement);

    Loaded loaded;
    loaded.hiddenValues = hidden;
    // The first row is fetched before the fields are defined, so an expression column can take its
    // kind from that row's value. With no rows, it becomes a string.
    bool hasRow = step(statement);
    for (int c = 0; c < visible; ++c) {
        FieldDef def;
        def.name = names.at(c);
        def.declaredType = statement.declaredType(c);
        def.kind = def.declaredType.isEmpty()
            ? (hasRow ? kindFromStorage(statement.storageClass(c)) : FieldKind::String)
            : fieldKindFromDeclaredType(def.declaredType);
        def.size = sizeFromDeclaredType(def.declaredType);
        def.originTable = statement.originTable(c);
        def.originColumn = statement.originColumn(c);
        loaded.defs.append(def);
    }
    // Rows read from a guard's copy are for looking at: posts would reach the live database.
    if (m_guard)
        clearUpdateTarget(int(loaded.defs.size()));
    else
        resolveUpdateTarget(loaded.defs, base.updateTable, base.hiddenRowId);

    QList<FieldKind> kinds;
    for (const FieldDef &def : std::as_const(loaded.defs))
        kinds.append(def.kind);
    // The lock above is held for the whole read, so the columns' values are read straight from
    // the statement (sqlite3_column_value) without the connection's own locking per call.
    sqlite3_stmt *handle = statement.handle();
    const int maxRows = m_guard ? m_guard->limits().maxRows : -1;
    m_truncated = false;
    while (hasRow) {
        // The cap is tested before a row is kept. With maxRows 100 and exactly 100 rows, the loop
        // ends by itself and truncated stays false; a 101st row sets it.
        if (maxRows >= 0 && loaded.rows.size() >= maxRows) {
            m_truncated = true;
            break;
        }
        Row row;
        row.reserve(visible + hidden);
        for (int c = 0; c < visible; ++c)
            row.append(values::fromStorage(kinds.at(c), sqlite3_column_value(handle, c)));
        if (hidden)
            row.append(statement.value(visible));
        loaded.rows.append(std::move(row));
        hasRow = step(statement);
    }
    return loaded;
}

void SqlDataSet::clearUpdateTarget(int fieldCount)
{
    m_updateTable.clear();
    m_keyFields.clear();
    m_keyIndexes.clear();
    m_writable.clear();
    // The per-field lists start as empty entries, one per field, so resolveUpdateTarget can fill
    // them by index. Cached write texts are dropped because they name these columns.
    m_columnOf = QStringList(fieldCount, QString());
    m_quotedColumnOf = QStringList(fieldCount, QString());
    m_writeSql.clear();
    m_rowIdKey = false;
    m_autoIncIndex = -1;
}

void SqlDataSet::resolveUpdateTarget(FieldDefs &defs, const QString &table, bool hiddenRowId)
{
    clearUpdateTarget(int(defs.size()));

    QString target = table;
    if (target.isEmpty()) {
        // A single-table SELECT: every column read from a table reads from the same one.
        for (const FieldDef &def : std::as_const(defs)) {
            // Expression columns have no origin and do not decide. A second distinct table returns
            // here and leaves the rows read-only.
            if (def.originTable.isEmpty())
                continue;
            if (target.isEmpty())
                target = def.originTable;
            else if (target.compare(def.originTable, Qt::CaseInsensitive) != 0)
                return;
        }
        if (target.isEmpty())
            return;
    }
    const Database::TableInfo info = requireDatabase().tableInfo(target);
    for (int i = 0; i < defs.size(); ++i) {
        const FieldDef &def = defs.at(i);
        // Only columns read straight from the target table are mapped. Other fields keep an empty
        // m_columnOf entry and are never written.
        if (def.originTable.compare(info.name, Qt::CaseInsensitive) != 0 || def.originColumn.isEmpty())
            continue;
        for (const Database::ColumnInfo &column : info.columns) {
            if (column.name.compare(def.originColumn, Qt::CaseInsensitive) == 0) {
                // Two fields reading one column would make two writes of it; the first one writes.
                if (!m_columnOf.contains(column.name, Qt::CaseInsensitive)) {
                    m_columnOf[i] = column.name;
                    m_quotedColumnOf[i] = q(column.name);
                    m_writable.append(i);
                }
                // A field is required when its column is NOT NULL and outside the primary key.
                defs[i].required = column.notNull && column.primaryKeyOrder == 0;
                break;
            }
        }
    }
    const QStringList key = info.primaryKey();
    // A single-column auto-incrementing key becomes an AutoInc field only when its declared type
    // gives the Integer kind.
    if (key.size() == 1 && info.autoIncrement) {
        const int index = int(m_columnOf.indexOf(key.first()));
        if (index >= 0 && fieldKindFromDeclaredType(defs.at(index).declaredType) == FieldKind::Integer) {
            defs[index].kind = FieldKind::AutoInc;
            m_autoIncIndex = index;
        }
    }
    // Key fields are collected in the table's key order: for a key (A,B), m_keyIndexes lists A's
    // field index, then B's.
    if (!key.isEmpty()) {
        for (const QString &column : key) {
            const int index = int(m_columnOf.indexOf(column));
            if (index < 0)
                return; // the key is not among the columns read: nothing can be written
            m_keyIndexes.append(index);
            m_keyFields.append(defs.at(index).name);
        }
    } else if (hiddenRowId) {
        m_rowIdKey = true;
    } else {
        return;
    }
    m_updateTable = info.name;
}

QStringList SqlDataSet::keyFieldNames() const
{
    return m_keyFields;
}

// The writes are built from the shape of what they write: a letter for the kind of write, then
// one flag per column that decides the text ('1' takes part, '0' does not, or for a key column
// '0' compared by value and '1' null). Rows of one table repeat a handful of shapes, so each text
// is built once per read of the table and its statement stays prepared in the Database.

void SqlDataSet::appendKeyShape(const Row &row, QByteArray &shape, Parameters &parameters) const
{
    // With a row-id key, the hidden value after the fields is bound and the shape gets no flag.
    if (m_rowIdKey) {
        parameters.append(row.value(fields().size()));
        return;
    }
    for (int index : std::as_const(m_keyIndexes)) {
        QVariant storage = values::toStorage(fields().at(index)->kind(), row.at(index));
        const bool isNull = !storage.isValid();
        // A null key value is matched with IS NULL and binds nothing. For key (A,B) with A=5 and B
        // null, this adds "01", binds only 5 and yields "A = ? AND B IS NULL".
        shape += isNull ? '1' : '0';
        if (!isNull)
            parameters.append(std::move(storage));
    }
}

QString SqlDataSet::keyConditionSql(QByteArrayView keyShape) const
{
    if (m_rowIdKey)
        return QStringLiteral("rowid = ?");
    QStringList terms;
    for (int i = 0; i < m_keyIndexes.size(); ++i) {
        const QString &column = m_quotedColumnOf.at(m_keyIndexes.at(i));
        terms.append(column + (keyShape.at(i) == '1' ? QStringLiteral(" IS NULL") : QStringLiteral(" = ?")));
    }
    return terms.join(QStringLiteral(" AND "));
}

const QByteArray &SqlDataSet::writeSql(const QByteArray &shape)
{
    auto found = m_writeSql.constFind(shape);
    if (found != m_writeSql.constEnd())
        return *found;
    QString sql;
    switch (shape.at(0)) {
    case 'W':
        sql = wholeRowSql(QByteArrayView(shape).sliced(1));
        break;
    case 'S':
        sql = updateSql(QByteArrayView(shape).sliced(1));
        break;
    default:
        sql = QStringLiteral("DELETE FROM ") + q(m_updateTable) + QStringLiteral(" WHERE ")
            + keyConditionSql(QByteArrayView(shape).sliced(1));
        break;
    }
    return *m_writeSql.insert(shape, sql.toUtf8());
}

// Shape: 'U' (upsert) or 'I', one flag per writable field, one for the row id.
QString SqlDataSet::wholeRowSql(QByteArrayView shape) const
{
    const bool upsert = shape.at(0) == 'U';
    QStringList columns;
    QStringList marks;
    for (int i = 0; i < m_writable.size(); ++i) {
        if (shape.at(1 + i) != '1')
            continue;
        columns.append(m_quotedColumnOf.at(m_writable.at(i)));
        marks.append(QStringLiteral("?"));
    }
    if (shape.at(1 + m_writable.size()) == '1') {
        columns.append(QStringLiteral("rowid"));
        marks.append(QStringLiteral("?"));
    }
    // A table keyed by row id has no conflict target to name: replace the row instead.
    QString sql = (m_rowIdKey && upsert ? QStringLiteral("INSERT OR REPLACE INTO ") : QStringLiteral("INSERT INTO "))
        + q(m_updateTable);
    // When every column is left out, for example on a plain insert of all-null values, the table's
    // defaults fill the row.
    if (columns.isEmpty())
        sql += QStringLiteral(" DEFAULT VALUES");
    else
        sql += QStringLiteral(" (") + columns.join(u',') + QStringLiteral(") VALUES (") + marks.join(u',') + u')';
    // With key Id and Name both flagged on an upsert, this gives INSERT INTO T (Id,Name) VALUES
    // (?,?) ON CONFLICT (Id) DO UPDATE SET Name = excluded.Name (names quoted). If only key
    // columns are written, a conflict does nothing.
    if (upsert && !columns.isEmpty() && !m_rowIdKey) {
        QStringList target;
        for (int index : std::as_const(m_keyIndexes))
            target.append(m_quotedColumnOf.at(index));
        QStringList sets;
        for (const QString &column : std::as_const(columns))
            if (!target.contains(column))
                sets.append(column + QStringLiteral(" = excluded.") + column);
        sql += QStringLiteral(" ON CONFLICT (") + target.join(u',') + u')'
            + (sets.isEmpty() ? QStringLiteral(" DO NOTHING") : QStringLiteral(" DO UPDATE SET ") + sets.join(u','));
    }
    return sql;
}

// Shape: one flag per writable field (changed or not), then the key's.
QString SqlDataSet::updateSql(QByteArrayView shape) const
{
    QStringList sets;
    for (int i = 0; i < m_writable.size(); ++i)
        if (shape.at(i) == '1')
            sets.append(m_quotedColumnOf.at(m_writable.at(i)) + QStringLiteral(" = ?"));
    // Take writable Id and Name, with only Name changed and a non-null Id. The shape is "01" then
    // "0", giving UPDATE T SET Name = ? WHERE Id = ?, with the parameters in that order.
    return QStringLiteral("UPDATE ") + q(m_updateTable) + QStringLiteral(" SET ") + sets.join(QStringLiteral(", "))
        + QStringLiteral(" WHERE ") + keyConditionSql(shape.sliced(m_writable.size()));
}

int SqlDataSet::runWrite(const QByteArray &shape, const Parameters &parameters, qint64 *rowId)
{
    Database &db = requireDatabase();
    std::scoped_lock lock(db.mutex());
    Statement statement(db, writeSql(shape), Statement::Caching::Cached);
    for (int i = 0; i < parameters.size(); ++i)
        statement.bind(i + 1, parameters.at(i));
    const int changed = statement.execute();
    // The last row id is read while the lock is still held, so no other insert on the connection
    // can replace it.
    if (rowId)
        *rowId = db.lastInsertRowId();
    return changed;
}

void SqlDataSet::writeWholeRow(Row &row)
{
    Parameters parameters;
    QByteArray shape;
    shape.reserve(m_writable.size() + 3);
    shape += 'W';
    shape += m_upsertPosts ? 'U' : 'I';
    for (int index : std::as_const(m_writable)) {
        QVariant storage = values::toStorage(fields().at(index)->kind(), row.at(index));
        // Leave a null auto-increment key and, on a plain insert, null columns to the table's
        // defaults.
        const bool skip = !storage.isValid() && (index == m_autoIncIndex || !m_upsertPosts);
        // On a plain insert, a null Name is left out so the table default applies. On an upsert it
        // is bound as NULL, so an existing row's value is cleared.
        shape += skip ? '0' : '1';
        if (!skip)
            parameters.append(std::move(storage));
    }
    // The row id is written only for an upsert of a row that already has one. A new row lets the
    // database choose it.
    const bool withRowId = m_rowIdKey && m_upsertPosts && row.value(fields().size()).isValid();
    shape += withRowId ? '1' : '0';
    if (withRowId)
        parameters.append(row.value(fields().size()));

    qint64 rowId = 0;
    runWrite(shape, parameters, &rowId);
    // An auto-increment key or row id that was null before the write is filled from the id the
    // insert produced.
    if (m_autoIncIndex >= 0 && !row.at(m_autoIncIndex).isValid())
        row[m_autoIncIndex] = qlonglong(rowId);
    if (m_rowIdKey && !row.value(fields().size()).isValid())
        row[fields().size()] = qlonglong(rowId);
}

void SqlDataSet::writeInsert(Row &row)
{
    if (!isUpdatable())
        throw DataSetError(QStringLiteral("%1: the rows of this SQL cannot be written").arg(objectName()));
    writeWholeRow(row);
}

void SqlDataSet::writeUpdate(const Row &before, Row &after)
{
    if (!isUpdatable())
        throw DataSetError(QStringLiteral("%1: the rows of this SQL cannot be written").arg(objectName()));
    // On a primary-key table, an upsert writes the whole row. A row-id table takes the keyed
    // update below and falls back to a whole-row write only when the row is gone.
    if (m_upsertPosts && !m_rowIdKey) {
        writeWholeRow(after);
        return;
    }
    Parameters parameters;
    QByteArray shape;
    shape.reserve(m_writable.size() + m_keyIndexes.size() + 1);
    shape += 'S';
    bool changed = false;
    for (int index : std::as_const(m_writable)) {
        // Equality and validity must both match, so going to or from null always counts as a
        // change.
        const bool same = before.at(index) == after.at(index) && before.at(index).isValid() == after.at(index).isValid();
        shape += same ? '0' : '1';
        if (same)
            continue;
        changed = true;
        parameters.append(values::toStorage(fields().at(index)->kind(), after.at(index)));
    }
    if (!changed)
        return;
    // The key comes from the row before the edit, so a row whose key fields changed is still found
    // by its old key.
    appendKeyShape(before, shape, parameters);
    if (runWrite(shape, parameters) > 0)
        return;
    if (m_upsertPosts) {
        writeWholeRow(after);
        return;
    }
    throw DataSetError(QStringLiteral("%1: the row to update is no longer in %2")
                           .arg(objectName(), m_updateTable));
}

void SqlDataSet::writeDelete(const Row &row)
{
    if (!isUpdatable())
        throw DataSetError(QStringLiteral("%1: the rows of this SQL cannot be written").arg(objectName()));
    Parameters parameters;
    QByteArray shape("D");
    // The changed count is not checked, so deleting a row that is already gone succeeds.
    appendKeyShape(row, shape, parameters);
    runWrite(shape, parameters);
}

} // namespace tarvelo::dataset
