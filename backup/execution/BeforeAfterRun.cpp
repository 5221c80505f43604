/*
 * Runs the steps around a task's work: Before makes the dial attempt and then starts the "before"
 * program, while After starts only the "after" program. Both read the task's effective settings
 * through the worker. No failure is returned to the caller; each one ends as a warning or error
 * line in the worker's log.
 */
#include "backup/execution/BeforeAfterRun.h"

#include "backup/execution/TaskThread.h"
#include "backup/execution/TaskThreadRunProgram.h"
#include "common/Language.h"
#include "platform/NetworkDialer.h"

void TBeforeAfterRun::Before()
{
    DialUp();
    RunProgram(true);
}

void TBeforeAfterRun::DialUp()
{
    // Becomes true only if the entry was up before dialling; a connection made below leaves it
    // false.
    m_dialWasConnected = false;
    const QString entry = m_worker.Task()->EffectiveDialEntry();
    // Text starting with "[" counts as no entry; the comparison also catches a translated "[none]"
    // that has no bracket.
    if (entry.isEmpty() || entry.startsWith(QLatin1Char('['))
        || entry == LangStr(QStringLiteral("[none]"), QStringLiteral("strRasNoneSelected")))
        return;
    if (platform::dialEntryActive(entry)) {
        m_dialWasConnected = true;
        m_worker.Log(lkWarning,
                     FormatMessage(LangStr(QStringLiteral("Already connected to RAS (%s). Skipping."),
                                           QStringLiteral("strBackupRasAlreadyConnected")),
                                   {entry}));
        return;
    }
    const QString connecting = FormatMessage(
        LangStr(QStringLiteral("Connecting to %s."), QStringLiteral("strBackupRasConnecting")), {entry});
    m_worker.SetProgress(connecting, 100);
    m_worker.Log(lkInfo, connecting);
    // Flushed first, so the "Connecting" line is not held back while the dial call runs.
    m_worker.FlushLog();
    platform::dialEntryUp(entry);
    // Success is judged by asking again whether the entry is active, not by anything the dial call
    // reports.
    if (platform::dialEntryActive(entry))
        m_worker.Log(lkInfo, FormatMessage(LangStr(QStringLiteral("Connection established (%s)."),
                                                   QStringLiteral("strBackupRasConnected")),
                                           {entry}));
    else
        m_worker.Log(lkError, FormatMessage(LangStr(QStringLiteral("Can't connect to %s."),
                                                    QStringLiteral("strBackupRasConnectingError")),
                                            {entry}));
}

void TBeforeAfterRun::RunProgram(bool before)
{
    const TTask &task = *m_worker.Task();
    const bool use = before ? task.EffectiveRunProgramsBefore() : task.EffectiveRunProgramsAfter();
    if (!use)
        return;
    const QString command = before ? task.EffectiveBeforeProgramName() : task.EffectiveAfterProgramName();
    const bool wait = before ? task.EffectiveBeforeWaitProgram() : task.EffectiveAfterWaitProgram();
    m_worker.FlushLog();
    TExternalProgramRun runner(m_worker);
    const TLaunchResult r = runner.Run(command, wait);
    if (r.Success)
        return;
    // A non-zero exit code means the program ran but ended abnormally, hence a warning. Zero
    // without success is treated as a failed launch, so the system error is logged instead.
    if (r.ExitCode != 0)
        m_worker.Log(lkWarning, AbnormalExitMessage(r.ExitCode));
    else
        m_worker.Log(lkError,
                     FormatMessage(LangStr(QStringLiteral("Unable to execute external program \"%s\". "
                                                          "(Description: %s; System error code: %d)."),
                                           QStringLiteral("strExecuteProgramError")),
                                   {command, r.SystemErrorText, QString::number(r.SystemError)}));
}
