// The real main window, offscreen, over a real store: group commands, task commands with their
// questions, the log following the selection, sorting, the exit question and the layout kept
// under "\Main".
#include "WindowTestSetup.h"
#include "backup/config/Constants.h"
#include "backup/config/SafeRegistry.h"
#include "backup/config/Settings.h"
#include "backup/execution/TaskLogger.h"
#include "backup/shell/BackupStartup.h"
#include "backup/shell/ProgramShell.h"
#include "backup/shell/ShellUi.h"
#include "backup/shell/gui/ConfirmExitDialog.h"
#include "backup/shell/gui/GroupsPanel.h"
#include "backup/shell/gui/LogModel.h"
#include "backup/shell/gui/LogPanel.h"
#include "backup/shell/gui/MainWindow.h"
#include "backup/shell/gui/MessageBoxes.h"
#include "backup/shell/gui/TaskListPanel.h"
#include "backup/shell/taskprop/gui/TaskPropertiesForm.h"
#include "backup/tasks/MainData.h"
#include "platform/RegistryStore.h"

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QPointer>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// Each test drives the window through its public commands and checks the outcome in the models,
// the command states, Settings() and the store. Questions that would block are answered in advance
// through the SetNext... calls, which therefore must come before the command that asks. One store
// and one Settings() serve all the tests, so init() rebuilds the starting state and cleanup()
// takes the objects down.
class TestMainWindow : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // The shell is built on the data and the UI object, and the window on all three, so these
    // members are created in this order and released in reverse.
    std::unique_ptr<TMainData> m_data;
    std::unique_ptr<TShellUi> m_ui;
    std::unique_ptr<TProgramShell> m_shell;
    std::unique_ptr<TMainWindow> m_win;

    // Only adds the task in memory; the caller saves. The task gets its own log settings with
    // logging on, so they don't depend on the global defaults.
    TTask *add(const QString &name, const QString &group)
    {
        TTask *t = m_data->CreateTask(group);
        t->Name = name;
        t->LogUseDefault = false;
        t->LogEnabled = true;
        return t;
    }

    // Matches the exact name and returns null if there is none. The pointer belongs to m_data and
    // must not be used after the task is deleted.
    TTask *byName(const QString &name) const
    {
        for (const auto &t : m_data->Tasks())
            if (t->Name == name)
                return t.get();
        return nullptr;
    }

