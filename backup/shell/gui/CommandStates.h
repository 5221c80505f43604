#pragma once
// The enabling and ticking rules of the main window's commands, as a function of what is
// selected and of the settings, so that the rules can be checked without a window.

#include <QHash>

class TTask;
class TMainData;

enum class TCommand {
    TaskNew,
    TaskProperties,
    TaskDelete,
    TaskDuplicate,
    TaskStart,
    TaskPause,
    TaskStop,
    ViewSource,
    ViewDestination,
    ViewVersions,
    ViewDeleted,
    CreateShortcut,
    GroupStart,
    GroupPause,
    GroupStop,
    GroupNew,
    GroupReorder,
    GroupRename,
    GroupDelete,
    SearchAgain,
    GlobalSuspend,
    DisableScheduler,
    ShowToolBar,
    ShowGroups,
    ShowLog,
    ShowTips,
    ShowStatusBar,
    ViewLargeIcons,
    ViewSmallIcons,
    ViewList,
    ViewDetails,
    ArrangeName,
    ArrangeType,
    ArrangeLastRun,
    ArrangeNextRun,
    ArrangeSource,
    ArrangeDestination,
    SortAZ,
    SortZA,
};

struct TCommandState
{
    bool enabled = true;
    bool checked = false;
};

// What the window has selected and shows.
struct TSelection
{
    const TTask *task = nullptr;  // the task of the selected row
    bool taskSuspended = false;   // its worker is paused
    bool groupNode = false;       // a node of the groups tree is selected
    bool rootNode = false;        // ... and it is "All Tasks"
    int groupTasks = 0;           // tasks listed under the node
    bool groupHasIdle = false;    // one of them is not running
    bool groupAnyRunning = false; // one of them is running
    bool searchEntered = false;
    bool toolBar = true, groups = true, log = true, tips = true, statusBar = true;
};

// Fills the group fields of `sel` from the collection for the group `caption` (the "All
// Tasks" text for the root; empty for no node).
void FillGroupSelection(TSelection &sel, const TMainData &data, const QString &caption);

// Every command's state; view, sort and suspend ticks are read from Settings().
QHash<TCommand, TCommandState> ComputeCommandStates(const TSelection &sel);
