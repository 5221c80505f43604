#pragma once
// TLocalStorage: the destination is a local or network folder.
//
// Every copy goes to a temporary name in the target's folder and is renamed over the target
// only when it is complete (times and attributes set, verification aside), so the previous
// copy survives any failure or Stop.

#include "backup/execution/TaskThreadStorage.h"

#include "backup/execution/CopyQueue.h"
#include "backup/execution/IndexFileHome.h"
#include "backup/execution/StorageIndex.h"
#include "backup/execution/StorageReporter.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <sys/stat.h>

class TTask;
class TTaskThread;

class TLocalStorage final : public TCustomStorage, private TIndexFileHome
{
public:
    TLocalStorage(TTask *task, TTaskThread *worker);
    ~TLocalStorage() override;
    TLocalStorage(const TLocalStorage &) = delete;
    TLocalStorage &operator=(const TLocalStorage &) = delete;

    void Open() override;
    void Close() override;
    void PrepareDestFolder(const QString &sourceFolder) override;
    void PrepareSourceFolder(const QString &destFolder) override;
    bool StoreFile(const QString &sourceFile) override;
    bool StoreFileBack(const QString &destFile) override;
    bool StoreEncryptedFile(const QString &sourceFile, const QString &encryptedFile) override;
    bool StoreArchive(const QString &archive) override;
    bool StoreCompressedFile(const QString &sourceFile, const QString &archive) override;
    bool StoreEncryptedArchive(const QString &encryptedArchive) override;
    void ProcessObsolete(bool forward) override;
    QString StoredPath(const QString &sourceFile) override;
    bool StoredObjectExists(const QString &path) override;
    QString LookaheadTargetFolder(const QString &folder, bool forward) override;
    TStorageIndex &Index() override { return m_index; }

    // Keeps a version copy of `target` before it is replaced, when the task asks for it.
    void SaveVersion(const QString &target);
    // New full name of a version copy of `file`; empty after a fatal folder error.
    QString MakeVersionName(const QString &file);
    // New full name of an obsolete copy of `file` (relative folder cut at `treeRoot`).
    QString MakeObsoleteName(const QString &file, const QString &treeRoot);

private:
    bool LocateIndexFile(const QString &name, QString &path, bool forward) override;
    bool LocateIndexTarget(const QString &name, QString &path, bool forward) override;
    bool StoreIndexFile(const QString &tempIndexFile, bool forward) override;
    bool DeleteIndexFile(bool forward) override;

    TTask *Task;
    TTaskThread *Worker;
    TStorageReporter m_run;
    TStorageIndex m_index;

    // Copies when the rules say so; false when nothing was copied (left out or failed).
    bool CopyIfNeeded(const QString &source, const QString &target, bool forward);
    bool CopyIfNeededChecked(const QString &source, const QString &target, bool forward);
    // Whether the file's copy failed or was left out (`errorsBefore`: the run's error count
    // before the file was taken up).
    bool CopyFailedSince(int errorsBefore) const;
    bool m_copyMissed = false; // the last CopyIfNeeded was stopped or left out an in-use file
    void ReportCopyError(const QString &source, const QString &target, int code) const;
    bool MoveIfNeeded(const QString &source, const QString &target);
    bool CompareAfterCopy(const QString &source, const QString &target);
    bool EnsureFolder(const QString &folder, const QString &counterpart);
    // Whether `path` lies directly in the folder checked last (no check needed).
    bool InEnsuredFolder(const QString &path) const;
    void EnsureFreeSpace(const QString &source, const QString &target);
    // The run clears the source's archive bit after each copy (backup runs that ask for it).
    bool ClearsArchiveBit() const;
    // `sourceFd`: the source already open for reading (borrowed), or -1. `targetAbsent`: the
    // caller has just seen nothing at the target's name. `beforeReplace` and `unsettled` as in
    // TCopyHooks.
    bool CopyLimited(const QString &source, const QString &target, int &errorCode, int sourceFd = -1,
                     bool targetAbsent = false, const std::function<bool()> &beforeReplace = {},
                     bool *unsettled = nullptr);
    bool MoveWithFallback(const QString &source, const QString &target, int &errorCode);
    bool DeleteFileReported(const QString &path);
    void TreatObsolete(const QString &path, bool forward);
    void RemoveEmptyFolders(const QString &folder, const QString &treeRoot);
    bool DeleteFolderIfEmpty(const QString &folder);
    bool StoreMoved(const QString &temp, const QString &target, bool copyErrorText);
    int64_t RateLimit() const;
    QString m_lastEnsuredFolder; // folders checked once per run of consecutive files
    // The last free-space reading of a target folder, less what was copied there since.
    QString m_freeFolder;
    uint64_t m_freeEstimate = 0;
    int64_t m_freeReadMs = 0;
    QString VersionsFolderFor(const QString &file, bool &ok);

    // Small plain copies are made on a thread of their own while the runner goes on; their
    // outcome is reported (and indexed) by the runner in order, at its next settling.
    bool MayDeferCopy(uint64_t size) const;
    // Hands the outcome of the copy just queued to the runner.
    void FinishCopyLater(const QString &target, bool forward, double sourceTime, uint64_t size, bool record,
                         int errorsBefore);
    bool m_deferAllowed = false; // the caller of CopyIfNeeded handles a queued copy
    std::shared_ptr<TCopyQueue::Job> m_queuedCopy;
    std::unique_ptr<TCopyQueue> m_copier;

    // One stat per file and side: time (two-second precision) and size, 0 for a missing file.
    struct TFileFacts
    {
        bool isFile = false;
        bool exists = false; // anything at all at the name
        double time = 0;
        uint64_t size = 0;
    };
    static TFileFacts Facts(const QString &path);
    // Facts of a copy target, looked up through a handle on its folder.
    TFileFacts TargetFacts(const QString &path);
    void ForgetTargetFolder();
    QString m_targetFolder;
    int m_targetFolderFd = -1;
    static TFileFacts FactsOf(const struct stat &st);
    static TFileFacts FactsOf(mode_t mode, int64_t size, const struct timespec &mtime);
    static TFileFacts FailedFacts(int error); // after a failed stat with this errno
    // The facts of a file the runner is handing over, from its listing when it has them.
    TFileFacts SourceFacts(const QString &path) const;
    uint64_t SourceSize(const QString &path) const;
    // The copy of a file (`facts`: the source's) and what follows it: verification, progress
    // and (`record`) the index entry; for a queued copy these come when the runner settles it.
    bool CopyAndRecord(const QString &source, const QString &target, bool forward, const TFileFacts &facts,
                       bool record, int errorsBefore);

    // Shared by MakeVersionName and MakeObsoleteName.
    QString MakeCopyName(const QString &file, const QString &folder, const QString &word, int quota,
                         bool obsolete);
};
