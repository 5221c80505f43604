// Settings store timings: saving every value of 1,000 tasks in one transaction, reading them
// back, the program-wide settings, and a settings script export and import of the branch.
//   bench_store [TASKS] [FOLDER]      (default 1000 tasks, a temporary folder)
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

void writeTask(TSafeRegistry &reg, const QString &key, int n)
{
    reg.OpenKey(key, true);
    for (int i = 0; i < 60; ++i)
        reg.WriteBool(QStringLiteral("Flag%1").arg(i), i % 2);
    for (int i = 0; i < 40; ++i)
        reg.WriteInteger(QStringLiteral("Number%1").arg(i), i * n);
    for (int i = 0; i < 40; ++i)
        reg.WriteString(QStringLiteral("Text%1").arg(i), QStringLiteral("/home/user/Documents/folder %1/%2").arg(n).arg(i));
    for (int i = 0; i < 7; ++i)
        reg.WriteDateTime(QStringLiteral("Time%1").arg(i), 45000.5 + n + i);
    for (const char *name : {"RunAsPassword", "FtpPassword", "CompressPassword"})
        reg.WritePassword(QLatin1String(name), QStringLiteral("secret-%1").arg(n));
    g_values += 150;
    reg.OpenKey(key + QStringLiteral("\\EventAlerts"), true);
    for (int i = 0; i < 105; ++i)
        reg.WriteBool(QStringLiteral("ScheduledAlert%1").arg(i), i % 3 == 0);
    g_values += 105;
    for (int s = 0; s < 3; ++s) {
        reg.OpenKey(key + QStringLiteral("\\Sources\\%1").arg(s), true);
        reg.WriteString(QStringLiteral("Path"), QStringLiteral("/data/source%1/").arg(s));
        for (int i = 0; i < 4; ++i)
            reg.WriteBool(QStringLiteral("Option%1").arg(i), true);
        g_values += 5;
    }
    for (int f = 0; f < 3; ++f) {
        reg.OpenKey(key + QStringLiteral("\\Filters\\%1").arg(f), true);
        reg.WriteString(QStringLiteral("Mask"), QStringLiteral("*.tmp;*.bak"));
        for (int i = 0; i < 7; ++i)
            reg.WriteInteger(QStringLiteral("Field%1").arg(i), i);
        g_values += 8;
    }
    for (int s = 0; s < 2; ++s) {
        reg.OpenKey(key + QStringLiteral("\\Schedule\\%1").arg(s), true);
        for (int i = 0; i < 10; ++i)
            reg.WriteInteger(QStringLiteral("Item%1").arg(i), i);
        reg.WriteDateTime(QStringLiteral("Start"), 45000.25);
        reg.WriteString(QStringLiteral("Kind"), QStringLiteral("skDaily"));
        g_values += 12;
    }
    reg.CloseKey();
}

void report(const char *what, qint64 ns, int count = 0)
{
    const qint64 cpu = cpuNs() - g_cpuStart;
    if (count)
        std::printf("%-40s %8.1f ms wall %8.1f ms cpu  (%d values, %.2f us cpu each)\n", what, ns / 1e6, cpu / 1e6,
                    count, cpu / 1e3 / count);
    else
        std::printf("%-40s %8.1f ms wall %8.1f ms cpu\n", what, ns / 1e6, cpu / 1e6);
    g_cpuStart = cpuNs();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int tasks = argc > 1 ? atoi(argv[1]) : 1000;
    QTemporaryDir tmp(argc > 2 ? QString::fromLocal8Bit(argv[2]) + QStringLiteral("/bench-XXXXXX") : QString());
    const QString path = tmp.filePath(QStringLiteral("registry.db"));
    platform::RegistryStore store(path);
    TSafeRegistry reg(&store);
    QElapsedTimer timer;

    g_cpuStart = cpuNs();
    timer.start();
    {
        platform::RegistryTransaction transaction(store);
        for (int n = 0; n < tasks; ++n)
            writeTask(reg, QStringLiteral("%1\\%2").arg(QLatin1String(RegTasksKey)).arg(n, 21, 10, QLatin1Char('0')), n);
        if (!transaction.commit()) {
            std::fprintf(stderr, "commit failed: %s\n", qPrintable(store.errorString()));
            return 1;
        }
    }
    report("save all tasks, one transaction", timer.nsecsElapsed(), g_values);

    timer.restart();
    int read = 0;
    // Loads run in one read transaction, as the task collection's load does.
    platform::RegistryTransaction readTransaction(store, platform::RegistryTransaction::Read);
    for (int n = 0; n < tasks; ++n) {
        const QString key = QStringLiteral("%1\\%2").arg(QLatin1String(RegTasksKey)).arg(n, 21, 10, QLatin1Char('0'));
        reg.OpenKeyReadOnly(key);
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
    report("SaveSettings (every program-wide value)", timer.nsecsElapsed(), int(TSettings::ValueNames().size()));
    timer.restart();
    settings.Load(reg);
    report("LoadSettings", timer.nsecsElapsed(), int(TSettings::ValueNames().size()));

    timer.restart();
    QByteArray script;
    if (!ExportRegistryScript(store, QLatin1String(RegRootName), QLatin1String(RegBranchPath), &script, &error)) {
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
