/*
 * Copies files one at a time on a background thread while callers go on submitting. Submit appends
 * a job and wakes the thread; Run copies the front job, fills in its result and removes it; Wait
 * blocks until that result is there. One mutex guards the queue, the stop flag and the waiter
 * counts, and Run releases it during the copy itself.
 */
#include "backup/execution/CopyQueue.h"

#include "backup/execution/FileUtils.h"

#include <pthread.h>

namespace {

// Enough to keep the copying thread busy while the runner decides; each holds an open file.
constexpr size_t MaxQueued = 64;
// A runner that found the queue full goes on once it is down to this: woken once for many
// copies rather than after each.
constexpr size_t ResumeQueued = MaxQueued / 2;

} // namespace

TCopyQueue::TCopyQueue()
    : m_thread([this] { Run(); })
{
}

TCopyQueue::~TCopyQueue()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_work.notify_all();
    // Run finishes a copy in progress before it looks at the stop flag, so only jobs never started
    // get -1 below. With the thread joined, the loop can read the queue without the lock.
    m_thread.join();
    for (const std::shared_ptr<Job> &job : m_queue) {
        job->done = true;
        job->errorCode = -1;
    }
}

std::shared_ptr<TCopyQueue::Job> TCopyQueue::Submit(const QString &source, const QString &target,
                                                    int sourceFd, bool targetAbsent, bool clearArchiveBit)
{
    auto job = std::make_shared<Job>();
    job->source = source;
    job->target = target;
    job->sourceFd.reset(sourceFd);
    job->targetAbsent = targetAbsent;
    job->clearArchiveBit = clearArchiveBit;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The job being copied still counts, as Run removes it only afterwards. At 64 a caller
        // sleeps until 32 are left.
        if (m_queue.size() >= MaxQueued) {
            ++m_submitting;
            m_done.wait(lock, [&] { return m_queue.size() <= ResumeQueued; });
            --m_submitting;
        }
        m_queue.push_back(job);
    }
    m_work.notify_one();
    return job;
}

void TCopyQueue::Wait(const Job &job)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    ++m_awaiting;
    m_done.wait(lock, [&] { return job.done.load(); });
    --m_awaiting;
}

void TCopyQueue::Run()
{
    ::pthread_setname_np(::pthread_self(), "bh-copier");
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_work.wait(lock, [&] { return m_stop || !m_queue.empty(); });
        if (m_stop)
            return;
        const std::shared_ptr<Job> job = m_queue.front();
        lock.unlock();
        TCopyHooks hooks;
        hooks.sourceFd = job->sourceFd.get();
        hooks.targetAbsent = job->targetAbsent;
        hooks.sourceUnsettled = &job->unsettled;
        int code = 0;
        const bool ok =
            CopyFileLimited(job->source, job->target, 0, job->clearArchiveBit, nullptr, code, hooks);
        job->sourceFd.reset();
        lock.lock();
        job->ok = ok;
        job->errorCode = code;
        // Set last: whoever reads done as true, even without the mutex, finds ok and errorCode
        // already filled in.
        job->done = true;
        m_queue.pop_front();
        if (m_awaiting > 0 || (m_submitting > 0 && m_queue.size() <= ResumeQueued))
            m_done.notify_all();
    }
}
