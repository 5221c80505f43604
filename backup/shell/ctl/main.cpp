// brackenholdctl: administers and runs Brackenhold tasks from a shell.
#include "CtlCommand.h"
#include "Version.h"

#include "backup/shell/BackupStartup.h"
#include "platform/RegistryStore.h"

#include <QCoreApplication>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

// The one table behind both the help text and the dispatch in main: an entry added here is listed
// and can be run at once. The help prints the entries in the order they stand here.
const std::vector<CtlCommand> &CtlCommands()
{
    static const std::vector<CtlCommand> commands = {
        {"check", "check", "check the settings store for damage (SQLite's integrity check)", RunCtlCheck},
        {"crontab", "crontab show|set|remove ID",
         "the task's entries in the user's crontab (crontab --help for more)", RunCtlCrontab},
        {"delete", "delete ID|NAME...", "delete tasks", RunCtlDelete},
        {"disable", "disable ID|NAME...", "switch off the tasks' schedules", RunCtlDisable},
        {"enable", "enable ID|NAME...", "switch on the tasks' schedules", RunCtlEnable},
        {"export", "export FILE", "save all settings as a REGEDIT4 script", RunCtlExport},
        {"import", "import [--strict] FILE",
         "apply a settings script (all or nothing); --strict refuses unknown values", RunCtlImport},
        {"list", "list", "print every task: ID, name, type, last run, next run, source, destination",
         RunCtlList},
        {"log", "log ID|NAME", "print the task's lines of its log file", RunCtlLog},
        {"new", "new NAME --source DIR... --dest D", "make a task; prints its ID (new --help for more)",
         RunCtlNew},
        {"run", "run ID|NAME...", "run tasks now, printing their log lines", RunCtlRun},
        {"set", "set ID|NAME KEY=VALUE...", "change settings of a task by the names show prints", RunCtlSet},
        {"shortcut", "shortcut ID [--folder WHERE]", "write a desktop entry that starts the task",
         RunCtlShortcut},
        {"show", "show ID|NAME", "print every setting of a task (passwords masked)", RunCtlShow},
        {"trust-certificate", "trust-certificate ID SHA256",
         "trust a task's FTP server certificate; \"none\" removes the pin", RunCtlTrust},
    };
    return commands;
}

// The caller picks the stream: standard output when help was asked for, standard error when the
// usage was wrong, so that errors don't mix with redirected output.
static void printUsage(FILE *to)
{
    std::fprintf(to, "Usage: brackenholdctl [--registry FILE] COMMAND [ARGS...]\n\nCommands:\n");
    // The width 28 is a minimum: a longer usage, such as the 33 characters of "new", is printed
    // whole and pushes its summary to the right.
    for (const CtlCommand &c : CtlCommands())
        std::fprintf(to, "  %-28s %s\n", c.usage, c.summary);
    std::fprintf(
        to, "\nThe settings store is FILE, else $ZELVANTO_REGISTRY, else "
            "$XDG_CONFIG_HOME/zelvanto/registry.db.\n"
            "\nExit status: 0 success (for run: every run finished without errors); 1 failure (for run:\n"
            "a run logged an error, or was refused or aborted); 2 wrong usage or an unknown task ID.\n");
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("brackenholdctl"));
    QStringList args = app.arguments().mid(1);

    // Only options before the command are handled here. The loop stops at the first word without a
    // dash, so in "--registry F shortcut A --name B" the --name is left for the shortcut command.
    while (!args.isEmpty() && args.first().startsWith(QLatin1Char('-'))) {
        const QString opt = args.takeFirst();
        if (opt == QLatin1String("--help") || opt == QLatin1String("-h")) {
            printUsage(stdout);
            return 0;
        }
        if (opt == QLatin1String("--version")) {
            std::printf("brackenholdctl %s\n", BH_VERSION);
            return 0;
        }
        // With no word after it, --registry fails this test and the next one, and is reported as
        // an unknown option.
        if (opt == QLatin1String("--registry") && !args.isEmpty()) {
            platform::RegistryStore::setDefaultPath(args.takeFirst());
            continue;
        }
        if (opt.startsWith(QLatin1String("--registry="))) {
            // 11 is the length of "--registry=", so "--registry=a.db" gives "a.db".
            platform::RegistryStore::setDefaultPath(opt.mid(11));
            continue;
        }
        std::fprintf(stderr, "brackenholdctl: unknown option %s\n", qPrintable(opt));
        printUsage(stderr);
        return 2;
    }
    if (args.isEmpty()) {
        printUsage(stderr);
        return 2;
    }
    // Comes after the option loop, so the store path is already set, and --help, --version and
    // usage errors return without installing anything.
    InstallBackupServices();
    // The name is taken off the list, so a command's args begin with its own first argument.
    const QString name = args.takeFirst();
    for (const CtlCommand &c : CtlCommands()) {
        // The match is exact and case-sensitive, without abbreviations; the command's result
        // becomes the exit status of the process.
        if (name == QLatin1String(c.name))
            return c.run(args);
    }
    std::fprintf(stderr, "brackenholdctl: unknown command %s\n", qPrintable(name));
    printUsage(stderr);
    return 2;
}
