/*
 * Runs the two scans of the chosen drive and the recovery runs, turning what the engine delivers
 * into list entries, counters and signals. A scan first resets its list and state in BeginScan,
 * then fills the engine's shared ScanParams block, then starts the engine, and closes with
 * EndScan. The file-system scan pulls records one by one from FileGetNext, while the cluster scan
 * waits for an engine job whose hits come back through the event queue into HandleEngineEvent. Qt
 * events are handled in between, so a Stop click or a device change can arrive in mid-scan; the
 * flags in State tell the code about it.
 */
#include "recovery/RecoveryMain.h"

#include "recovery/DeviceWatcher.h"
#include "recovery/FileFormats.h"
#include "recovery/FileRecovery.h"
#include "recovery/MessageFormat.h"
#include "recovery/RecoverySettings.h"
#include "recovery/SameDrive.h"
#include "recovery/ScanFilters.h"
#include "recovery/UndelLib.h"

#include "common/DateTimeUtils.h"
#include "common/Language.h"

#include <QCoreApplication>
#include <QDateTime>

#include <atomic>
#include <cstring>

using undellib::ScanParams;

// Slots may run inside this call and change this object, so flags such as Cancelled have to be
// read again after it.
static void pump() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

// The engine may be updating the counter from another thread. The atomic read keeps a 64-bit value
// from being seen half written; relaxed order is enough because each counter is shown on its own.
static int64_t atomicRead(volatile int64_t &v)
{
    return std::atomic_ref<int64_t>(const_cast<int64_t &>(v)).load(std::memory_order_relaxed);
}

static void stopEngine() { std::atomic_ref<int32_t>(const_cast<int32_t &>(ScanParams().RunFlag)).store(0); }

TRecoveryMain::TRecoveryMain(TRecoverySettings &settings, TDataStorage &formats,
                             TRecoveryQuestions &questions, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_formats(formats)
    , m_questions(questions)
    , m_events(std::make_unique<undellib::TEventQueue>())
{
    // The handler captures this object, which also owns the queue, so the queue must not outlive
    // it.
    m_events->SetHandler([this](uint32_t m, uintptr_t w, intptr_t l) { HandleEngineEvent(m, w, l); });
    FileSystemList.SortKey = FileSystemColumnToKey(settings.GlobalFileSystemSortColumn);
    FileSystemList.SortAZ = settings.GlobalFileSystemSortOrderAZ;
    ClusterList.SortKey = ClusterColumnToKey(settings.GlobalDriveSectorsSortColumn);
    ClusterList.SortAZ = settings.GlobalDriveSectorsSortOrderAZ;
}

// Defined here because the header only declares TEventQueue, and unique_ptr needs the complete
// type to delete it.
TRecoveryMain::~TRecoveryMain() = default;

void TRecoveryMain::Log(int scan, const QString &text) { emit LogLine(scan, text); }

// An unforced signal less than 50 ms after the scan's last one is dropped, not postponed: after a
// signal at 1000, 1049 is silent and 1050 goes out. Changes that must be seen, such as start and
// end, therefore pass force.
void TRecoveryMain::ScanChanged(int scan, bool force)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (!force && now - m_lastSignal[scan] < 50)
        return;
    m_lastSignal[scan] = now;
    emit ScanStateChanged(scan);
}

// ---------------------------------------------------------------------------------------------
// Drives

void TRecoveryMain::LoadDrivesList()
{
    m_drives.clear();
    // The rescan has to finish before the drives are counted and read.
    undellib::WaitJob(DrivesRescan(&undellib::TEventQueue::Sink, m_events.get()));
    const int32_t count = DriveGetCount();
    for (int32_t i = 0; i < count; ++i) {
        const TDriveRecord *rec = DriveGetInformation(i);
        // Drives without a letter are the rule here; a drive needs a device or image path.
        if (!rec || rec->Path[0] == '\0')
            continue;
        m_drives.push_back(std::make_shared<TRecoveryDrive>(*rec));
    }
    emit DrivesListChanged();
}

