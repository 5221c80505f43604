/*
 * Launches a command line between its log lines and hands the launch result back unjudged; the
 * closing line is logged for a waited run, whether it succeeded or not.
 */
#include "backup/execution/TaskThreadRunProgram.h"

TLaunchResult TExternalProgramRun::Run(const QString &command, bool wait)
{
    Host().Log(lkInfo, QStringLiteral("Command executed (%1)!").arg(command));
    if (wait)
        Host().Log(lkInfo, QStringLiteral("Waiting for execution finish..."));
    QStringList args = TokenizeCommand(command);
    // An empty command gives an empty program name instead of a takeFirst on an empty list.
    const QString program = args.isEmpty() ? QString() : args.takeFirst();
    TLaunchResult result = Launch(Host().TempFolder(), program, args, wait);
    if (wait)
        Host().Log(lkInfo, QStringLiteral("...external program execution done!"));
    return result;
}
