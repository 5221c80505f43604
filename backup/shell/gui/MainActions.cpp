/*
 * Creates the main window's actions and places them in its menu bar and tool bar. Actions made by
 * Make() belong to a TCommand and are kept in m_cmd, so Apply() can enable, disable and check them
 * from a table of states; those made by MakePlain() are held in members and Apply() does not touch
 * them. No action is connected to a handler here. All actions are made first and then placed, and
 * the same action object serves the menus and the tool bar, so one state change shows in both.
 */
#include "backup/shell/gui/MainActions.h"

#include "backup/shell/gui/Icons.h"
#include "common/Language.h"

#include <QAction>
#include <QActionGroup>
#include <QMainWindow>
#include <QMenuBar>
#include <QToolBar>

TMainActions::TMainActions(QMainWindow *window)
    : QObject(window)
    , m_window(window)
{
    using C = TCommand;
    // The arguments after the command are the text, the status bar hint, the shortcut, the theme
    // icon name, the bundled icon name and whether the action can be checked. Empty braces stand
    // for no shortcut.
    Make(C::TaskNew, QStringLiteral("&New Task..."), QStringLiteral("Create a new task"), QKeySequence::New,
         "document-new", "task-new");
    Make(C::TaskProperties, QStringLiteral("&Properties..."),
         QStringLiteral("Change the settings of the selected task"), QKeySequence(Qt::ALT | Qt::Key_Return),
         "document-properties", "task-properties");
    Make(C::TaskDuplicate, QStringLiteral("D&uplicate"), QStringLiteral("Make a copy of the selected task"),
         {}, "edit-copy", "task-duplicate");
    Make(C::TaskDelete, QStringLiteral("&Delete"), QStringLiteral("Delete the selected task"),
         QKeySequence::Delete, "edit-delete", "task-delete");
    Make(C::TaskStart, QStringLiteral("&Run"), QStringLiteral("Run the selected task now"), {},
         "media-playback-start", "run");
    // Checkable, so that the same entry can show a paused task and resume it. The group's pause
    // command below is not checkable, and Apply() ignores a checked state for it.
    Make(C::TaskPause, QStringLiteral("&Pause"), QStringLiteral("Pause or resume the selected task"), {},
         "media-playback-pause", "pause", true);
    Make(C::TaskStop, QStringLiteral("&Stop"), QStringLiteral("Stop the selected task"), {},
         "media-playback-stop", "stop");
    Make(C::ViewSource, QStringLiteral("View &Source Folder"),
         QStringLiteral("Open the task's source folders"), {}, "folder-open", "folder");
    Make(C::ViewDestination, QStringLiteral("View &Destination Folder"),
         QStringLiteral("Open the task's destination folder"), {}, "folder-open", "folder");
    Make(C::ViewVersions, QStringLiteral("View &Versions Folder"),
         QStringLiteral("Open the folder of old versions"));
    Make(C::ViewDeleted, QStringLiteral("View D&eleted Folder"),
         QStringLiteral("Open the folder of deleted files"));
    Make(C::CreateShortcut, QStringLiteral("Create Task S&hortcut..."),
         QStringLiteral("Create a desktop shortcut that runs the task"));
    Make(C::GroupStart, QStringLiteral("&Run Group"), QStringLiteral("Run every task of the selected group"),
         {}, "media-playback-start", "run");
    Make(C::GroupPause, QStringLiteral("&Pause Group"),
         QStringLiteral("Pause or resume the running tasks of the group"));
    Make(C::GroupStop, QStringLiteral("&Stop Group"), QStringLiteral("Stop the running tasks of the group"));
    Make(C::GroupNew, QStringLiteral("&New Group..."), QStringLiteral("Create a task group"), {},
         "folder-new", "group");
    Make(C::GroupRename, QStringLiteral("Re&name Group..."), QStringLiteral("Rename the selected group"));
    Make(C::GroupDelete, QStringLiteral("&Delete Group"), QStringLiteral("Delete the selected group"));
    Make(C::GroupReorder, QStringLiteral("Change &Order..."),
         QStringLiteral("Change the order of the groups"));
    Make(C::SearchAgain, QStringLiteral("Search &Again"), QStringLiteral("Find the next log line"));
    Make(C::GlobalSuspend, QStringLiteral("&Pause all Tasks"),
         QStringLiteral("Hold every schedule and running task"), {}, "media-playback-pause", "suspend", true);
    Make(C::DisableScheduler, QStringLiteral("&Disable Scheduler"), QStringLiteral("Run no scheduled task"),
         {}, nullptr, nullptr, true);
    Make(C::ShowToolBar, QStringLiteral("&Tool Bar"), QStringLiteral("Show or hide the tool bar"), {},
         nullptr, nullptr, true);
    Make(C::ShowGroups, QStringLiteral("Task &Groups"), QStringLiteral("Show or hide the task groups"), {},
         nullptr, nullptr, true);
    Make(C::ShowLog, QStringLiteral("&Log"), QStringLiteral("Show or hide the log"), {}, nullptr, nullptr,
         true);
    Make(C::ShowTips, QStringLiteral("Program T&ips"), QStringLiteral("Show or hide the tips"), {}, nullptr,
         nullptr, true);
    Make(C::ShowStatusBar, QStringLiteral("&Status Bar"), QStringLiteral("Show or hide the status bar"), {},
         nullptr, nullptr, true);
    // An action group is exclusive by default, so checking one view style unchecks the previous
    // one. The sort column and the sort order below get groups of their own, which makes the three
    // choices independent: details view, by name and descending can be checked together.
    auto *views = new QActionGroup(this);
    views->addAction(Make(C::ViewLargeIcons, QStringLiteral("Lar&ge Icons"), QStringLiteral("Large icons"),
                          {}, nullptr, nullptr, true));
    views->addAction(Make(C::ViewSmallIcons, QStringLiteral("S&mall Icons"), QStringLiteral("Small icons"),
                          {}, nullptr, nullptr, true));
    views->addAction(
        Make(C::ViewList, QStringLiteral("&List"), QStringLiteral("List"), {}, nullptr, nullptr, true));
    views->addAction(Make(C::ViewDetails, QStringLiteral("&Details"), QStringLiteral("Details"), {}, nullptr,
                          nullptr, true));
    auto *arrange = new QActionGroup(this);
    const std::pair<C, const char *> columns[] = {
        {C::ArrangeName, "by &Name"},        {C::ArrangeType, "by &Type"},
        {C::ArrangeLastRun, "by &Last Run"}, {C::ArrangeNextRun, "by Ne&xt Run"},
        {C::ArrangeSource, "by &Source"},    {C::ArrangeDestination, "by &Destination"}};
    // Each entry differs only in command and text. The texts are plain ASCII, so fromLatin1 reads
    // them exactly.
    for (const auto &[c, text] : columns)
        arrange->addAction(
            Make(c, QString::fromLatin1(text), QStringLiteral("Sort the tasks"), {}, nullptr, nullptr, true));
    auto *order = new QActionGroup(this);
    order->addAction(Make(C::SortAZ, QStringLiteral("Sort Order &A..Z"), QStringLiteral("Sort ascending"), {},
                          nullptr, nullptr, true));
    order->addAction(Make(C::SortZA, QStringLiteral("Sort Order &Z..A"), QStringLiteral("Sort descending"),
                          {}, nullptr, nullptr, true));

    // From here on the actions have no TCommand. Their object names are given as text, and code
    // reaches them through the members assigned here.
    exit = MakePlain("Exit", QStringLiteral("E&xit"),
                     QStringLiteral("Close the current window / Shutdown the program"), QKeySequence::Quit,
                     "application-exit", "exit");
    preferences =
        MakePlain("Preferences", QStringLiteral("Pr&eferences..."), QStringLiteral("Program-wide settings"),
                  QKeySequence::Preferences, "preferences-system", "preferences");
    archivers = MakePlain("ArchiversAndEncryptors", QStringLiteral("&Archivers and Encryptors..."),
                          QStringLiteral("The command-line archivers and encryptors tasks can use"));
    columnSettings = MakePlain("ColumnSettings", QStringLiteral("&Columns..."),
                               QStringLiteral("Choose the columns of the task list and their order"));
    logDisplay = MakePlain("LogDisplaySettings", QStringLiteral("Log Displa&y..."),
                           QStringLiteral("Colours and font of the log"));
    settingsMaintenance = MakePlain("SettingsMaintenance", QStringLiteral("Settings &Maintenance..."),
                                    QStringLiteral("Back up or restore all settings"));
    recover = MakePlain("RecoverDeletedFiles", QStringLiteral("Recover Deleted Files..."),
                        QStringLiteral("Start the recovery program"));
    helpContents = MakePlain("HelpContents", QStringLiteral("&Contents"), QStringLiteral("Open the help"),
                             QKeySequence::HelpContents, "help-contents", "help");
    helpSearch =
        MakePlain("HelpSearch", QStringLiteral("&Search for Help on..."), QStringLiteral("The help index"));
    programGuide =
        MakePlain("ProgramGuide", QStringLiteral("Program &Guide"), QStringLiteral("Getting started"));
    homepage = MakePlain("Homepage", QStringLiteral("&Homepage"),
                         QStringLiteral("Open the product's web page"), {}, "go-home", "home");
    about = MakePlain("About", QStringLiteral("&About Brackenhold..."), QStringLiteral("Version and build"),
                      {}, "help-about", "about");
    // These two are put in neither a menu nor the tool bar; their shortcuts work because
    // MakePlain() adds each action to the window. The keypad modifier ties them to the plus and
    // minus of the numeric keypad, not those of the main keys.
    lastRunForward = MakePlain("LastRunForward", QStringLiteral("Last Run +1 Day"),
                               QStringLiteral("Move the task's last run one day forward"),
                               QKeySequence(Qt::KeypadModifier | Qt::Key_Plus));
    lastRunBack = MakePlain("LastRunBack", QStringLiteral("Last Run -1 Day"),
                            QStringLiteral("Move the task's last run one day back"),
                            QKeySequence(Qt::KeypadModifier | Qt::Key_Minus));
    // Must follow all the actions above: both methods only place existing actions, and members
    // such as exit and preferences are passed as the pointers they hold at that moment.
    BuildMenus();
    BuildToolBar();
}

