#pragma once

#include "TableClient.h"

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace tarvelo::cloud {

// The pages of one query, in order, with the next page already being fetched on a thread of its
// own while the caller works on the current one: the caller's work is no longer added to the
// time the service takes to answer. At most one page waits ahead, so about two pages are held
// at a time. Pages are asked for exactly as one would in a loop: the first without continuation
// keys, each next one with the keys of the page before, until a page has no next row key or the
// service answers with an error status.
class QueryPager {
public:
    // Fetches one page from the given continuation keys; called on the pager's thread.
    using FetchPage = std::function<QueryPage(const QString &nextPartitionKey, const QString &nextRowKey)>;

    // Starts fetching the first page.
    explicit QueryPager(FetchPage fetch);
    // Waits for a fetch under way to end; its page is dropped.
    ~QueryPager();
    QueryPager(const QueryPager &) = delete;
    QueryPager &operator=(const QueryPager &) = delete;

    // The next page in order, waiting for it when it has not arrived yet; nullopt after the last
    // page (one without a next row key, or one with an error status, which is returned as it
    // came). Rethrows what the fetch of that page threw; no page follows a throw.
    std::optional<QueryPage> next();

private:
    void run();

    FetchPage m_fetch;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<QueryPage> m_ready;  // the page fetched ahead, not taken yet
    std::exception_ptr m_failure;      // what the fetch of the next page threw
    bool m_finished = false;           // no page follows the ones taken and m_ready
    bool m_stop = false;               // the consumer has gone
    std::thread m_thread;              // last: starts once the rest is built
};

} // namespace tarvelo::cloud
