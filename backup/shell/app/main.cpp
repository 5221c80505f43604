// brackenhold: the program. With a display it is the window program (main window, tray icon,
// alert dialogs); with "--headless", or where no display can be opened, it runs the scheduler,
// the single-instance hand-over and the command line on a core event loop. Either way it is
// the same single instance.
#include "Version.h"
#include "backup/alerts/AlertSound.h"
#include "backup/alerts/Alerter.h"
#include "backup/config/Settings.h"
#include "backup/shell/BackupStartup.h"
#include "backup/shell/CommandLine.h"
#include "backup/shell/ProgramShell.h"
#include "backup/shell/ShellUi.h"
#include "backup/tasks/MainData.h"
#include "common/Language.h"
#include "platform/Paths.h"
#include "platform/RegistryStore.h"
#include "platform/SingleInstance.h"
#include "platform/UnixSignalWatcher.h"

#ifdef BH_WITH_GUI
#include "backup/shell/gui/WindowProgram.h"

#include <QApplication>
#endif

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <memory>

// The one description of the command line: --help prints it and the man page is made from it
// (an entry is "  TERM  text", a heading ends with ":", "Exit status:" starts that section).
static void usage(FILE *to)
{
    std::fprintf(to,
                 "Usage: brackenhold [--headless] [--has-gui] [--registry FILE] [/SWITCH ...]\n"
                 "Runs the backup tasks of this user on their schedules as a single instance. A second\n"
                 "start hands its switches to the running instance and ends.\n"
                 "\n"
                 "Options:\n"
                 "  --headless          run without windows: the scheduler and the command line only\n"
                 "                      (also where no display can be opened)\n"
                 "  --has-gui           exit with status 0 when the window program can run here\n"
                 "  --registry FILE     the settings store (default $ZELVANTO_REGISTRY, else\n"
                 "                      $XDG_CONFIG_HOME/zelvanto/registry.db)\n"
                 "  -h, --help          print this help and exit\n"
                 "  --version           print the version and exit\n"
                 "\n"
                 "Switches:\n"
                 "  /RUNTASK=NAME       start the task of that name\n"
                 "  /RUNTASKBYID=ID     start the task with that ID\n"
                 "  /RUNGROUP=GROUP     start the tasks of that group\n"
                 "  /RUNALL             start the tasks that belong to no group\n"
                 "  /SUSPEND=ON|OFF     suspend or resume the scheduler\n"
                 "  /SILENT=ON|OFF      turn silent mode on or off (alerts follow each task's\n"
                 "                      settings for silent runs)\n"
                 "  /ICON=ON|OFF        show or hide the notification-area icon\n"
                 "  /EXIT               close the main window; the program ends only when set to\n"
                 "                      shut down at close\n"
                 "  /EXITNOW            end at once, saving the settings\n"
                 "  /EXITWHENIDLE       end once no task runs or waits to run\n"
                 "  /SYSTEMSTARTUP      start the tasks scheduled to run at system start-up\n"
                 "  /SHOWABOUTBOX       show the About window\n"
                 "  /HELP, /?           open the help page on these switches\n"
                 "Switch names and the values ON and OFF are read without regard to case; the switches\n"
                 "are handled in order. A value with blanks goes in double quotes: \"/RUNTASK=My Task\".\n"
                 "\n"
                 "Exit status: 0 the program ended normally, or the switches were handed to the running\n"
                 "instance; 1 the running instance did not answer; 2 wrong usage.\n");
}

