#pragma once
// The main window: groups tree, task list, the selected task's log, tips and status bar, with
// the menus and toolbar whose states CheckState keeps. Every command that changes tasks,
// groups, the view or settings ends with SaveAllSettings.

#include "backup/shell/gui/CommandStates.h"
#include "backup/shell/gui/TaskListModel.h"

#include <QMainWindow>

class QLabel;
class QSplitter;
class TGroupsPanel;
class TLogPanel;
class TMainActions;
class TMainData;
class TProgramShell;
class TShellUi;
class TTask;
class TTaskListPanel;
class TTipsPanel;

class TMainWindow : public QMainWindow
{
    Q_OBJECT
public:
    TMainWindow(TMainData &data, TProgramShell &shell, TShellUi &ui, QWidget *parent = nullptr);
    ~TMainWindow() override;

    // ---- the window's rules ----
    void CheckState();
    void UpdateListView();
    void UpdateTreeView();
    void UpdateStatusBar();
    void UpdateAll();
    void ApplyWindowSettings();
    // Saves the layout and the window's settings, then everything (TProgramShell).
    void SaveAllSettings();
    // Copies the layout into "\Main" and CurrentGroup / CurrentProject into the settings.
    void StoreWindowSettings();
    // Applies the layout stored under "\Main" (when it exists).
    void ApplyStoredLayout();

    // ---- selection ----
    TTask *SelectedTask() const { return m_selected; }
    QString SelectedGroup() const;
    void SelectGroup(const QString &caption);
    void SelectTask(const TTask *task);
    TCommandState State(TCommand c) const;
    QAction *Action(TCommand c) const;

    // ---- commands ----
    void NewTask();
    void EditTask();
    // Options > Preferences (on `page` when given), then applies what the saved settings govern.
    void EditPreferences(const QString &page = QString());
    void DuplicateTask();
    void DeleteTask();
    void StartTask();
    void PauseTask();
    void StopTask();
    void ViewFolder(TCommand which);
    void NewGroup();
    void RenameGroup();
    void DeleteGroup();
    void ReorderGroups();
    void StartGroupCmd();
    void PauseGroupCmd();
    void StopGroupCmd();
    void MoveTaskToGroup(const QString &taskId, const QString &group);
    void ClickColumn(int column);
    void SetSortOrder(bool az);
    void SetViewStyle(int style);
    void ToggleSuspend();
    void ToggleDisableScheduler();
    void MoveLastRun(int days);
    void SetPanelVisible(TCommand panel, bool visible);
    void EditColumns();
    void EditLogDisplay();
    void EditArchivers();
    void OpenSettingsMaintenanceWizard();
    // After a restore: the restored layout, view settings, language, groups and tasks.
    void ApplyRestoredSettings();

    // Tests answer the next group-name dialog in advance (an empty text cancels it).
    static void SetNextGroupName(const QString &name);

    // ---- parts, for the window program and tests ----
    TTaskListModel *TaskModel() const { return m_model; }
    TTaskListPanel *TaskList() const { return m_tasks; }
    TGroupsPanel *GroupsPanel() const { return m_groups; }
    TLogPanel *LogPanel() const { return m_log; }
    TTipsPanel *TipsPanel() const { return m_tips; }
    TMainActions *Actions() const { return m_actions; }
    QStringList StatusPanelTexts() const;

signals:
    void aboutRequested();
    void helpRequested(const QString &topic);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void BuildWidgets();
    void ConnectCommands();
    void SelectionChanged();
    bool AskGroupName(const QString &initial, QString *name);
    int BottomAreaHeight() const;

    TMainData &m_data;
    TProgramShell &m_shell;
    TShellUi &m_ui;
    TTaskListModel *m_model = nullptr;
    TGroupsPanel *m_groups = nullptr;
    TTaskListPanel *m_tasks = nullptr;
    TLogPanel *m_log = nullptr;
    TTipsPanel *m_tips = nullptr;
    TMainActions *m_actions = nullptr;
    QSplitter *m_hsplit = nullptr;
    QSplitter *m_vsplit = nullptr;
    QLabel *m_status[3] = {};
    TTask *m_selected = nullptr;
    TSortRule m_sort;
    QString m_hint;
    bool m_layoutApplied = false;
    bool m_shownOnce = false;
    bool m_widthsFitted = false;
    bool m_checking = false;
};
