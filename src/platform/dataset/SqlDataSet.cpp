#include "platform/dataset/SqlDataSet.h"

#include "platform/dataset/ClassNames.h"
#include "platform/dataset/Database.h"
#include "platform/dataset/Errors.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/Statement.h"
#include "platform/dataset/UnicodeCollation.h"
#include "platform/dataset/ValueConversion.h"

#include <mutex>
#include <sqlite3.h>

namespace tarvelo::dataset {

namespace {

QString trimmedStatement(QString sql)
{
    sql = sql.trimmed();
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
    for (int position = 1; position <= statement.parameterCount(); ++position) {
        const QString name = statement.parameterName(position);
        if (name.size() > 1)
            statement.bind(position, m_params.value(name.mid(1).toUpper()));
    }
}

Database &SqlDataSet::requireDatabase() const
{
    if (!m_database)
        throw DataSetError(QStringLiteral("%1: no connection").arg(objectName()));
    return *m_database;
}

QList<SqlDataSet::OrderItem> SqlDataSet::orderItems() const
{
    QList<OrderItem> items;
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

QString SqlDataSet::readSql(const QString &base, const QList<OrderItem> &order) const
{
    const bool filtering = Filtered() && !Filter().trimmed().isEmpty();
    if (!filtering && order.isEmpty())
        return base;
    // Line breaks keep a comment at the end of the base or the filter from swallowing the rest.
    QString sql = QStringLiteral("SELECT * FROM (\n") + base + QStringLiteral("\n)");
    if (filtering)
        sql += QStringLiteral(" WHERE (\n") + Filter() + QStringLiteral("\n)");
    if (!order.isEmpty()) {
        QStringList terms;
        for (const OrderItem &item : order) {
            QString term = q(item.field);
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

QList<SqlDataSet::OrderItem> SqlDataSet::resolveOrder(Database &db, const QString &base) const
{
    QList<OrderItem> order = orderItems();
    if (order.isEmpty())
        return order;
    // The base's columns name the fields an ordering may use and tell text from other kinds.
    Statement probe(db, base);
    for (OrderItem &item : order) {
        bool known = false;
        for (int c = 0; c < probe.columnCount() && !known; ++c) {
            if (probe.columnName(c).compare(item.field, Qt::CaseInsensitive) != 0)
                continue;
            known = true;
            item.field = probe.columnName(c);
            const QString declared = probe.declaredType(c);
            item.text = !declared.isEmpty() && isTextKind(fieldKindFromDeclaredType(declared));
        }
        if (!known)
            throw DataSetError(QStringLiteral("%1: Field '%2' not found").arg(objectName(), item.field));
    }
    return order;
}

DataSet::Loaded SqlDataSet::load()
{
    Database &db = requireDatabase();
    const BaseSelect base = baseSelect();
    const QString baseSql = trimmedStatement(base.sql);
    if (baseSql.isEmpty())
        throw DataSetError(QStringLiteral("%1: no SQL to open").arg(objectName()));

    std::scoped_lock lock(db.mutex());
    const QList<OrderItem> order = resolveOrder(db, baseSql);
    Statement statement(db, readSql(baseSql, order));
    if (db.holdsStatement(statement.tail()))
        throw DataSetError(QStringLiteral("%1: the SQL text or filter holds more than one statement")
                               .arg(objectName()));
    if (statement.columnCount() == 0)
        throw DataSetError(QStringLiteral("%1: the SQL text returns no rows").arg(objectName()));
    if (!statement.isReadOnly())
        throw DataSetError(QStringLiteral("%1: opening must not write").arg(objectName()));

    const int hidden = base.hiddenRowId ? 1 : 0;
    const int visible = statement.columnCount() - hidden;
    QStringList names;
    for (int c = 0; c < visible; ++c)
        names.append(statement.columnName(c));
    bindParams(statement);

    Loaded loaded;
    loaded.hiddenValues = hidden;
    bool hasRow = statement.step();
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
    resolveUpdateTarget(loaded.defs, base.updateTable, base.hiddenRowId);

    QList<FieldKind> kinds;
    for (const FieldDef &def : std::as_const(loaded.defs))
        kinds.append(def.kind);
    sqlite3_stmt *handle = statement.handle();
    while (hasRow) {
        Row row;
        row.reserve(visible + hidden);
        for (int c = 0; c < visible; ++c)
            row.append(values::fromStorage(kinds.at(c), handle, c));
        if (hidden)
            row.append(statement.value(visible));
        loaded.rows.append(std::move(row));
        hasRow = statement.step();
    }
    return loaded;
}

void SqlDataSet::resolveUpdateTarget(FieldDefs &defs, const QString &table, bool hiddenRowId)
{
    m_updateTable.clear();
    m_keyFields.clear();
    m_keyIndexes.clear();
    m_writable.clear();
    m_columnOf = QStringList(defs.size(), QString());
    m_rowIdKey = false;
    m_autoIncIndex = -1;

    QString target = table;
    if (target.isEmpty()) {
        // A single-table SELECT: every column read from a table reads from the same one.
        for (const FieldDef &def : std::as_const(defs)) {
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
        if (def.originTable.compare(info.name, Qt::CaseInsensitive) != 0 || def.originColumn.isEmpty())
            continue;
        for (const Database::ColumnInfo &column : info.columns) {
            if (column.name.compare(def.originColumn, Qt::CaseInsensitive) == 0) {
                // Two fields reading one column would make two writes of it; the first one writes.
                if (!m_columnOf.contains(column.name, Qt::CaseInsensitive)) {
                    m_columnOf[i] = column.name;
                    m_writable.append(i);
                }
                defs[i].required = column.notNull && column.primaryKeyOrder == 0;
                break;
            }
        }
    }
    const QStringList key = info.primaryKey();
    if (key.size() == 1 && info.autoIncrement) {
        const int index = int(m_columnOf.indexOf(key.first()));
        if (index >= 0 && fieldKindFromDeclaredType(defs.at(index).declaredType) == FieldKind::Integer) {
            defs[index].kind = FieldKind::AutoInc;
            m_autoIncIndex = index;
        }
    }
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

QString SqlDataSet::keyCondition(const Row &row, QVariantList &parameters) const
{
    if (m_rowIdKey) {
        parameters.append(row.value(fields().size()));
        return QStringLiteral("rowid = ?");
    }
    QStringList terms;
    for (int i = 0; i < m_keyIndexes.size(); ++i) {
        const int index = m_keyIndexes.at(i);
        const QVariant storage = values::toStorage(fields().at(index)->kind(), row.at(index));
        if (!storage.isValid()) {
            terms.append(q(m_columnOf.at(index)) + QStringLiteral(" IS NULL"));
        } else {
            terms.append(q(m_columnOf.at(index)) + QStringLiteral(" = ?"));
            parameters.append(storage);
        }
    }
    return terms.join(QStringLiteral(" AND "));
}

void SqlDataSet::writeWholeRow(Row &row)
{
    Database &db = requireDatabase();
    QStringList columns;
    QStringList marks;
    QVariantList parameters;
    for (int index : std::as_const(m_writable)) {
        const QVariant storage = values::toStorage(fields().at(index)->kind(), row.at(index));
        // Leave a null auto-increment key and, on a plain insert, null columns to the table's
        // defaults.
        if (!storage.isValid() && (index == m_autoIncIndex || !m_upsertPosts))
            continue;
        columns.append(q(m_columnOf.at(index)));
        marks.append(QStringLiteral("?"));
        parameters.append(storage);
    }
    if (m_rowIdKey && m_upsertPosts && row.value(fields().size()).isValid()) {
        columns.append(QStringLiteral("rowid"));
        marks.append(QStringLiteral("?"));
        parameters.append(row.value(fields().size()));
    }
    // A table keyed by row id has no conflict target to name: replace the row instead.
    QString sql = (m_rowIdKey && m_upsertPosts ? QStringLiteral("INSERT OR REPLACE INTO ")
                                               : QStringLiteral("INSERT INTO "))
        + q(m_updateTable);
    if (columns.isEmpty())
        sql += QStringLiteral(" DEFAULT VALUES");
    else
        sql += QStringLiteral(" (") + columns.join(u',') + QStringLiteral(") VALUES (")
            + marks.join(u',') + u')';
    if (m_upsertPosts && !columns.isEmpty()) {
        QStringList target;
        if (m_rowIdKey) {
            target.append(QStringLiteral("rowid"));
        } else {
            for (int index : std::as_const(m_keyIndexes))
                target.append(q(m_columnOf.at(index)));
        }
        QStringList sets;
        for (const QString &column : std::as_const(columns))
            if (!target.contains(column))
                sets.append(column + QStringLiteral(" = excluded.") + column);
        if (!m_rowIdKey)
            sql += QStringLiteral(" ON CONFLICT (") + target.join(u',') + u')'
                + (sets.isEmpty() ? QStringLiteral(" DO NOTHING")
                                  : QStringLiteral(" DO UPDATE SET ") + sets.join(u','));
    }
    std::scoped_lock lock(db.mutex());
    Statement statement(db, sql, Statement::Caching::Cached);
    statement.bindAll(parameters);
    statement.execute();
    const qint64 rowId = db.lastInsertRowId();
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
    if (m_upsertPosts && !m_rowIdKey) {
        writeWholeRow(after);
        return;
    }
    QStringList sets;
    QVariantList parameters;
    for (int index : std::as_const(m_writable)) {
        if (before.at(index) == after.at(index) && before.at(index).isValid() == after.at(index).isValid())
            continue;
        sets.append(q(m_columnOf.at(index)) + QStringLiteral(" = ?"));
        parameters.append(values::toStorage(fields().at(index)->kind(), after.at(index)));
    }
    if (sets.isEmpty())
        return;
    const QString condition = keyCondition(before, parameters);
    Database &db = requireDatabase();
    std::scoped_lock lock(db.mutex());
    Statement statement(db,
                        QStringLiteral("UPDATE ") + q(m_updateTable) + QStringLiteral(" SET ")
                            + sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") + condition,
                        Statement::Caching::Cached);
    statement.bindAll(parameters);
    if (statement.execute() > 0)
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
    QVariantList parameters;
    const QString condition = keyCondition(row, parameters);
    Database &db = requireDatabase();
    db.execute(QStringLiteral("DELETE FROM ") + q(m_updateTable) + QStringLiteral(" WHERE ") + condition,
               parameters);
}

} // namespace tarvelo::dataset
