#pragma once
// TRunLog: the lines one run writes to its task's log, and the work it waits on.
//
// Routine lines wait in the worker and reach the logger in small batches, one blocking call
// into the GUI thread each; warnings and errors go at once. Work handed to another thread
// (Defer) has its outcome reported later, in the order it was handed over, with the lines
// logged meanwhile kept behind it. The log also counts the run's errors and warnings.

#include "backup/execution/TaskEvents.h"

#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

class QThread;
class TTask;

class TRunLog
{
public:
    // `worker` is the thread whose lines may wait; lines from any other thread go at once.
    TRunLog(TTask *task, const QThread *worker)
        : m_task(task)
        , m_worker(worker)
    {
    }

    // Whether a line of this kind would be logged (lets callers skip building texts).
    bool Wants(TLogKind kind) const;
    void Log(TLogKind kind, const QString &text);
    // Hands every waiting line to the logger, after the outcome of all work under way.
    void Flush();
    // Hands the waiting lines to the logger and runs `then` in the same blocking call on the
    // GUI thread (a question put to the user after the lines that lead to it).
    int SendLinesAnd(const std::function<int()> &then);

    enum TDeferredState { dsUnderWay, dsDone, dsDoneWithReport };
    void Defer(std::function<void()> finish, std::function<TDeferredState()> state);
    enum TSettle { stDoneQuietly, stDone, stAll };
    void Settle(TSettle how);
    bool HasDeferred() const { return !m_deferred.empty(); }

    int Errors() const { return m_errorCount; }
    int SettledErrors() const { return m_settledErrors; }
    int RetryErrors() const { return m_retryErrorCount; }
    void ResetRetryErrors() { m_retryErrorCount = 0; }
    int Warnings() const { return m_warningCount; }

private:
    struct PendingLine
    {
        TLogKind kind;
        QString text;
    };
    // Work under way on another thread, with the lines logged after it was handed over (they
    // wait behind its outcome).
    struct DeferredFinish
    {
        std::function<void()> finish;
        std::function<TDeferredState()> state;
        std::vector<PendingLine> after;
    };

    void Count(TLogKind kind);
    // Hands the lines before any work under way to the logger (one blocking call).
    void SendLines();

    TTask *m_task;
    const QThread *m_worker;
    std::vector<PendingLine> m_pendingLines;
    std::deque<DeferredFinish> m_deferred;
    int m_linesWaiting = 0; // in m_pendingLines and behind deferred work
    bool m_settling = false;
    int64_t m_pendingSinceMs = 0;
    int m_errorCount = 0;
    int m_settledErrors = 0;
    int m_retryErrorCount = 0;
    int m_warningCount = 0;
};
