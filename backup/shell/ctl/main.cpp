// brackenholdctl: administers and runs Brackenhold tasks from a shell.
#include "CtlCommand.h"

#include "platform/RegistryStore.h"

#include <QCoreApplication>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

CtlCommand::CtlCommand(const char *name_, const char *usage_, const char *summary_, Runner run_)
    : name(name_), usage(usage_), summary(summary_), run(run_)
{
    all().push_back(this);
}

std::vector<const CtlCommand *> &CtlCommand::all()
{
    static std::vector<const CtlCommand *> commands;
    return commands;
}

static void printUsage(FILE *to)
{
    auto commands = CtlCommand::all();
    std::sort(commands.begin(), commands.end(),
              [](const CtlCommand *a, const CtlCommand *b) { return qstrcmp(a->name, b->name) < 0; });
    std::fprintf(to, "Usage: brackenholdctl [--registry FILE] COMMAND [ARGS...]\n\nCommands:\n");
    for (const CtlCommand *c : commands)
        std::fprintf(to, "  %-28s %s\n", c->usage, c->summary);
    std::fprintf(to, "\nThe settings store is FILE, else $ZELVANTO_REGISTRY, else "
                     "$XDG_CONFIG_HOME/zelvanto/registry.db.\n");
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("brackenholdctl"));
    QStringList args = app.arguments().mid(1);

    while (!args.isEmpty() && args.first().startsWith(QLatin1String("--"))) {
        const QString opt = args.takeFirst();
        if (opt == QLatin1String("--help")) {
            printUsage(stdout);
            return 0;
        }
        if (opt == QLatin1String("--registry") && !args.isEmpty()) {
            platform::RegistryStore::setDefaultPath(args.takeFirst());
            continue;
        }
        if (opt.startsWith(QLatin1String("--registry="))) {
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
    const QString name = args.takeFirst();
    for (const CtlCommand *c : CtlCommand::all()) {
        if (name == QLatin1String(c->name))
            return c->run(args);
    }
    std::fprintf(stderr, "brackenholdctl: unknown command %s\n", qPrintable(name));
    printUsage(stderr);
    return 2;
}
