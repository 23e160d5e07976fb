/*
 * Writes a TemplateData into cloud tables and blob containers through TableClient and BlobClient.
 * load first creates every table the data names and each container of containerNames, then writes
 * the tables' rows in the data's order, summing the per-table counts and passing each table's
 * counts to the optional callback. Each row is first tried as an insert. A 409 answer means the
 * entity exists, and it is then either counted as kept or replaced whole, depending on
 * m_keepExisting. A failure that is no answer from the service is rethrown as the CloudError
 * itself, a refusal becomes a SeedError of Kind::Cloud, and nothing written before is undone.
 */
#include "TemplateLoader.h"

#include "SeedError.h"

#include "platform/cloud/BlobClient.h"
#include "platform/cloud/CloudError.h"
#include "platform/cloud/TableClient.h"
#include "platform/util/PasswordHash.h"

using tarvelo::cloud::BlobClient;
using tarvelo::cloud::CloudError;
using tarvelo::cloud::CloudRow;
using tarvelo::cloud::TableClient;

namespace {

// The only failed insert status read as "the entity exists already"; any other failed status is a
// refusal.
constexpr int kConflict = 409;

// A null cause gives just the prefix and the operation's name; otherwise the client's last error
// message is appended after a colon.
SeedError refusal(const QString &what, const CloudError *cause)
{
    QString message = QStringLiteral("La nube rechazó %1").arg(what);
    if (cause)
        message += QStringLiteral(": ") + cause->message();
    return SeedError(SeedError::Kind::Cloud, message);
}

// Insert and update report every failure as false; a failure that was no answer from the service
// is raised again as what it is, so that the caller tells "unreachable" from "refused".
void rethrowIfUnreachable(const CloudError *cause)
{
    // A null cause or a Refused one returns, and the caller then raises a SeedError; any other
    // kind leaves as the CloudError itself.
    if (cause && cause->kind() != CloudError::Kind::Refused)
        throw *cause;
}

// The users table is written with the password's hash, never the password the file publishes.
CloudRow asStored(const QString &table, CloudRow row)
{
    namespace password_hash = tarvelo::util::password_hash;
    const QString pass = QStringLiteral("Pass");
    // Only the SYSTEMUSERS table's Pass column is hashed, and a value that is a hash already is
    // kept, so a file holding hashes is not hashed twice.
    if (table == QLatin1String("SYSTEMUSERS") && row.column(pass) && !password_hash::isHash(row.value(pass)))
        row.setColumn(pass, password_hash::hash(row.value(pass)));
    return row;
}

} // namespace

TemplateLoader::TemplateLoader(tarvelo::cloud::StorageAccount account, std::shared_ptr<tarvelo::cloud::Transport> transport)
    : m_account(std::move(account)), m_transport(std::move(transport))
{
}

const QStringList &TemplateLoader::containerNames()
{
    // Created in this order by createContainers, and joined in this order in the tool's summary
    // line.
    static const QStringList names = {QStringLiteral("lastdb"), QStringLiteral("blob")};
    return names;
}

LoadCounts TemplateLoader::load(const TemplateData &data, const TableDone &tableDone)
{
    // Every table and container is created before the first entity is written, so one that cannot
    // be created stops the load with no entity written.
    createTables(data);
    createContainers();
    LoadCounts total;
    // A throw in one table leaves the earlier tables written and the callback called for those
    // tables only; the totals are then lost to the caller.
    for (const TemplateTable &table : data.tables()) {
        const LoadCounts counts = writeTable(table);
        total.inserted += counts.inserted;
        total.replaced += counts.replaced;
        total.kept += counts.kept;
        if (tableDone)
            tableDone(table.name, counts);
    }
    return total;
}

void TemplateLoader::createTables(const TemplateData &data)
{
    TableClient client(m_account, {}, m_transport);
    for (const TemplateTable &table : data.tables()) {
        if (!client.createTable(table.name))
            throw refusal(QStringLiteral("crear la tabla %1").arg(table.name), client.lastError());
    }
}

void TemplateLoader::createContainers()
{
    BlobClient client(m_account, {}, m_transport);
    for (const QString &container : containerNames()) {
        if (!client.createContainer(container))
            throw refusal(QStringLiteral("crear el contenedor %1").arg(container), client.lastError());
    }
}

LoadCounts TemplateLoader::writeTable(const TemplateTable &table)
{
    // lastError and lastStatus describe the client's most recent call, which is why they are read
    // right after the insert or update that failed.
    TableClient client(m_account, {}, m_transport);
    LoadCounts counts;
    for (const CloudRow &fileRow : table.rows) {
        const CloudRow row = asStored(table.name, fileRow);
        if (client.insertEntity(table.name, row)) {
            ++counts.inserted;
            continue;
        }
        // Checked before the status, so an error that is no refusal leaves as a CloudError
        // whatever status was recorded.
        rethrowIfUnreachable(client.lastError());
        const QString entity = QStringLiteral("la entidad %1 de la tabla %2").arg(row.value(QStringLiteral("RowKey")), table.name);
        if (client.lastStatus() != kConflict)
            throw refusal(entity, client.lastError());
        // Only an existing entity gets here; with keepExisting it is counted and left untouched,
        // so the file's version never overwrites it.
        if (m_keepExisting) {
            ++counts.kept;
            continue;
        }
        // It exists: replace it whole, so that the cloud holds exactly what the file says.
        if (!client.updateEntity(table.name, row)) {
            // Same order as after the insert: an unreachable service first, then any refusal of
            // the update.
            rethrowIfUnreachable(client.lastError());
            throw refusal(entity, client.lastError());
        }
        ++counts.replaced;
    }
    return counts;
}
