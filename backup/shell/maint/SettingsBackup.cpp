/*
 * Turns a typed file name into an absolute path and exports the settings branch of the registry
 * store to it as a script.
 */
#include "backup/shell/maint/SettingsBackup.h"

#include "backup/config/Constants.h"
#include "backup/config/RegistryScript.h"
#include "platform/RegistryStore.h"

#include <QFileInfo>

QString TSettingsBackup::DefaultFileName() { return QStringLiteral("Brackenhold Settings Backup.reg"); }

QString TSettingsBackup::FullPath(const QString &fileName)
{
    // With /home/u as the current folder, " my.reg " becomes /home/u/my.reg.
    return QFileInfo(fileName.trimmed()).absoluteFilePath();
}

bool TSettingsBackup::Write(const QString &fileName, QString *error)
{
    return ExportRegistryBranch(platform::RegistryStore::threadDefault(), QLatin1String(RegRootName),
                                QLatin1String(RegBranchPath), FullPath(fileName), error);
}
