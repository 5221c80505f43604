/*
 * Runs the main window: signals from menus, toolbar and panels become changes to tasks, groups,
 * settings and layout. A typical command handler changes the data or the global settings,
 * refreshes the views and then saves. Refreshing flows from the group tree to the task list and on
 * to CheckState, which adopts the list's selection as m_selected and derives command states and
 * status texts from it. The CurrentGroup and CurrentProject settings carry a wanted selection into
 * a rebuild and are emptied once used. While m_checking is set, selection signals caused by the
 * window's own refreshes are ignored.
 */
#include "backup/shell/gui/MainWindow.h"

#include "backup/config/Constants.h"
#include "backup/config/SafeRegistry.h"
#include "backup/config/Settings.h"
#include "backup/execution/TaskLogger.h"
#include "backup/scheduling/EventStarts.h"
#include "backup/scheduling/Scheduler.h"
#include "backup/scheduling/TaskStart.h"
#include "backup/shell/LaunchProgram.h"
#include "backup/shell/ProgramShell.h"
#include "backup/shell/ShellUi.h"
#include "backup/shell/gui/ColumnSettingsDialog.h"
#include "backup/shell/gui/GroupOrderDialog.h"
#include "backup/shell/gui/GroupsPanel.h"
#include "backup/shell/gui/HelpOpener.h"
#include "backup/shell/gui/Icons.h"
#include "backup/shell/gui/LogDisplayDialog.h"
#include "backup/shell/gui/LogPanel.h"
#include "backup/shell/gui/MainActions.h"
#include "backup/shell/gui/MessageBoxes.h"
#include "backup/shell/gui/PendingDialogs.h"
#include "backup/shell/gui/StatusTexts.h"
#include "backup/shell/gui/TaskListPanel.h"
#include "backup/shell/gui/TipsPanel.h"
#include "backup/shell/gui/WindowLayout.h"
#include "backup/tasks/MainData.h"
#include "common/Language.h"
#include "common/gui/TranslateForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QResizeEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include <optional>

// A one-time answer that AskGroupName takes instead of showing its dialog. The optional tells
// "nothing prepared" from a prepared empty name, which acts like a cancelled dialog.
static std::optional<QString> g_nextGroupName;
static const char HomepageUrl[] = "https://www.zelvanto.com/brackenhold/";

TMainWindow::TMainWindow(TMainData &data, TProgramShell &shell, TShellUi &ui, QWidget *parent)
    : QMainWindow(parent)
    , m_data(data)
    , m_shell(shell)
    , m_ui(ui)
{
    setObjectName(QStringLiteral("TBrackenholdMainForm"));
    setWindowTitle(QStringLiteral("Brackenhold"));
    setWindowIcon(Icons::Program());
    // Must exist before BuildWidgets, which adds the log panel's entries to logMenu, and before
    // ConnectCommands, which looks up the actions.
    m_actions = new TMainActions(this);
    BuildWidgets();
    ConnectCommands();
    TranslateForm(this);
    // The size for a first start; ApplyStoredLayout replaces it when a usable geometry is stored.
    resize(1000, 680);
    ApplyWindowSettings();
    UpdateAll();
    // The stored layout is applied once, before the window is first shown.
    ApplyStoredLayout();
}

TMainWindow::~TMainWindow() = default;

// Nests the panels: the group tree stands left of a vertical splitter that holds the task list
// above the log, and the tips lie below both. The panels are created without a parent because the
// splitters and the layout adopt them, after which Qt deletes them with the window. The model is
// not a widget, so it gets the window as its parent explicitly.
void TMainWindow::BuildWidgets()
{
    m_model = new TTaskListModel(m_data, this);
    m_groups = new TGroupsPanel;
    m_tasks = new TTaskListPanel(m_model);
    m_log = new TLogPanel;
    m_tips = new TTipsPanel;
    m_actions->logMenu->addActions(m_log->MenuActions());

    m_vsplit = new QSplitter(Qt::Vertical);
    m_vsplit->setObjectName(QStringLiteral("LogSplitter"));
    m_vsplit->addWidget(m_tasks);
    m_vsplit->addWidget(m_log);
    // Dragging the handle cannot shrink a panel to nothing, so a panel disappears only by being
    // hidden, and isHidden stays a reliable answer to whether it is shown.
    m_vsplit->setChildrenCollapsible(false);
    m_vsplit->setStretchFactor(0, 1);
    m_log->setMinimumHeight(10);
    m_hsplit = new QSplitter(Qt::Horizontal);
    m_hsplit->setObjectName(QStringLiteral("GroupsSplitter"));
    m_hsplit->addWidget(m_groups);
    m_hsplit->addWidget(m_vsplit);
    m_hsplit->setChildrenCollapsible(false);
    m_hsplit->setStretchFactor(1, 1);
    m_groups->setMinimumWidth(4);
    // Starting sizes that add up to the default width of 1000; a stored panel width above 3
    // replaces them later.
    m_hsplit->setSizes({190, 810});
    m_vsplit->setSizes({330, 220});

    auto *central = new QWidget;
    auto *lay = new QVBoxLayout(central);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(m_hsplit, 1);
    lay->addWidget(m_tips);
    setCentralWidget(central);

    // Only the third label stretches and takes the remaining width; UpdateStatusBar sizes the
    // first two to their texts.
    for (int i = 0; i < 3; ++i) {
        m_status[i] = new QLabel;
        m_status[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i + 1));
        statusBar()->addWidget(m_status[i], i == 2 ? 1 : 0);
    }
}

