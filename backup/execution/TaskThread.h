#pragma once
// TTaskThread: the worker that performs one run of one task.
//
// Created on the GUI thread by the start procedure; Launch() waits in the run queue when
// simultaneous runs are disallowed (the GUI event loop keeps running meanwhile) and starts
// the thread. Everything the worker reports (Log, Alert, progress) is a blocking call into
// the GUI thread's event loop. Finish runs on the GUI thread after the run and the object
// then deletes itself.
//
// The thread is also the services the storages, compressors, encryptors and launchers call;
// the work itself is done by parts named for their roles: TTaskRun (the steps of a run),
// TTreeScanner (walking the folders), TFileTransfer (one file to the storage), TRunLog (the
// lines and the work waited on) and TRunProgress (caption and bytes done).
//
// Stop sets the terminated flag: the run ends at the end of the step it is in, and a step
// that walks files stops at the next file. SetSuspended halts the worker at its next pause
// point (before each file operation, inside copies and waits); a pause point is never inside a
// call to the GUI thread.

#include "backup/execution/FileTransfer.h"
#include "backup/execution/RunLog.h"
#include "backup/execution/RunProgress.h"
#include "backup/execution/TaskCustomLauncher.h"
#include "backup/execution/TaskEvents.h"
#include "backup/execution/TaskRun.h"
#include "backup/execution/TreeScanner.h"
#include "backup/tasks/Task.h"

#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class TTask;
class TCustomStorage;
class TCustomCompressor;
class TCustomEncryptor;

class TTaskThread final : public QThread, public TLauncherHost
{
    Q_OBJECT
public:
    explicit TTaskThread(TTask *task);
    ~TTaskThread() override;

    // Waits in the run queue when needed, counts the run and starts the thread; starts it
    // halted when `suspended`.
    void Launch(bool suspended = false);

    // Number of runs that were launched and whose end handler has not run yet (GUI thread).
    static int RunningTaskCount();
    // Number of runs whose end handler has run, since the program started (GUI thread): a
    // run that starts and ends between two looks changes this, not the running count.
    static int FinishedRunCount();

    // --- services for storages, compressors, encryptors and launchers (worker thread) ---
    // The run log (see TRunLog) and the questions put to the user.
    void Log(TLogKind kind, const QString &text) override { m_log.Log(kind, text); }
    int Alert(TAlertKind kind, TAlertButtons buttons, const QString &text);
    // Log, then Alert; a Stop answer terminates the run. True when the run goes on.
    bool Report(TLogKind kind, TAlertKind alert, TAlertButtons buttons, const QString &text);
    // Whether a line of this kind would be logged (lets callers skip building texts).
    bool LogWants(TLogKind kind) const { return m_log.Wants(kind); }
    // Hands lines still waiting in this worker to the logger (one blocking call). Callers
    // flush before anything that may take long, so no line waits behind a slow operation.
    void FlushLog() { m_log.Flush(); }
    // Work handed to another thread whose outcome this thread reports later: `finish` runs
    // here, in the order the work was handed over, its lines placed where it was handed over.
    // `state` tells, without waiting, how the work stands.
    using TDeferredState = TRunLog::TDeferredState;
    static constexpr TDeferredState dsUnderWay = TRunLog::dsUnderWay;
    static constexpr TDeferredState dsDone = TRunLog::dsDone;
    static constexpr TDeferredState dsDoneWithReport = TRunLog::dsDoneWithReport;
    void Defer(std::function<void()> finish, std::function<TDeferredState()> state)
    {
        m_log.Defer(std::move(finish), std::move(state));
    }
    // Runs deferred finishes in order, from the first: while their work is done without
    // anything to report (between the lines of a file: nothing may end the run there), while
    // it is done (between files), or all of them, waiting for each (before anything that must
    // see the work done: a question to the user, the end of a scan, lines that go at once).
    using TSettle = TRunLog::TSettle;
    static constexpr TSettle stDoneQuietly = TRunLog::stDoneQuietly;
    static constexpr TSettle stDone = TRunLog::stDone;
    static constexpr TSettle stAll = TRunLog::stAll;
    void Settle(TSettle how) { m_log.Settle(how); }
    bool LoggedOn() const { return m_loggedOn; }

    // Progress (see TRunProgress).
    void SetProgress(const QString &caption, uint64_t total) override { m_progress.Set(caption, total); }
    // The same for a caption made of `prefix` and `item` (with no total).
    void SetProgressItem(const QString &prefix, const QString &item) { m_progress.SetItem(prefix, item); }
    void AddProgress(uint64_t bytes) { m_progress.Add(bytes); }
    void SetProgressDone(uint64_t bytes) override { m_progress.SetDone(bytes); }
    QString ProgressCaption() const { return m_progress.Caption(); }
    uint64_t ProgressDone() const { return m_progress.Done(); }
    uint64_t ProgressTotal() const { return m_progress.Total(); }

