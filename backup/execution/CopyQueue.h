#pragma once
// TCopyQueue: copies files on a thread of its own, one after another in the order they were
// handed in, while the runner goes on deciding about the next files. It only copies (with the
// same temporary-name-and-rename rule as every copy); what a copy's outcome means for the run
// (its log lines, the index) is up to the runner, which waits for each job in turn.

#include "backup/execution/UniqueFd.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

class TCopyQueue
{
public:
    struct Job
    {
        QString source;
        QString target;
        TUniqueFd sourceFd;           // the source, open for reading; closed once copied
        bool targetAbsent = false;    // nothing was at the target's name when it was decided
        bool clearArchiveBit = false; // of the source, once copied
        // Set by the queue:
        std::atomic<bool> done{false};
        bool ok = false;
        int errorCode = 0;      // the system error of a failed copy, -1 when cancelled
        bool unsettled = false; // the source kept changing while it was copied
    };

    // Jobs are small: a stopped run still has those it queued copied, so every copy it logged
    // is made (or fails with its own reason).
    TCopyQueue();
    // Waits for the job being copied; the ones after it are dropped (as cancelled).
    ~TCopyQueue();
    TCopyQueue(const TCopyQueue &) = delete;
    TCopyQueue &operator=(const TCopyQueue &) = delete;

    // Queues a copy of the source open as `sourceFd` (taken over); waits while many are queued.
    std::shared_ptr<Job> Submit(const QString &source, const QString &target, int sourceFd, bool targetAbsent,
                                bool clearArchiveBit = false);
    // Waits until `job` is copied (or failed).
    void Wait(const Job &job);

private:
    void Run();

    std::mutex m_mutex;
    std::condition_variable m_work;
    std::condition_variable m_done;
    std::deque<std::shared_ptr<Job>> m_queue;
    int m_submitting = 0; // runners waiting for room in the queue
    int m_awaiting = 0;   // runners waiting for a job to be copied
    bool m_stop = false;
    std::thread m_thread;
};