void TMainWindow::ConnectCommands()
{
    using C = TCommand;
    // Cmd returns null for a command that has no action, so a command connected here needs one
    // made by TMainActions. Slots without a parameter simply drop the checked flag that triggered
    // carries.
    auto on = [this](C c, auto slot) { connect(m_actions->Cmd(c), &QAction::triggered, this, slot); };
    on(C::TaskNew, [this] { NewTask(); });
    on(C::TaskProperties, [this] { EditTask(); });
    on(C::TaskDuplicate, [this] { DuplicateTask(); });
    on(C::TaskDelete, [this] { DeleteTask(); });
    on(C::TaskStart, [this] { StartTask(); });
    on(C::TaskPause, [this] { PauseTask(); });
    on(C::TaskStop, [this] { StopTask(); });
    // The command is captured by value because the loop variable is gone by the time the slot
    // runs.
    for (C c : {C::ViewSource, C::ViewDestination, C::ViewVersions, C::ViewDeleted})
        on(c, [this, c] { ViewFolder(c); });
    on(C::CreateShortcut, [this] {
        if (m_selected)
            OfferTaskShortcut(this, *m_selected);
    });
    on(C::GroupStart, [this] { StartGroupCmd(); });
    on(C::GroupPause, [this] { PauseGroupCmd(); });
    on(C::GroupStop, [this] { StopGroupCmd(); });
    on(C::GroupNew, [this] { NewGroup(); });
    on(C::GroupRename, [this] { RenameGroup(); });
    on(C::GroupDelete, [this] { DeleteGroup(); });
    on(C::GroupReorder, [this] { ReorderGroups(); });
    on(C::SearchAgain, [this] { m_log->SearchAgain(); });
    on(C::GlobalSuspend, [this] { ToggleSuspend(); });
    on(C::DisableScheduler, [this] { ToggleDisableScheduler(); });
    // These commands need the checked flag, which is the action's new tick and thus the wanted
    // visibility, so they bypass the helper above.
    for (C c : {C::ShowToolBar, C::ShowGroups, C::ShowLog, C::ShowTips, C::ShowStatusBar})
        connect(m_actions->Cmd(c), &QAction::triggered, this, [this, c](bool on) { SetPanelVisible(c, on); });
    // The position in this array is the style number, 0 to 3, that SetViewStyle stores in the
    // settings. Changing the order would change the meaning of values already stored.
    const C views[] = {C::ViewLargeIcons, C::ViewSmallIcons, C::ViewList, C::ViewDetails};
    for (int i = 0; i < 4; ++i)
        on(views[i], [this, i] { SetViewStyle(i); });
    // The position is the model column, 0 to 5, so choosing an entry does the same as clicking
    // that column's header.
    const C arrange[] = {C::ArrangeName,    C::ArrangeType,   C::ArrangeLastRun,
                         C::ArrangeNextRun, C::ArrangeSource, C::ArrangeDestination};
    for (int i = 0; i < 6; ++i)
        on(arrange[i], [this, i] { ClickColumn(i); });
    on(C::SortAZ, [this] { SetSortOrder(true); });
    on(C::SortZA, [this] { SetSortOrder(false); });

    // Takes the same way out as closeEvent, so the shell decides in both cases what closing means.
    connect(m_actions->exit, &QAction::triggered, this, [this] { m_shell.Close(); });
    connect(m_actions->preferences, &QAction::triggered, this, [this] { EditPreferences(); });
    connect(m_actions->settingsMaintenance, &QAction::triggered, this,
            &TMainWindow::OpenSettingsMaintenanceWizard);
    connect(m_actions->archivers, &QAction::triggered, this, &TMainWindow::EditArchivers);
    connect(m_actions->columnSettings, &QAction::triggered, this, &TMainWindow::EditColumns);
    connect(m_actions->logDisplay, &QAction::triggered, this, &TMainWindow::EditLogDisplay);
    connect(m_actions->recover, &QAction::triggered, this,
            [this] { LaunchProgram(RecoveryProgramPath(), {}, &m_ui); });
    connect(m_actions->helpContents, &QAction::triggered, this,
            [this] { emit helpRequested(QString::fromLatin1(HelpOpener::ContentsTopic)); });
    connect(m_actions->helpSearch, &QAction::triggered, this,
            [this] { emit helpRequested(QString::fromLatin1(HelpOpener::IndexTopic)); });
    connect(m_actions->programGuide, &QAction::triggered, this,
            [this] { emit helpRequested(QString::fromLatin1(HelpOpener::QuickStartTopic)); });
    connect(m_actions->homepage, &QAction::triggered, this,
            [] { QDesktopServices::openUrl(QUrl(QString::fromLatin1(HomepageUrl))); });
    connect(m_actions->about, &QAction::triggered, this, &TMainWindow::aboutRequested);
    connect(m_actions->lastRunForward, &QAction::triggered, this, [this] { MoveLastRun(1); });
    connect(m_actions->lastRunBack, &QAction::triggered, this, [this] { MoveLastRun(-1); });

    connect(m_groups, &TGroupsPanel::groupChanged, this, &TMainWindow::UpdateListView);
    connect(m_groups, &TGroupsPanel::groupActivated, this, [this](const QString &group) {
        StartGroup(m_data, group, true);
        CheckState();
    });
    connect(m_groups, &TGroupsPanel::taskDropped, this, &TMainWindow::MoveTaskToGroup);
    connect(m_tasks, &TTaskListPanel::selectionChanged, this, &TMainWindow::SelectionChanged);
    // StartTask acts on m_selected and not on the task in the signal, so an activation counts only
    // when both are the same task.
    connect(m_tasks, &TTaskListPanel::taskActivated, this, [this](TTask *t) {
        if (t && t == m_selected)
            StartTask();
    });
    connect(m_tasks, &TTaskListPanel::headerClicked, this, &TMainWindow::ClickColumn);
    // Goes through SetPanelVisible rather than hiding the panel directly, so that the menu tick
    // and the stored layout follow.
    connect(m_log, &TLogPanel::hideRequested, this, [this] { SetPanelVisible(TCommand::ShowLog, false); });
    connect(m_log, &TLogPanel::optionsRequested, this, &TMainWindow::EditLogDisplay);
    connect(m_log, &TLogPanel::searchChanged, this, &TMainWindow::CheckState);
    connect(m_tips, &TTipsPanel::helpRequested, this, &TMainWindow::helpRequested);
}

