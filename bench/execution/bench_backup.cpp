// Runs one backup task with default settings from SOURCE to DEST through the real runner and
// reports the time, the peak memory and the memory per source file. Used by run.sh.
//   bench_backup SOURCE DEST [--quiet] [--normal-priority] [--no-log] [--kinds]
#include "backup/config/Settings.h"
#include "backup/execution/ExecutionHooks.h"
#include "backup/execution/TaskLogger.h"
#include "backup/execution/TaskThread.h"
#include "backup/tasks/Task.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <sys/resource.h>

static long peakRssKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: bench_backup SOURCE DEST [--quiet]\n");
        return 2;
    }
    const bool quiet = args.contains(QStringLiteral("--quiet"));
    // The program-wide CPU setting (below normal by default) niced the worker; on a busy
    // machine that, not the work, sets the time. --normal-priority compares like with like.
    if (args.contains(QStringLiteral("--normal-priority")))
        Settings().CpuPerformance = cpNormal;
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    InstallExecutionHooks();
    TTask task;
    task.Name = QStringLiteral("bench");
    task.ID = QStringLiteral("0BE9C4000000000000001"); // one task across runs: re-runs use its index file
    task.LogUseDefault = false; // the default switches, with the log file in a private folder
    // --no-log: no log lines at all, to see what the log path costs.
    if (args.contains(QStringLiteral("--no-log")))
        task.LogEnabled = task.LogIncludeFiles = task.LogIncludeSkipping = task.LogIncludeSummary = false;
    task.SourceFolders.push_back(TSourceFolder{args.at(1), true, {}});
    task.DestLocal = args.at(2);
    task.Filters.push_back(TTaskFilterItem());
    const long before = peakRssKb();
    QElapsedTimer timer;
    timer.start();
    auto *worker = new TTaskThread(&task);
    task.Running = true;
    task.Worker = worker;
    int files = 0;
    QEventLoop loop;
    QObject::connect(worker, &TTaskThread::finishedRun, &loop, [&](TTaskThread *w) {
        files = w->SourceTotals().Files;
        loop.quit();
    });
    worker->Launch();
    loop.exec();
    const qint64 ms = timer.elapsed();
    const long peak = peakRssKb();
    if (!quiet)
        std::printf("files=%d time_ms=%lld peak_rss_kb=%ld bytes_per_file=%.0f log_lines=%lld\n", files,
                    static_cast<long long>(ms), peak, files ? double(peak - before) * 1024.0 / files : 0.0,
                    static_cast<long long>(task.Logger ? task.Logger->Items().size() : 0));
    // --kinds: how many lines of each kind, with the first of each (to see what a run did).
    if (args.contains(QStringLiteral("--kinds")) && task.Logger) {
        std::map<int, std::pair<int, QString>> kinds;
        for (const TLogItem &item : task.Logger->Items()) {
            auto &k = kinds[int(item.Kind)];
            if (k.first++ == 0)
                k.second = item.Text;
        }
        for (const auto &[kind, k] : kinds)
            std::printf("kind %d: %d lines, first: %s\n", kind, k.first, qPrintable(k.second));
    }
    return 0;
}
