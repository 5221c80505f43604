// brackenholdctl import FILE / export FILE: restore or save the whole settings branch as a
// settings script.
#include "CtlCommand.h"

#include "backup/config/Constants.h"
#include "backup/config/RegistryScript.h"
#include "backup/shell/StoreChangeNotice.h"
#include "platform/RegistryStore.h"

#include <cstdio>

namespace {

int fail(const QString &message)
{
    std::fprintf(stderr, "brackenholdctl: %s\n", qPrintable(QString(message).replace(QLatin1Char('\n'), QLatin1Char(' '))));
    return 1;
}

bool wrongUsage(const QStringList &args, const char *usage)
{
    if (args.size() == 1 && !args.first().isEmpty() && args.first() != QLatin1String("--help"))
        return false;
    std::fprintf(stderr, "Usage: brackenholdctl [--registry FILE] %s\n", usage);
    return true;
}

} // namespace

int RunCtlImport(const QStringList &args)
{
    if (wrongUsage(args, "import FILE"))
        return 2;
    platform::RegistryStore store;
    if (store.isDamaged())
        return ReportDamagedStore(store, true);
    if (!store.isOpen())
        return fail(QStringLiteral("cannot open the settings store %1: %2").arg(store.path(), store.errorString()));
    // An import writes pages a damaged part of the file may share: the whole file is checked.
    QString error;
    if (!store.checkIntegrity(&error))
        return ReportDamagedStore(store, true);
    if (!ImportRegistryFile(store, args.first(), &error))
        return fail(error);
    if (!NotifyRunningInstanceOfStoreChange(&error))
        std::fprintf(stderr, "brackenholdctl: imported, but the running Brackenhold did not answer (%s); "
                             "it takes the new settings when it starts again\n", qPrintable(error));
    return 0;
}

int RunCtlExport(const QStringList &args)
{
    if (wrongUsage(args, "export FILE"))
        return 2;
    platform::RegistryStore store;
    if (store.isDamaged())
        return ReportDamagedStore(store, false);
    if (!store.isOpen())
        return fail(QStringLiteral("cannot open the settings store %1: %2").arg(store.path(), store.errorString()));
    QString error;
    if (!ExportRegistryBranch(store, QLatin1String(RegRootName), QLatin1String(RegBranchPath), args.first(), &error))
        return store.isDamaged() ? ReportDamagedStore(store, false) : fail(error);
    return 0;
}

