#pragma once
// Opening a file or starting a program on behalf of the user, and the recovery program's path.

#include <QString>

class TShellUi;

// Starts `path` with `parameters` (tokenised like a command line, never through a shell) when
// it is an executable file, else opens it with the desktop's default application. On failure
// shows "Unable to execute external program ..." through `ui` (when given) and returns false.
bool LaunchProgram(const QString &path, const QString &parameters, TShellUi *ui = nullptr);

// The ThimbleshorePro executable beside this program's executable.
QString RecoveryProgramPath();