    int RemainingRetries() const;
    // For a retry loop whose failed tries each log one error, asked after a failure was logged:
    // the retries still allowed, counting the one about to be made. The first try's error is
    // not a retry; 0 once the task's retry count or its error limit is reached.
    int RetriesLeft() const;
    void ResetRetryErrors() { m_log.ResetRetryErrors(); }
    int RetryPause() const;
    // Waits `halfSeconds` half-seconds, pausable; false when the run was terminated meanwhile.
    bool WaitHalfSeconds(int halfSeconds);

    bool Terminated() const override { return m_terminated.load(std::memory_order_relaxed); }
    void Terminate();
    const std::atomic<bool> *TerminatedFlag() const { return &m_terminated; }

    // The listing's own stat of the file being handed to the storage, so that it is not taken
    // again by path; nullptr for any other path (or outside the scan).
    const TListedStatus *ScannedStat(const QString &path) const { return m_scanner.ScannedStat(path); }
    // The look-ahead's status of `target` when it is the plain copy target of the file being
    // handed to the storage (`error` set, nullptr when there is none); given out once per file.
    const TListedStatus *LookaheadTarget(const QString &target, int &error)
    {
        return m_scanner.LookaheadTarget(target, error, m_diskSpanned);
    }

    // Halts while the run is suspended; returns at once when not (or when terminated).
    void PausePoint();
    void SetSuspended(bool suspended);
    bool Suspended() const { return m_suspended.load(); }

    QString TempFolder() const override { return m_tempFolder; }
    TTask *Task() const { return m_task; }
    TCustomStorage *Storage() const { return m_storage.get(); }
    TCustomCompressor *Compressor() const { return m_compressor.get(); }
    TCustomEncryptor *Encryptor() const { return m_encryptor.get(); }

    bool DiskSpanned() const { return m_diskSpanned; }
    void SetDiskSpanned() { m_diskSpanned = true; }
    // Obsolete processing is off for this run: a disk change, or a source folder that could
    // not be read (its absence must never make the destination look obsolete).
    bool ObsoleteBlocked() const { return m_diskSpanned || m_sourceUnreadable; }
    bool SourceUnreadable() const { return m_sourceUnreadable; }
    void SetSourceUnreadable() { m_sourceUnreadable = true; }

    int ErrorCount() const { return m_log.Errors(); }
    // Errors of the file being handled: the run's errors less those reported for earlier
    // files' copies settled meanwhile.
    int FileErrorCount() const { return m_log.Errors() - m_log.SettledErrors(); }
    int WarningCount() const { return m_log.Warnings(); }
    const TScanTotals &SourceTotals() const { return m_run.SourceTotals(); }
    // True once the run ended without being stopped and without a fatal configuration error.
    bool Succeeded() const { return m_succeeded; }

    // Called on the GUI thread when progress changed (the main window's status bar); at most
    // about ten times a second per run, the values themselves are always current.
    using ProgressObserver = TRunProgress::Observer;
    static void SetProgressObserver(ProgressObserver f) { TRunProgress::SetObserver(f); }

signals:
    // Emitted on the GUI thread by Finish, after the task's run-time fields were cleared.
    void finishedRun(TTaskThread *worker);

protected:
    void run() override;

private:
    void Finish();
    void ApplyPriority();
    void LogOn();
    void MakeTempFolder();
    void RemoveTempFolder();

    TTask *m_task = nullptr;
    std::unique_ptr<TCustomStorage> m_storage;
    std::unique_ptr<TCustomCompressor> m_compressor;
    std::unique_ptr<TCustomEncryptor> m_encryptor;
    TRunLog m_log;
    TRunProgress m_progress;
    TFileTransfer m_transfer;
    TTreeScanner m_scanner;
    TTaskRun m_run;
    bool m_diskSpanned = false;
    bool m_sourceUnreadable = false;
    bool m_noWorkingStorage = false;
    bool m_succeeded = false;
    QString m_tempFolder;
    bool m_launched = false;
    bool m_loggedOn = false;
    TCpuPerformance m_priority;

    std::atomic<bool> m_terminated{false};
    std::atomic<bool> m_suspended{false};
    std::mutex m_pauseMutex;
    std::condition_variable m_pauseCv;
};
