#include "QueryPager.h"

namespace tarvelo::cloud {

QueryPager::QueryPager(FetchPage fetch) : m_fetch(std::move(fetch)) {}

std::optional<QueryPage> QueryPager::next()
{
    if (m_finished)
        return std::nullopt;
    m_finished = true; // until the page has arrived: nothing follows a throw
    QueryPage page = m_fetch(m_nextPartitionKey, m_nextRowKey);
    m_nextPartitionKey = page.nextPartitionKey;
    m_nextRowKey = page.nextRowKey;
    m_finished = page.status != 200 || page.nextRowKey.isEmpty();
    return page;
}

} // namespace tarvelo::cloud
