// brackenholdctl delete|enable|disable ID|NAME...: removes tasks, or switches every item of
// their internal schedules on or off (a disabled task still runs when started by hand).
#include "CtlCommand.h"
#include "CtlSession.h"

#include "backup/tasks/ScheduleItem.h"

#include <QSet>

#include <cstdio>

namespace {

int forEachTask(const QStringList &args, const char *usage,
                const std::function<void(TCtlSession &, TTask &)> &apply)
{
    if (args.isEmpty()) {
        std::fprintf(stderr, "Usage: brackenholdctl [--registry FILE] %s\n", usage);
        return 2;
    }
    TCtlSession session;
    const QList<TTask *> tasks = session.FindAll(args);
    if (tasks.isEmpty())
        return session.ExitCode();
    QSet<TTask *> done; // a task named twice ("delete A A") is handled once
    for (TTask *t : tasks) {
        if (!done.contains(t)) {
            done.insert(t);
            apply(session, *t);
        }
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
    });
}

int RunCtlEnable(const QStringList &args)
{
    return forEachTask(args, "enable ID|NAME...", [](TCtlSession &, TTask &task) {
        for (TTaskScheduleItem &item : task.Schedules)
            item.Enabled = true;
    });
}

int RunCtlDisable(const QStringList &args)
{
    return forEachTask(args, "disable ID|NAME...", [](TCtlSession &, TTask &task) {
        for (TTaskScheduleItem &item : task.Schedules)
            item.Enabled = false;
    });
}