// ---- rules ----

QString TMainWindow::SelectedGroup() const { return m_groups->SelectedCaption(); }

void TMainWindow::SelectGroup(const QString &caption) { m_groups->SelectCaption(caption); }

void TMainWindow::SelectTask(const TTask *task) { m_tasks->SelectRow(m_model->RowOf(task)); }

QAction *TMainWindow::Action(TCommand c) const { return m_actions->Cmd(c); }

// Reads the state back from the action itself; a command without an action yields a default
// TCommandState.
TCommandState TMainWindow::State(TCommand c) const
{
    const QAction *a = m_actions->Cmd(c);
    return a ? TCommandState{a->isEnabled(), a->isChecked()} : TCommandState{};
}

// A selection made by the user leads to CheckState. One made during UpdateListView, DeleteTask or
// CheckState itself is dropped, as m_checking is set there.
void TMainWindow::SelectionChanged()
{
    if (!m_checking)
        CheckState();
}

// Brings all that depends on the selection up to date: m_selected, the log, the command states,
// the rows and the status bar. It collects the facts in a TSelection and leaves the rules to
// ComputeCommandStates. Handlers call it after any change that could enable, disable or tick a
// command.
void TMainWindow::CheckState()
{
    // Keeps a selection signal raised during the refresh from entering this method again.
    m_checking = true;
    TTask *task = m_tasks->SelectedTask();
    if (task != m_selected) {
        m_selected = task;
        m_log->SetLogger(task ? task->Logger : nullptr);
    }
    TSelection sel;
    sel.task = task;
    // A running task whose state image index is 4 counts as suspended. PauseTask makes the same
    // test to choose between suspending and resuming, so the two must stay in step.
    sel.taskSuspended = task && task->Running && task->StateImageIndex() == 4;
    FillGroupSelection(sel, m_data, SelectedGroup());
    sel.searchEntered = m_log->HasSearchText();
    // isHidden is used instead of !isVisible because child widgets also count as not visible while
    // the window itself is not shown, as during construction. The ticks would then all be cleared.
    sel.toolBar = !m_actions->toolBar->isHidden();
    sel.groups = !m_groups->isHidden();
    sel.log = !m_log->isHidden();
    sel.tips = !m_tips->isHidden();
    sel.statusBar = !statusBar()->isHidden();
    m_actions->Apply(ComputeCommandStates(sel));
    // The log panel keeps this action itself, so it is enabled separately from those of
    // TMainActions.
    m_log->SearchAgainAction()->setEnabled(sel.searchEntered);
    m_model->RefreshRows();
    UpdateStatusBar();
    m_checking = false;
}