// Builds an action for a command and records it for Apply(). The window is the action's parent and
// deletes it, so m_cmd holds plain pointers that must not be used after the window is gone. It
// returns the action so that the caller can add it to a group.
QAction *TMainActions::Make(TCommand c, const QString &text, const QString &hint, const QKeySequence &key,
                            const char *theme, const char *bundled, bool checkable)
{
    auto *a = new QAction(text, m_window);
    // The name comes from the enum's number: a command with value 5 is named "Cmd5". Reordering
    // TCommand therefore renames actions for code that finds them by name.
    a->setObjectName(QStringLiteral("Cmd%1").arg(int(c)));
    a->setStatusTip(hint);
    // Removes the mnemonic mark and the dots, so "&New Task..." gives the tool tip "New Task".
    a->setToolTip(QString(text).remove(QLatin1Char('&')).remove(QStringLiteral("...")));
    // Standard keys can be empty too, as Qt defines no binding for some of them on some platforms.
    if (!key.isEmpty())
        a->setShortcut(key);
    // Without a theme name no icon is set, and the bundled name is not looked at.
    if (theme)
        a->setIcon(Icons::Themed(theme, bundled));
    a->setCheckable(checkable);
    // Being added to the window itself keeps the shortcut working whether or not the action is in
    // a visible menu or tool bar.
    m_window->addAction(a);
    m_cmd.insert(c, a);
    return a;
}

