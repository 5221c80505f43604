#pragma once
// TCustomStorage: what a run does to its destination. One storage per run, created by the
// runner and used by the runner's worker thread only. Storages report through the runner
// (TStorageReporter); they never decide on their own to go on after a Stop answer.
//
// The side of an operation is `forward`: true for the destination (source files are stored),
// false for the way back of a synchronization (destination files are stored at the source).
//
// The storage kinds share their index bookkeeping (TStorageIndex) and their copy rules
// (StorageCopyRules.h); neither derives from the other.

#include "backup/execution/StorageIndex.h"

#include <QString>

class TCustomStorage
{
public:
    virtual ~TCustomStorage() = default;

    virtual void Open() = 0;
    virtual void Close() = 0;
    virtual void PrepareDestFolder(const QString &sourceFolder) = 0;
    virtual void PrepareSourceFolder(const QString &destFolder) = 0;
    virtual bool StoreFile(const QString &sourceFile) = 0;
    virtual bool StoreFileBack(const QString &destFile) = 0;
    virtual bool StoreEncryptedFile(const QString &sourceFile, const QString &encryptedFile) = 0;
    virtual bool StoreCompressedFile(const QString &sourceFile, const QString &archive) = 0;
    virtual bool StoreArchive(const QString &archive) = 0;
    virtual bool StoreEncryptedArchive(const QString &encryptedArchive) = 0;
    virtual void ProcessObsolete(bool forward) = 0;
    // Where a source file is stored (without an archive's or encryptor's extension): the key
    // of its index record.
    virtual QString StoredPath(const QString &sourceFile) = 0;
    // Whether the object at a stored path is there.
    virtual bool StoredObjectExists(const QString &path) = 0;
    // The folder the files of a scanned folder are plainly copied to, for looking at their
    // targets ahead of the copies; empty when targets are not plain files on a local disk.
    virtual QString LookaheadTargetFolder(const QString &folder, bool forward) = 0;
    // The index records of this run.
    virtual TStorageIndex &Index() = 0;

    // Shorthands for the runner: the same operations of Index().
    bool IndexFilesUsable() { return Index().Usable(); }
    bool IndexLoaded(bool forward) { return Index().Loaded(forward); }
    int IndexCount(bool forward) { return Index().Count(forward); }
    TIndexFileItem *FindIndexEntry(const QString &path, bool forward) { return Index().Find(path, forward); }
    void RecordIndexEntry(const QString &path, bool forward, double time)
    {
        Index().Record(path, forward, time);
    }
    bool IndexHoldsFilesFrom(const QString &sourceFolder) { return Index().HoldsFilesFrom(sourceFolder); }
    bool LoadIndex(const QString &tempFolder, bool forward) { return Index().Load(tempFolder, forward); }
    bool StartLoadIndex(const QString &tempFolder, bool forward)
    {
        return Index().StartLoad(tempFolder, forward);
    }
    bool FinishLoadIndex() { return Index().FinishLoad(); }
    bool IndexLoadDone() { return Index().LoadDone(); }
    bool SaveIndex(const QString &tempFolder, bool forward) { return Index().Save(tempFolder, forward); }
    void NoteScannedFolder(const QString &folder, bool forward)
    {
        Index().NoteScannedFolder(folder, forward);
    }
};
