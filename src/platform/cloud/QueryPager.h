#pragma once

#include "TableClient.h"

#include <functional>
#include <optional>

namespace tarvelo::cloud {

// The pages of one query, in order, asked for exactly as one would in a loop: the first without
// continuation keys, each next one with the keys of the page before, until a page has no next
// row key or the service answers with an error status. A page is asked for only when the caller
// asks for it, so a caller that applies each page before taking the next never has more than one
// page in memory and never asks for a page before the one before it has been applied.
class QueryPager {
public:
    // Fetches one page from the given continuation keys.
    using FetchPage = std::function<QueryPage(const QString &nextPartitionKey, const QString &nextRowKey)>;

    explicit QueryPager(FetchPage fetch);

    // The next page in order; nullopt after the last page (one without a next row key, or one with
    // an error status, which is returned as it came). Rethrows what the fetch threw; no page
    // follows a throw.
    std::optional<QueryPage> next();

private:
    FetchPage m_fetch;
    QString m_nextPartitionKey;
    QString m_nextRowKey;
    bool m_finished = false;
};

} // namespace tarvelo::cloud
