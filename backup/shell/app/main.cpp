// brackenhold: the program. Without windows ("--headless", or until the window program
// exists) it runs the scheduler, the single-instance hand-over and the command line on a core
// event loop.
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
#include "Version.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

// The one description of the command line: --help prints it and the man page is made from it
// (an entry is "  TERM  text", a heading ends with ":", "Exit status:" starts that section).
static void usage(FILE *to)
{
    std::fprintf(to,
                 "Usage: brackenhold [--headless] [--registry FILE] [/SWITCH ...]\n"
                 "Runs the backup tasks of this user on their schedules as a single instance. A second\n"
                 "start hands its switches to the running instance and ends.\n"
                 "\n"
                 "Options:\n"
                 "  --headless          run without windows: the scheduler and the command line only\n"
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

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("brackenhold"));
    platform::setProgramName(QStringLiteral("brackenhold"));

    QStringList params;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a == QLatin1String("--headless")) {
            continue;
        } else if (a == QLatin1String("--has-gui")) {
            return 1;  // this build has no window program yet
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            usage(stdout);
            return 0;
        } else if (a == QLatin1String("--version")) {
            std::printf("brackenhold %s\n", BH_VERSION);
            return 0;
        } else if (a == QLatin1String("--registry") && i + 1 < args.size()) {
            platform::RegistryStore::setDefaultPath(args.at(++i));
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

    TShellUi ui;
    TProgramShell shell(data, ui);
    QObject::connect(&shell, &TProgramShell::quitRequested, &app, [] { QCoreApplication::exit(0); },
                     Qt::QueuedConnection);
    QObject::connect(&instance, &platform::SingleInstance::commandLineReceived, &shell,
                     &TProgramShell::ProcessCommandLine);
    QObject::connect(&instance, &platform::SingleInstance::showRequested, &app, [&ui] { ui.ShowMainWindow(); });
    QObject::connect(&instance, &platform::SingleInstance::reloadRequested, &shell, &TProgramShell::ReloadStore);
    platform::UnixSignalWatcher signalWatcher;
    QObject::connect(&signalWatcher, &platform::UnixSignalWatcher::terminationRequested, &shell, &TProgramShell::LogOff);

    shell.Scheduler().Start();
    QTimer::singleShot(0, &shell, [&shell, handOver] { shell.ProcessCommandLine(handOver); });
    const int rc = app.exec();
    shell.Shutdown();
    SetAlertSink(nullptr);
    FinishAlertSound();
    return rc;
}
