#pragma once
// TCustomStorage: everything a run does to its destination. One storage per run, created by
// the runner and used by the runner's worker thread only. Storages report through the
// runner (Log, Alert, Report); they never decide on their own to go on after a Stop answer.
//
// The side of an operation is `forward`: true selects the destination index and the
// destination base folder, false the source index and the first source folder.
//
// The base implements the index records, LoadIndex and SaveIndex; every virtual operation
// does nothing (and returns false) here, which is the whole behaviour of a storage kind that
// cannot store anything.

#include "backup/execution/IndexFile.h"
#include "backup/execution/TaskEvents.h"

#include <QString>

#include <functional>
#include <future>
#include <memory>

class TTask;
class TTaskThread;

class TCustomStorage
{
public:
    TCustomStorage(TTask *task, TTaskThread *worker);
    virtual ~TCustomStorage();
    TCustomStorage(const TCustomStorage &) = delete;
    TCustomStorage &operator=(const TCustomStorage &) = delete;

    virtual void Open();
    virtual void Close();
    virtual void PrepareDestFolder(const QString &sourceFolder);
    virtual void PrepareSourceFolder(const QString &destFolder);
    virtual bool StoreFile(const QString &sourceFile);
    virtual bool StoreFileBack(const QString &destFile);
    virtual bool StoreEncryptedFile(const QString &sourceFile, const QString &encryptedFile);
    virtual bool StoreIndexFile(const QString &tempIndexFile, bool forward);
    virtual bool StoreArchive(const QString &archive);
    virtual bool StoreCompressedFile(const QString &sourceFile, const QString &archive);
    virtual bool StoreEncryptedArchive(const QString &encryptedArchive);
    virtual QString ArchiveWorkPath();
    virtual QString WorkPath(const QString &fileName);
    // `path` comes in as the place the runner suggests and leaves as the local file to read
    // (LocateIndexFile) or the place the index goes (LocateIndexTarget).
    virtual bool LocateIndexFile(const QString &name, QString &path, bool forward);
    virtual bool LocateIndexTarget(const QString &name, QString &path, bool forward);
    virtual bool DeleteIndexFile(bool forward);
    virtual void SaveVersion(const QString &target);
    virtual void ProcessObsolete(bool forward);
    virtual bool MayCopy(const QString &file, bool forward);
    // Where a source file is stored (without an archive's or encryptor's extension): the key
    // of its index record.
    virtual QString StoredPath(const QString &sourceFile);
    // Whether the object at a stored path is there.
    virtual bool StoredObjectExists(const QString &path);
    // The folder the files of a scanned folder are plainly copied to, for looking at their
    // targets ahead of the copies; empty when targets are not plain files on a local disk.
    virtual QString LookaheadTargetFolder(const QString &folder, bool forward);

    // Index records; all of them do nothing (or give none) when index files are not usable.
    bool IndexFilesUsable() const;
    bool IndexLoaded(bool forward) const;
    TIndexFileItem *FindIndexEntry(const QString &path, bool forward);
    void RecordIndexEntry(const QString &path, bool forward, double time);
    double IndexedTime(const QString &path, bool forward);
    void RemoveIndexEntry(TIndexFileItem *item, bool forward);
    TIndexList &Index(bool forward) { return forward ? DestIndex : SourceIndex; }
    // The destination index holds a file stored from below `sourceFolder` (with "/").
    bool IndexHoldsFilesFrom(const QString &sourceFolder);
    // Obsolete processing would delete or move away more than half of the side's files (and
    // more than a handful), which the task does not allow: logs why, true when refused.
    // `exists` tells whether an unseen record's file is still there to be taken away.
    bool MassDeletionRefused(bool forward, const std::function<bool(const QString &)> &exists);
    int IndexCount(bool forward) const { return forward ? DestIndex.Count() : SourceIndex.Count(); }

    // Index files through the run's temporary folder (with trailing "/").
    bool LoadIndex(const QString &tempFolder, bool forward);
    // LoadIndex in two steps, so that the file can be read while the run goes on: the first
    // finds (or fetches) the file and starts reading it on another thread, false when there is
    // nothing to read; the second waits for the reading and gives LoadIndex's answer.
    bool StartLoadIndex(const QString &tempFolder, bool forward);
    bool FinishLoadIndex();
    bool IndexLoadDone() const; // the reading started is over (FinishLoadIndex will not wait)
    bool SaveIndex(const QString &tempFolder, bool forward);
    // The runner listed `folder` completely: a source folder when `forward`, else a
    // destination folder. Records of files gone from both sides of such a folder are left
    // out when the index is saved; records elsewhere (folders the run did not list) stay.
    void NoteScannedFolder(const QString &folder, bool forward);

    TTask *Task = nullptr;
    TTaskThread *Worker = nullptr;
    TIndexList SourceIndex;
    TIndexList DestIndex;
    bool SourceIndexLoaded = false;
    bool DestIndexLoaded = false;

private:
    struct TIndexLoad
    {
        QString path;
        QString tempFolder;
        bool forward = true;
        TIndexList list;
        std::future<TIndexReadResult> result;
    };
    std::unique_ptr<TIndexLoad> m_indexLoad;
    // Folders listed in this run (with trailing "/"), each with its counterpart on the other side.
    QHash<QString, QString> m_scannedSource; // source folder -> destination folder
    QHash<QString, QString> m_scannedDest;   // destination folder -> source folder
    void DropVanishedRecords(bool forward);

public:

protected:
    // Reporting through the runner; safe when there is no runner (tests of pure helpers).
    void Log(TLogKind kind, const QString &text);
    int Alert(TAlertKind kind, TAlertButtons buttons, const QString &text);
    // Log, then Alert; a Stop answer sets the run's terminated flag. Returns true when the run
    // goes on.
    bool Report(TLogKind kind, TAlertKind alert, TAlertButtons buttons, const QString &text);
    bool Terminated() const;
    void Terminate();
};
