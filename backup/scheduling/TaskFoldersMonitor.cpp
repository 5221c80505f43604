/*
 * Starts a task when a watched folder changes. StartMonitoring builds a watcher set from the
 * task's settings and stores it in FoldersMonitor.Watchers; the watcher's change signal leads to
 * FolderChanged, which starts the task at once or arms its delay timer. While a run is under way,
 * the ownRun flag in that set mutes changes, and the end of the worker clears it.
 * InstallFoldersMonitor hooks the rebuild into task loading.
 */
#include "backup/scheduling/TaskFoldersMonitor.h"

#include "backup/execution/TaskLogger.h"
#include "backup/execution/TaskThread.h"
#include "backup/scheduling/Scheduler.h"
#include "backup/tasks/Task.h"
#include "platform/FolderWatcher.h"

#include <QFileInfo>

#include <memory>

namespace {

// What TTaskFoldersMonitor::Watchers holds.
struct TFolderWatchers
{
    std::unique_ptr<platform::FolderWatcher> watcher;
    bool ownRun = false; // the task's own run is under way: its changes do not count
};

// Null until StartMonitoring has stored a set and again after StopMonitoring, so callers test the
// result. The cast relies on Watchers holding nothing but a TFolderWatchers.
TFolderWatchers *watchersOf(const TTask &task)
{
    return static_cast<TFolderWatchers *>(task.FoldersMonitor.Watchers.get());
}

uint32_t selectedKinds(const TTaskFoldersMonitor &m)
{
    using W = platform::FolderWatcher;
    uint32_t k = 0;
    if (m.MonitorFileName)
        k |= W::FileName;
    if (m.MonitorFolderName)
        k |= W::FolderName;
    if (m.MonitorAttributes)
        k |= W::Attributes;
    if (m.MonitorSize)
        k |= W::Size;
    if (m.MonitorLastWrite)
        k |= W::LastWrite;
    if (m.MonitorSecurity)
        k |= W::Security;
    return k;
}

// A folder missing at this moment is skipped without a message and stays unwatched until the next
// StartMonitoring.
void watchIfFolder(platform::FolderWatcher &w, const QString &path, bool subtree)
{
    if (!path.trimmed().isEmpty() && QFileInfo(path).isDir())
        w.addFolder(path, subtree);
}

} // namespace

void StopMonitoring(TTask &task) { task.FoldersMonitor.Watchers.reset(); }

void StartMonitoring(TTask &task)
{
    // Comes before the settings test, so turning monitoring off or clearing the last kind also
    // frees the old watchers.
    StopMonitoring(task);
    const uint32_t kinds = selectedKinds(task.FoldersMonitor);
    if (!task.FoldersMonitor.Use || kinds == 0)
        return;
    auto set = std::make_shared<TFolderWatchers>();
    set->watcher = std::make_unique<platform::FolderWatcher>(kinds);
    platform::FolderWatcher &w = *set->watcher;
    TTask *t = &task;
    QObject::connect(&w, &platform::FolderWatcher::watchLimitReached, &w, [t](const QString &folder) {
        if (t->Logger)
            t->Logger->Log(lkWarning,
                           QStringLiteral("Folder Monitor: the system's limit of watched folders "
                                          "(fs.inotify.max_user_watches) is reached; changes in \"%1\" "
                                          "and the folders after it are not seen.")
                               .arg(folder));
    });
    for (int i = 0; i < task.SourceFolderCount(); ++i)
        watchIfFolder(w, task.SourceFolderPath(i), task.SourceIncludeSubfolders(i));
    if (task.TaskAction == taSynchronize && task.DestType == dtLocal)
        watchIfFolder(w, task.DestFolder(-1),
                      task.SourceFolderCount() > 0 && task.SourceIncludeSubfolders(0));
    if (w.limitReached() && w.watchCount() == 0 && t->Logger) // the limit of inotify instances
        t->Logger->Log(lkWarning,
                       QStringLiteral("Folder Monitor: cannot watch folders: %1").arg(w.errorString()));
    QObject::connect(&w, &platform::FolderWatcher::changed, &w, [t](const QString &) { FolderChanged(*t); });
    // Stored before the call below, which looks the set up through the task.
    task.FoldersMonitor.Watchers = set;
    if (task.Worker) // rebuilt while a run is under way
        FoldersMonitorRunStarted(task, task.Worker);
}

void FolderChanged(TTask &task)
{
    if (!task.FoldersMonitor.Use)
        return;
    if (const TFolderWatchers *set = watchersOf(task); (set && set->ownRun) || task.Running || task.Worker)
        return;
    // A new arming replaces the old one, so the wait runs from the last change: with 30 seconds,
    // changes at 0 and 20 start the task at 50.
    if (task.FoldersMonitor.DoWait)
        ArmDelayedStart(task, task.FoldersMonitor.WaitSeconds);
    else
        StartScheduled(task);
}

int MonitoredFolderCount(const TTask &task)
{
    const TFolderWatchers *set = watchersOf(task);
    return set && set->watcher ? set->watcher->watchCount() : 0;
}

void FoldersMonitorRunStarted(TTask &task, TTaskThread *worker)
{
    TFolderWatchers *set = watchersOf(task);
    if (!set || !worker)
        return;
    set->ownRun = true;
    // The watcher is the context of the connection below: if the set is rebuilt during the run,
    // the connection goes with it and the captured `set` is not used after it is freed.
    platform::FolderWatcher *w = set->watcher.get();
    // The worker is destroyed on this thread after its end handler: everything it wrote has
    // been queued in the watcher by then.
    QObject::connect(worker, &QObject::destroyed, w, [w, set] {
        // Must precede clearing the flag, or the queued events of the task's own writes would
        // start it again.
        w->discardPending();
        set->ownRun = false;
    });
}

void InstallFoldersMonitor()
{
    TTask::FoldersMonitorRearm = [](TTask *task) { StartMonitoring(*task); };
}
