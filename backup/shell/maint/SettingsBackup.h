#pragma once
// Backup half of settings maintenance: the whole settings branch (settings, groups, tasks,
// window layout) written as a settings script.

#include <QString>

class TSettingsBackup
{
public:
    // The file name the wizard offers.
    static QString DefaultFileName();
    // The absolute path of a file name as typed (relative names are taken from the current
    // folder); blanks around it are dropped.
    static QString FullPath(const QString &fileName);
    // Writes the branch to `fileName`, replacing the file atomically. False with the reason.
    static bool Write(const QString &fileName, QString *error);
};
