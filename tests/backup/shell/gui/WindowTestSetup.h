#pragma once
// What the window tests set up before any window exists, as the program's start does: the
// state folder and the settings store inside the test's temporary folder, the program's
// services installed and the settings loaded.

#include "backup/config/Settings.h"
#include "backup/shell/BackupStartup.h"
#include "platform/RegistryStore.h"

#include <QTemporaryDir>

inline void StartProgramIn(const QTemporaryDir &dir)
{
    qputenv("XDG_STATE_HOME", dir.filePath(QStringLiteral("state")).toUtf8());
    platform::RegistryStore::setDefaultPath(dir.filePath(QStringLiteral("registry.db")));
    InstallBackupServices();
    LoadSettings();
}
