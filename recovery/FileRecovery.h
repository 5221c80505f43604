#pragma once
// One recovery run: writes the selected found files of one result list into the target folder,
// settling unknown sizes, keeping the folder structure when asked, and resolving name
// collisions by the user's choice. Created by TRecoveryMain::DoRealRecovery.

#include <QHash>
#include <QString>

#include <vector>

class TBaseElement;
class TRecoveryMain;
class TRecoveryProgress;

class TFileRecovery
{
public:
    TFileRecovery(TRecoveryMain &main, int scan, TRecoveryProgress &progress);

    // True when every selected file was handled; false when the user cancelled or the run was
    // aborted.
    bool DoRealRecovery(const std::vector<TBaseElement *> &selected);
    // False stops the whole run. The outcome of the file is counted in the scan's state.
    bool DoRecoverFile(TBaseElement &element);

    // The name shortened to at most maxBytes UTF-8 bytes, its extension kept (a file system
    // takes names of up to 255 bytes; names on FAT and NTFS may have 255 characters).
    static QString FitName(const QString &name, int maxBytes = 255);

    // WM_ENGINE_RECOVERY_PROGRESS of the file being written.
    void OnProgress(int percent);

private:
    bool SettleSize(TBaseElement &element); // false = Cancel; sets m_skip for "Skip File"
    void Log(const QString &text);
    void Skipped(const QString &why);
    void Failed(TBaseElement &element, const QString &why);
    bool WriteFile(TBaseElement &element, const QString &name);

    TRecoveryMain &m_main;
    int m_scan;
    TRecoveryProgress &m_progress;
    bool m_skip = false;
    QHash<QString, int> m_renameHints;
};