void TRecoveryMain::WatchDeviceChanges()
{
    // A second call would otherwise add another watcher and another rescan per change.
    if (m_watcher)
        return;
    m_watcher = new TDeviceWatcher(this);
    connect(m_watcher, &TDeviceWatcher::DevicesChanged, this, [this] {
        // This slot can fire in mid-scan because scans pump events. m_recovery is set just while
        // DoRealRecovery runs, so it serves as the "recovery running" test.
        if (State[scanFileSystem].Running || State[scanClusters].Running || m_recovery)
            m_watcher->Changed(); // try again later
        else
            LoadDrivesList();
    });
}

bool TRecoveryMain::TargetOnDrive(const QString &folder, const TRecoveryDrive &drive)
{
    return !drive.IsImage() && FolderOnDevice(folder, drive.Path());
}

void TRecoveryMain::SelectDrive(const TRecoveryDrivePtr &drive)
{
    // Compares pointers, not device paths: the same disk taken from a list that LoadDrivesList has
    // rebuilt is a new object and resets both scans.
    if (drive == m_currentDrive)
        return;
    m_currentDrive = drive;
    DriveSelectDriveChanged();
}

// Replaces the whole state, including RecoveredAny, which BeginScan would keep. The signals are
// forced so that the pages show the empty state even right after another update.
void TRecoveryMain::DriveSelectDriveChanged()
{
    FileSystemList.Clear();
    ClusterList.Clear();
    FailedOffsets.clear();
    State[scanFileSystem] = TScanState();
    State[scanClusters] = TScanState();
    ScanChanged(scanFileSystem, true);
    ScanChanged(scanClusters, true);
}

// ---------------------------------------------------------------------------------------------
// Scans

void TRecoveryMain::DoInitializeParams()
{
    TScanParams &p = ScanParams();
    // Clears what the previous scan left in the shared block, its counters and format selection
    // included; fields not set below stay zero.
    std::memset(static_cast<void *>(&p), 0, sizeof p);
    p.RunFlag = 1;
    p.DriveIndex = m_currentDrive ? m_currentDrive->Index() : -1;
    p.Sink = &undellib::TEventQueue::Sink;
    p.SinkContext = m_events.get();
    p.RetryCount = m_settings.RecoveryRetryCount;
    p.RetryPauseMs = m_settings.RecoveryRetryPause;
    // The setting counts units of 1024 bytes, so 64 gives 65536. Limiting it before the
    // multiplication holds the result to 0..10240000 and rules out an overflow.
    p.ReadBufferBytes = qBound(0, m_settings.RecoverySectorsToRead, 10000) * 1024;
    p.ThreadCount = m_settings.RecoveryThreadsCount;
    p.FreeOnly = m_settings.RecoverySearchExisting ? 0 : 1;
    for (const auto &f : m_formats.Formats) {
        // The id is used as an array index, so formats with an id outside 0..SIG_MAX_ID are left
        // out.
        if (f->Search && f->SignatureId >= 0 && f->SignatureId <= SIG_MAX_ID)
            p.Selection[f->SignatureId] = 1;
    }
}

// Resets the counters but carries RecoveredAny over, so a repeated scan does not forget that
// something was recovered. A "to all" answer from an earlier run is dropped as well.
void TRecoveryMain::BeginScan(int scan)
{
    List(scan).Clear();
    TScanState &s = State[scan];
    const bool recoveredAny = s.RecoveredAny;
    s = TScanState();
    s.RecoveredAny = recoveredAny;
    // The offsets belong to files of the first list. A cluster scan must keep them, as OnFileFound
    // uses them to let failed files through.
    if (scan == scanFileSystem)
        FailedOffsets.clear();
    s.Running = true;
    s.Busy = true;
    ExistsChoice = TExistsChoice::Ask;
    ScanChanged(scan, true);
}