// Rebuilds the rows for the selected group and selects a task by ID, since row numbers may shift.
// An ID in CurrentProject wins over the task selected so far: DuplicateTask, for example, stores
// the copy's ID there, and the copy ends up selected.
void TMainWindow::UpdateListView()
{
    QString id = Settings().CurrentProject.get();
    // The selected task may be gone (a reload of the store replaces tasks): look before use.
    if (m_selected && m_data.IndexOf(m_selected) < 0)
        m_selected = nullptr;
    if (id.isEmpty() && m_selected)
        id = m_selected->ID;
    // Rebuilding and selecting can both raise selection signals. They are held back so that
    // CheckState runs once, at the end, on the finished list.
    m_checking = true;
    m_model->Rebuild(SelectedGroup());
    m_tasks->SelectRow(m_model->RowOfId(id));
    m_checking = false;
    if (!m_widthsFitted && m_model->rowCount() > 0) {
        // The first rows shown widen the columns that cannot hold their dates and names.
        m_widthsFitted = true;
        m_tasks->WidenColumnsToContents();
    }
    // The request is spent here; StoreWindowSettings fills it again from the selection when the
    // settings are saved.
    Settings().CurrentProject = QString();
    CheckState();
}

// Chooses the node to select in three steps: the group wanted in CurrentGroup, else the one
// selected now, else the node for all tasks. The current selection has to be read before Rebuild
// replaces the nodes.
void TMainWindow::UpdateTreeView()
{
    QString group = Settings().CurrentGroup.get();
    if (group.isEmpty())
        group = SelectedGroup();
    if (group.isEmpty())
        group = TMainData::AllTasksCaption();
    m_groups->Rebuild(m_data.Groups, group);
    Settings().CurrentGroup = QString();
}

// The third panel shows the hint of the menu entry under the pointer while there is one, and the
// progress otherwise. The first two panels get a minimum width of their text plus 20 pixels, so a
// text 90 pixels wide asks for 110.
void TMainWindow::UpdateStatusBar()
{
    const TStatusTexts t = StatusTexts(m_data, SelectedGroup(), m_selected);
    const QString texts[3] = {t.total, t.running, m_hint.isEmpty() ? t.progress : m_hint};
    for (int i = 0; i < 3; ++i) {
        m_status[i]->setText(texts[i]);
        if (i < 2)
            m_status[i]->setMinimumWidth(m_status[i]->fontMetrics().horizontalAdvance(texts[i]) + 20);
    }
}

QStringList TMainWindow::StatusPanelTexts() const
{
    return {m_status[0]->text(), m_status[1]->text(), m_status[2]->text()};
}

void TMainWindow::UpdateAll()
{
    // Rebuilding the tree selects a node, which rebuilds the list and checks the state.
    UpdateTreeView();
}

// Pushes the settings into the widgets and saves nothing, so it can be called whenever the
// settings have changed as a whole: at the start, after the preferences dialog and after a
// restore.
void TMainWindow::ApplyWindowSettings()
{
    const TSettings &s = Settings();
    m_tasks->SetViewStyle(s.ViewStyle);
    // A stored column outside 0 to 5 is pulled to the nearest end, so a 9 sorts by column 5. The
    // model and the header indicator must then get the same pair of values.
    m_sort = {qBound(0, int(s.SortColumn), 5), bool(s.SortOrderAZ)};
    m_model->SortRows(m_sort.column, m_sort.az);
    m_tasks->SetSortIndicator(m_sort.column, m_sort.az);
    m_tasks->ApplyColumnOrder();
    m_log->ApplySettings();
    m_ui.ApplyTrayIconVisibility();
}

// The window's state is collected first, so that the shell's save includes it. If the save fails,
// the user sees the error and the change stays in effect in the running program.
void TMainWindow::SaveAllSettings()
{
    StoreWindowSettings();
    QString error;
    if (!m_shell.SaveAllSettings(&error))
        MessageBoxes::Error(this, error);
}

// The layout goes straight to the registry through TWindowLayout, while view style, group and task
// are only put into Settings() and wait there for the shell's save.
void TMainWindow::StoreWindowSettings()
{
    TWindowLayout l;
    l.showCmd = isMaximized()   ? TWindowLayout::ShowMaximized
                : isMinimized() ? TWindowLayout::ShowMinimized
                                : TWindowLayout::ShowNormal;
    // The size of a maximized or minimized window is of no use as its normal size, so the size it
    // would be restored to is taken, with the current geometry as the fallback.
    l.normal = isMaximized() || isMinimized() ? normalGeometry() : geometry();
    if (!l.normal.isValid())
        l.normal = geometry();
    l.groupsPanelVisible = !m_groups->isHidden();
    l.toolbarVisible = !m_actions->toolBar->isHidden();
    l.logPanelVisible = !m_log->isHidden();
    l.tipsPanelVisible = !m_tips->isHidden();
    l.statusBarVisible = !statusBar()->isHidden();
    const QList<int> h = m_hsplit->sizes(), v = m_vsplit->sizes();
    // A splitter reports 0 for a hidden child. Taking the panel's own width instead keeps its last
    // size for when it is shown again; the log height below is treated alike.
    l.groupsPanelWidth = h.value(0) > 0 ? h.value(0) : m_groups->width();
    l.logPanelHeight = v.value(1) > 0 ? v.value(1) : m_log->height();
    TSafeRegistry reg;
    l.Write(reg);
    m_tasks->StoreColumnWidths();
    m_log->StoreColumnWidths();
    Settings().ViewStyle = uint8_t(m_tasks->ViewStyle());
    Settings().CurrentGroup = SelectedGroup();
    Settings().CurrentProject = m_selected ? m_selected->ID : QString();
}

