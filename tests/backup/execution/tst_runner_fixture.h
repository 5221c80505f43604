#pragma once
// Helpers shared by the run tests: real folders in a temporary directory, a task set up for
// fast runs, a recording alert sink standing in for the dialogs, and a run that waits for the
// worker's end handler on the test's event loop.

#include "backup/execution/AlertSink.h"
#include "backup/execution/ExecutionHooks.h"
#include "backup/execution/TaskLogger.h"
#include "backup/execution/TaskThread.h"
#include "backup/tasks/Task.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <map>
#include <set>
#include <sys/stat.h>
#include <utime.h>

// Answers alert dialogs as a test scripts them and records what was asked.
class TRecordingAlerts : public TAlertSink
{
public:
    int ShowAlert(TTask *, TAlertKind kind, TAlertButtons buttons, const QString &text) override
    {
        asked.append(QStringLiteral("%1|%2|%3").arg(int(kind)).arg(AlertButtonLetters(buttons), text));
        auto it = answers.find(kind);
        return it == answers.end() ? int(arNone) : it->second;
    }
    void DispatchLogAlerts(TTaskLogger *, TLogKind, const QString &) override {}
    bool MayShowDialog(const TTask *, TAlertKind kind) const override { return !silent.count(kind); }

    std::map<TAlertKind, int> answers;
    std::set<TAlertKind> silent; // kinds that show no dialog
    QStringList asked;
};

struct TRunOutcome
{
    QStringList lines; // line texts as the logger accepted them
    bool finished = false;
    bool aborted = false;
    bool has(const QString &part) const
    {
        for (const QString &l : lines)
            if (l.contains(part))
                return true;
        return false;
    }
    int count(const QString &part) const
    {
        int n = 0;
        for (const QString &l : lines)
            n += l.contains(part) ? 1 : 0;
        return n;
    }
};

inline void writeFile(const QString &path, const QByteArray &data, int ageSeconds = 3600)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(data);
    f.close();
    if (ageSeconds >= 0) {
        struct utimbuf t;
        t.actime = t.modtime = time(nullptr) - ageSeconds;
        ::utime(QFile::encodeName(path).constData(), &t);
    }
}

inline void setAge(const QString &path, int ageSeconds)
{
    struct utimbuf t;
    t.actime = t.modtime = time(nullptr) - ageSeconds;
    ::utime(QFile::encodeName(path).constData(), &t);
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Relative paths of every file below `root`, sorted.
inline QStringList treeOf(const QString &root)
{
    QStringList out;
    std::function<void(const QString &)> walk = [&](const QString &dir) {
        const QFileInfoList entries = QDir(dir).entryInfoList(
            QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo &e : entries) {
            if (e.isDir())
                walk(e.absoluteFilePath());
            else
                out << QDir(root).relativeFilePath(e.absoluteFilePath());
        }
    };
    walk(root);
    out.sort();
    return out;
}

// A task that copies everything from `sources` to `dest` with quick retries and no pauses.
inline std::unique_ptr<TTask> makeTask(const QStringList &sources, const QString &dest)
{
    InstallExecutionHooks();
    auto task = std::make_unique<TTask>();
    task->Name = QStringLiteral("T");
    task->LogUseDefault = false;
    task->LogFileName = QStringLiteral("test.log");
    for (const QString &s : sources) {
        TSourceFolder f;
        f.Folder = s;
        task->SourceFolders.push_back(f);
    }
    task->DestLocal = dest;
    task->Filters.push_back(TTaskFilterItem()); // include *.*
    task->PauseBeforeRetry = 0;
    task->MaxNumberOfRetries = 0;
    task->RunProgramsUseDefault = false;
    task->DialUseDefault = false;
    task->BandwidthUseDefault = false;
    return task;
}

// Runs `task` to its end handler; `during` runs on the event loop right after the launch.
inline TRunOutcome runTask(TTask &task, const std::function<void(TTaskThread *)> &during = {},
                           bool suspended = false)
{
    TRunOutcome out;
    // Record the accepted texts themselves.
    TTaskLogger::SetLineObserver([&out, &task](TTaskLogger *logger, TLogKind kind, const QString &fileLine) {
        if (logger->Task() != &task)
            return;
        const int colon = int(fileLine.indexOf(QStringLiteral(": ")));
        out.lines << fileLine.mid(colon + 2);
        if (kind == lkTaskFinished)
            out.finished = true;
        if (kind == lkTaskAborted)
            out.aborted = true;
    });
    task.ClearExpansions();
    auto *worker = new TTaskThread(&task);
    task.Running = true;
    task.Worker = worker;
    QEventLoop loop;
    QObject::connect(worker, &TTaskThread::finishedRun, &loop, &QEventLoop::quit);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(30000);
    worker->Launch(suspended);
    if (during)
        during(worker);
    if (task.Running)
        loop.exec();
    TTaskLogger::SetLineObserver({});
    return out;
}
