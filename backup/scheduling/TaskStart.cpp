/*
 * Takes a task from a start request to a running worker thread, and passes stop and suspend
 * requests on to that worker. Start makes its checks in a fixed order: already running, run lock,
 * required disk, error flag, open editor, start-up alert, validation result. A refusal on the way
 * returns and releases the lock if it was taken; after them the worker is linked to the task, the
 * lock is tied to the worker's life and the thread is launched.
 */
#include "backup/scheduling/TaskStart.h"

#include "backup/config/Settings.h"
#include "backup/execution/AlertSink.h"
#include "backup/execution/TaskLogger.h"
#include "backup/execution/TaskThread.h"
#include "backup/scheduling/Scheduler.h"
#include "backup/scheduling/TaskFoldersMonitor.h"
#include "backup/scheduling/TaskRunLock.h"
#include "backup/tasks/Task.h"
#include "common/DateTimeUtils.h"
#include "common/Language.h"

namespace {

// Empty until SetRequiredDiskMissingCheck is called; Start skips the disk test as long as it is.
std::function<bool(const TTask &)> g_diskMissing;

void LogLine(TTask &task, TLogKind kind, const QString &text)
{
    if (task.Logger)
        task.Logger->Log(kind, text);
}

// "/data//" becomes "/data" and "/" becomes empty, which is why ValidateForStart refuses the root
// folder as a source or local destination.
QString WithoutTrailingSlash(QString p)
{
    while (p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}

} // namespace

void SetRequiredDiskMissingCheck(std::function<bool(const TTask &task)> check)
{
    g_diskMissing = std::move(check);
}

// Collects the problems instead of stopping at the first, joined by "; ". Empty text means that
// none was found.
QString ValidateForStart(TTask &task)
{
    QStringList errors;
    if (task.SourceFolders.empty()) {
        errors << LangStr(QStringLiteral("No source folder(s) defined!"),
                          QStringLiteral("strBackupSourceEmpty"));
    } else {
        for (int i = 0; i < task.SourceFolderCount(); ++i) {
            const QString path = task.SourceFolderPath(i);
            if (WithoutTrailingSlash(path).trimmed().isEmpty())
                errors << LangStr(QStringLiteral("Invalid source folder (%s)!"),
                                  QStringLiteral("strBackupSourceInvalid"))
                              .replace(QLatin1String("%s"), path);
        }
    }
    if (task.IsCompressed() && !task.CompressSeparate) {
        const QString name = task.Expand(task.CompressFilename);
        if (name.trimmed().isEmpty())
            errors << QStringLiteral("Invalid archive file name \"%1\"!").arg(name);
    }
    if (task.DestType == dtLocal) {
        const QString dest = task.DestFolder(-1);
        const QString bare = WithoutTrailingSlash(dest);
        if (bare.trimmed().isEmpty())
            errors << LangStr(QStringLiteral("Invalid destination folder (%s)!"),
                              QStringLiteral("strBackupDestinationInvalid"))
                          .replace(QLatin1String("%s"), bare);
        // Paths are compared exactly and as prefixes: "/a/" also occurs inside "/b/a/x/".
        for (int i = 0; i < task.SourceFolderCount(); ++i) {
            const QString source = task.SourceFolderPath(i);
            // Blank sources are left out, since every path starts with an empty string. With the
            // source "/a/", the destinations "/a/" and "/a/b/" are refused and "/ab/" is not.
            if (!WithoutTrailingSlash(source).trimmed().isEmpty() && dest.startsWith(source))
                errors << LangStr(
                    QStringLiteral("Destination folder can't be placed under Source folder path!"),
                    QStringLiteral("strBackupDestinationUnderSource"));
        }
    }
    return errors.join(QStringLiteral("; "));
}

void Start(TTask &task, bool manual)
{
    if (task.Running || task.Worker) {
        LogLine(task, lkWarning, QStringLiteral("Already running."));
        return;
    }
    // Another process (the program beside a shell's run, say) may run the same task: two
    // runs would copy everything twice and trip over each other's files.
    QString lockRefusal;
    // This local variable owns the lock until the worker's connection takes it over, so a return
    // before that point frees it.
    std::unique_ptr<TTaskRunLock> runLock = TTaskRunLock::Acquire(task.ID, &lockRefusal);
    if (!runLock) {
        LogLine(task, lkWarning, lockRefusal);
        return;
    }
    if (g_diskMissing && g_diskMissing(task)) {
        LogLine(task, lkWarning,
                QStringLiteral(
                    "Task not started - required disk not present (as per settings in \"Task Properties -> "
                    "Media SmartDetect\")"));
        return;
    }
    task.ManualStart = manual;
    task.Worker = nullptr;
    // A manual start clears the error flag; any other start ends without a log line at a flag left
    // by an earlier failure.
    if (manual) {
        task.ErrorFlag = false;
        task.ErrorFlagTime = 0;
    }
    if (task.ErrorFlag)
        return;
    // Hardware profiles do not exist on this platform, so no skip list ever applies.
    task.ClearExpansions();
    // Validated now but reported after the start-up alert, so the log shows the start before the
    // errors.
    const QString errors = ValidateForStart(task);
    if (task.Editing)
        return;
    // Set before the alert, so that a start requested while it is open is refused by the first
    // test.
    task.Running = true;
    LogLine(task, lkTaskStarted, QString());
    const int answer = ShowAlert(&task, akStartup, abContinue | abStop,
                                 LangStr(QStringLiteral("Task started."), QStringLiteral("strTaskStartup")));
    if (answer == arStop) {
        task.Running = false;
        task.LastRun = NowDateTime();
        LogLine(task, lkTaskAborted, QString());
        RefreshWindowState();
        return;
    }
    RefreshWindowState();
    // Unlike a stop in the alert, this path leaves LastRun as it was and sets the error flag,
    // which holds back later non-manual starts.
    if (!errors.isEmpty()) {
        task.Running = false;
        task.ErrorFlag = true;
        task.ErrorFlagTime = NowDateTime();
        LogLine(task, lkError, errors);
        LogLine(task, lkTaskAborted, QString());
        ShowAlert(&task, akError, abStop, errors);
        return;
    }
    task.LastRun = NowDateTime();
    RefreshWindowState();
    auto *worker = new TTaskThread(&task);
    task.Worker = worker;
    // Comes before Launch, so the folder watchers already ignore changes when the worker makes its
    // first write.
    FoldersMonitorRunStarted(task, worker);
    // Held until the worker is gone: the connection (and the lock it keeps) ends with it.
    QObject::connect(worker, &QObject::destroyed,
                     [held = std::shared_ptr<TTaskRunLock>(std::move(runLock))] {});
    const bool suspend = Settings().Suspend.load();
    if (suspend)
        LogLine(task, lkWarning,
                QStringLiteral(
                    "Starting Task in Suspended Mode! Click \"Global Suspend\" on the toolbar to resume "
                    "suspended operations."));
    worker->Launch(suspend);
    RefreshWindowState();
}

// Does nothing during the start-up alert, when Running is set but no worker exists yet.
void Stop(TTask &task)
{
    if (task.Running && task.Worker)
        task.Worker->Terminate();
}

// Acts and logs on a change of state; repeating the same request has no effect.
void SetSuspended(TTask &task, bool suspend)
{
    if (!task.Running || !task.Worker)
        return;
    TTaskThread *worker = task.Worker;
    if (worker->Suspended() && !suspend) {
        worker->SetSuspended(false);
        LogLine(task, lkWarning, QStringLiteral("The Task is unsuspended!"));
    } else if (!worker->Suspended() && suspend) {
        worker->SetSuspended(true);
        LogLine(
            task, lkWarning,
            QStringLiteral("The Task is suspended! Click \"Suspend/Resume\" on the toolbar to resume Task."));
    }
}
