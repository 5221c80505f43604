/*
 * Composes the status panel texts from the task data at the moment of the call and keeps no state.
 * A text that does not apply stays empty.
 */
#include "backup/shell/gui/StatusTexts.h"

#include "backup/tasks/MainData.h"
#include "common/Language.h"

QString TaskProgressText(const TTask &task)
{
    if (!task.Running)
        return {};
    const QString head =
        QStringLiteral("\"%1\" ").arg(task.Name)
        + LangStr(QStringLiteral("task progress"), QStringLiteral("strMainStatusTaskProgress"));
    const QString caption = task.CurrentFileCaption();
    const QString percent = task.ProgressPercentCaption();
    // Without a percentage the line ends in dots after the file caption instead of showing a
    // number.
    if (percent.isEmpty())
        return head + QStringLiteral(": %1...").arg(caption);
    // Both values go into one arg call, which replaces them in a single pass, so a file name that
    // contains "%2" is left as it is.
    return head + QStringLiteral(": %1: %2%").arg(caption, percent);
}

TStatusTexts StatusTexts(const TMainData &data, const QString &group, const TTask *selected)
{
    TStatusTexts t;
    if (!group.isEmpty()) {
        // The count goes in by replacing "%d", since QString::arg knows only markers such as %1.
        t.total = LangStr(QStringLiteral("%d Task(s)"), QStringLiteral("strMainStatusTotalTasks"))
                      .replace(QLatin1String("%d"), QString::number(data.CountTasks(group)));
        t.running = LangStr(QStringLiteral("%d Task(s) Running"), QStringLiteral("strMainStatusRunningTasks"))
                        .replace(QLatin1String("%d"), QString::number(data.CountRunning(group)));
    }
    if (selected)
        t.progress = TaskProgressText(*selected);
    return t;
}
