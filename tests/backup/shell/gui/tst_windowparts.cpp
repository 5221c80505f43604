// The main window's rules that need no window: command enabling, sorting, log colours and
// search, tips, the splash date, status texts and the layout kept under "\Main".
#include "WindowTestSetup.h"
#include "backup/config/Constants.h"
#include "backup/config/SafeRegistry.h"
#include "backup/config/Settings.h"
#include "backup/execution/TaskLogger.h"
#include "backup/shell/BackupStartup.h"
#include "backup/shell/gui/AboutBox.h"
#include "backup/shell/gui/CommandStates.h"
#include "backup/shell/gui/LogColors.h"
#include "backup/shell/gui/LogModel.h"
#include "backup/shell/gui/SplashWindow.h"
#include "backup/shell/gui/StatusTexts.h"
#include "backup/shell/gui/TaskListModel.h"
#include "backup/shell/gui/TipsPanel.h"
#include "backup/shell/gui/TrayIcon.h"
#include "backup/shell/gui/WindowLayout.h"
#include "backup/tasks/MainData.h"
#include "common/DateTimeUtils.h"
#include "platform/RegistryStore.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using C = TCommand;
// addColumn and QFETCH handle a TCommand through its metatype. The macro specialises a Qt
// template, so it has to stand at global scope and before the first use.
Q_DECLARE_METATYPE(TCommand)

