#pragma once
// The command that starts a task from outside the program (crontab entries, desktop
// shortcuts): the brackenhold program with "/RunTaskById=" and the task's ID, on the settings
// store this program uses. A start while an instance runs hands the command over to it.

#include <QString>
#include <QStringList>

struct TTaskStartCommand
{
    QString program;       // absolute path of brackenhold
    QString workingFolder; // the program's folder, with a trailing "/"
    QStringList arguments;
};

// `headless` for starts without a session (cron): no window is opened when no instance runs.
TTaskStartCommand TaskStartCommand(const QString &taskId, bool exitWhenIdle, bool headless);

// The brackenhold program beside the running one (brackenhold itself, or brackenholdctl).
QString BrackenholdProgramPath();
