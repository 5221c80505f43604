#pragma once
// The lock that lets one process at a time run a task: the running program, a shell's
// brackenholdctl run and any other instance share it through an advisory lock on
// "<state folder>/locks/<task ID>.lock", held for the whole run and dropped by the system
// when the process ends, however it ends.

#include <QString>

#include <memory>

class TTaskRunLock
{
public:
    // The lock on the task `id`, or null when another process runs it (or the lock file cannot
    // be made); `why` then says which.
    static std::unique_ptr<TTaskRunLock> Acquire(const QString &id, QString *why);
    ~TTaskRunLock();
    TTaskRunLock(const TTaskRunLock &) = delete;
    TTaskRunLock &operator=(const TTaskRunLock &) = delete;

private:
    explicit TTaskRunLock(int fd)
        : m_fd(fd)
    {
    }
    int m_fd;
};