// Puts back what StoreWindowSettings wrote. With no stored layout it returns early and the
// defaults stay. The geometry comes first and the visibility second, because the splitter sizes
// are computed from both.
void TMainWindow::ApplyStoredLayout()
{
    m_layoutApplied = true;
    TSafeRegistry reg;
    TWindowLayout l;
    if (!l.Read(reg))
        return;
    // Both sides must exceed 100 pixels, so a stored 100 by 600 is ignored and the present
    // geometry kept.
    if (l.normal.isValid() && l.normal.width() > 100 && l.normal.height() > 100)
        setGeometry(l.normal);
    // Set after the normal geometry, so that leaving the maximized state returns to that size. A
    // window stored as minimized comes back in its normal state.
    if (l.showCmd == TWindowLayout::ShowMaximized)
        setWindowState(windowState() | Qt::WindowMaximized);
    m_groups->setVisible(l.groupsPanelVisible);
    m_actions->toolBar->setVisible(l.toolbarVisible);
    m_log->setVisible(l.logPanelVisible);
    m_tips->setVisible(l.tipsPanelVisible);
    statusBar()->setVisible(l.statusBarVisible);
    // Widths up to 3 are taken as not usable. With a window 1000 wide and a stored width of 190
    // the split is 190 to 810; the right part never gets less than 10.
    if (l.groupsPanelWidth > 3) {
        const int total = width();
        m_hsplit->setSizes({l.groupsPanelWidth, qMax(10, total - l.groupsPanelWidth)});
    }
    // The height left for the splitter is estimated from size hints, as the real heights are not
    // settled before the window is shown. With a window height of 680, a top of 60, a bottom area
    // of 50 and a stored log height of 220 within the limit, the list gets 350.
    if (l.logPanelHeight > 3) {
        int top = menuBar()->sizeHint().height();
        if (!m_actions->toolBar->isHidden())
            top += m_actions->toolBar->sizeHint().height();
        const int logH =
            qMin(l.logPanelHeight, TWindowLayout::MaxLogHeight(height(), top, BottomAreaHeight()));
        m_vsplit->setSizes({qMax(10, height() - top - BottomAreaHeight() - logH), logH});
    }
    ApplyWindowSettings();
    CheckState();
}

// Height of the tips and the status bar together, counting a hidden one as 0. ApplyStoredLayout
// must therefore set their visibility before it calls this.
int TMainWindow::BottomAreaHeight() const
{
    int h = m_tips->isHidden() ? 0 : m_tips->sizeHint().height();
    if (!statusBar()->isHidden())
        h += statusBar()->sizeHint().height();
    return h;
}

// ---- task commands ----

void TMainWindow::NewTask()
{
    const QString group = m_groups->RootSelected() ? QString() : SelectedGroup();
    // The task joins the data before the dialog opens, so the dialog edits the real object and a
    // cancelled dialog has to remove it again. The list is rebuilt only after acceptance.
    TTask *t = m_data.CreateTask(group);
    if (!OpenNewTaskDialog(this, *t)) {
        m_data.DeleteTask(t);
        return;
    }
    // Stored before the rebuild so that the new task becomes the selected one.
    Settings().CurrentProject = t->ID;
    UpdateListView();
    m_data.RegisterTaskHotKeys();
    CheckSchedules(m_data);
    // Asked only after CheckSchedules, and only if the task has neither run nor is running at that
    // point.
    if (t->LastRun == 0 && !t->Running
        && MessageBoxes::Confirm(this,
                                 LangStr(QStringLiteral("New Task created. Do you want to run it right now?"),
                                         QStringLiteral("strTaskPropNewTaskCreatedRunNow"))))
        Start(*t, true);
    CheckState();
    SaveAllSettings();
}

void TMainWindow::EditPreferences(const QString &page)
{
    if (!OpenPreferencesDialog(this, page))
        return;
    // The dialog saved the settings; what they govern in the running program follows now.
    m_shell.EventStarts().MainWindowHotKeysActivate();
    ApplyWindowSettings();
    CheckState();
}

void TMainWindow::EditTask()
{
    if (!m_selected)
        return;
    if (OpenTaskPropertiesDialog(this, *m_selected)) {
        UpdateListView();
        // The edit may have changed the task's hot key, so the registrations are renewed.
        m_data.RegisterTaskHotKeys();
        SaveAllSettings();
    }
}

