#pragma once
// TTaskThread: the worker that performs one run of one task.
//
// Created on the GUI thread by the start procedure; Launch() waits in the run queue when
// simultaneous runs are disallowed (the GUI event loop keeps running meanwhile) and starts
// the thread. Everything the worker reports (Log, Alert, progress) is a blocking call into
// the GUI thread's event loop. Finish runs on the GUI thread after the run and the object
// then deletes itself.
//
// Stop sets the terminated flag, which every step tests. SetSuspended halts the worker at its
// next pause point (before each file operation, inside copies and waits); a pause point is
// never inside a call to the GUI thread.

#include "backup/execution/FilesList.h"
#include "backup/execution/FolderLookahead.h"
#include "backup/execution/TaskCustomLauncher.h"
#include "backup/execution/TaskEvents.h"
#include "backup/tasks/Task.h"

#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class TTask;
class TCustomStorage;
class TCustomCompressor;
class TCustomEncryptor;

struct TScanTotals
{
    uint64_t Bytes = 0;
    int32_t Files = 0;
    int32_t Folders = 0;
};

class TTaskThread : public QThread, public TLauncherHost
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
    void Log(TLogKind kind, const QString &text) override;
    int Alert(TAlertKind kind, TAlertButtons buttons, const QString &text);
    // Log, then Alert; a Stop answer terminates the run. True when the run goes on.
    bool Report(TLogKind kind, TAlertKind alert, TAlertButtons buttons, const QString &text);
    // Whether a line of this kind would be logged (lets callers skip building texts).
    bool LogWants(TLogKind kind) const;
    // Hands lines still waiting in this worker to the logger (one blocking call). Callers
    // flush before anything that may take long, so no line waits behind a slow operation.
    void FlushLog();
    // Work handed to another thread whose outcome this thread reports later: `finish` runs
    // here, in the order the work was handed over, its lines placed where it was handed over.
    // `state` tells, without waiting, how the work stands.
    enum TDeferredState { dsUnderWay, dsDone, dsDoneWithReport };
    void Defer(std::function<void()> finish, std::function<TDeferredState()> state);
    // Runs deferred finishes in order, from the first: while their work is done without
    // anything to report (between the lines of a file: nothing may end the run there), while
    // it is done (between files), or all of them, waiting for each (before anything that must
    // see the work done: a question to the user, the end of a scan, lines that go at once).
    enum TSettle { stDoneQuietly, stDone, stAll };
    void Settle(TSettle how);
    bool LoggedOn() const { return m_loggedOn; }

    void SetProgress(const QString &caption, uint64_t total) override;
    // The same for a caption made of `prefix` and `item` (with no total).
    void SetProgressItem(const QString &prefix, const QString &item);
    void AddProgress(uint64_t bytes);
    void SetProgressDone(uint64_t bytes) override;
    QString ProgressCaption() const;
    uint64_t ProgressDone() const { return m_progressDone.load(); }
    uint64_t ProgressTotal() const { return m_progressTotal.load(); }

    int RemainingRetries() const;
    // For a retry loop whose failed tries each log one error, asked after a failure was logged:
    // the retries still allowed, counting the one about to be made. The first try's error is
    // not a retry; 0 once the task's retry count or its error limit is reached.
    int RetriesLeft() const;
    void ResetRetryErrors() { m_retryErrorCount = 0; }
    int RetryPause() const;
    // Waits `halfSeconds` half-seconds, pausable; false when the run was terminated meanwhile.
    bool WaitHalfSeconds(int halfSeconds);

    bool Terminated() const override { return m_terminated.load(std::memory_order_relaxed); }
    void Terminate();
    const std::atomic<bool> *TerminatedFlag() const { return &m_terminated; }

    // The listing's own stat of the file being handed to the storage, so that it is not taken
    // again by path; nullptr for any other path (or outside the scan).
    const struct stat *ScannedStat(const QString &path) const
    {
        return m_scannedPath && *m_scannedPath == path ? &m_scannedEntry->st : nullptr;
    }
    // The look-ahead's status of `target` when it is the plain copy target of the file being
    // handed to the storage (`error` set, nullptr when there is none); given out once per file.
    const struct stat *LookaheadTarget(const QString &target, int &error);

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

    int ErrorCount() const { return m_errorCount; }
    // Errors of the file being handled: the run's errors less those reported for earlier
    // files' copies settled meanwhile.
    int FileErrorCount() const { return m_errorCount - m_settledErrors; }
    int WarningCount() const { return m_warningCount; }
    const TScanTotals &SourceTotals() const { return m_sourceTotals; }
    // True once the run ended without being stopped and without a fatal configuration error.
    bool Succeeded() const { return m_succeeded; }

    // Called on the GUI thread when progress changed (the main window's status bar); at most
    // about ten times a second per run, the values themselves are always current.
    using ProgressObserver = void (*)(TTaskThread *worker);
    static void SetProgressObserver(ProgressObserver f);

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
    void BeforeRun();
    void AfterRun();
    void DialUp();
    void RunProgram(bool before);
    void RunBackup();
    void RunSynchronize();
    bool CheckSources();
    bool CheckEmptySources();
    void ScanFolder(const QString &folder, TFilesList &list, bool forward, const QString &caption,
                    TScanTotals &totals, bool recurse, bool filtersOn);
    void ProcessFolder(const QString &subpath, bool forward);
    void ProcessFile(const QString &file, bool forward);
    void ProcessFileStored(const QString &file, bool forward);
    bool DeleteMovedSource(const QString &file);
    void DeleteMovedSources();
    void NotifyProgress(bool force);
    bool ScanOne(const QString &folder, TFilesList &list, bool forward, const QString &caption,
                 TScanTotals &totals, bool recurse, bool filtersOn, bool skipCopies, int depth);

    TTask *m_task = nullptr;
    std::unique_ptr<TCustomStorage> m_storage;
    std::unique_ptr<TCustomCompressor> m_compressor;
    std::unique_ptr<TCustomEncryptor> m_encryptor;
    TFilesList m_sourceFiles;
    TFilesList m_destFiles;
    mutable std::mutex m_progressMutex;
    QString m_progressCaption;
    QString m_progressItem; // follows the caption
    std::atomic<uint64_t> m_progressDone{0};
    std::atomic<uint64_t> m_progressTotal{0};
    int m_errorCount = 0;
    int m_settledErrors = 0;
    int m_retryErrorCount = 0;
    int m_warningCount = 0;
    TScanTotals m_sourceTotals;
    TScanTotals m_destTotals;
    bool m_diskSpanned = false;
    bool m_sourceUnreadable = false;
    bool m_noWorkingStorage = false;
    bool m_succeeded = false;
    QString m_tempFolder;
    bool m_dialWasConnected = false;
    bool m_launched = false;
    bool m_loggedOn = false;
    int64_t m_lastNotifyMs = 0;
    TCpuPerformance m_priority;

    struct PendingLine
    {
        TLogKind kind;
        QString text;
    };
    std::vector<PendingLine> m_pendingLines;
    // Work under way on another thread, with the lines logged after it was handed over (they
    // wait behind its outcome).
    struct DeferredFinish
    {
        std::function<void()> finish;
        std::function<TDeferredState()> state;
        std::vector<PendingLine> after;
    };
    std::deque<DeferredFinish> m_deferred;
    int m_linesWaiting = 0; // in m_pendingLines and behind deferred work
    // Hands the lines before any work under way to the logger (one blocking call).
    void SendLines();
    bool m_settling = false;
    bool m_indexLoading = false; // the index file is being read while the run goes on
    int64_t m_pendingSinceMs = 0;

    const QString *m_scannedPath = nullptr;
    const TListedEntry *m_scannedEntry = nullptr;
    const QString *m_scannedTargetFolder = nullptr;
    std::unique_ptr<TFolderLookahead> m_lookahead; // during a scan that enters folders
    bool m_scanDosAttributes = false;                 // the scan's filters look at attributes

    std::atomic<bool> m_terminated{false};
    std::atomic<bool> m_suspended{false};
    std::mutex m_pauseMutex;
    std::condition_variable m_pauseCv;
};
