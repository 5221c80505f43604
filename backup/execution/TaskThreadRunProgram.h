#pragma once
// The run-before and run-after programs of a task.

#include "backup/execution/TaskCustomLauncher.h"

class TExternalProgramRun : public TCustomExternalLauncher
{
public:
    using TCustomExternalLauncher::TCustomExternalLauncher;

    // Logs the command, tokenizes it (first argument = program) and launches it in the host's
    // TempFolder. The caller turns a failure into its message: ExitCode != 0 means the program
    // ran and failed, ExitCode == 0 means it could not be started (see SystemError).
    TLaunchResult Run(const QString &command, bool wait);
};
