// brackenholdctl crontab show|set|remove ID|NAME [SCHEDULE...]: the task's entries in the user's
// crontab, which start it by its ID at the schedules given ("0 3 * * *", "@daily"). Only the
// task's own lines are changed; the rest of the table is kept as it is.
#include "CtlCommand.h"
#include "CtlSession.h"

#include "backup/scheduling/TaskSchedulerControl.h"

#include <cstdio>

namespace {

int usage(FILE *to = stderr)
{
    std::fprintf(to,
                 "Usage: brackenholdctl [--registry FILE] crontab show ID|NAME\n"
                 "       brackenholdctl [--registry FILE] crontab set ID|NAME [SCHEDULE...]\n"
                 "       brackenholdctl [--registry FILE] crontab remove ID|NAME\n"
                 "A SCHEDULE is one crontab time field set in quotes, \"MIN HOUR DAY MONTH WEEKDAY\" or a\n"
                 "word such as @daily; set without one keeps an entry that starts nothing.\n");
    return to == stderr ? 2 : 0;
}

} // namespace

int RunCtlCrontab(const QStringList &args)
{
    if (args.value(0) == QLatin1String("--help"))
        return usage(stdout);
    if (args.size() < 2)
        return usage();
    const QString action = args.at(0);
    if (action != QLatin1String("show") && action != QLatin1String("set")
        && action != QLatin1String("remove"))
        return usage();
    if (action != QLatin1String("set") && args.size() != 2)
        return usage();
    TCtlSession session(false);
    TTask *task = session.Find(args.at(1));
    if (!task)
        return session.ExitCode();
    if (!TTaskSchedulerControl::TaskSchedulerAvailable())
        return TCtlSession::Fail(1, QStringLiteral("the crontab command is not installed"));
    TTaskSchedulerControl control(task->Name, task->ID);
    bool ok = control.ErrorString().isEmpty();
    if (ok && action == QLatin1String("set"))
        ok = control.AddOrModify(args.mid(2));
    else if (ok && action == QLatin1String("remove"))
        ok = control.Remove();
    if (!ok)
        return TCtlSession::Fail(1, control.ErrorString());
    std::fputs(control.TriggersText().toUtf8().constData(), stdout);
    if (!control.TriggersText().endsWith(QLatin1Char('\n')))
        std::fputc('\n', stdout);
    return 0;
}
