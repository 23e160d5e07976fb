#include "QueryPager.h"

namespace tarvelo::cloud {

QueryPager::QueryPager(FetchPage fetch) : m_fetch(std::move(fetch)), m_thread([this] { run(); })
{
}

QueryPager::~QueryPager()
{
    {
        const std::scoped_lock lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void QueryPager::run()
{
    QString nextPartitionKey;
    QString nextRowKey;
    for (;;) {
        {
            // One page ahead at most: the next fetch waits until the page before has been taken.
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_stop || !m_ready; });
            if (m_stop)
                return;
        }
        std::optional<QueryPage> page;
        std::exception_ptr failure;
        try {
            page = m_fetch(nextPartitionKey, nextRowKey);
        } catch (...) {
            failure = std::current_exception();
        }
        const bool last = failure || page->status != 200 || page->nextRowKey.isEmpty();
        if (page) {
            nextPartitionKey = page->nextPartitionKey;
            nextRowKey = page->nextRowKey;
        }
        {
            const std::scoped_lock lock(m_mutex);
            m_ready = std::move(page);
            m_failure = failure;
            m_finished = last;
        }
        m_changed.notify_all();
        if (last)
            return;
    }
}

std::optional<QueryPage> QueryPager::next()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_ready || m_failure || m_finished; });
    if (m_failure) {
        std::exception_ptr failure = std::exchange(m_failure, nullptr);
        m_finished = true;
        std::rethrow_exception(failure);
    }
    std::optional<QueryPage> page = std::exchange(m_ready, std::nullopt);
    lock.unlock();
    m_changed.notify_all();
    return page;
}

} // namespace tarvelo::cloud
