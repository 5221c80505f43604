/*
 * Derives which commands are enabled and ticked from a snapshot of the selection plus the
 * settings. FillGroupSelection turns a group caption into the snapshot's group fields by asking
 * the task collection. ComputeCommandStates then reads the snapshot and builds a fresh table on
 * each call, so the caller has to fill the group fields first and compute again after a change.
 */
#include "backup/shell/gui/CommandStates.h"

#include "backup/config/Settings.h"
#include "backup/tasks/MainData.h"

void FillGroupSelection(TSelection &sel, const TMainData &data, const QString &caption)
{
    sel.groupNode = !caption.isEmpty();
    sel.rootNode = sel.groupNode && caption == TMainData::AllTasksCaption();
    // An empty caption resets the count and the flags below, so values from an earlier selection
    // do not linger in `sel`.
    sel.groupTasks = sel.groupNode ? data.CountTasks(caption) : 0;
    sel.groupHasIdle = sel.groupNode && data.HasIdleTask(caption);
    sel.groupAnyRunning = sel.groupNode && data.AnyRunning(caption);
}

QHash<TCommand, TCommandState> ComputeCommandStates(const TSelection &sel)
{
    using C = TCommand;
    QHash<C, TCommandState> s;
    const bool task = sel.task != nullptr;
    // The null check comes first; without a task `running` is false and the task is not touched.
    const bool running = task && sel.task->Running;
    // A later call for the same command replaces its earlier state. Leaving out `checked` means
    // unticked.
    auto set = [&s](C c, bool enabled, bool checked = false) { s[c] = {enabled, checked}; };

    set(C::TaskNew, true);
    for (C c : {C::TaskProperties, C::TaskDelete, C::TaskDuplicate, C::ViewSource, C::ViewDestination,
                C::ViewVersions, C::ViewDeleted, C::CreateShortcut})
        set(c, task);
    set(C::TaskStart, task && !running);
    set(C::TaskPause, running, running && sel.taskSuspended);
    set(C::TaskStop, running);

    set(C::GroupStart, sel.groupNode && sel.groupTasks > 0 && sel.groupHasIdle);
    set(C::GroupPause, sel.groupNode && sel.groupAnyRunning);
    set(C::GroupStop, sel.groupNode && sel.groupAnyRunning);
    set(C::GroupNew, sel.groupNode);
    set(C::GroupReorder, sel.groupNode);
    set(C::GroupRename, sel.groupNode && !sel.rootNode);
    set(C::GroupDelete, sel.groupNode && !sel.rootNode);
    set(C::SearchAgain, sel.searchEntered);

    // The commands from here on stay enabled whatever is selected; just their ticks vary.
    const TSettings &st = Settings();
    set(C::GlobalSuspend, true, st.Suspend);
    set(C::DisableScheduler, true, st.DisableScheduler);
    set(C::ShowToolBar, true, sel.toolBar);
    set(C::ShowGroups, true, sel.groups);
    set(C::ShowLog, true, sel.log);
    set(C::ShowTips, true, sel.tips);
    set(C::ShowStatusBar, true, sel.statusBar);
    const int view = st.ViewStyle;
    set(C::ViewLargeIcons, true, view == 0);
    set(C::ViewSmallIcons, true, view == 1);
    set(C::ViewList, true, view == 2);
    set(C::ViewDetails, true, view == 3);
    const int col = st.SortColumn;
    const C arrange[] = {C::ArrangeName,    C::ArrangeType,   C::ArrangeLastRun,
                         C::ArrangeNextRun, C::ArrangeSource, C::ArrangeDestination};
    // The array's order has to match the numbers in SortColumn: 3 ticks ArrangeNextRun. A value
    // outside 0 to 5 ticks none of them.
    for (int i = 0; i < 6; ++i)
        set(arrange[i], true, col == i);
    set(C::SortAZ, true, st.SortOrderAZ);
    set(C::SortZA, true, !st.SortOrderAZ);
    return s;
}