void TMainWindow::DuplicateTask()
{
    if (!m_selected)
        return;
    // The copy goes through the temporary edit key, as the properties dialog's copies do, so
    // that it carries exactly what a save writes.
    TSafeRegistry reg;
    const QString key = QString::fromLatin1(RegTempKey);
    // Values left under the key from an earlier use would otherwise mix with those of the copy.
    // The key is deleted again once the copy is loaded.
    reg.DeleteKey(key);
    if (!m_selected->SaveToRegistry(reg, key)) {
        MessageBoxes::Error(this, QStringLiteral("The task could not be copied."));
        return;
    }
    auto copy = std::make_unique<TTask>();
    copy->LoadFromRegistry(reg, key);
    reg.DeleteKey(key);
    // Rows, CurrentProject and FindById tell tasks apart by ID, so the copy needs one of its own.
    copy->GenerateId();
    copy->Name = LangStr(QStringLiteral("%s duplicate"), QStringLiteral("strTaskDuplicate"))
                     .replace(QLatin1String("%s"), m_selected->Name);
    // Cleared so that the copy does not compete with the original for the same key combination.
    copy->HotKey = 0;
    copy->LastRun = m_selected->LastRun;
    // Ownership passes to the data here and the local pointer is empty afterwards, so only the
    // returned pointer may be used.
    TTask *added = m_data.AddTask(std::move(copy));
    Settings().CurrentProject = added->ID;
    UpdateListView();
    SaveAllSettings();
}

void TMainWindow::DeleteTask()
{
    TTask *t = m_selected;
    if (!t)
        return;
    if (t->Running) {
        MessageBoxes::Error(
            this, LangStr(QStringLiteral("You can't delete running Task. Please wait while Task done "
                                         "working and then try again."),
                          QStringLiteral("strMainTaskCantDeleteRunning")));
        return;
    }
    const QString text = LangStr(QStringLiteral("Do you really want to delete this task (%s) from the list?"),
                                 QStringLiteral("strMainTaskDeleteConfirmation"))
                             .replace(QLatin1String("%s"), t->Name);
    // MayChangeTask comes first, so a refusal there spares the user the confirmation.
    if (!MayChangeTask(this, *t) || !MessageBoxes::Confirm(this, text))
        return;
    // Chooses the task to select afterwards while the row still exists: the one above, or the one
    // below for the first row. Deleting row 3 selects row 2, and deleting row 0 selects the former
    // row 1. Only the ID is kept, and it stays empty when there is no neighbour.
    const int row = m_model->RowOf(t);
    const TTask *next = m_model->TaskAt(row == 0 ? 1 : row - 1);
    const QString nextId = next ? next->ID : QString();
    // No view may keep the task once it is gone.
    m_checking = true;
    m_model->Rebuild(QString());
    m_checking = false;
    m_selected = nullptr;
    // The log panel was given the logger of this task, so it has to let go of it before the task
    // is deleted.
    m_log->SetLogger(nullptr);
    m_data.DeleteTask(t);
    Settings().CurrentProject = nextId;
    UpdateListView();
    m_data.RegisterTaskHotKeys();
    SaveAllSettings();
}

void TMainWindow::StartTask()
{
    if (m_selected && !m_selected->Running)
        Start(*m_selected, true);
    CheckState();
}

void TMainWindow::PauseTask()
{
    if (m_selected && m_selected->Running)
        SetSuspended(*m_selected, m_selected->StateImageIndex() != 4);
    CheckState();
}

void TMainWindow::StopTask()
{
    if (!m_selected || !m_selected->Running)
        return;
    const QString text =
        LangStr(QStringLiteral("This may cause some or all of the Source files not be copied to "
                               "Destination. Do you really want to abort \"%s\" Task work?"),
                QStringLiteral("strMainTaskBackupAbortConfirmation"))
            .replace(QLatin1String("%s"), m_selected->Name);
    // The task may finish while the question is open, so the selection and the running state are
    // tested again before stopping.
    if (MessageBoxes::WarnQuestion(this, text) && m_selected && m_selected->Running)
        Stop(*m_selected);
    CheckState();
}

// Viewing the source opens each source folder, whatever the destination type. The other three
// commands work only for a local destination; for other types the list stays empty and nothing
// opens. Empty paths are skipped.
void TMainWindow::ViewFolder(TCommand which)
{
    const TTask *t = m_selected;
    if (!t)
        return;
    QStringList folders;
    if (which == TCommand::ViewSource) {
        for (int i = 0; i < t->SourceFolderCount(); ++i)
            folders << t->SourceFolderPath(i);
    } else if (t->DestType == dtLocal) {
        folders << (which == TCommand::ViewDestination ? t->DestFolder(-1)
                    : which == TCommand::ViewVersions  ? t->VersionsArchiveFolder()
                                                       : t->DeletedArchiveFolder());
    }
    for (const QString &f : folders)
        if (!f.isEmpty())
            LaunchProgram(f, {}, &m_ui);
}

void TMainWindow::MoveLastRun(int days)
{
    // A LastRun of 0 stands for a task that has not run, as in NewTask, so there is no date to
    // move.
    if (!m_selected || m_selected->LastRun == 0)
        return;
    m_selected->LastRun += days;
    UpdateListView();
    SaveAllSettings();
}

