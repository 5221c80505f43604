#pragma once
// TStorageIndex: the index records of one run, both sides, and their index files. Records are
// read and written through the storage's TIndexFileHome; whether a stored object is there is
// asked of the storage itself. Every operation does nothing (or gives none) when the task
// cannot use index files.
//
// The side of an operation is `forward`: true selects the destination index and the
// destination base folder, false the source index and the first source folder.

#include "backup/execution/IndexFile.h"
#include "backup/execution/StorageReporter.h"

#include <QHash>
#include <QString>

#include <functional>
#include <future>
#include <memory>

class TCustomStorage;
class TIndexFileHome;
class TTask;

class TStorageIndex
{
public:
    TStorageIndex(TTask *task, TStorageReporter run, TCustomStorage &storage, TIndexFileHome &home);
    ~TStorageIndex();
    TStorageIndex(const TStorageIndex &) = delete;
    TStorageIndex &operator=(const TStorageIndex &) = delete;

    bool Usable() const;
    bool Loaded(bool forward) const { return forward ? m_destLoaded : m_sourceLoaded; }
    TIndexList &List(bool forward) { return forward ? m_dest : m_source; }
    int Count(bool forward) const { return forward ? m_dest.Count() : m_source.Count(); }
    TIndexFileItem *Find(const QString &path, bool forward)
    {
        return Usable() ? List(forward).Find(path) : nullptr;
    }
    // Records `path` with `time` (a time of 0 records nothing) and marks it seen.
    void Record(const QString &path, bool forward, double time);
    // The indexed time of `path` (0 when there is no record); marks the record seen.
    double IndexedTime(const QString &path, bool forward);
    void Remove(TIndexFileItem *item, bool forward);
    // After a copy of `target` from a source of `sourceTime`: the index holds the time of what
    // the target now is. A copy that `failed` (or was left out) keeps the old record, so the
    // next run tries again, but the record still counts as met, so it is not obsolete.
    void RecordCopy(const QString &target, bool forward, double sourceTime, bool failed);
    // The destination index holds a file stored from below `sourceFolder` (with "/").
    bool HoldsFilesFrom(const QString &sourceFolder);
    // Obsolete processing would delete or move away more than half of the side's files (and
    // more than a handful), which the task does not allow: logs why, true when refused.
    // `exists` tells whether an unseen record's file is still there to be taken away.
    bool MassDeletionRefused(bool forward, const std::function<bool(const QString &)> &exists);

    // Index files through the run's temporary folder (with trailing "/").
    bool Load(const QString &tempFolder, bool forward);
    // Load in two steps, so that the file can be read while the run goes on: the first finds
    // (or fetches) the file and starts reading it on another thread, false when there is
    // nothing to read; the second waits for the reading and gives Load's answer.
    bool StartLoad(const QString &tempFolder, bool forward);
    bool FinishLoad();
    bool LoadDone() const; // the reading started is over (FinishLoad will not wait)
    bool Save(const QString &tempFolder, bool forward);
    // The runner listed `folder` completely: a source folder when `forward`, else a
    // destination folder. Records of files gone from both sides of such a folder are left
    // out when the index is saved; records elsewhere (folders the run did not list) stay.
    void NoteScannedFolder(const QString &folder, bool forward);

private:
    struct TLoad
    {
        QString path;
        QString tempFolder;
        bool forward = true;
        TIndexList list;
        std::future<TIndexReadResult> result;
    };
    void DropVanishedRecords(bool forward);

    TTask *m_task;
    TStorageReporter m_run;
    TCustomStorage &m_storage;
    TIndexFileHome &m_home;
    TIndexList m_source;
    TIndexList m_dest;
    bool m_sourceLoaded = false;
    bool m_destLoaded = false;
    std::unique_ptr<TLoad> m_load;
    // Folders listed in this run (with trailing "/"), each with its counterpart on the other side.
    QHash<QString, QString> m_scannedSource; // source folder -> destination folder
    QHash<QString, QString> m_scannedDest;   // destination folder -> source folder
};
