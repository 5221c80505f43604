// brackenholdctl import FILE / export FILE: restore or save the whole settings branch as a
// settings script.
#include "CtlCommand.h"

#include "backup/config/Constants.h"
#include "backup/config/RegistryScript.h"
#include "backup/shell/SettingsScriptCheck.h"
#include "backup/shell/StoreChangeNotice.h"
#include "platform/RegistryStore.h"

#include <cstdio>

namespace {

// Line breaks in the message become blanks, so a failure stays one line on standard error; the
// returned 1 lets callers write "return fail(...)".
int fail(const QString &message)
{
    std::fprintf(stderr, "brackenholdctl: %s\n",
                 qPrintable(QString(message).replace(QLatin1Char('\n'), QLatin1Char(' '))));
    return 1;
}

// Returns false for exactly one non-empty word other than "--help", so callers may use first()
// without a further check. Anything else prints the usage line.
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
    QStringList rest = args;
    // "--strict" may stand before or after the file name; once it is taken out, exactly one word
    // must be left.
    const bool strict = rest.removeAll(QStringLiteral("--strict")) > 0;
    if (wrongUsage(rest, "import [--strict] FILE"))
        return 2;
    QByteArray content;
    QString error;
    if (!ReadRegistryScriptFile(rest.first(), &content, &error))
        return fail(error);
    // The script is parsed in full before the store is opened, so a syntax error leaves the
    // settings untouched.
    QList<TRegistryScriptOp> ops;
    if (!ParseRegistryScript(content, &ops, &error))
        return fail(rest.first() + QLatin1String(", ") + error);
    // Values the programs would never read are named; --strict refuses the whole script.
    const QStringList findings = CheckSettingsScript(ops);
    for (const QString &f : findings)
        std::fprintf(stderr, "brackenholdctl: %s: %s\n", qPrintable(rest.first()), qPrintable(f));
    if (strict && !findings.isEmpty())
        return fail(QStringLiteral("%1: not imported (--strict)").arg(rest.first()));
    platform::RegistryStore store;
    // Asked before isOpen(), since a damaged store may also have failed to open and would then get
    // the plain cannot-open message.
    if (store.isDamaged())
        return ReportDamagedStore(store, true);
    if (!store.isOpen())
        return fail(
            QStringLiteral("cannot open the settings store %1: %2").arg(store.path(), store.errorString()));
    // An import writes pages a damaged part of the file may share: the whole file is checked.
    if (!store.checkIntegrity(&error))
        return ReportDamagedStore(store, true);
    // Works from the raw content again; the parsed ops served the check above.
    if (!ImportRegistryScript(store, content, &error))
        return fail(rest.first() + QLatin1String(", ") + error);
    // The settings are already stored at this point, so an instance that does not answer brings a
    // warning and the status stays 0.
    if (!NotifyRunningInstanceOfStoreChange(&error))
        std::fprintf(stderr,
                     "brackenholdctl: imported, but the running Brackenhold did not answer (%s); "
                     "it takes the new settings when it starts again\n",
                     qPrintable(error));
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
        return fail(
            QStringLiteral("cannot open the settings store %1: %2").arg(store.path(), store.errorString()));
    QString error;
    // Damage may come to light while the branch is read, so a failed export asks again before it
    // settles on the general error.
    if (!ExportRegistryBranch(store, QLatin1String(RegRootName), QLatin1String(RegBranchPath), args.first(),
                              &error))
        return store.isDamaged() ? ReportDamagedStore(store, false) : fail(error);
    return 0;
}
