// brackenholdctl delete|enable|disable ID|NAME...: removes tasks, or switches every item of
// their internal schedules on or off (a disabled task still runs when started by hand).
#include "CtlCommand.h"
#include "CtlSession.h"

#include "backup/tasks/ScheduleItem.h"

#include <cstdio>

namespace {

int forEachTask(const QStringList &args, const char *usage, const std::function<bool(TCtlSession &, TTask &)> &apply)
{
    if (args.isEmpty()) {
        std::fprintf(stderr, "Usage: brackenholdctl [--registry FILE] %s\n", usage);
        return 2;
    }
    TCtlSession session;
    if (!session.IsOpen())
        return session.ExitCode();
    QList<TTask *> tasks;
    for (const QString &arg : args) {
        TTask *t = session.Find(arg);
        if (!t)
            return session.ExitCode();
        tasks << t;
    }
    for (TTask *t : tasks) {
        if (!apply(session, *t))
            return 1;
    }
    return session.Save();
}

} // namespace

int RunCtlDelete(const QStringList &args)
{
    return forEachTask(args, "delete ID|NAME...", [](TCtlSession &session, TTask &task) {
        const QString id = task.ID;
        session.Data().DeleteTask(&task);
        std::printf("Deleted %s\n", qPrintable(id));
        return true;
    });
}

int RunCtlEnable(const QStringList &args)
{
    return forEachTask(args, "enable ID|NAME...", [](TCtlSession &, TTask &task) {
        for (TTaskScheduleItem &item : task.Schedules)
            item.Enabled = true;
        return true;
    });
}

int RunCtlDisable(const QStringList &args)
{
    return forEachTask(args, "disable ID|NAME...", [](TCtlSession &, TTask &task) {
        for (TTaskScheduleItem &item : task.Schedules)
            item.Enabled = false;
        return true;
    });
}