// Everything after the application object exists, for both modes: the single-instance
// hand-over, loading, the shell and its event loop. `windows` installs the window program.
static int RunInstance(QCoreApplication &app, const QStringList &params, bool windows,
                       const char *note = nullptr)
{
    const QString handOver = BuildHandOverText(QCoreApplication::applicationFilePath(), params);

    // A second start hands its command line to the running instance and ends. It loads and
    // saves nothing, so it can never overwrite what the running instance keeps.
    platform::SingleInstance instance(platform::RegistryStore::defaultPath());
    if (!instance.acquire()) {
        if (!instance.sendCommandLine(handOver)) {
            std::fprintf(stderr, "brackenhold: the running instance did not answer\n");
            return 1;
        }
        return 0;
    }
    if (!instance.listen())
        std::fprintf(stderr, "brackenhold: %s\n", qPrintable(instance.errorString()));
    if (note)
        std::fprintf(stderr, "brackenhold: %s\n", note);

    InstallBackupServices(); // before the settings: they load the archiver lists through it
    LoadSettings();
    TMainData data;
    data.LoadAll();
    // The program saves what it runs: a damaged store is kept aside, never written over.
    if (platform::RegistryStore &store = platform::RegistryStore::threadDefault(); store.isDamaged()) {
        store.keepDamagedAside();
        std::fprintf(stderr, "brackenhold: %s\n", qPrintable(store.damageReport()));
        return 1;
    }
    CheckLogSizesAtProgramStart(data);
    TAlerter alerter;
    SetAlertSink(&alerter);
    if (!Settings().Language.isEmpty())
        LoadLanguageFile(Settings().Language.get());

    TShellUi headlessUi;
#ifdef BH_WITH_GUI
    std::unique_ptr<TWindowProgram> window;
    if (windows)
        window = std::make_unique<TWindowProgram>(data, alerter);
    TShellUi &ui = window ? window->Ui() : headlessUi;
#else
    Q_UNUSED(windows);
    TShellUi &ui = headlessUi;
#endif
    TProgramShell shell(data, ui);
    QObject::connect(
        &shell, &TProgramShell::quitRequested, &app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    QObject::connect(&instance, &platform::SingleInstance::commandLineReceived, &shell,
                     &TProgramShell::ProcessCommandLine);
    QObject::connect(&instance, &platform::SingleInstance::showRequested, &app,
                     [&ui] { ui.ShowMainWindow(); });
    QObject::connect(&instance, &platform::SingleInstance::reloadRequested, &shell,
                     &TProgramShell::ReloadStore);
    platform::UnixSignalWatcher signalWatcher;
    QObject::connect(&signalWatcher, &platform::UnixSignalWatcher::terminationRequested, &shell,
                     &TProgramShell::LogOff);

    shell.Scheduler().Start();
#ifdef BH_WITH_GUI
    if (window)
        window->Start(shell, params, handOver);
    else
#endif
        QTimer::singleShot(0, &shell, [&shell, handOver] { shell.ProcessCommandLine(handOver); });
    const int rc = app.exec();
    shell.Shutdown();
#ifdef BH_WITH_GUI
    window.reset();
#endif
    SetAlertSink(nullptr);
    FinishAlertSound();
    return rc;
}

// The program without windows, on a core event loop.
static int RunHeadless(int &argc, char **argv, const QStringList &params, const char *note = nullptr)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("brackenhold"));
    return RunInstance(app, params, false, note);
}

#ifdef BH_WITH_GUI
// The window program: a widget application that stays alive while its window is hidden in
// the notification area.
static int RunWindowProgram(int &argc, char **argv, const QStringList &params)
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("brackenhold"));
    QApplication::setQuitOnLastWindowClosed(false);
    return RunInstance(app, params, true);
}
#endif

int main(int argc, char **argv)
{
    platform::setProgramName(QStringLiteral("brackenhold"));

    [[maybe_unused]] bool headless = false; // without windows every start runs headless
    QStringList params;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == QLatin1String("--headless")) {
            headless = true;
        } else if (a == QLatin1String("--has-gui")) {
#ifdef BH_WITH_GUI
            return WindowProgramAvailable() ? 0 : 1;
#else
            return 1;
#endif
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            usage(stdout);
            return 0;
        } else if (a == QLatin1String("--version")) {
            std::printf("brackenhold %s\n", BH_VERSION);
            return 0;
        } else if (a == QLatin1String("--registry") && i + 1 < argc) {
            platform::RegistryStore::setDefaultPath(QString::fromLocal8Bit(argv[++i]));
        } else if (a.startsWith(QLatin1String("--registry="))) {
            platform::RegistryStore::setDefaultPath(a.mid(11));
        } else if (a.startsWith(QLatin1String("--"))) {
            std::fprintf(stderr, "brackenhold: unknown option %s\n", qPrintable(a));
            usage(stderr);
            return 2;
        } else {
            params.append(a);
        }
    }
#ifdef BH_WITH_GUI
    if (!headless) {
        if (WindowProgramAvailable())
            return RunWindowProgram(argc, argv, params);
        return RunHeadless(argc, argv, params, "no display can be opened; running without windows");
    }
#endif
    return RunHeadless(argc, argv, params);
}