// ---- groups ----

void TMainWindow::SetNextGroupName(const QString &name) { g_nextGroupName = name; }

// Returns true only with a name that is not empty after trimming. *name may be overwritten even
// when the result is false, so callers must go by the result.
bool TMainWindow::AskGroupName(const QString &initial, QString *name)
{
    if (g_nextGroupName) {
        *name = g_nextGroupName->trimmed();
        g_nextGroupName.reset();
        return !name->isEmpty();
    }
    bool ok = false;
    *name = QInputDialog::getText(this, QStringLiteral("Group Properties"), QStringLiteral("Group &name:"),
                                  QLineEdit::Normal, initial, &ok)
                .trimmed();
    return ok && !name->isEmpty();
}

void TMainWindow::NewGroup()
{
    QString name;
    if (!AskGroupName(LangStr(QStringLiteral("New Group"), QStringLiteral("strNewGroup")), &name))
        return;
    // AddGroup answers with the reason for a refusal; an empty text means the group was added.
    // RenameGroup works the same way.
    const QString refusal = m_data.AddGroup(name);
    if (!refusal.isEmpty()) {
        MessageBoxes::Information(this, refusal);
        return;
    }
    UpdateTreeView();
    SaveAllSettings();
}

void TMainWindow::RenameGroup()
{
    // The root node is not a group of its own, so it can be neither renamed nor, below, deleted.
    if (m_groups->RootSelected() || SelectedGroup().isEmpty())
        return;
    const QString old = SelectedGroup();
    QString name;
    if (!AskGroupName(old, &name) || name == old)
        return;
    const QString refusal = m_data.RenameGroup(old, name);
    if (!refusal.isEmpty()) {
        MessageBoxes::Information(this, refusal);
        return;
    }
    // Until the rebuild the tree still shows the old caption, which UpdateTreeView would otherwise
    // look for in vain.
    Settings().CurrentGroup = name;
    UpdateAll();
    SaveAllSettings();
}

void TMainWindow::DeleteGroup()
{
    if (m_groups->RootSelected() || SelectedGroup().isEmpty())
        return;
    const QString name = SelectedGroup();
    if (!MessageBoxes::Confirm(this, TMainData::DeleteGroupConfirmation(name)))
        return;
    // DeleteGroup returns the group to select next, which the rebuild then picks up from the
    // setting.
    Settings().CurrentGroup = m_data.DeleteGroup(name);
    UpdateAll();
    SaveAllSettings();
}

void TMainWindow::ReorderGroups()
{
    TGroupOrderDialog d(m_data.Groups, this);
    // When the data reports that the order was not changed, the refresh and the save are skipped,
    // just as after a cancelled dialog.
    if (d.exec() != QDialog::Accepted || !m_data.ReorderGroups(d.Order()))
        return;
    UpdateTreeView();
    SaveAllSettings();
}

void TMainWindow::StartGroupCmd()
{
    StartGroup(m_data, SelectedGroup(), true);
    CheckState();
}

void TMainWindow::PauseGroupCmd()
{
    PauseGroup(m_data, SelectedGroup());
    CheckState();
}

void TMainWindow::StopGroupCmd()
{
    // Taken once before the question, so that the group named in the text is the one that gets
    // stopped.
    const QString group = SelectedGroup();
    const QString text =
        LangStr(QStringLiteral("This may cause some or all of the Source files not be copied to "
                               "Destination. Do you really want to abort work of the whole \"%s\" "
                               "Tasks Group?"),
                QStringLiteral("strMainGroupBackupAbortConfirmation"))
            .replace(QLatin1String("%s"), group);
    if (MessageBoxes::WarnQuestion(this, text))
        StopGroup(m_data, group);
    CheckState();
}

void TMainWindow::MoveTaskToGroup(const QString &taskId, const QString &group)
{
    // The drop names the task by ID; one that is no longer found is ignored.
    TTask *t = m_data.FindById(taskId);
    if (!t)
        return;
    t->BelongToGroup = group;
    UpdateListView();
    SaveAllSettings();
}

// ---- view ----

void TMainWindow::ClickColumn(int column)
{
    // Columns outside 0 to 5 are pulled into that range before m_sort works out the new column and
    // direction. Settings, model and header indicator then all receive the same pair.
    m_sort.Click(qBound(0, column, 5));
    Settings().SortColumn = m_sort.column;
    Settings().SortOrderAZ = m_sort.az;
    m_model->SortRows(m_sort.column, m_sort.az);
    m_tasks->SetSortIndicator(m_sort.column, m_sort.az);
    CheckState();
    SaveAllSettings();
}

// Changes the direction only; the sort column stays as it was.
void TMainWindow::SetSortOrder(bool az)
{
    m_sort.az = az;
    Settings().SortOrderAZ = az;
    m_model->SortRows(m_sort.column, az);
    m_tasks->SetSortIndicator(m_sort.column, az);
    CheckState();
    SaveAllSettings();
}

