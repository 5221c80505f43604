#pragma once
// The rules of the task properties dialog that need no window: the archive name that follows
// the task name, the merge of a multiple-folder choice into the source list, and the run
// times the schedule editor previews.

#include <QList>
#include <QString>
#include <QStringList>

class TTask;
class TTaskScheduleItem;

class TTaskPropRules
{
public:
    // The archive name after the rule: `current` unchanged when it already ends in "." + ext
    // (compared without regard to case), else the task name with that extension (an extension
    // of the name is replaced).
    static QString ArchiveName(const QString &current, const QString &taskName, const QString &ext);
    // Drops every folder that lies inside another folder of the list (compared with a
    // trailing "/", case-sensitive); order is kept.
    static QStringList DropNestedFolders(const QStringList &folders);
    // Applies a multiple-folder choice to the task's source folders: nested folders dropped,
    // folders missing from the choice removed, new ones appended with `includeSubfolders`.
    static void MergeChosenFolders(TTask &task, const QStringList &chosen, bool includeSubfolders);
    // The next `count` run times of `item` when the task last ran at `lastRun` and then runs
    // at every time the item gives; stops early at the "never" sentinel.
    static QList<double> NextRuns(const TTaskScheduleItem &item, double lastRun, int count);
};
