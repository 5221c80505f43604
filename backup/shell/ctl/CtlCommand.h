#pragma once
// brackenholdctl's sub-commands. Each command lives in its own ctl/Ctl*.cpp file and exports
// one runner; CtlCommands() lists them all, so nothing depends on static initialisation.
//
// A runner gets the words after the command name; the global "--registry FILE" option has
// already been applied (platform::RegistryStore::setDefaultPath). It returns 0 on success,
// 1 on failure (after printing a one-line message on standard error), 2 on wrong usage.

#include <QStringList>
#include <vector>

struct CtlCommand
{
    using Runner = int (*)(const QStringList &args);
    const char *name;
    const char *usage;
    const char *summary;
    Runner run;
};

int RunCtlList(const QStringList &args);
int RunCtlNew(const QStringList &args);
int RunCtlShow(const QStringList &args);
int RunCtlSet(const QStringList &args);
int RunCtlDelete(const QStringList &args);
int RunCtlEnable(const QStringList &args);
int RunCtlDisable(const QStringList &args);
int RunCtlLog(const QStringList &args);
int RunCtlRun(const QStringList &args);
int RunCtlImport(const QStringList &args);
int RunCtlExport(const QStringList &args);
int RunCtlTrust(const QStringList &args);
int RunCtlCheck(const QStringList &args);
int RunCtlCrontab(const QStringList &args);
int RunCtlShortcut(const QStringList &args);

namespace platform {
class RegistryStore;
}
// Prints the damage report of `store` (moving the file aside first when `keepAside`: for
// commands that would write to it) and returns the failure status, 1.
int ReportDamagedStore(platform::RegistryStore &store, bool keepAside);

// Every command, sorted by name.
const std::vector<CtlCommand> &CtlCommands();
