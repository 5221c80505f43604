#pragma once
// The CD/DVD destination kind: a storage with no working operation. The runner refuses a run
// with it before anything is stored (an error line, see TTaskThread); should an operation be
// called all the same, it stores nothing and says so by its result.

#include "backup/execution/IndexFileHome.h"
#include "backup/execution/StorageIndex.h"
#include "backup/execution/TaskThreadStorage.h"

class TTask;
class TTaskThread;

class TCdDvdStorage final : public TCustomStorage, private TIndexFileHome
{
public:
    TCdDvdStorage(TTask *task, TTaskThread *worker);

    void Open() override {}
    void Close() override {}
    void PrepareDestFolder(const QString &) override {}
    void PrepareSourceFolder(const QString &) override {}
    bool StoreFile(const QString &) override { return false; }
    bool StoreFileBack(const QString &) override { return false; }
    bool StoreEncryptedFile(const QString &, const QString &) override { return false; }
    bool StoreCompressedFile(const QString &, const QString &) override { return false; }
    bool StoreArchive(const QString &) override { return false; }
    bool StoreEncryptedArchive(const QString &) override { return false; }
    void ProcessObsolete(bool) override {}
    QString StoredPath(const QString &sourceFile) override;
    bool StoredObjectExists(const QString &) override { return false; }
    QString LookaheadTargetFolder(const QString &, bool) override { return QString(); }
    TStorageIndex &Index() override { return m_index; }

private:
    // No index file is ever found or kept.
    bool LocateIndexFile(const QString &, QString &, bool) override { return false; }
    bool LocateIndexTarget(const QString &, QString &, bool) override { return false; }
    bool StoreIndexFile(const QString &, bool) override { return false; }
    bool DeleteIndexFile(bool) override { return false; }

    TTask *m_task;
    TStorageIndex m_index;
};
