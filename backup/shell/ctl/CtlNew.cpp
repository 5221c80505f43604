// brackenholdctl new NAME --source DIR... --dest DIR|ftp://USER@HOST[:PORT]/PATH
//   [--action backup|sync|move] [--daily HH:MM | --weekly DAYS HH:MM | --every MINUTES]
// Makes a task as the new-task command does (the program's defaults for new tasks) and prints
// its ID.
#include "CtlCommand.h"
#include "CtlSession.h"

#include "backup/tasks/ScheduleItem.h"

#include <QTime>
#include <QUrl>

#include <cstdio>

namespace {

constexpr const char *Usage =
    "Usage: brackenholdctl [--registry FILE] new NAME --source DIR... --dest "
    "DIR|ftp://USER@HOST[:PORT]/PATH\n"
    "         [--action backup|sync|move] [--daily HH:MM | --weekly DAYS HH:MM | --every MINUTES]\n"
    "  DAYS: day names separated by commas, e.g. mon,wed,fri. Set the FTP password with\n"
    "  \"brackenholdctl set ID DestFTP_Password=-\" (read from standard input).\n";

// Returns the wrong-usage status 2, so callers can return its result directly. With an empty
// reason just the usage text is printed.
int usage(const QString &why)
{
    if (!why.isEmpty())
        std::fprintf(stderr, "brackenholdctl: %s\n", qPrintable(why));
    std::fputs(Usage, stderr);
    return 2;
}

// Turns a time of day into a fraction of a day: "06:00" is 21600000 ms of 86400000, which gives
// 0.25. The hour may have one digit or two. On failure the target is left as it was.
bool parseTime(const QString &text, double *dayFraction)
{
    const QTime t = QTime::fromString(text, QStringLiteral("H:mm"));
    if (!t.isValid())
        return false;
    *dayFraction = t.msecsSinceStartOfDay() / 86400000.0;
    return true;
}

// "mon,wed,fri" onto the weekly item's day switches.
bool parseDays(const QString &text, TTaskScheduleItem &item)
{
    // The order must match names[] below, because one index serves both arrays.
    bool *days[] = {&item.WeeklyMondays, &item.WeeklyTuesdays,  &item.WeeklyWednesdays, &item.WeeklyThursdays,
                    &item.WeeklyFridays, &item.WeeklySaturdays, &item.WeeklySundays};
    static const char *names[] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
    // Clears the item's default days first, so the switches end up on just for the days named.
    for (bool *d : days)
        *d = false;
    const QStringList parts = text.toLower().split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &p : parts) {
        int i = 0;
        // Matches by prefix on the lower-cased text, so "Mon" and "monday" both switch on Monday,
        // while "mo" matches nothing and fails the whole list.
        while (i < 7 && !p.startsWith(QLatin1String(names[i])))
            ++i;
        if (i == 7)
            return false;
        *days[i] = true;
    }
    // An empty text or a lone comma leaves no parts and is refused, so a weekly item has at least
    // one day.
    return !parts.isEmpty();
}

bool setDestination(TTask &task, const QString &dest)
{
    if (!dest.startsWith(QLatin1String("ftp://"), Qt::CaseInsensitive)) {
        task.DestType = dtLocal;
        task.DestLocal = dest.endsWith(QLatin1Char('/')) ? dest : dest + QLatin1Char('/');
        return true;
    }
    const QUrl url(dest);
    if (!url.isValid() || url.host().isEmpty() || !url.password().isEmpty())
        return false; // a password on the command line would be seen by every user
    task.DestType = dtFtp;
    task.DestFTP.Address = url.host();
    task.DestFTP.Port = url.port(21);
    task.DestFTP.Login = url.userName().isEmpty() ? QStringLiteral("anonymous") : url.userName();
    task.DestFTP.Folder = url.path().isEmpty() ? QStringLiteral("/") : url.path();
    return true;
}

} // namespace

