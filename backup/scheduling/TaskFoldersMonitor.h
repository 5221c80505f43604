#pragma once
// Folder-change starts: every task with folder monitoring on gets inotify watchers over its
// source folders (and, for a synchronize task, its destination), and starts when they see a
// change of a selected kind, after the wait delay when the task asks for one. Changes that the
// task's own run makes do not start it again. GUI thread only.

class TTask;
class TTaskThread;

// Rebuilds the task's watchers from its settings (after loading and after its dialog's OK).
void StartMonitoring(TTask &task);
// Frees every watcher of the task.
void StopMonitoring(TTask &task);
// A watcher saw a change.
void FolderChanged(TTask &task);
// Number of folders the task's watchers hold.
int MonitoredFolderCount(const TTask &task);

// The task's run `worker` began: the watchers ignore what happens until it has ended, and then
// drop the events its last writes left behind.
void FoldersMonitorRunStarted(TTask &task, TTaskThread *worker);

// Makes loading a task re-arm its watchers (TTask::FoldersMonitorRearm).
void InstallFoldersMonitor();
