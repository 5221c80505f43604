#pragma once
// A unit of background work behind an HENGINEJOB handle.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

struct TEngineJob
{
    static constexpr unsigned Tag = 0x4a4f4221; // validity tag checked on every entry

    explicit TEngineJob(std::function<void(TEngineJob &)> work);
    ~TEngineJob();

    bool valid() const { return tag == Tag; }
    bool wait(int timeoutMs); // true when finished
    bool stopRequested() const { return stop.load(std::memory_order_relaxed); }

    unsigned tag = Tag;
    std::atomic<bool> stop{false};
    std::atomic<int> result{-1}; // JOB_RESULT_* of a recovery job

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_done = false;
    std::thread m_thread;
};
