// The schema and the local tables: each account's SCHEMA entity per table names the columns and
// their type words; the local tables are created or widened from it.

#include "LocalTables.h"
#include "TDataModuleMain.h"

#include "platform/cloud/TableClient.h"
#include "platform/dataset/Database.h"
#include "platform/dataset/TableObject.h"

#include <QHash>

#include <stdexcept>

using tarvelo::cloud::CloudColumn;
using tarvelo::cloud::CloudRow;
using tarvelo::cloud::CloudRowList;
using tarvelo::cloud::TableClient;
using tarvelo::cloud::quoteODataValue;
using tarvelo::data::createTableSql;
using tarvelo::data::localColumnType;
using tarvelo::dataset::Database;
using tarvelo::dataset::TableObject;

namespace {

// The cloud's entity operations tell table names apart by letter case, and the table is
// created as SCHEMA: every request uses that spelling.
const QString kSchemaTable = QStringLiteral("SCHEMA");

// The last entity of `schemas` whose row key names `table` (letter case ignored), or nullptr.
const CloudRow *schemaOf(const CloudRowList &schemas, const QString &table)
{
    const QString wanted = table.toUpper();
    const CloudRow *found = nullptr;
    for (const CloudRow &row : schemas)
        if (row.value(QStringLiteral("RowKey")).toUpper() == wanted)
            found = &row;
    return found;
}

CloudRowList readSchemas(const tarvelo::cloud::StorageAccount &account, const QString &filter)
{
    TableClient client(account);
    return client.queryEntities(kSchemaTable, filter, QString(), QString(), 1000).rows;
}

QString addColumnSql(const QString &table, const CloudColumn &column)
{
    const QString lineEnd = QStringLiteral("\r\n");
    return QStringLiteral("ALTER TABLE ") + Database::quoteIdentifier(table) + QStringLiteral(" ADD COLUMN ")
        + lineEnd + Database::quoteIdentifier(column.name) + u' ' + localColumnType(column) + lineEnd;
}

} // namespace

// The template partition's entity for TableName, copied into the account (the result of that
// insert is not looked at: a later opening finds the account's own entity or copies again).
QList<CloudColumn> TDataModuleMain::templateSchemaColumns(const QString &TableName)
{
    const QString upper = TableName.toUpper();
    const CloudRowList found = readSchemas(
        AzureConnectionInfo->account,
        QStringLiteral("PartitionKey eq '") + quoteODataValue(QString::fromLatin1(kTemplatePartition))
            + QStringLiteral("' and RowKey  eq '") + quoteODataValue(upper) + u'\'');
    if (found.isEmpty())
        throw std::out_of_range(
            QStringLiteral("No hay esquema de plantilla para la tabla %1").arg(TableName).toStdString());
    const CloudRow &templateRow = found.first();

    CloudRow own;
    for (const CloudColumn &column : templateRow.columns()) {
        if (column.name == QLatin1String("PartitionKey"))
            own.setColumn(column.name, sPartitionKey);
        else if (column.name == QLatin1String("RowKey"))
            own.setColumn(column.name, upper);
        else if (column.name != QLatin1String("Timestamp"))
            own.setColumn(column.name, column.value);
    }
    TableClient(AzureConnectionInfo->account).insertEntity(kSchemaTable, own);
    return templateRow.columns();
}

void TDataModuleMain::GetFieldDefs(const QString &TableName, TableObject *pDS)
{
    // Exact comparison: the callers always name the tables in upper case.
    const bool missing = !FDConnectionLocal->tableNames().contains(TableName);

    const CloudRow *schema = schemaOf(ListSchemas, TableName);
    const QList<CloudColumn> columns = schema ? schema->columns() : templateSchemaColumns(TableName);

    // Closed first, so that the fields compared below are read from the table as it is now
    // (the database may have been replaced by a restore since pDS was opened).
    pDS->Close();
    if (missing) {
        FDConnectionLocal->exec(createTableSql(TableName, columns));
        pDS->setTableName(TableName);
        return;
    }

    pDS->setTableName(TableName);
    pDS->Open();
    // Columns only grow: one the schema dropped stays, one whose word changed keeps its type.
    for (const CloudColumn &column : columns)
        if (!pDS->FindField(column.name))
            FDConnectionLocal->exec(addColumnSql(TableName, column));
    pDS->Close();
}

QList<tarvelo::data::SchemaTable> TDataModuleMain::accountSchemaTables() const
{
    QList<tarvelo::data::SchemaTable> tables;
    for (const TableObject *table : localTables()) {
        const QString name = table->objectName().toUpper();
        if (const CloudRow *schema = schemaOf(ListSchemas, name))
            tables.append({name, schema->columns()});
    }
    return tables;
}

void TDataModuleMain::PopulateFromLocalSQL(const QString &TableName, TableObject *pDS)
{
    GetFieldDefs(TableName, pDS);
    pDS->setTableName(TableName);
    pDS->setTag(0);
    pDS->Open();
}

bool TDataModuleMain::SchemaHasColumn(const QString &sTable, const QString &sField)
{
    const CloudRowList found = readSchemas(
        AzureConnectionInfo->account, QStringLiteral("PartitionKey eq '") + quoteODataValue(sPartitionKey)
                                          + QStringLiteral("' and RowKey eq '") + quoteODataValue(sTable.toUpper()) + u'\'');
    for (const CloudRow &row : found)
        for (const CloudColumn &column : row.columns())
            if (column.name.compare(sField, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

bool TDataModuleMain::AlterSchema(const QString &sTable, const QString &sField, const QString &sType,
                                  const QString &sOperation, std::optional<QString> *previous)
{
    if (m_readOnlyAccount)
        return false;
    ListSchemas = readSchemas(AzureConnectionInfo->account, QStringLiteral("PartitionKey eq '")
                                                                + quoteODataValue(sPartitionKey) + u'\'');
    const CloudRow *found = schemaOf(ListSchemas, sTable);
    const QString operation = sOperation.toUpper();
    const bool setting = operation == QLatin1String("INSERT") || operation == QLatin1String("UPDATE");
    if (!found || (!setting && operation != QLatin1String("DELETE")))
        return false;

    // Only this one column changes, on the entity as it is stored at that moment: another
    // machine may be adding a field of its own, and a whole column list read earlier would drop it.
    TableClient client(AzureConnectionInfo->account);
    for (int attempt = 0; attempt < kSaveAttempts; ++attempt) {
        auto current = client.readEntity(kSchemaTable, found->value(QStringLiteral("PartitionKey")),
                                         found->value(QStringLiteral("RowKey")));
        if (!current)
            return false;
        CloudRow &schema = current->row;
        if (previous) {
            const CloudColumn *column = schema.column(sField);
            *previous = column ? std::optional<QString>(column->value) : std::nullopt;
        }
        if (setting)
            schema.setColumn(sField, sType);
        else
            schema.deleteColumn(sField);
        switch (client.updateEntity(kSchemaTable, schema, current->etag)) {
        case TableClient::WriteOutcome::Written:
            return true;
        case TableClient::WriteOutcome::Stale:
            continue;
        case TableClient::WriteOutcome::Failed:
            return false;
        }
    }
    return false;
}
