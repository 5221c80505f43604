// Settings store timings: saving every value of 1,000 tasks in one transaction, reading them
// back, the program-wide settings, and a settings script export and import of the branch.
//   bench_store [TASKS] [FOLDER] [--save-only]     (default 1000 tasks, a temporary folder)
// The save runs twice, into two new stores: once formatting every value name at its write,
// once with the names prepared beforehand (a task record's names are literals).
// Each task is written the way a task record is: ~150 values on the task key, 105 alert
// values, and sub-keys for 3 sources, 3 filters and 2 schedule items; 3 passwords each.
#include "backup/config/Constants.h"
#include "backup/config/RegistryScript.h"
#include "backup/config/SafeRegistry.h"
#include "backup/config/Settings.h"
#include "platform/RegistryStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

namespace {

int g_values = 0;

// CPU time of the process: on a loaded machine the wall time mostly measures the wait.
qint64 cpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
qint64 g_cpuStart = 0;

// Value names, either formatted at each write (as a loop over numbered names does) or
// prepared once (as a task record's save does: its names are literals).
struct Names
{
    bool ready = false;
    QStringList flag, number, text, time, alert, option, field, item;

    static QStringList numbered(const char *stem, int count)
    {
        QStringList out;
        for (int i = 0; i < count; ++i)
            out << QLatin1String(stem) + QString::number(i);
        return out;
    }
    void prepare()
    {
        ready = true;
        flag = numbered("Flag", 60), number = numbered("Number", 40), text = numbered("Text", 40);
        time = numbered("Time", 7), alert = numbered("ScheduledAlert", 105), option = numbered("Option", 4);
        field = numbered("Field", 7), item = numbered("Item", 10);
    }
    QString get(const QStringList &list, const QString &format, int i) const
    {
        return ready ? list[i] : format.arg(i);
    }
};

void writeTask(TSafeRegistry &reg, const QString &key, int n, const Names &nm)
{
    reg.OpenKey(key, true);
    for (int i = 0; i < 60; ++i)
        reg.WriteBool(nm.get(nm.flag, QStringLiteral("Flag%1"), i), i % 2);
    for (int i = 0; i < 40; ++i)
        reg.WriteInteger(nm.get(nm.number, QStringLiteral("Number%1"), i), i * n);
    for (int i = 0; i < 40; ++i)
        reg.WriteString(nm.get(nm.text, QStringLiteral("Text%1"), i),
                        QStringLiteral("/home/user/Documents/folder %1/%2").arg(n).arg(i));
    for (int i = 0; i < 7; ++i)
        reg.WriteDateTime(nm.get(nm.time, QStringLiteral("Time%1"), i), 45000.5 + n + i);
    for (const char *name : {"RunAsPassword", "FtpPassword", "CompressPassword"})
        reg.WritePassword(QLatin1String(name), QStringLiteral("secret-%1").arg(n));
    g_values += 150;
    reg.OpenKey(key + QStringLiteral("\\EventAlerts"), true);
    for (int i = 0; i < 105; ++i)
        reg.WriteBool(nm.get(nm.alert, QStringLiteral("ScheduledAlert%1"), i), i % 3 == 0);
    g_values += 105;
    for (int s = 0; s < 3; ++s) {
        reg.OpenKey(key + QStringLiteral("\\Sources\\%1").arg(s), true);
        reg.WriteString(QStringLiteral("Path"), QStringLiteral("/data/source%1/").arg(s));
        for (int i = 0; i < 4; ++i)
            reg.WriteBool(nm.get(nm.option, QStringLiteral("Option%1"), i), true);
        g_values += 5;
    }
    for (int f = 0; f < 3; ++f) {
        reg.OpenKey(key + QStringLiteral("\\Filters\\%1").arg(f), true);
        reg.WriteString(QStringLiteral("Mask"), QStringLiteral("*.tmp;*.bak"));
        for (int i = 0; i < 7; ++i)
            reg.WriteInteger(nm.get(nm.field, QStringLiteral("Field%1"), i), i);
        g_values += 8;
    }
    for (int s = 0; s < 2; ++s) {
        reg.OpenKey(key + QStringLiteral("\\Schedule\\%1").arg(s), true);
        for (int i = 0; i < 10; ++i)
            reg.WriteInteger(nm.get(nm.item, QStringLiteral("Item%1"), i), i);
        reg.WriteDateTime(QStringLiteral("Start"), 45000.25);
        reg.WriteString(QStringLiteral("Kind"), QStringLiteral("skDaily"));
        g_values += 12;
    }
    reg.CloseKey();
}

QString taskKey(int n)
{
    return QStringLiteral("%1\\%2").arg(QLatin1String(RegTasksKey)).arg(n, 21, 10, QLatin1Char('0'));
}

// Saves every task into `store` in one transaction; false (with a message) on failure.
bool saveAll(platform::RegistryStore &store, int tasks, const Names &names)
{
    TSafeRegistry reg(&store);
    g_values = 0;
    platform::RegistryTransaction transaction(store);
    for (int n = 0; n < tasks; ++n)
        writeTask(reg, taskKey(n), n, names);
    const qint64 cpu = cpuNs();
    QElapsedTimer timer;
    timer.start();
    if (!transaction.commit()) {
        std::fprintf(stderr, "commit failed: %s\n", qPrintable(store.errorString()));
        return false;
    }
    std::printf("  of which the commit                    %8.1f ms wall %8.1f ms cpu\n",
                timer.nsecsElapsed() / 1e6, (cpuNs() - cpu) / 1e6);
    return true;
}

void report(const char *what, qint64 ns, int count = 0)
{
    const qint64 cpu = cpuNs() - g_cpuStart;
    if (count)
        std::printf("%-40s %8.1f ms wall %8.1f ms cpu  (%d values, %.2f us cpu each)\n", what, ns / 1e6,
                    cpu / 1e6, count, cpu / 1e3 / count);
    else
        std::printf("%-40s %8.1f ms wall %8.1f ms cpu\n", what, ns / 1e6, cpu / 1e6);
    g_cpuStart = cpuNs();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int tasks = argc > 1 ? atoi(argv[1]) : 1000;
    const bool saveOnly = argc > 3 && QLatin1String(argv[3]) == QLatin1String("--save-only");
    QTemporaryDir tmp(argc > 2 ? QString::fromLocal8Bit(argv[2]) + QStringLiteral("/bench-XXXXXX")
                               : QString());
    const QString path = tmp.filePath(QStringLiteral("registry.db"));
    QElapsedTimer timer;

    Names names;
    {
        platform::RegistryStore formatted(tmp.filePath(QStringLiteral("formatted.db")));
        g_cpuStart = cpuNs();
        timer.start();
        if (!saveAll(formatted, tasks, names))
            return 1;
        report("save all tasks, names formatted", timer.nsecsElapsed(), g_values);
    }
    names.prepare();
    platform::RegistryStore store(path);
    TSafeRegistry reg(&store);
    g_cpuStart = cpuNs();
    timer.restart();
    if (!saveAll(store, tasks, names))
        return 1;
    report("save all tasks, names prepared", timer.nsecsElapsed(), g_values);
    if (saveOnly)
        return 0;

    timer.restart();
    int read = 0;
    // Loads run in one read transaction, as the task collection's load does.
    platform::RegistryTransaction readTransaction(store, platform::RegistryTransaction::Read);
    for (int n = 0; n < tasks; ++n) {
        reg.OpenKeyReadOnly(taskKey(n));
        for (int i = 0; i < 40; ++i)
            read += reg.ReadString(QStringLiteral("Text%1").arg(i), QString()).size() > 0;
        for (int i = 0; i < 60; ++i)
            read += reg.ReadBool(QStringLiteral("Flag%1").arg(i), false) || true;
        read += !reg.ReadPassword(QStringLiteral("FtpPassword"), QString()).isEmpty();
    }
    readTransaction.commit();
    report("read 101 values of every task", timer.nsecsElapsed(), read);

    timer.restart();
    TSettings settings;
    QString error;
    if (!settings.Save(reg, &error)) {
        std::fprintf(stderr, "settings save failed: %s\n", qPrintable(error));
        return 1;
    }
    report("SaveSettings (every program-wide value)", timer.nsecsElapsed(),
           int(TSettings::ValueNames().size()));
    timer.restart();
    settings.Load(reg);
    report("LoadSettings", timer.nsecsElapsed(), int(TSettings::ValueNames().size()));

    timer.restart();
    QByteArray script;
    if (!ExportRegistryScript(store, QLatin1String(RegRootName), QLatin1String(RegBranchPath), &script,
                              &error)) {
        std::fprintf(stderr, "export failed: %s\n", qPrintable(error));
        return 1;
    }
    report("export the branch as a script", timer.nsecsElapsed());
    std::printf("%-44s %9.1f MB\n", "script size", script.size() / 1e6);

    platform::RegistryStore other(tmp.filePath(QStringLiteral("imported.db")));
    timer.restart();
    if (!ImportRegistryScript(other, script, &error)) {
        std::fprintf(stderr, "import failed: %s\n", qPrintable(error));
        return 1;
    }
    report("import that script into an empty store", timer.nsecsElapsed());
    std::printf("%-44s %9.1f MB\n", "store file size", QFileInfo(path).size() / 1e6);
    return 0;
}
