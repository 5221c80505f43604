/*
 * Supplies the constructor and the path mapping of the CD/DVD storage, whose store operations
 * answer false.
 */
#include "backup/execution/TaskThreadStorageCdDvd.h"

#include "backup/tasks/Task.h"

TCdDvdStorage::TCdDvdStorage(TTask *task, TTaskThread *worker)
    : m_task(task)
    , m_index(task, TStorageReporter(worker), *this, *this)
{
}

QString TCdDvdStorage::StoredPath(const QString &sourceFile) { return m_task->SourceToDestPath(sourceFile); }