class TestWindowParts : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    // m_dir is a member so that the folder outlives the whole run: the store path and the state
    // folder set here point into it for the tests that follow.
    void initTestCase() { StartProgramIn(m_dir); }

    // ---- command enabling: selections x task states ----
    void commandStates_data()
    {
        // The numbers are a shorthand which commandStates() turns into a TSelection; the last two
        // columns are the expected result.
        QTest::addColumn<int>("selection"); // 0 nothing, 1 idle task, 2 running task, 3 paused task
        QTest::addColumn<int>("node");      // 0 none, 1 root, 2 group
        QTest::addColumn<TCommand>("command");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("checked");
        const struct
        {
            const char *name;
            int selection, node;
            C command;
            bool enabled, checked;
        } rows[] = {
            {"new task without selection", 0, 0, C::TaskNew, true, false},
            {"properties needs a task", 0, 1, C::TaskProperties, false, false},
            {"properties on idle task", 1, 1, C::TaskProperties, true, false},
            {"delete on running task stays enabled", 2, 1, C::TaskDelete, true, false},
            {"start on idle task", 1, 1, C::TaskStart, true, false},
            {"start on running task", 2, 1, C::TaskStart, false, false},
            {"pause on idle task", 1, 1, C::TaskPause, false, false},
            {"pause on running task", 2, 1, C::TaskPause, true, false},
            {"pause ticked when paused", 3, 1, C::TaskPause, true, true},
            {"stop on idle task", 1, 1, C::TaskStop, false, false},
            {"stop on running task", 2, 1, C::TaskStop, true, false},
            {"view source needs a task", 0, 1, C::ViewSource, false, false},
            {"shortcut on a task", 1, 1, C::CreateShortcut, true, false},
            {"start group without node", 1, 0, C::GroupStart, false, false},
            {"start group with idle task", 1, 1, C::GroupStart, true, false},
            {"start group all running", 2, 1, C::GroupStart, false, false},
            {"stop group idle", 1, 1, C::GroupStop, false, false},
            {"stop group running", 2, 1, C::GroupStop, true, false},
            {"pause group running", 2, 2, C::GroupPause, true, false},
            {"new group needs a node", 0, 0, C::GroupNew, false, false},
            {"new group on root", 0, 1, C::GroupNew, true, false},
            {"reorder on root", 0, 1, C::GroupReorder, true, false},
            {"rename root refused", 0, 1, C::GroupRename, false, false},
            {"rename group", 0, 2, C::GroupRename, true, false},
            {"delete root refused", 0, 1, C::GroupDelete, false, false},
            {"delete group", 0, 2, C::GroupDelete, true, false},
        };
        // The values have to be streamed in the order and with the types of the addColumn calls
        // above.
        for (const auto &r : rows)
            QTest::newRow(r.name) << r.selection << r.node << r.command << r.enabled << r.checked;
    }

    // Builds the TSelection by hand from the row's numbers, so the rules are checked without a
    // window or a task list.
    void commandStates()
    {
        QFETCH(int, selection);
        QFETCH(int, node);
        QFETCH(TCommand, command);
        QFETCH(bool, enabled);
        QFETCH(bool, checked);
        TTask task;
        // A paused task is a running one too: selection 3 gives Running here and taskSuspended
        // below, which is why its row expects Pause both enabled and ticked.
        task.Running = selection >= 2;
        TSelection sel;
        sel.task = selection ? &task : nullptr;
        sel.taskSuspended = selection == 3;
        // The root counts as a group node as well: node 1 sets both flags, node 2 this one alone.
        // So "new group on root" is enabled while "rename root refused" is not.
        sel.groupNode = node != 0;
        sel.rootNode = node == 1;
        // The group holds the selected task (and only it).
        sel.groupTasks = sel.groupNode ? 1 : 0;
        // With selection 2 and node 1 the only task runs: groupHasIdle is false and
        // groupAnyRunning true, so Start Group is off and Stop Group on. With selection 0 the task
        // is idle, and a node still counts as having an idle task.
        sel.groupHasIdle = sel.groupNode && !task.Running;
        sel.groupAnyRunning = sel.groupNode && task.Running;
        const TCommandState s = ComputeCommandStates(sel).value(command);
        QCOMPARE(s.enabled, enabled);
        QCOMPARE(s.checked, checked);
    }

    // Settings() is shared by the tests of this program, so the values changed here are reset on
    // the last line; the colour tests further down expect defaults.
    void ticksFollowSettings()
    {
        // View style 1 has to tick Small Icons and sort column 2 Last Run, the same column number
        // the task list uses for that heading.
        Settings().ViewStyle = 1;
        Settings().SortColumn = 2;
        Settings().SortOrderAZ = false;
        Settings().Suspend = true;
        TSelection sel;
        // A selection without an entered search text leaves Search Again disabled; setting the
        // flag alone enables it further down. The tool bar flag is left at its default, which
        // ticks its command.
        sel.searchEntered = false;
        sel.log = false;
        auto s = ComputeCommandStates(sel);
        QVERIFY(s[C::ViewSmallIcons].checked && !s[C::ViewDetails].checked);
        QVERIFY(s[C::ArrangeLastRun].checked && !s[C::ArrangeName].checked);
        QVERIFY(s[C::SortZA].checked && !s[C::SortAZ].checked);
        QVERIFY(s[C::GlobalSuspend].checked && s[C::GlobalSuspend].enabled);
        QVERIFY(!s[C::ShowLog].checked && s[C::ShowToolBar].checked);
        QVERIFY(!s[C::SearchAgain].enabled);
        sel.searchEntered = true;
        QVERIFY(ComputeCommandStates(sel)[C::SearchAgain].enabled);
        Settings().ResetToDefaults();
    }

    // ---- sorting ----
    void sortClicks()
    {
        TSortRule r; // column 0 ascending
        r.Click(0);
        QVERIFY(!r.az); // the current column reverses
        r.Click(0);
        QVERIFY(r.az);
        // Leaves column 0 descending, so that the click on column 3 shows the order being set to
        // ascending and not merely kept.
        r.Click(0);
        r.Click(3); // another column sorts ascending, whatever the order was
        QCOMPARE(r.column, 3);
        QVERIFY(r.az);
    }

    void sortComparesDisplayedText()
    {
        TMainData data;
        TTask *a = data.CreateTask(QString());
        TTask *b = data.CreateTask(QString());
        TTask *c = data.CreateTask(QString());
        a->Name = QStringLiteral("beta");
        b->Name = QStringLiteral("Alpha");
        c->Name = QStringLiteral("gamma");
        // Dates compare as their texts: "1 ..." sorts before "9 ..." although it is later.
        a->LastRun = EncodeDate(2026, 3, 9);
        b->LastRun = EncodeDate(2026, 3, 10);
        // The zero date is shown as a word, which takes part in the sort like any other text.
        c->LastRun = 0; // "Never"
        TTaskListModel m(data);
        m.Rebuild(TMainData::AllTasksCaption());
        // Rebuild fills the rows first; SortRows then puts them in order, here by name: Alpha,
        // beta, gamma.
        m.SortRows(0, true);
        QCOMPARE(m.TaskAt(0), b); // case does not count
        QCOMPARE(m.TaskAt(2), c);
        m.SortRows(0, false);
        QCOMPARE(m.TaskAt(0), c);
        // As texts, "10 ..." comes before "9 ...", because "1" is less than "9", although 9 March
        // is the earlier day.
        m.SortRows(2, true);
        QCOMPARE(TTaskListModel::CellText(*m.TaskAt(0), 2).left(2), QStringLiteral("10"));
        // "Never" begins with a letter and so sorts after the dates, which begin with a digit; by
        // value, 0 would have come first.
        QCOMPARE(m.TaskAt(2), c);
        QCOMPARE(m.headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Last Run"));
        QCOMPARE(m.columnCount(), 6);
    }

    void listShowsGroupOrAll()
    {
        TMainData data;
        data.Groups << QStringLiteral("Home");
        TTask *home = data.CreateTask(QStringLiteral("Home"));
        // The group named here is not in data.Groups, so no group node would list this task; it
        // has to stay reachable under the All Tasks caption.
        TTask *orphan = data.CreateTask(QStringLiteral("Deleted Group"));
        TTaskListModel m(data);
        m.Rebuild(QStringLiteral("Home"));
        QCOMPARE(m.rowCount(), 1);
        QCOMPARE(m.TaskAt(0), home);
        m.Rebuild(TMainData::AllTasksCaption());
        QCOMPARE(m.rowCount(), 2);
        // Just the presence of the task is checked, not its position.
        QVERIFY(m.RowOf(orphan) >= 0);
        m.Rebuild(QString()); // no node selected: no rows
        QCOMPARE(m.rowCount(), 0);
    }

    // ---- log colours ----
    void logColours_data()
    {
        // The kind is kept as an int so that a row can also carry 200, which the table uses as an
        // unknown kind.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("fg");
        QTest::addColumn<QColor>("bg");
        // Defaults, stored as 0x00BBGGRR.
        QTest::newRow("started: summary")
            << int(lkTaskStarted) << QString() << QColor(0, 0, 0) << QColor(0xCC, 0xCC, 0xE6);
        QTest::newRow("info: summary")
            << int(lkInfo) << QString() << QColor(0, 0, 0) << QColor(0xCC, 0xCC, 0xE6);
        QTest::newRow("skipped") << int(lkSkipped) << QString() << QColor(0, 0, 0)
                                 << QColor(0xFF, 0xFF, 0xBF);
        QTest::newRow("warning") << int(lkWarning) << QString() << QColor(0, 0, 0)
                                 << QColor(0xFF, 0xCA, 0xCA);
        QTest::newRow("error") << int(lkError) << QString() << QColor(0, 0, 0) << QColor(0xFF, 0x75, 0x75);
        QTest::newRow("ftp sent") << int(lkFtp) << QStringLiteral("STOR a") << QColor(0xBF, 0xBF, 0xBF)
                                  << QColor(Qt::white);
        QTest::newRow("ftp received")
            << int(lkFtp) << QStringLiteral("\u00ab 226 ok") << QColor(0x7F, 0x7F, 0x7F) << QColor(Qt::white);
        QTest::newRow("console") << int(lkConsole) << QString() << QColor(0x80, 0, 0x80) << QColor(Qt::white);
        // A default-constructed QColor is invalid, which here means that no colour is given for
        // the row.
        QTest::newRow("unknown kind: defaults") << 200 << QString() << QColor() << QColor();
    }

    // The expected values hold while the colour settings have their defaults. The lowest stored
    // byte is red: 0x00E6CCCC gives QColor(0xCC, 0xCC, 0xE6).
    void logColours()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(QColor, fg);
        QFETCH(QColor, bg);
        const TLogRowColors c = LogRowColors(TLogKind(kind), text);
        QCOMPARE(c.foreground, fg);
        QCOMPARE(c.background, bg);
    }

    void systemColourIsThePalettes()
    {
        // The files rows' default background is the system window colour.
        QCOMPARE(ColorFromStored(0xFF000005), QGuiApplication::palette().color(QPalette::Base));
        QCOMPARE(LogRowColors(lkFile, QString()).background,
                 QGuiApplication::palette().color(QPalette::Base));
    }

    // ---- log search ----
    void logSearch()
    {
        TMainData data;
        TTask *t = data.CreateTask(QString());
        t->LogEnabled = true;
        t->LogUseDefault = false;
        t->LogIncludeSummary = t->LogIncludeFiles = t->LogIncludeWarnings = t->LogIncludeErrors = true;
        for (const char *line : {"Copy alpha", "copy BETA", "Skip gamma", "Copy beta again"})
            t->Logger->Log(lkFile, QString::fromLatin1(line));
        TLogModel m;
        // SetLogger takes over the lines already logged, so the four rows are there without a
        // Sync.
        m.SetLogger(t->Logger);
        QCOMPARE(m.rowCount(), 4);
        // The arguments are the text, the row to start from, downwards or not, and match case. The
        // start row itself is not searched: from -1 the search begins at row 0 and finds row 1,
        // from row 1 it goes on to row 3.
        QCOMPARE(m.Find(QStringLiteral("beta"), -1, true, false), 1);
        QCOMPARE(m.Find(QStringLiteral("beta"), 1, true, false), 3);
        QCOMPARE(m.Find(QStringLiteral("beta"), 1, true, true), 3);  // match case skips "BETA"
        QCOMPARE(m.Find(QStringLiteral("BETA"), 1, true, true), -1); // nothing after row 1: no wrap
        // Going up from row 3 passes "copy BETA" in row 1, since its small c does not match, and
        // ends at row 0.
        QCOMPARE(m.Find(QStringLiteral("Copy"), 3, false, true), 0); // upwards
        // Upwards, -1 means starting from the last row.
        QCOMPARE(m.Find(QStringLiteral("gamma"), -1, false, false), 2);
        // An empty search text finds nothing; it does not match every row.
        QCOMPARE(m.Find(QString(), -1, true, false), -1);
        // The view takes new lines at its refresh; a cleared log empties it.
        t->Logger->Log(lkError, QStringLiteral("late line"));
        // The model keeps its row count until Sync, even though the logger already holds a fifth
        // line.
        QCOMPARE(m.rowCount(), 4);
        QVERIFY(m.Sync());
        QCOMPARE(m.rowCount(), 5);
        QVERIFY(m.CopyText(4).endsWith(QStringLiteral(": ERROR: late line"))
                || m.CopyText(4).endsWith(QStringLiteral(": late line")));
        t->Logger->Clear();
        QVERIFY(m.Sync());
        QCOMPARE(m.rowCount(), 0);
    }

    // The view follows lines dropped from the front as well as new ones: after each refresh
    // every row shows the line it should, and a row still shown keeps its line.
    void logViewFollowsDroppedLines_data()
    {
        // What happens between two refreshes: a run of n lines, -n more lines of the current run,
        // 0 for Clear All.
        QTest::addColumn<QList<int>>("runs");
        // Before these steps the test has logged two runs of four lines and refreshed the view
        // once, so each row starts from the same eight logged lines.
        QTest::newRow("lines added") << QList<int>{-3};
        QTest::newRow("fewer dropped than shown") << QList<int>{4};
        QTest::newRow("more dropped than shown") << QList<int>{4, 4, 4, 4};
        QTest::newRow("dropped and cleared") << QList<int>{4, 0, 4, 4};
        QTest::newRow("cleared, then fewer lines") << QList<int>{0, 2};
        QTest::newRow("a long run cut") << QList<int>{-10, 2};
    }
    void logViewFollowsDroppedLines()
    {
        // Keeps its own list of every line ever logged and compares the model with it, before and
        // after a refresh that takes in all steps of the row at once.
        QFETCH(QList<int>, runs);
        TMainData data;
        TTask *t = data.CreateTask(QString());
        t->LogEnabled = true;
        t->LogUseDefault = false;
        t->LogIncludeSummary = t->LogIncludeFiles = true;
        t->Logger->SetEarlierRunsKept(6);
        // Never shortened, not even by Clear, so a line's index here is its number since the
        // logger began. Items().dropped() has to count cleared lines too for check() to find the
        // right text.
        QStringList logged;
        auto logRun = [&](int lines) {
            // A positive count begins a run with a start line, which is one of the n; a negative
            // one adds that many file lines without a start. logRun(4) gives one start line and
            // three copied ones.
            if (lines > 0) {
                t->Logger->Log(lkTaskStarted, QString());
                logged << QStringLiteral("Task started.");
            }
            for (int i = lines > 0 ? 1 : 0; i < std::abs(lines); ++i) {
                // The number in the text is the line's own index in the list, so a row showing its
                // neighbour's line is noticed. The first run gives 1 to 3, the second 5 to 7.
                logged << QStringLiteral("Copied %1 \u00e4").arg(logged.size());
                t->Logger->Log(lkFile, logged.last());
            }
        };
        TLogModel m;
        // Watches the model's signals and reports inconsistent row insertions or removals as test
        // failures. It is created before SetLogger so that the first filling is watched too.
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        m.SetLogger(t->Logger);
        auto check = [&] {
            const TLogLines &lines = t->Logger->Items();
            QCOMPARE(m.rowCount(), lines.size());
            for (int r = 0; r < m.rowCount(); ++r) {
                // Row r shows the line with number dropped() + r: once two lines are gone from the
                // front, row 0 has to show logged[2].
                QCOMPARE(m.data(m.index(r, 4), Qt::DisplayRole).toString(), logged[lines.dropped() + r]);
                // Column 1 counts the rows from 1, so the numbers of rows that stay change when
                // lines go from the front.
                QCOMPARE(m.data(m.index(r, 1), Qt::DisplayRole).toInt(), r + 1);
            }
        };
        logRun(4);
        logRun(4);
        QVERIFY(m.Sync());
        check();
        // A persistent index moves with its row only if the model announces its removals and
        // insertions properly; it becomes invalid when the row itself is removed.
        const QPersistentModelIndex kept = m.index(m.rowCount() - 1, 4);
        const QString keptText = kept.data().toString();
        // The line's number since the logger began, which stays the same when earlier lines are
        // dropped. Eight lines were logged, so the last one is number 7.
        const qint64 keptLine = t->Logger->Items().dropped() + kept.row();
        QStringList shown;
        for (int r = 0; r < m.rowCount(); ++r)
            shown << m.data(m.index(r, 4), Qt::DisplayRole).toString();
        // No Sync between the steps: drops, clears and new lines pile up, and the model has to
        // work them out in one refresh.
        for (const int lines : runs) {
            if (lines == 0)
                t->Logger->Clear();
            else
                logRun(lines);
        }
        // Until the refresh a row shows its line, or nothing once the line is gone.
        for (int r = 0; r < m.rowCount(); ++r) {
            // The model still has its old rows here while the logger has moved on, so a row must
            // find its line by number and not by its present place in the logger.
            const QVariant text = m.data(m.index(r, 4), Qt::DisplayRole);
            QVERIFY(!text.isValid() || text.toString() == shown[r]);
        }
        QVERIFY(m.Sync());
        check();
        QCOMPARE(kept.isValid(), keptLine >= t->Logger->Items().dropped());
        if (kept.isValid())
            QCOMPARE(kept.data().toString(), keptText);
        // With nothing logged since the last refresh, Sync reports no change.
        QVERIFY(!m.Sync());
    }

    // ---- tips ----
    void tips()
    {
        QCOMPARE(TTipsPanel::Tips().size(), 40);
        QVERIFY(TTipsPanel::Tips().last().startsWith(QStringLiteral("Last Tip:")));
        // A tip may begin with a help page's path, ended by the first space; TipTopic returns that
        // path and TipText what follows it.
        QCOMPARE(TTipsPanel::TipTopic(QStringLiteral("/files/taskgroups.html Groups keep order.")),
                 QStringLiteral("/files/taskgroups.html"));
        QCOMPARE(TTipsPanel::TipText(QStringLiteral("/files/taskgroups.html Groups keep order.")),
                 QStringLiteral("Groups keep order."));
        QCOMPARE(TTipsPanel::TipTopic(QStringLiteral("No topic here")), QString());
        TTipsPanel panel;
        // With 40 tips, index 39 is the last, so the next step has to wrap.
        panel.ShowTip(39);
        panel.NextTip(); // wraps to the first
        QCOMPARE(panel.Current(), 0);
        // Moving to another tip also records it in the settings.
        QCOMPARE(int(Settings().LastTip), 0);
        QVERIFY(panel.MoreHelpEnabled());
        panel.PreviousTip(); // and back to the last
        QCOMPARE(panel.Current(), 39);
        // The last tip begins with "Last Tip:" and not with a path, so it has no help page to
        // open; the first tip has one.
        QVERIFY(!panel.MoreHelpEnabled());
        // Every topic a tip names is a page we ship.
        for (const QString &tip : TTipsPanel::Tips()) {
            const QString topic = TTipsPanel::TipTopic(tip);
            // Tips without a topic are passed over. A topic brings its own leading slash, so it is
            // appended to the help folder directly.
            if (!topic.isEmpty())
                QVERIFY2(QFile::exists(QStringLiteral(BH_SOURCE_DIR "/share/brackenhold/help") + topic),
                         qPrintable(topic));
        }
    }

    // ---- splash ----
    void splashDates_data()
    {
        // The picture is shown from 16 December to 15 January, both included. The rows stand on
        // each side of both limits, and the span crosses the end of a year.
        QTest::addColumn<QDate>("day");
        QTest::addColumn<bool>("newYear");
        QTest::newRow("15 December") << QDate(2026, 12, 15) << false;
        QTest::newRow("16 December") << QDate(2026, 12, 16) << true;
        QTest::newRow("31 December") << QDate(2026, 12, 31) << true;
        QTest::newRow("1 January") << QDate(2027, 1, 1) << true;
        QTest::newRow("15 January") << QDate(2027, 1, 15) << true;
        QTest::newRow("16 January") << QDate(2027, 1, 16) << false;
        QTest::newRow("summer") << QDate(2027, 7, 1) << false;
    }

    void splashDates()
    {
        QFETCH(QDate, day);
        QFETCH(bool, newYear);
        // The day is passed in, so the result does not depend on the date the test runs.
        QCOMPARE(TSplashWindow::NewYearPicture(day), newYear);
    }

    // The tray menu's entries in their order, Pause all Tasks ticked by Suspend. With
    // BH_SHOT_DIR set, the menu, splash and About window are saved there as pictures.
    void trayMenuSplashAndAbout()
    {
        // Set before the tray icon is made, to show that a new menu takes the state from the
        // settings; a later change reaches it through UpdateState.
        Settings().Suspend = true;
        TTrayIcon tray;
        QStringList texts;
        for (QAction *a : tray.Menu()->actions())
            texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
        QCOMPARE(texts, (QStringList{QStringLiteral("&Show"), QStringLiteral("&Hide"), QStringLiteral("-"),
                                     QStringLiteral("&Pause all Tasks"), QStringLiteral("-"),
                                     QStringLiteral("&Help Contents"), QStringLiteral("About Brackenhold..."),
                                     QStringLiteral("-"), QStringLiteral("Exit")}));
        QVERIFY(tray.suspend->isChecked());
        QVERIFY(tray.show->font().bold());
        Settings().Suspend = false;
        tray.UpdateState();
        QVERIFY(!tray.suspend->isChecked());

        // A day inside the New Year span, so the window made for it has to show that picture.
        TSplashWindow splash(QDate(2026, 12, 20));
        QVERIFY(splash.ShowsNewYear());
        TAboutBox about;
        QVERIFY(TAboutBox::VersionLine().startsWith(QStringLiteral("Version: ")));
        QVERIFY(TAboutBox::VersionLine().contains(QStringLiteral(" (Build: ")));
        // The libraries with the versions they report while the program runs.
        auto *libraries = about.findChild<QTreeWidget *>(QStringLiteral("librariesTable"));
        QVERIFY(libraries);
        QStringList names;
        for (int i = 0; i < libraries->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *row = libraries->topLevelItem(i);
            names << row->text(0);
            QVERIFY2(!row->text(1).isEmpty() && !row->text(2).isEmpty(), qPrintable(row->text(0)));
            // qVersion() gives the version of the Qt library in use at run time, not the one the
            // test was compiled against.
            if (row->text(0) == QLatin1String("Qt"))
                QCOMPARE(row->text(1), QString::fromLatin1(qVersion()));
            // Loaded for the About box: "8.1.2", "1.7.3".
            if (row->text(0) == QLatin1String("libcurl") || row->text(0) == QLatin1String("libzip"))
                QVERIFY2(row->text(1).front().isDigit(), qPrintable(row->text(1)));
        }
        // Only the presence of these names is required; their order and further rows are left
        // open.
        for (const char *name : {"Qt", "SQLite", "libsodium", "libcurl", "libzip"})
            QVERIFY2(names.contains(QLatin1String(name)), name);
        const QString shots = qEnvironmentVariable("BH_SHOT_DIR");
        if (!shots.isEmpty()) {
            // The menu was never shown, so it is given its size before it is drawn into a picture;
            // grab() works without showing the widget.
            tray.Menu()->adjustSize();
            tray.Menu()->grab().save(shots + QStringLiteral("/traymenu.png"));
            splash.grab().save(shots + QStringLiteral("/splash.png"));
            about.adjustSize();
            about.grab().save(shots + QStringLiteral("/aboutbox.png"));
        }
    }

    // ---- status texts ----
    void statusTexts()
    {
        TMainData data;
        data.Groups << QStringLiteral("Home");
        data.CreateTask(QStringLiteral("Home"));
        TTask *running = data.CreateTask(QStringLiteral("Home"));
        data.CreateTask(QString());
        running->Running = true;
        // The null pointer stands for no selected task; the counts depend on the caption alone.
        // Under All Tasks the task without a group counts too: 3, against 2 for "Home".
        TStatusTexts t = StatusTexts(data, TMainData::AllTasksCaption(), nullptr);
        QCOMPARE(t.total, QStringLiteral("3 Task(s)"));
        QCOMPARE(t.running, QStringLiteral("1 Task(s) Running"));
        t = StatusTexts(data, QStringLiteral("Home"), running);
        QCOMPARE(t.total, QStringLiteral("2 Task(s)"));
        QVERIFY(t.progress.startsWith(QStringLiteral("\"") + running->Name
                                      + QStringLiteral("\" task progress: ")));
        // An empty caption means that no node is selected, and all three texts are then empty.
        t = StatusTexts(data, QString(), nullptr);
        QVERIFY(t.total.isEmpty() && t.running.isEmpty() && t.progress.isEmpty());
        running->Running = false;
    }

    // ---- layout under "\Main" ----
    void layoutRoundTrip()
    {
        TSafeRegistry reg;
        TWindowLayout none;
        // The key is removed first so that Read meets an empty store and returns false.
        reg.DeleteKey(QString::fromLatin1(RegMainKey));
        QVERIFY(!none.Read(reg)); // nothing stored: nothing applied
        TWindowLayout l;
        l.showCmd = TWindowLayout::ShowMaximized;
        l.normal = QRect(40, 30, 900, 600);
        l.groupsPanelWidth = 210;
        l.logPanelHeight = 180;
        l.logPanelVisible = false;
        l.tipsPanelVisible = false;
        l.Write(reg);
        QVERIFY(reg.OpenKeyReadOnly(QString::fromLatin1(RegMainKey)));
        // The right edge is stored as left plus width, 40 + 900 = 940. QRect::right() would give
        // 939, so the two must not be mixed up.
        QCOMPARE(reg.ReadInteger(QStringLiteral("WindowNormalPositionRight"), 0), 940);
        // The show command is stored as four raw bytes, not as an integer value; ReadBinaryData
        // returns the number of bytes read.
        int32_t raw = 0;
        QCOMPARE(reg.ReadBinaryData(QStringLiteral("WindowShowCmd"), &raw, 4), 4);
        QCOMPARE(raw, 3);
        reg.CloseKey();
        TWindowLayout back;
        QVERIFY(back.Read(reg));
        QCOMPARE(back.normal, l.normal);
        QCOMPARE(back.showCmd, 3);
        QCOMPARE(back.groupsPanelWidth, 210);
        QCOMPARE(back.logPanelHeight, 180);
        // The tool bar and status bar flags were not set in l, so they come back as their default,
        // visible, while the two panels switched off stay off.
        QVERIFY(!back.logPanelVisible && !back.tipsPanelVisible && back.toolbarVisible
                && back.statusBarVisible);
    }

    void logHeightRules()
    {
        QCOMPARE(TWindowLayout::ScaledLogHeight(200, 600, 900), 300);
        QCOMPARE(TWindowLayout::ScaledLogHeight(15, 600, 100), 10); // never below 10
        QCOMPARE(TWindowLayout::MaxLogHeight(700, 80, 100), 420);
        // A total of 200 in place of 700 leaves too little room, and the limit stops at the same
        // 10 as the scaled height.
        QCOMPARE(TWindowLayout::MaxLogHeight(200, 80, 100), 10);
    }
};

// The panels, menu, splash and About window are widgets and the palette is read too, so the test
// needs the QApplication that this macro creates.
QTEST_MAIN(TestWindowParts)
#include "tst_windowparts.moc"