// Does the same as Make() for an action without a command: it is not checkable, is not entered in
// m_cmd, and leaves the tool tip to Qt, which derives it from the text.
QAction *TMainActions::MakePlain(const char *name, const QString &text, const QString &hint,
                                 const QKeySequence &key, const char *theme, const char *bundled)
{
    auto *a = new QAction(text, m_window);
    a->setObjectName(QString::fromLatin1(name));
    a->setStatusTip(hint);
    if (!key.isEmpty())
        a->setShortcut(key);
    if (theme)
        a->setIcon(Icons::Themed(theme, bundled));
    m_window->addAction(a);
    return a;
}

// Changes just the commands present in `states`; others keep their state. The hash has no fixed
// order, but that does not matter for the exclusive groups: checking "List" unchecks "Details"
// whether the entry for "Details" comes before or after it.
void TMainActions::Apply(const QHash<TCommand, TCommandState> &states)
{
    for (auto it = states.begin(); it != states.end(); ++it) {
        QAction *a = m_cmd.value(it.key());
        // A command for which no action was made is skipped.
        if (!a)
            continue;
        a->setEnabled(it->enabled);
        // Qt flips a checkable action by itself when the user clicks it, so this also brings the
        // mark back to the real state if the command did not take effect. setChecked() emits
        // toggled() but not triggered(), so a handler connected to triggered() does not run again.
        if (a->isCheckable())
            a->setChecked(it->checked);
    }
}