void TRecoveryMain::EndScan(int scan)
{
    TScanState &s = State[scan];
    Log(scan,
        s.Cancelled
            ? (scan == scanFileSystem ? LangStr("Search cancelled", "strFileSystemSearchCancelled")
                                      : LangStr("Cluster search cancelled", "strDriveSectorsSearchCancelled"))
            : (scan == scanFileSystem ? LangStr("Search finished", "strFileSystemSearchFinished")
                                      : LangStr("Cluster search finished", "strDriveSectorsSearchFinished")));
    Log(scan, QString());
    // The flags are settled before the signals go out, because the slots read State. AutoPilotNext
    // comes last since its slot may start the next step at once.
    s.Busy = false;
    s.Running = false;
    s.Done = true;
    ScanChanged(scan, true);
    if (m_settings.RecoveryAutoPilot && !s.Cancelled && !s.InitFailed)
        emit AutoPilotNext(scan);
}

void TRecoveryMain::StartScanFileSystem()
{
    const QString drive = m_currentDrive ? m_currentDrive->Caption() : QStringLiteral("Unknown");
    Log(scanFileSystem,
        FormatMessage(LangStr("Search on drive %s: started.", "strFileSystemSearchStarted"), {drive}));
    Log(scanFileSystem,
        m_settings.RecoverySearchExisting
            ? LangStr("Searching both erased/deleted and existing corrupted files.",
                      "strFileSystemSearchDeleted")
            : LangStr("Searching only erased/deleted files.", "strFileSystemSearchDeletedAndCorrupted"));
    pump();
    BeginScan(scanFileSystem);
    TScanState &s = State[scanFileSystem];

    DoInitializeParams();
    const int32_t n = m_currentDrive ? DriveInitialize(&ScanParams()) : -1;
    const QString error = undellib::LastError();
    s.InitResult = n;
    // Zero alone is no failure: 0 without an error text goes on to the record loop, 0 with a text
    // fails, and a negative result fails even without one and then gets the stock message.
    if (n < 1 && (!error.isEmpty() || n < 0)) {
        Log(scanFileSystem,
            FormatMessage(
                LangStr("ERROR: %s", "strErrorMessage"),
                {error.isEmpty() ? LangStr("Can't initialize disk!", "strErrorCantInitializeDisk") : error}));
        s.InitFailed = true;
        EndScan(scanFileSystem);
        return;
    }
    s.Total = n;

    // Built once, so that the whole scan is filtered against the same current time.
    const TScanFilters filters(m_settings, m_formats, NowDateTime());
    int64_t i = 0;
    while (true) {
        // Counts the records pulled, including folders and files filtered out. If the first record
        // is a folder, the first listed file gets 2, so the numbers in the list can have gaps.
        ++i;
        const TFoundFileRecord *r = FileGetNext();
        if (!r)
            break;
        // Deleted files pass in either mode; existing ones need the search-existing setting.
        const bool wanted = (r->Flags & FOUND_FLAG_DELETED) || m_settings.RecoverySearchExisting;
        if (wanted && !(r->Flags & FOUND_FLAG_FOLDER)) {
            auto e = std::make_unique<TBaseElement>(*r, i, &m_formats);
            if (filters.Passes(*e)) {
                e->Drive = m_currentDrive;
                // The list takes ownership and `e` is empty from here on, hence the use of the
                // returned pointer.
                TBaseElement *added = FileSystemList.Add(std::move(e));
                Log(scanFileSystem,
                    FormatMessage(LangStr("File found: %s", "strFileFound"), {added->DisplayName()}));
                s.FilesFound = FileSystemList.Count();
                emit FileFound(scanFileSystem, added);
            }
        }
        s.Current = i;
        ScanChanged(scanFileSystem, false);
        pump();
        // StopScan sets the flag during the pump above. Leaving the loop is all it takes to stop
        // here, and files found so far stay in the list.
        if (s.Cancelled)
            break;
    }
    FileSystemList.Resort();
    EndScan(scanFileSystem);
}

