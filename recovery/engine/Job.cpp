/*
 * Runs one callable on its own thread, which sets m_done under the mutex and wakes the waiters.
 * The destructor requests a stop and joins, so it blocks until the work returns.
 */
#include "recovery/engine/Job.h"

#include <chrono>

TEngineJob::TEngineJob(std::function<void(TEngineJob &)> work)
{
    m_thread = std::thread([this, work = std::move(work)] {
        work(*this);
        std::lock_guard lock(m_mutex);
        m_done = true;
        m_cond.notify_all();
    });
}

TEngineJob::~TEngineJob()
{
    stop = true;
    if (m_thread.joinable())
        m_thread.join();
    tag = 0;
}

bool TEngineJob::wait(int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    // A negative timeout waits without limit.
    if (timeoutMs < 0) {
        m_cond.wait(lock, [this] { return m_done; });
        return true;
    }
    return m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_done; });
}