void TMainActions::BuildMenus()
{
    using C = TCommand;
    QMenuBar *bar = m_window->menuBar();
    // Adds a top-level menu. The key both looks up the translated title, with the English text
    // passed along, and names the menu object, so the menu can be found whatever the language.
    auto top = [bar](const char *text, const char *key) {
        QMenu *m = bar->addMenu(LangStr(QString::fromLatin1(text), QString::fromLatin1(key)));
        m->setObjectName(QString::fromLatin1(key));
        return m;
    };
    QMenu *task = top("&Task", "strTopMenuTask");
    task->addActions({Cmd(C::TaskNew), Cmd(C::TaskProperties), Cmd(C::TaskDuplicate), Cmd(C::TaskDelete)});
    task->addSeparator();
    task->addActions({Cmd(C::TaskStart), Cmd(C::TaskPause), Cmd(C::TaskStop)});
    task->addSeparator();
    task->addActions(
        {Cmd(C::ViewSource), Cmd(C::ViewDestination), Cmd(C::ViewVersions), Cmd(C::ViewDeleted)});
    task->addSeparator();
    task->addAction(Cmd(C::CreateShortcut));
    task->addSeparator();
    task->addAction(exit);

    QMenu *groups = top("Task &Groups", "strTopMenuTaskGroups");
    groups->addActions({Cmd(C::GroupNew), Cmd(C::GroupRename), Cmd(C::GroupDelete), Cmd(C::GroupReorder)});
    groups->addSeparator();
    groups->addActions({Cmd(C::GroupStart), Cmd(C::GroupPause), Cmd(C::GroupStop)});

    QMenu *view = top("&View", "strTopMenuView");
    view->addActions(
        {Cmd(C::ShowToolBar), Cmd(C::ShowGroups), Cmd(C::ShowLog), Cmd(C::ShowTips), Cmd(C::ShowStatusBar)});
    view->addSeparator();
    view->addActions({Cmd(C::ViewLargeIcons), Cmd(C::ViewSmallIcons), Cmd(C::ViewList), Cmd(C::ViewDetails)});
    view->addSeparator();
    // This submenu holds two separate choices, the column to sort by and the direction, divided by
    // a separator to match their two action groups.
    QMenu *arrange = view->addMenu(
        LangStr(QStringLiteral("A&rrange Icons by"), QStringLiteral("strTopMenuArrangeIconsBy")));
    arrange->setObjectName(QStringLiteral("strTopMenuArrangeIconsBy"));
    arrange->addActions({Cmd(C::ArrangeName), Cmd(C::ArrangeType), Cmd(C::ArrangeLastRun),
                         Cmd(C::ArrangeNextRun), Cmd(C::ArrangeSource), Cmd(C::ArrangeDestination)});
    arrange->addSeparator();
    arrange->addActions({Cmd(C::SortAZ), Cmd(C::SortZA)});
    view->addAction(columnSettings);
    view->addSeparator();
    // The submenu gets no entries here; logMenu keeps it so that they can be added later.
    logMenu = view->addMenu(QStringLiteral("Lo&g"));
    logMenu->setObjectName(QStringLiteral("LogMenu"));
    view->addAction(logDisplay);

    QMenu *options = top("&Options", "strTopMenuOptions");
    options->addActions({Cmd(C::GlobalSuspend), Cmd(C::DisableScheduler)});
    options->addSeparator();
    options->addAction(preferences);
    options->addAction(archivers);

    QMenu *tools = top("&Tools", "strTopMenuTools");
    tools->addActions({settingsMaintenance, recover});

    QMenu *help = top("&Help", "strTopMenuHelp");
    help->addActions({helpContents, helpSearch, programGuide});
    help->addSeparator();
    help->addAction(homepage);
    help->addSeparator();
    help->addAction(about);
}

// Places a selection of the same action objects that the menus use, so enabling, checking or
// changing an icon needs no separate step for the buttons.
void TMainActions::BuildToolBar()
{
    using C = TCommand;
    toolBar = m_window->addToolBar(QStringLiteral("Tool Bar"));
    // QMainWindow's saveState() and restoreState() recognise a tool bar by its object name, so
    // renaming it would make a saved layout miss it.
    toolBar->setObjectName(QStringLiteral("ToolBar"));
    // The captions come from the actions' texts, which Qt shortens for buttons by dropping
    // mnemonic marks and trailing dots.
    toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolBar->setMovable(false);
    toolBar->addActions({Cmd(C::TaskNew), Cmd(C::TaskProperties), Cmd(C::TaskDelete)});
    toolBar->addSeparator();
    toolBar->addActions({Cmd(C::TaskStart), Cmd(C::TaskPause), Cmd(C::TaskStop)});
    toolBar->addSeparator();
    toolBar->addActions({Cmd(C::GlobalSuspend), Cmd(C::ViewDestination)});
    toolBar->addSeparator();
    toolBar->addActions({helpContents, homepage});
}
