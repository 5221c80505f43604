#pragma once
// The recovery program's settings: every value of "\Global" and "\Recovery" with its default,
// loaded once at start-up and saved once at exit, and the main window's placement and column
// widths under "\Window".

#include <QList>
#include <QPair>
#include <QString>

#include <cstdint>
#include <optional>

namespace platform {
class RegistryStore;
}

struct TRecoverySettings
{
    // \Global
    int32_t GlobalLastTip = 0;
    bool GlobalFirstStart = true;
    QString GlobalLanguage;
    bool GlobalSplashShow = true;
    int32_t GlobalSplashDelay = 1;
    bool ConfirmationsShutdown = true;
    bool ConfirmationsScanAbort = true;
    bool ConfirmationsRecoveryAbort = true;
    bool ConfirmationsFileOverwrite = true;

    // \Recovery
    int32_t RecoveryRetryCount = 10;
    int32_t RecoveryRetryPause = 0;
    int32_t RecoverySectorsToRead = 2000;
    int32_t RecoveryThreadsCount = 1;
    bool RecoveryFilesNameUse = false;
    QString RecoveryFilesName = QStringLiteral("*.*");
    bool RecoveryFilesCreatedDateUse = false;
    double RecoveryFilesCreatedDateFrom = 0.0;
    double RecoveryFilesCreatedDateTo = 0.0;
    bool RecoveryFilesAgeUse = false;
    int32_t RecoveryFilesAgeCount = 0;
    int32_t RecoveryFilesAgeType = 0;
    bool RecoveryFilesSizeUse = false;
    int32_t RecoveryFilesSizeSign = 0;
    int32_t RecoveryFilesSizeCount = 0;
    int32_t RecoveryFilesSizeType = 0;
    bool RecoverySearchExisting = false;
    bool RecoveryAutoPilot = false;
    QString RecoveryTargetFolder = DefaultTargetFolder();
    bool RecoveryKeepFolderStructure = false;
    int32_t GlobalFileSystemSortColumn = 0;
    bool GlobalFileSystemSortOrderAZ = false;
    int32_t GlobalDriveSectorsSortColumn = 0;
    bool GlobalDriveSectorsSortOrderAZ = false;

    // The user's documents folder + "Recovered Files/".
    static QString DefaultTargetFolder();

    // Missing or unreadable values take their defaults; every key is created when missing.
    void Load(platform::RegistryStore &store);
    // Writes every value of "\Global" and "\Recovery" in one transaction.
    bool Save(platform::RegistryStore &store) const;
};

// The main window's placement ("\Window"). The normal position is stored under names that do not
// match their contents, as they always were: ...Height holds the right edge, ...Width the bottom.
struct TWindowPlacement
{
    uint32_t Flags = 0;
    uint32_t ShowCmd = 0;
    int32_t MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool operator==(const TWindowPlacement &) const = default;
};

struct TWindowSettings
{
    std::optional<TWindowPlacement> Placement; // set only when all of it could be read
    QList<QPair<QString, int32_t>> Columns;    // in the fixed column order, up to the first gap

    static const QStringList &ColumnNames();

    // RegReadPosition: reads without creating the key; the first value that cannot be read
    // ends the restore (what was read before it stays).
    static TWindowSettings Read(platform::RegistryStore &store);
    // RegWritePosition: the placement and every column width given.
    bool Write(platform::RegistryStore &store) const;
};
