#pragma once
// One run of a task on its own worker, in this process, waited for to its end.

#include "backup/execution/TaskThread.h"
#include "backup/tasks/Task.h"

#include <QSignalSpy>

namespace workerrun {

// False when the run did not end within `timeoutMs`.
inline bool runToEnd(TTask &task, int timeoutMs)
{
    task.ClearExpansions();
    auto *worker = new TTaskThread(&task); // frees itself when its run has ended
    QSignalSpy spy(worker, &TTaskThread::finishedRun);
    task.Running = true;
    task.Worker = worker;
    worker->Launch();
    return spy.wait(timeoutMs);
}

} // namespace workerrun