private slots:
    void initTestCase() { StartProgramIn(m_dir); }

    void init()
    {
        // Sorting, view style and the exit question are kept in Settings(), so without this a test
        // would see what an earlier one chose.
        Settings().ResetToDefaults();
        Settings().StartupShutDownAtClose = false;
        {
            // Each test starts from the same three tasks.
            TMainData old;
            old.LoadAll();
            // Deleting the first task moves the next one to index 0, so the loop ends when the
            // list is empty.
            while (old.Count())
                old.DeleteTask(old.Task(0));
            // The emptied list must be saved too, as the store outlives each test.
            QVERIFY(old.SaveAll());
        }
        // Filled by hand rather than loaded. The first two tasks are added out of name order so
        // that sorting shows.
        m_data = std::make_unique<TMainData>();
        m_data->Groups = {QStringLiteral("Home"), QStringLiteral("Office")};
        add(QStringLiteral("beta docs"), QStringLiteral("Home"));
        add(QStringLiteral("Alpha photos"), QStringLiteral("Home"));
        add(QStringLiteral("office share"), QStringLiteral("Office"));
        QVERIFY(m_data->SaveAll());
        m_ui = std::make_unique<TShellUi>();
        m_shell = std::make_unique<TProgramShell>(*m_data, *m_ui);
        m_win = std::make_unique<TMainWindow>(*m_data, *m_shell, *m_ui);
    }

    // Takes the window down before the objects it was given by reference.
    // layoutRoundTripThroughTheStore() also calls this halfway through; Qt Test then calls it
    // again for the second set.
    void cleanup()
    {
        m_win.reset();
        m_shell.reset();
        m_ui.reset();
        m_data.reset();
    }

    void listFollowsGroupAndSelection()
    {
        // A new window starts on the root entry, which shows the tasks of all groups.
        QCOMPARE(m_win->SelectedGroup(), TMainData::AllTasksCaption());
        QCOMPARE(m_win->TaskModel()->rowCount(), 3);
        QVERIFY(!m_win->State(TCommand::TaskStart).enabled); // nothing selected
        QVERIFY(m_win->State(TCommand::GroupStart).enabled);
        QVERIFY(!m_win->State(TCommand::GroupRename).enabled); // root
        m_win->SelectGroup(QStringLiteral("Home"));
        QCOMPARE(m_win->TaskModel()->rowCount(), 2);
        // "Alpha photos" was added after "beta docs", so finding it in row 0 proves the sort.
        QCOMPARE(m_win->TaskModel()->TaskAt(0)->Name, QStringLiteral("Alpha photos")); // sorted by name
        QVERIFY(m_win->State(TCommand::GroupRename).enabled);
        QCOMPARE(m_win->StatusPanelTexts().value(0), QStringLiteral("2 Task(s)"));

        // Selecting a task switches the log view to its lines at once.
        TTask *beta = byName(QStringLiteral("beta docs"));
        TTask *alpha = byName(QStringLiteral("Alpha photos"));
        // Logged before beta is selected, so the line must come from the task's own logger when
        // the view switches.
        beta->Logger->Log(lkError, QStringLiteral("disk full"));
        m_win->SelectTask(beta);
        QCOMPARE(m_win->SelectedTask(), beta);
        QCOMPARE(m_win->LogPanel()->Model()->rowCount(), 1);
        QVERIFY(m_win->State(TCommand::TaskStart).enabled);
        QVERIFY(!m_win->State(TCommand::TaskStop).enabled);
        m_win->SelectTask(alpha);
        QCOMPARE(m_win->LogPanel()->Model()->rowCount(), 0);

        // A running task: Start off, Pause and Stop on (as the rules say; the flag is what
        // the list reads).
        alpha->Running = true;
        // The flag was set by hand and no run was started, so the command states are worked out
        // again by this call.
        m_win->CheckState();
        QVERIFY(!m_win->State(TCommand::TaskStart).enabled);
        QVERIFY(m_win->State(TCommand::TaskStop).enabled);
        QVERIFY(m_win->State(TCommand::GroupStop).enabled);
        QCOMPARE(m_win->StatusPanelTexts().value(1), QStringLiteral("1 Task(s) Running"));
        // Deleting it is refused.
        MessageBoxes::SetNextAnswer(QMessageBox::Ok);
        m_win->DeleteTask();
        QVERIFY(MessageBoxes::LastText().startsWith(QStringLiteral("You can't delete running Task.")));
        QCOMPARE(m_data->Count(), 3);
        alpha->Running = false;
        m_win->CheckState();
    }

    void headerClicksSortAndPersist()
    {
        // After the reset the list is sorted ascending by column 0. A click there turns the order
        // round, which brings "office share" to the top.
        m_win->ClickColumn(0); // the current column: reversed
        QVERIFY(!Settings().SortOrderAZ);
        QCOMPARE(m_win->TaskModel()->TaskAt(0)->Name, QStringLiteral("office share"));
        QVERIFY(m_win->State(TCommand::SortZA).checked);
        // The order was descending until now, so this also shows that a change of column goes back
        // to ascending.
        m_win->ClickColumn(1); // another column: ascending
        QCOMPARE(int(Settings().SortColumn), 1);
        QVERIFY(Settings().SortOrderAZ);
        QVERIFY(m_win->State(TCommand::ArrangeType).checked);
    }

    void viewStyles()
    {
        // Each style must reach both the saved setting and the list itself.
        for (int style = 0; style < 4; ++style) {
            m_win->SetViewStyle(style);
            QCOMPARE(int(Settings().ViewStyle), style);
            QCOMPARE(m_win->TaskList()->ViewStyle(), style);
        }
        // The loop ends on style 3, so that is the one ViewDetails stands for.
        QVERIFY(m_win->State(TCommand::ViewDetails).checked);
    }

    void groupCommands()
    {
        // New: a duplicate name is refused with the information box, nothing changes.
        TMainWindow::SetNextGroupName(QStringLiteral("Home"));
        MessageBoxes::SetNextAnswer(QMessageBox::Ok);
        m_win->NewGroup();
        QVERIFY(MessageBoxes::LastText().contains(
            QStringLiteral("A group with the name you specified already exists")));
        // Still the two groups from init().
        QCOMPARE(m_data->Groups.size(), 2);
        TMainWindow::SetNextGroupName(QStringLiteral("Servers"));
        m_win->NewGroup();
        // A new group goes to the end of the list; the groups aren't sorted.
        QCOMPARE(m_data->Groups,
                 (QStringList{QStringLiteral("Home"), QStringLiteral("Office"), QStringLiteral("Servers")}));

        // Rename carries the tasks along and keeps the group selected.
        m_win->SelectGroup(QStringLiteral("Home"));
        TMainWindow::SetNextGroupName(QStringLiteral("House"));
        m_win->RenameGroup();
        QCOMPARE(m_win->SelectedGroup(), QStringLiteral("House"));
        // Tasks refer to their group by name, so a rename has to rewrite that name in each of its
        // tasks or they would drop out of the group.
        QCOMPARE(byName(QStringLiteral("beta docs"))->BelongToGroup, QStringLiteral("House"));
        QCOMPARE(m_win->TaskModel()->rowCount(), 2);

        // Delete (after Yes) selects the group before it; its tasks stay under the root only.
        m_win->SelectGroup(QStringLiteral("Office"));
        // No comes first: all three groups must still be there before the same command is repeated
        // with Yes.
        MessageBoxes::SetNextAnswer(QMessageBox::No);
        m_win->DeleteGroup();
        QCOMPARE(m_data->Groups.size(), 3);
        MessageBoxes::SetNextAnswer(QMessageBox::Yes);
        m_win->DeleteGroup();
        QCOMPARE(m_data->Groups, (QStringList{QStringLiteral("House"), QStringLiteral("Servers")}));
        // The groups were House, Office, Servers. Deleting Office at index 1 selects index 0,
        // House.
        QCOMPARE(m_win->SelectedGroup(), QStringLiteral("House"));
        // Deleting a group leaves its tasks untouched, so the task still carries the name of a
        // group that no longer exists.
        QCOMPARE(byName(QStringLiteral("office share"))->BelongToGroup, QStringLiteral("Office"));

        // Dropping a task on a group moves it; on the root it leaves its group.
        m_win->MoveTaskToGroup(byName(QStringLiteral("office share"))->ID, QStringLiteral("Servers"));
        QCOMPARE(byName(QStringLiteral("office share"))->BelongToGroup, QStringLiteral("Servers"));
        m_win->MoveTaskToGroup(byName(QStringLiteral("office share"))->ID, QString());
        QCOMPARE(byName(QStringLiteral("office share"))->BelongToGroup, QString());

        // Everything was saved.
        TMainData again;
        // Loaded into a separate object, so a change that was made only in memory would fail here.
        again.LoadAll();
        QCOMPARE(again.Groups, (QStringList{QStringLiteral("House"), QStringLiteral("Servers")}));
    }

    void deleteAndDuplicateTasks()
    {
        m_win->SelectGroup(QStringLiteral("Home"));
        TTask *alpha = byName(QStringLiteral("Alpha photos"));
        m_win->SelectTask(alpha);
        m_win->DuplicateTask();
        TTask *copy = byName(QStringLiteral("Alpha photos duplicate"));
        QVERIFY(copy);
        // The copy needs an ID of its own, since tasks are looked up by ID, for example when one
        // is dropped on a group.
        QVERIFY(copy->ID != alpha->ID);
        QCOMPARE(copy->BelongToGroup, QStringLiteral("Home"));
        // The copy becomes the selected task, so the deletions below act on it and not on the
        // original.
        QCOMPARE(m_win->SelectedTask(), copy);

        // Delete asks; No keeps the task.
        MessageBoxes::SetNextAnswer(QMessageBox::No);
        m_win->DeleteTask();
        QCOMPARE(m_data->Count(), 4);
        // Yes removes it; the row before it becomes selected (rows: Alpha, Alpha duplicate, beta).
        MessageBoxes::SetNextAnswer(QMessageBox::Yes);
        m_win->DeleteTask();
        QCOMPARE(m_data->Count(), 3);
        QVERIFY(!byName(QStringLiteral("Alpha photos duplicate")));
        QCOMPARE(m_win->SelectedTask(), alpha);
        // The first row's deletion selects the row after it.
        MessageBoxes::SetNextAnswer(QMessageBox::Yes);
        m_win->DeleteTask();
        // The rows were Alpha and beta. Row 0 has no row before it, so the selection goes to beta.
        QCOMPARE(m_win->SelectedTask(), byName(QStringLiteral("beta docs")));
        TMainData again;
        again.LoadAll();
        // Three tasks plus one copy, less two deletions, leaves "beta docs" and "office share".
        QCOMPARE(again.Count(), 2);
    }

    // New and Properties open the task properties dialog: Cancel on a new task adds nothing,
    // OK on an existing one keeps it (and its name) as it was.
    void newAndEditOpenTheTaskDialog()
    {
        // Counts how often a form was handled, over both commands: one for NewTask and one more
        // for EditTask.
        int seen = 0;
        bool confirm = false;
        QStringList warnings;
        QTimer driver;
        QPointer<QWidget> last;
        // NewTask and EditTask return only when their dialog closes, so the dialog has to be
        // worked from a timer that fires inside its own event loop.
        connect(&driver, &QTimer::timeout, this, [&] {
            QWidget *top = QApplication::activeModalWidget();
            if (!top || top == last)
                return;
            // Each window is handled once while it stays on top. The QPointer turns null when the
            // window is destroyed, so a later dialog at the same address isn't taken for the old
            // one.
            last = top;
            // Act after this tick returns, so that a box the form opens gets its own ticks.
            QTimer::singleShot(0, this, [&, target = QPointer<QWidget>(top)] {
                if (auto *box = qobject_cast<QMessageBox *>(target.data())) {
                    // The text is kept so that the check after EditTask can print what the form
                    // objected to.
                    warnings << box->text();
                    box->accept();
                } else if (auto *form = qobject_cast<TTaskPropertiesForm *>(target.data())) {
                    ++seen;
                    // If OnOk brings up a box, the form comes to the top again afterwards. It is
                    // then cancelled, so the test fails on the recorded warnings instead of
                    // pressing OK over and over.
                    if (confirm && warnings.isEmpty())
                        form->OnOk();
                    else
                        form->reject();
                }
            });
        });
        driver.start(20);
        // confirm is still false, so the form is cancelled and the count stays at three.
        m_win->NewTask();
        QCOMPARE(seen, 1);
        QCOMPARE(m_data->Count(), 3);

        TTask *beta = byName(QStringLiteral("beta docs"));
        QVERIFY(beta);
        // Tasks made by add() have no folders. This one gets a source and a destination before its
        // form is confirmed.
        beta->SourceFolders = {TSourceFolder{m_dir.filePath(QStringLiteral("docs/")), true, {}}};
        beta->DestLocal = m_dir.filePath(QStringLiteral("backup/"));
        m_win->SelectTask(beta);
        confirm = true;
        m_win->EditTask();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
        // One form for each command. A form that came back after a warning would push this above
        // 2.
        QCOMPARE(seen, 2);
        QCOMPARE(m_data->Count(), 3);
        QVERIFY(byName(QStringLiteral("beta docs")));
    }

    void logCommands()
    {
        // Two of the three lines contain "copy", which gives the search one first match, one
        // further match and then none.
        TTask *beta = byName(QStringLiteral("beta docs"));
        for (const char *line : {"first copy", "second copy", "third"})
            beta->Logger->Log(lkFile, QString::fromLatin1(line));
        m_win->SelectTask(beta);
        TLogPanel *log = m_win->LogPanel();
        QCOMPARE(log->Model()->rowCount(), 3);
        // There is nothing to repeat until a first search has been made.
        QVERIFY(!m_win->State(TCommand::SearchAgain).enabled);
        QVERIFY(log->Search(QStringLiteral("copy"), true, false));
        QVERIFY(m_win->State(TCommand::SearchAgain).enabled);
        QVERIFY(log->SearchAgain());
        // Nothing after the second match: "Search finished." and the selection stays.
        MessageBoxes::SetNextAnswer(QMessageBox::Ok);
        QVERIFY(!log->SearchAgain());
        QCOMPARE(MessageBoxes::LastText(), QStringLiteral("Search finished."));
        // The failed search left the second match selected. Only the end is compared, because the
        // shown line has more in front of the text.
        QVERIFY(log->SelectedText().endsWith(QStringLiteral(": second copy")));
        log->View()->selectAll();
        log->CopySelected();
        // Three copied lines give two line breaks: they separate the lines and none follows the
        // last.
        QCOMPARE(QApplication::clipboard()->text().count(QLatin1Char('\n')), 2);
        const QString saved = m_dir.filePath(QStringLiteral("saved.log"));
        QVERIFY(log->SaveTo(saved));
        QFile f(saved);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Here each line, the last included, ends in CR LF. The file was opened without text mode,
        // so the bytes are counted as written.
        QCOMPARE(f.readAll().count("\r\n"), 3);
        MessageBoxes::SetNextAnswer(QMessageBox::Ok);
        // The folder doesn't exist, so saving fails: a box is shown, which the preset answer
        // closes, and the result is false.
        QVERIFY(!log->SaveTo(m_dir.filePath(QStringLiteral("no/such/folder/x.log"))));
        log->ClearAll();
        QCOMPARE(log->Model()->rowCount(), 0);
        // Clearing the panel empties the task's own log as well, not just the view of it.
        QVERIFY(beta->Logger->Items().isEmpty());
    }

    void exitQuestion()
    {
        Settings().StartupConfirmShutdown = false;
        QVERIFY(TConfirmExitDialog::Ask(nullptr)); // off: true at once
        Settings().StartupConfirmShutdown = true;
        // The first value is the answer and the second the "don't show again" box. With No the
        // ticked box must have no effect.
        TConfirmExitDialog::SetNextAnswer(false, true);
        QVERIFY(!TConfirmExitDialog::Ask(nullptr)); // No changes nothing
        QVERIFY(Settings().StartupConfirmShutdown);
        TConfirmExitDialog::SetNextAnswer(true, true);
        QVERIFY(TConfirmExitDialog::Ask(nullptr));
        // Yes together with the ticked box switches the question off for good.
        QVERIFY(!Settings().StartupConfirmShutdown); // the next exit asks nothing
        TConfirmExitDialog d;
        // A new dialog starts unticked, whatever was answered before.
        QVERIFY(!d.DontShowAgain());
        QCOMPARE(d.windowTitle(), QStringLiteral("Brackenhold Shutdown"));
    }

    void layoutRoundTripThroughTheStore()
    {
        m_win->resize(900, 640);
        m_win->show();
        // The window has to be really on screen before the splitter is set, so that its sizes are
        // those of a finished layout.
        QVERIFY(QTest::qWaitForWindowExposed(m_win.get()));
        m_win->SelectGroup(QStringLiteral("Office"));
        m_win->SelectTask(byName(QStringLiteral("office share")));
        m_win->SetPanelVisible(TCommand::ShowTips, false);
        // The two widths add up to the window's 900.
        m_win->findChild<QSplitter *>(QStringLiteral("GroupsSplitter"))->setSizes({230, 670});
        m_win->SaveAllSettings();
        QCOMPARE(Settings().CurrentGroup.get(), QStringLiteral("Office"));
        // Copied now, because cleanup() destroys the task it is read from.
        const QString id = byName(QStringLiteral("office share"))->ID;

        // A new window over the same store comes up the same way.
        cleanup();
        // Reads the settings from the store again, so the new window doesn't simply reuse the
        // values left in memory.
        LoadSettings();
        m_data = std::make_unique<TMainData>();
        // Unlike init(), this loads the tasks, so groups, tasks and selection all have to come
        // from the store.
        m_data->LoadAll();
        m_ui = std::make_unique<TShellUi>();
        m_shell = std::make_unique<TProgramShell>(*m_data, *m_ui);
        m_win = std::make_unique<TMainWindow>(*m_data, *m_shell, *m_ui);
        m_win->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_win.get()));
        QCOMPARE(m_win->SelectedGroup(), QStringLiteral("Office"));
        QVERIFY(m_win->SelectedTask());
        // Compared by ID, since the loaded task is a new object and the old pointer is no longer
        // valid.
        QCOMPARE(m_win->SelectedTask()->ID, id);
        // Only the tips panel was hidden; the log panel was left alone and must still be shown.
        QVERIFY(!m_win->State(TCommand::ShowTips).checked);
        QVERIFY(m_win->State(TCommand::ShowLog).checked);
        QCOMPARE(m_win->size(), QSize(900, 640));
        QCOMPARE(m_win->findChild<QSplitter *>(QStringLiteral("GroupsSplitter"))->sizes().value(0), 230);
    }
};

// Widgets need a QApplication, which this macro creates before the tests run.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