void TRecoveryMain::StartScanDriveSectors()
{
    const QString drive = m_currentDrive ? m_currentDrive->Caption() : QStringLiteral("Unknown");
    Log(scanClusters,
        FormatMessage(LangStr("Cluster search on drive %s: started.", "strDriveSectorsSearchStarted"),
                      {drive}));
    Log(scanClusters,
        m_settings.RecoverySearchExisting
            ? LangStr("Searching both free and occupied drive clusters.", "strDriveSectorsScanWholeDrive")
            : LangStr("Searching only free drive clusters.", "strDriveSectorsScanOnlyFree"));
    pump();
    BeginScan(scanClusters);
    // Also sets RunFlag back to 1, which an earlier stop may have left at 0.
    DoInitializeParams();

    Log(scanClusters, LangStr("Sorting first file list for faster access...", "strSortingFileList"));
    // Must come before the search starts, since OnFileFound looks up each hit in this list while
    // the job runs.
    FileSystemList.SortByOffset();
    Log(scanClusters, LangStr("...Done!", "strDotsDone"));

    // A null job is noted but does not end the method: the first list still has to get its own
    // order back, and EndScan has to clear Running.
    HENGINEJOB job = DriveSearchSignatures();
    if (!job) {
        Log(scanClusters, FormatMessage(LangStr("ERROR: %s", "strErrorMessage"), {undellib::LastError()}));
        State[scanClusters].SearchFailed = true;
    }
    undellib::WaitJob(job);
    // Lets messages still queued at the end of the job reach OnFileFound before sizes are
    // estimated and files counted.
    for (int k = 0; k < 6; ++k)
        pump();

    Log(scanClusters, LangStr("Calculating size for each file...", "strCalculatingFileSize"));
    ClusterList.EstimateSizes(m_formats);
    Log(scanClusters, LangStr("...Done!", "strDotsDone"));
    // The first list was put in offset order for the look-ups; give it back its own order.
    FileSystemList.Resort();
    State[scanClusters].FilesFound = ClusterList.Count();
    EndScan(scanClusters);
}

// A declined question leaves the scan and the auto-pilot as they were. Otherwise the scan is just
// marked here and ends in its own method, which still calls EndScan.
void TRecoveryMain::StopScan(int scan)
{
    if (m_settings.ConfirmationsScanAbort && !m_questions.ConfirmStopScan())
        return;
    State[scan].Cancelled = true;
    m_settings.RecoveryAutoPilot = false;
    // The engine learns of the stop at its next message anyway; tell it now.
    if (scan == scanClusters && State[scan].Running)
        stopEngine();
}

// ---------------------------------------------------------------------------------------------
// Engine messages

bool TRecoveryMain::AnySelectedFormatHas(int signature) const
{
    // Reads the ticks as they are now, whereas the engine's Selection holds those from the start
    // of the scan. One ticked format is enough when several share an id.
    for (const auto &f : m_formats.Formats) {
        if (f->Search && f->SignatureId == signature)
            return true;
    }
    return false;
}

// What the two parameters hold depends on the message: log text is a pointer in wparam, read
// errors and hits are pointers to structures in lparam, and progress messages carry a plain number
// there.
void TRecoveryMain::HandleEngineEvent(uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    const bool clusterCancelled = State[scanClusters].Cancelled;
    switch (message) {
    case WM_ENGINE_LOG: {
        const auto *text = reinterpret_cast<const wchar_t *>(wparam);
        Log(scanClusters, text ? QString::fromWCharArray(text) : QStringLiteral("<EMPTY>"));
        break;
    }
    case WM_ENGINE_READ_ERROR:
        if (clusterCancelled)
            stopEngine();
        if (lparam)
            OnReadError(*reinterpret_cast<const TReadErrorInfo *>(lparam));
        break;
    case WM_ENGINE_FILE_FOUND:
        // Hits that arrive after a stop are dropped so the list no longer grows; read errors and
        // progress are still counted.
        if (clusterCancelled) {
            stopEngine();
            break;
        }
        if (lparam)
            OnFileFound(*reinterpret_cast<const TFoundFileRecord *>(lparam));
        break;
    case WM_ENGINE_SECTOR_PROGRESS:
        if (clusterCancelled)
            stopEngine();
        OnSectorProgress();
        break;
    case WM_ENGINE_RECOVERY_PROGRESS:
        // Null outside DoRealRecovery, when there is no run to tell.
        if (m_recovery)
            m_recovery->OnProgress(int(lparam));
        break;
    case WM_ENGINE_DRIVE_EXAMINED: emit DriveExamined(int(lparam)); break;
    default: break;
    }
}

