/*
 * Connects runner hooks, locale names, event starts and the alert sound loader to the code that
 * uses them, and has the task logs checked at start.
 */
#include "backup/shell/BackupStartup.h"

#include "backup/alerts/AlertSound.h"
#include "backup/alerts/AlertSoundModule.h"
#include "backup/execution/ExecutionHooks.h"
#include "backup/execution/TaskLogger.h"
#include "backup/scheduling/EventStarts.h"
#include "backup/tasks/MainData.h"
#include "backup/tasks/TaskVariables.h"

void InstallBackupServices()
{
    InstallExecutionHooks();
    SetVariableNamesFromLocale();
    InstallEventStartServices();
    SetAlertSoundLoader(LoadAlertSoundModule);
}

void CheckLogSizesAtProgramStart(const TMainData &data)
{
    for (const auto &task : data.Tasks()) {
        // A task without a logger is passed over.
        if (task->Logger)
            task->Logger->CheckSizeAtProgramStart();
    }
}
