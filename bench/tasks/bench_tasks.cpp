// bench_tasks [TASKS] [--save-only]
// Times the task collection against a fresh store: saving and loading N tasks (default 1,000)
// with 10 filters and 5 schedule items each, then the list captions and filter evaluation.
#include "backup/config/SafeRegistry.h"
#include "backup/tasks/MainData.h"
#include "platform/RegistryStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

namespace {

// Builds synthetic tasks in memory, saves them to a store in a temporary folder, and loads them
// into a second collection that the later steps use: saving again, saving after a deletion,
// captions, look-ups by ID and filter checks. Wall time comes from one timer restarted for each
// step, CPU time from a shared baseline that each report moves on. The steps build on each other,
// so their order matters.
void fillTask(TTask &t, int n)
{
    t.Name = QStringLiteral("Task %1").arg(n);
    t.BelongToGroup = QStringLiteral("Group %1").arg(n % 10);
    TSourceFolder s;
    s.Folder = QStringLiteral("/home/user/data/%1/").arg(n);
    t.SourceFolders.push_back(s);
    t.DestLocal = QStringLiteral("/backup/%ProjectName%/%Date%");
    t.CompressPassword = QStringLiteral("secret %1").arg(n);
    for (int f = 0; f < 10; ++f) {
        TTaskFilterItem item;
        // Items 0, 3, 6 and 9 exclude and the other six include, so both types occur in each task.
        item.FilterType = f % 3 ? fitInclude : fitExclude;
        item.FilterKind = TFilterKind(f % 5);
        item.fnWildcard = QStringLiteral("*.ext%1;*.doc").arg(f);
        t.Filters.push_back(item);
    }
    for (int k = 0; k < 5; ++k) {
        TTaskScheduleItem item;
        item.Kind = TScheduleKind(k % 5);
        t.Schedules.push_back(item);
    }
    t.LastRun = 45000.5 + n;
}

// Taken from nanoseconds to keep the fraction; elapsed() would give whole milliseconds only.
double ms(QElapsedTimer &timer) { return double(timer.nsecsElapsed()) / 1e6; }

// Process CPU time: on a busy machine the wall time mostly measures the wait for a core.
double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}
// CPU reading from which the next times() call counts. Set it again wherever untimed work lies
// between two reports, or that work is charged to the next one.
double g_cpu = 0;
// "<wall> ms (<cpu> ms cpu)" since the timer's start and the last call.
const char *times(QElapsedTimer &timer)
{
    // The returned pointer refers to this one buffer, which the next call overwrites: use at most
    // one times() in a printf.
    static char buf[64];
    const double cpu = cpuMs();
    std::snprintf(buf, sizeof buf, "%8.1f ms (%6.1f ms cpu)", ms(timer), cpu - g_cpu);
    g_cpu = cpu;
    return buf;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000;
    QTemporaryDir dir;
    // BENCH_KEEP=1 keeps the store for a look at it afterwards.
    if (qEnvironmentVariableIntValue("BENCH_KEEP")) {
        dir.setAutoRemove(false);
        std::printf("store kept in %s\n", qPrintable(dir.path()));
    }
    const QString path = dir.filePath(QStringLiteral("registry.db"));
    platform::RegistryStore::setDefaultPath(path);
    platform::RegistryStore store(path);
    TSafeRegistry reg(&store);

    QElapsedTimer timer;
    {
        // The block destroys this collection before the load below, so the two sets of tasks are
        // never in memory together.
        TMainData data(&reg);
        timer.start();
        for (int n = 0; n < count; ++n)
            fillTask(*data.AddTask(std::make_unique<TTask>()), n);
        // Read before the restart, which would discard the building time.
        const double build = ms(timer);
        timer.restart();
        g_cpu = cpuMs();
        if (!data.SaveAll()) {
            std::fprintf(stderr, "save failed: %s\n", qPrintable(data.ErrorString()));
            return 1;
        }
        std::printf("tasks: %d (10 filters, 5 schedule items each); building in memory %.1f ms\n", count,
                    build);
        std::printf("SaveAll, empty store:        %s\n", times(timer));
    }
    if (argc > 2 && QLatin1String(argv[2]) == QLatin1String("--save-only"))
        return 0;

    TMainData loaded(&reg);
    timer.restart();
    g_cpu = cpuMs();
    loaded.LoadAll();
    std::printf("LoadAll:                     %s (%d tasks)\n", times(timer), loaded.Count());

    // No CPU reset is needed: times() has just moved the baseline, and only a printf lies between.
    timer.restart();
    loaded.SaveAll();
    std::printf("SaveAll, replacing:          %s\n", times(timer));

    // Changes one task and removes another before the clocks restart, so only the save is timed.
    // Tasks 0 and 1 must exist, which takes a count of at least 2.
    loaded.Task(0)->Filters.pop_back();
    loaded.DeleteTask(loaded.Task(1));
    timer.restart();
    g_cpu = cpuMs();
    loaded.SaveAll();
    std::printf("SaveAll, one task deleted:   %s\n", times(timer));

    timer.restart();
    // The lengths are summed and tested in the exit code, so the caption results are used.
    int chars = 0;
    for (const auto &t : loaded.Tasks())
        chars += int(t->NextRunCaption().size() + t->TypeCaption().size() + t->LastRunCaption().size()
                     + t->SourceCaption().size() + t->DestinationCaption().size());
    std::printf("list captions, all tasks:    %8.1f ms\n", ms(timer));

    timer.restart();
    // Compares addresses, so a task counts only if its ID leads back to that very object; two
    // tasks sharing an ID would leave the total short.
    int found = 0;
    for (const auto &t : loaded.Tasks())
        found += loaded.FindById(t->ID) == t.get();
    std::printf("FindById, every task:        %8.3f ms\n", ms(timer));

    TFilterEntry entry;
    entry.Name = QStringLiteral("report.doc");
    const TTaskFiltersList &filters = loaded.Task(0)->Filters;
    const int evaluations = 200000;
    timer.restart();
    int included = 0;
    for (int i = 0; i < evaluations; ++i)
        included +=
            filters.IsIncluded(QStringLiteral("/home/user/data/0/sub"), entry, QStringLiteral("x.idx"), true);
    const double filterMs = ms(timer);
    // Milliseconds times 1000 are microseconds: 500 ms over 200000 calls prints 2.50.
    std::printf("IsIncluded, 10 filters:      %8.2f us per entry\n", filterMs * 1000.0 / evaluations);
    std::printf("store size:                  %8.1f MB\n", double(QFileInfo(path).size()) / 1048576.0);
    // A look-up that missed its task makes the run fail, as does a run without captions.
    return (chars > 0 && found == loaded.Count() && included >= 0) ? 0 : 1;
}
