// brackenholdctl check: runs SQLite's integrity check over the settings store.
// Exit status: 0 the store is sound, 1 it is damaged (with SQLite's diagnosis) or cannot be
// opened, 2 wrong usage. Also the commands' common report of a damaged store.
#include "CtlCommand.h"

#include "platform/RegistryStore.h"

#include <cstdio>

int ReportDamagedStore(platform::RegistryStore &store, bool keepAside)
{
    if (keepAside)
        store.keepDamagedAside();
    std::fprintf(stderr, "brackenholdctl: %s\n", qPrintable(store.damageReport()));
    return 1;
}

int RunCtlCheck(const QStringList &args)
{
    if (!args.isEmpty()) {
        std::fprintf(stderr, "Usage: brackenholdctl [--registry FILE] check\n");
        return 2;
    }
    platform::RegistryStore store;
    if (!store.isOpen()) {
        if (store.isDamaged())
            return ReportDamagedStore(store, false);
        std::fprintf(stderr, "brackenholdctl: cannot open the settings store %s: %s\n",
                     qPrintable(store.path()), qPrintable(store.errorString()));
        return 1;
    }
    QString diagnosis;
    if (!store.checkIntegrity(&diagnosis)) {
        std::fprintf(stderr, "brackenholdctl: %s (integrity check: %s)\n", qPrintable(store.damageReport()),
                     qPrintable(diagnosis));
        return 1;
    }
    std::printf("The settings store %s is sound.\n", qPrintable(store.path()));
    return 0;
}
