#pragma once
// The working heart of the recovery wizard without its windows: the drive list, the two scans
// of the chosen drive with their state, the engine's messages, and recovery runs. Everything
// runs on the GUI thread; scans and recoveries keep the event loop running while they wait.
// The pages follow the signals and read the state.

#include "recovery/BaseSortedList.h"
#include "recovery/RecoveryDrive.h"
#include "recovery/RecoveryQuestions.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <vector>

class TDataStorage;
struct TRecoverySettings;
class TFileRecovery;
namespace undellib {
class TEventQueue;
}

enum TScanKind { scanFileSystem = 0, scanClusters = 1 };

struct TScanState
{
    bool Running = false;
    bool Cancelled = false;
    bool Done = false;
    bool AutoRecovering = false;
    bool RecoveredAny = false;
    bool AutoRecoveryDone = false;
    int32_t RecoveredCount = 0;
    int32_t SkippedCount = 0; // left by choice or because there was nothing to write
    int32_t FailedCount = 0;  // not written, or not completely
    int64_t RecoveredBytes = 0;
    int32_t AlreadyListed = 0; // cluster hits skipped as files of the first list
    int32_t ReadErrors = 0;
    // The file-system scan could not open the drive (DriveInitialize below 0, or 0 with a
    // reason): the scan counts as Done but the auto-pilot does not move on.
    bool InitFailed = false;
    int32_t InitResult = 0;    // what DriveInitialize returned
    bool SearchFailed = false; // the cluster search could not be started
    // What the scan page shows.
    bool Busy = false;
    int64_t Total = 0;   // records, or clusters
    int64_t Current = 0; // record, or cluster
    int64_t FreeClusters = 0;
    int FilesFound = 0;
};

class TRecoveryMain : public QObject
{
    Q_OBJECT
public:
    TRecoveryMain(TRecoverySettings &settings, TDataStorage &formats, TRecoveryQuestions &questions,
                  QObject *parent = nullptr);
    ~TRecoveryMain() override;

    TRecoverySettings &Settings() { return m_settings; }
    TDataStorage &Formats() { return m_formats; }
    TRecoveryQuestions &Questions() { return m_questions; }

    // Drives: rescans through the engine and rebuilds the list. Drives of an earlier list stay
    // valid for whoever still holds them.
    void LoadDrivesList();
    const std::vector<TRecoveryDrivePtr> &Drives() const { return m_drives; }
    TRecoveryDrivePtr CurrentDrive() const { return m_currentDrive; }
    // Choosing a drive (or none); another drive than before resets both scans.
    void SelectDrive(const TRecoveryDrivePtr &drive);
    void DriveSelectDriveChanged();
    // Rescans the drives when volumes come or go (after a scan that is running has ended).
    void WatchDeviceChanges();
    // Whether the target folder lies on the chosen drive's device ("same drive"); never for an
    // image file.
    static bool TargetOnDrive(const QString &folder, const TRecoveryDrive &drive);

    TBaseSortedList FileSystemList;
    TBaseSortedList ClusterList;
    TScanState State[2];
    TBaseSortedList &List(int scan) { return scan == scanFileSystem ? FileSystemList : ClusterList; }

    void DoInitializeParams();
    void StartScanFileSystem();
    void StartScanDriveSectors();
    // The Stop command of a scan page: asks when the settings say so, then cancels the scan and
    // switches the auto-pilot off.
    void StopScan(int scan);

    TExistsChoice ExistsChoice = TExistsChoice::Ask;
    bool DontAskSize = false;
    // Data offsets of first-list files whose recovery failed: the cluster search does not skip
    // its hits there.
    QSet<qint64> FailedOffsets;

    // Recovers `selected` elements of one list into the target folder (see FileRecovery.h).
    bool DoRealRecovery(bool fileSystemList, const std::vector<TBaseElement *> &selected,
                        TRecoveryProgress &progress);

    undellib::TEventQueue *Events() const { return m_events.get(); }

    // Writes one line into a scan page's log.
    void Log(int scan, const QString &text);

signals:
    void LogLine(int scan, const QString &text);
    void ScanStateChanged(int scan); // counters, status, buttons
    void DrivesListChanged();
    void DriveExamined(int index); // during a rescan, per drive
    void AutoPilotNext(int scan);  // a scan ended with the auto-pilot on: go to the next page
    void FileFound(int scan, TBaseElement *element);

private:
    void HandleEngineEvent(uint32_t message, uintptr_t wparam, intptr_t lparam);
    void OnReadError(const TReadErrorInfo &info);
    void OnFileFound(const TFoundFileRecord &record);
    void OnSectorProgress();
    void BeginScan(int scan);
    void EndScan(int scan);
    void ScanChanged(int scan, bool force);
    bool AnySelectedFormatHas(int signature) const;

    TRecoverySettings &m_settings;
    TDataStorage &m_formats;
    TRecoveryQuestions &m_questions;
    std::vector<TRecoveryDrivePtr> m_drives;
    TRecoveryDrivePtr m_currentDrive;
    std::unique_ptr<undellib::TEventQueue> m_events;
    TFileRecovery *m_recovery = nullptr;
    class TDeviceWatcher *m_watcher = nullptr; // the run in progress, for its progress messages
    qint64 m_lastSignal[2] = {0, 0};
    friend class TFileRecovery;
};
