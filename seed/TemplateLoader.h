#pragma once

#include "TemplateData.h"

#include "platform/cloud/StorageAccount.h"
#include "platform/cloud/Transport.h"

#include <QStringList>

#include <functional>
#include <memory>

struct LoadCounts {
    qsizetype inserted = 0; // entities that did not exist
    qsizetype replaced = 0; // entities that existed and were replaced whole
    qsizetype kept = 0;     // entities that existed and were left as they were (keepExisting)
};

// Writes the template into a cloud: creates the tables and the blob containers the system uses
// when they are missing, then inserts every entity and, when it exists already, replaces it whole,
// so that running it again refreshes the template without duplicates (a property dropped from a
// data file disappears from the entity; an entity dropped from a file stays in the cloud).
class TemplateLoader {
public:
    using TableDone = std::function<void(const QString &table, const LoadCounts &counts)>;

    explicit TemplateLoader(tarvelo::cloud::StorageAccount account,
                            std::shared_ptr<tarvelo::cloud::Transport> transport = {});

    // The blob containers of database backups and documents.
    static const QStringList &containerNames();

    // Throws tarvelo::cloud::CloudError when the cloud cannot be reached and SeedError
    // (Kind::Cloud) when it refuses a table, a container or an entity; what was written before
    // stays, and a new run completes it.
    LoadCounts load(const TemplateData &data, const TableDone &tableDone = {});

    // Leaves entities that exist already as they are (the everyday start, which must not undo
    // what the guest edited in the template) instead of replacing them.
    void setKeepExisting(bool keep) { m_keepExisting = keep; }

private:
    void createTables(const TemplateData &data);
    void createContainers();
    LoadCounts writeTable(const TemplateTable &table);

    tarvelo::cloud::StorageAccount m_account;
    std::shared_ptr<tarvelo::cloud::Transport> m_transport;
    bool m_keepExisting = false;
};