void TMainWindow::SetViewStyle(int style)
{
    Settings().ViewStyle = uint8_t(qBound(0, style, 3));
    m_tasks->SetViewStyle(style);
    if (m_selected)
        SelectTask(m_selected);
    CheckState();
    SaveAllSettings();
}

void TMainWindow::ToggleSuspend()
{
    // ApplyGlobalSuspend is not told the new value in its arguments, so the setting is flipped
    // before the call.
    Settings().Suspend = !Settings().Suspend;
    ApplyGlobalSuspend(m_data);
    CheckState();
    SaveAllSettings();
}

void TMainWindow::ToggleDisableScheduler()
{
    Settings().DisableScheduler = !Settings().DisableScheduler;
    CheckState();
    SaveAllSettings();
}

// Handles the five panel commands; any other command returns without a refresh or a save.
// CheckState then reads the real visibility back into the ticks, and the save stores it with the
// layout.
void TMainWindow::SetPanelVisible(TCommand panel, bool visible)
{
    switch (panel) {
    case TCommand::ShowToolBar: m_actions->toolBar->setVisible(visible); break;
    case TCommand::ShowGroups: m_groups->setVisible(visible); break;
    case TCommand::ShowLog: m_log->setVisible(visible); break;
    case TCommand::ShowTips: m_tips->setVisible(visible); break;
    case TCommand::ShowStatusBar: statusBar()->setVisible(visible); break;
    default: return;
    }
    CheckState();
    SaveAllSettings();
}

// ---- events ----

void TMainWindow::closeEvent(QCloseEvent *event)
{
    // The shell decides: hide into the notification area, or confirm and end the program.
    event->ignore();
    m_shell.Close();
}

void TMainWindow::showEvent(QShowEvent *event)
{
    // Column widths fitted during construction were measured before the window was shown, so the
    // first show asks for a new fit. If the list is still empty, the fit waits for the first rows.
    if (!m_shownOnce) {
        m_shownOnce = true;
        m_widthsFitted = false;
        UpdateListView();
    }
    QMainWindow::showEvent(event);
}

void TMainWindow::changeEvent(QEvent *event)
{
    // The event arrives both on gaining and on losing activation, so isActiveWindow picks out the
    // gain. No new tip appears while a modal dialog is open.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()
        && QApplication::activeModalWidget() == nullptr)
        m_tips->NextTip();
    QMainWindow::changeEvent(event);
}

void TMainWindow::resizeEvent(QResizeEvent *event)
{
    const int oldH = event->oldSize().height(), newH = event->size().height();
    QMainWindow::resizeEvent(event);
    // The first resize has no valid old height and is skipped, as are changes of width alone and a
    // hidden log. The new log height comes from the old and new window heights, and the list gets
    // the rest: with parts adding up to 600 and a result of 240, the split is 360 to 240.
    if (oldH > 0 && newH != oldH && !m_log->isHidden()) {
        const QList<int> v = m_vsplit->sizes();
        const int logH = TWindowLayout::ScaledLogHeight(v.value(1), oldH, newH);
        const int total = v.value(0) + v.value(1);
        if (total > logH)
            m_vsplit->setSizes({total - logH, logH});
    }
}

bool TMainWindow::event(QEvent *event)
{
    // By default a status tip becomes a temporary message that covers the status labels. Keeping
    // it in m_hint and ending the event here confines it to the third panel, and the empty tip
    // sent when the pointer leaves brings the progress back.
    if (event->type() == QEvent::StatusTip) {
        m_hint = static_cast<QStatusTipEvent *>(event)->tip();
        UpdateStatusBar();
        return true;
    }
    return QMainWindow::event(event);
}

// ---- settings dialogs ----

void TMainWindow::EditColumns()
{
    // Captions are read by model column, so their order does not depend on how the user has
    // arranged the columns in the view.
    QStringList captions;
    for (int c = 0; c < m_model->columnCount(); ++c)
        captions << m_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    TColumnSettingsDialog dialog(captions, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_tasks->ApplyColumnOrder();
    SaveAllSettings();
}

void TMainWindow::EditLogDisplay()
{
    TLogDisplayDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_log->ApplySettings();
    SaveAllSettings();
}

void TMainWindow::EditArchivers()
{
    if (OpenArchiversDialog(this))
        SaveAllSettings();
}

void TMainWindow::OpenSettingsMaintenanceWizard()
{
    if (OpenSettingsMaintenance(this, m_data, m_shell))
        ApplyRestoredSettings();
}

// Repeats the constructor's later steps on the living window after the settings were replaced.
// ApplyWindowSettings is called here as well because ApplyStoredLayout returns before its own call
// when no layout is stored. UpdateAll comes last and rebuilds the tree and the list from the
// restored data.
void TMainWindow::ApplyRestoredSettings()
{
    TranslateForm(this);
    ApplyStoredLayout();
    ApplyWindowSettings();
    UpdateAll();
}