int RunCtlNew(const QStringList &args)
{
    if (args.isEmpty() || args.first().startsWith(QLatin1String("--")))
        return usage(QString());
    const QString name = args.first();
    QStringList sources;
    QString dest;
    TTaskAction action = taBackup;
    std::vector<TTaskScheduleItem> schedules;
    for (int i = 1; i < args.size(); ++i) {
        const QString &opt = args.at(i);
        // Takes the next word and moves i past it. At the end of the line it returns an empty
        // string, which the checks on each option's value or the final check for a destination
        // turn into a usage error.
        auto value = [&]() -> QString { return i + 1 < args.size() ? args.at(++i) : QString(); };
        if (opt == QLatin1String("--source")) {
            // Takes words up to the next one starting with "--", so one --source can name several
            // folders, and a repeated --source adds to the list.
            while (i + 1 < args.size() && !args.at(i + 1).startsWith(QLatin1String("--")))
                sources << args.at(++i);
        } else if (opt == QLatin1String("--dest")) {
            dest = value();
        } else if (opt == QLatin1String("--action")) {
            const QString a = value();
            if (a == QLatin1String("backup"))
                action = taBackup;
            else if (a == QLatin1String("sync"))
                action = taSynchronize;
            else if (a == QLatin1String("move"))
                action = taMove;
            else
                return usage(QStringLiteral("unknown action \"%1\"").arg(a));
        } else if (opt == QLatin1String("--daily")) {
            // Schedule options add up: "--daily 08:00 --daily 20:00" gives the task two items.
            TTaskScheduleItem item;
            item.Kind = skDaily;
            item.DailyUseStartTime = true;
            if (!parseTime(value(), &item.DailyStartTime))
                return usage(QStringLiteral("--daily needs a time HH:MM"));
            schedules.push_back(item);
        } else if (opt == QLatin1String("--weekly")) {
            TTaskScheduleItem item;
            item.Kind = skWeekly;
            item.WeeklyUseStartTime = true;
            // The order matters: value() moves along the arguments, so the days are read first and
            // the time after them.
            if (!parseDays(value(), item) || !parseTime(value(), &item.WeeklyStartTime))
                return usage(QStringLiteral("--weekly needs days (mon,tue,...) and a time HH:MM"));
            schedules.push_back(item);
        } else if (opt == QLatin1String("--every")) {
            bool ok = false;
            TTaskScheduleItem item;
            item.Kind = skMinutelly;
            item.MinutellyValue = value().toInt(&ok);
            // A missing or non-numeric value leaves ok false; 0 and negative intervals are refused
            // as well.
            if (!ok || item.MinutellyValue < 1)
                return usage(QStringLiteral("--every needs a number of minutes"));
            schedules.push_back(item);
        } else {
            return usage(QStringLiteral("unknown option %1").arg(opt));
        }
    }
    if (sources.isEmpty() || dest.isEmpty())
        return usage(QStringLiteral("a task needs --source and --dest"));

    // Opened after the option words are checked, so a mistake in them ends the command before the
    // store is touched.
    TCtlSession session;
    if (!session.IsOpen())
        return session.ExitCode();
    TTask *task = session.Data().CreateTask(QString());
    task->Name = name;
    task->TaskAction = action;
    // Source folders get a closing slash when they lack one, as a local destination does.
    for (const QString &s : sources)
        task->SourceFolders.push_back({s.endsWith(QLatin1Char('/')) ? s : s + QLatin1Char('/'), true, {}});
    // A refused address returns before Save() is called.
    if (!setDestination(*task, dest))
        return usage(
            QStringLiteral("the FTP address must be ftp://USER@HOST[:PORT]/PATH, without a password"));
    // Replaces any schedules the new task came with; without a schedule option the list is empty.
    task->Schedules = schedules;
    // The ID is printed after a successful save, so a script reading standard output gets no ID
    // for a task that was not stored.
    if (const int rc = session.Save())
        return rc;
    std::printf("%s\n", qPrintable(task->ID));
    return 0;
}