void TRecoveryMain::OnReadError(const TReadErrorInfo &info)
{
    // The message does not say which scan it belongs to, so it counts for the file-system scan
    // while that runs and for the cluster scan otherwise.
    const int scan = State[scanFileSystem].Running ? scanFileSystem : scanClusters;
    TScanState &s = State[scan];
    ++s.ReadErrors;
    Log(scan, FormatMessage(LangStr("Error: %s (Retry Count = %d; Current Position: %d)",
                                    "strErrorMessageAndRetryCount"),
                            {qt_error_string(info.ErrorCode), QString::number(info.RetryCount),
                             QString::number(info.Position)}));
    ScanChanged(scan, true);
}

void TRecoveryMain::OnFileFound(const TFoundFileRecord &record)
{
    // With offset 4096 in the first list, a hit there only raises AlreadyListed; once 4096 is also
    // in FailedOffsets, the hit goes on to be listed.
    if (FileSystemList.ContainsOffset(record.Offset) && !FailedOffsets.contains(record.Offset)) {
        ++State[scanClusters].AlreadyListed;
        Log(scanClusters, LangStr("File found, but it is already in the first list. Skipped!",
                                  "strSkippingAlreadyFoundFile"));
        return;
    }
    // Numbered from the list's size, so rejected hits leave no gaps, unlike in the file-system
    // scan.
    auto e = std::make_unique<TBaseElement>(record, ClusterList.Count() + 1, &m_formats);
    e->Drive = m_currentDrive;
    // The element has to exist before this test, which asks it for its extension and signature. A
    // rejected one is freed on return and not counted.
    if (e->Extension().compare(QLatin1String(".unknown"), Qt::CaseInsensitive) == 0
        || !AnySelectedFormatHas(e->SignatureId()))
        return;
    TBaseElement *added = ClusterList.Add(std::move(e));
    Log(scanClusters, FormatMessage(LangStr("File found: %s", "strFileFound"), {added->DisplayName()}));
    State[scanClusters].FilesFound = ClusterList.Count();
    emit FileFound(scanClusters, added);
    ScanChanged(scanClusters, false);
}

void TRecoveryMain::OnSectorProgress()
{
    TScanParams &p = ScanParams();
    TScanState &s = State[scanClusters];
    // The counters are read one after another, so they may stem from slightly different moments.
    s.Current = atomicRead(p.CurrentCluster);
    s.Total = atomicRead(p.TotalClusters);
    s.FreeClusters = atomicRead(p.FreeClusters);
    s.FilesFound = ClusterList.Count();
    ScanChanged(scanClusters, false);
    pump();
}

// ---------------------------------------------------------------------------------------------
// Recovery

bool TRecoveryMain::DoRealRecovery(bool fileSystemList, const std::vector<TBaseElement *> &selected,
                                   TRecoveryProgress &progress)
{
    TFileRecovery run(*this, fileSystemList ? scanFileSystem : scanClusters, progress);
    // Points to a local object: it routes progress messages to the run and holds back drive
    // rescans, and must be null again before the run goes out of scope.
    m_recovery = &run;
    const bool ok = run.DoRealRecovery(selected);
    m_recovery = nullptr;
    return ok;
}
