#pragma once
// A brackenholdctl sub-command. Each command lives in its own ctl/Ctl*.cpp file and
// registers itself with a static CtlCommand object:
//
//   static int runList(const QStringList &args);
//   static CtlCommand listCommand("list", "list", "print every task", runList);
//
// `args` are the words after the command name; the global "--registry FILE" option has
// already been applied (platform::RegistryStore::setDefaultPath). Return 0 on success,
// 1 on failure (after printing a one-line message on standard error), 2 on wrong usage.

#include <QStringList>
#include <vector>

class CtlCommand
{
public:
    using Runner = int (*)(const QStringList &args);
    CtlCommand(const char *name, const char *usage, const char *summary, Runner run);

    const char *name;
    const char *usage;
    const char *summary;
    Runner run;

    static std::vector<const CtlCommand *> &all();
};
