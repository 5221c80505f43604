#pragma once
// A backup task: its stored settings, its run-time state and the values derived from them
// (expanded paths, destination mapping, FTP address parts, captions, effective settings).
//
// A task lives on the GUI thread. A worker reads its fields and derived values during a run;
// the expansion caches are the only state that such reads fill in, and they are guarded so
// that the GUI thread and a worker asking at once both obtain one and the same value.

#include "backup/tasks/Filter.h"
#include "backup/tasks/ScheduleItem.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class QTimer;
class TSafeRegistry;
class TTaskLogger; // backup/execution: created for the task by the runner library
class TTaskThread; // backup/execution: the worker of the current run

enum TTaskAction { taBackup, taSynchronize, taMove };
enum TDestType { dtLocal, dtFtp, dtCdDvd, dtEmail };
enum TVersionsKeepType { vkNone, vkSameFolder, vkArcFolder };
enum TDeleteKind { adkLeave, adkDelete, adkDeleteRecycle, adkMoveSameFolder, adkMoveArcFolder };
enum TFlagAutoResetUnit { ertuSeconds, ertuMinutes, ertuHours, ertuDays };
enum TBandwidthMeasureKind { bmkKBits, bmkMBits };
// FTP over TLS: never; when the server offers AUTH TLS (else plain); always (else no run).
enum TFtpTlsMode { ftmPlain, ftmWhenOffered, ftmRequired };
enum TCpuPerformance : uint8_t { cpIdle, cpLow, cpBelowNormal, cpNormal, cpAboveNormal, cpHigh, cpRealtime };
// Scheduled: started automatically; Manual: started by the user; Silent: the program runs
// in silent mode.
enum TAlertMode { amScheduled, amManual, amSilent };

struct TSourceFolder
{
    QString Folder; // may contain variables
    bool IncludeSubfolders = true;
    mutable QString ExpandedFolder; // cache, guarded by the owning task
};
using TSourceFoldersList = std::vector<TSourceFolder>;

struct TFtpServerConnection
{
    QString Address;                   // host, or ftp://user:password@host:port/path
    QString Folder;                    // may contain variables
    mutable QString ExpandedFtpFolder; // cache, guarded by the owning task
    int32_t Port = 21;
    QString Login;
    QString Password;
    bool PassiveMode = false;
    bool ProxyUse = false;
    QString ProxyAddress;
    int32_t ProxyPort = 21;
    bool ProxyAuthUse = false;
    QString ProxyAuthLogin;
    QString ProxyAuthPassword;
    int32_t ReconnectRetries = 1000;
    int32_t PauseBeforeRetry = 60;
    int32_t TimeOut = 60;
    TFtpTlsMode TlsMode = ftmWhenOffered;
    // The SHA-256 fingerprint ("AB:CD:...", 32 bytes) of the one server certificate trusted
    // for this task instead of the system's certificate authorities; empty: the authorities.
    QString TlsPinnedCertificate;
};

// The alert switches of one TAlertMode; 35 fields in event order Start, File, DiskSpan,
// Error, Warning, Finish.
struct TEventAlertsRec
{
    bool StartDialog = false, StartBalloon = false, StartSound = false;
    QString StartSoundFile;
    bool StartEmailUse = false;
    QString StartEmail;
    bool FileDialog = false, FileBalloon = false, FileSound = false;
    QString FileSoundFile;
    bool DiskSpanDialog = false, DiskSpanBalloon = false, DiskSpanSound = false;
    QString DiskSpanSoundFile;
    bool DiskSpanEmailUse = false;
    QString DiskSpanEmail;
    bool ErrorDialog = false, ErrorBalloon = false, ErrorSound = false;
    QString ErrorSoundFile;
    bool ErrorEmailUse = false;
    QString ErrorEmail;
    bool WarningDialog = false, WarningBalloon = false, WarningSound = false;
    QString WarningSoundFile;
    bool WarningEmailUse = false;
    QString WarningEmail;
    bool FinishDialog = false, FinishBalloon = false, FinishSound = false;
    QString FinishSoundFile;
    bool FinishEmailUse = false;
    QString FinishEmail;
    bool FinishEmailSendLog = true;

    // The 35 fields in their stored order: name suffix ("StartDialog", ...) and member.
    struct Field
    {
        const char *Name;
        bool TEventAlertsRec::*Flag;    // set for bool fields
        QString TEventAlertsRec::*Text; // set for text fields
    };
    static const std::vector<Field> &Fields();
    bool operator==(const TEventAlertsRec &other) const;
};

// One registered task hot key (the collection's table).
struct THotRec
{
    int32_t HotKeyId = 0;
    QString TaskID;
};

// Folder-change start settings. The watchers themselves belong to the scheduling library,
// which keeps them in `Watchers` and re-arms them through TTask::FoldersMonitorRearm.
struct TTaskFoldersMonitor
{
    bool Use = false;
    bool MonitorFileName = false;
    bool MonitorFolderName = false;
    bool MonitorAttributes = false;
    bool MonitorSize = false;
    bool MonitorLastWrite = false;
    bool MonitorSecurity = false;
    bool DoWait = true;
    int32_t WaitSeconds = 30;
    std::shared_ptr<void> Watchers;
};

// What the task list shows of a running worker.
struct TTaskProgress
{
    QString Caption;
    int64_t Done = 0;
    int64_t Total = 0;
    bool Suspended = false;
};

class TTask
{
public:
    TTask();
    ~TTask();
    TTask(const TTask &) = delete;
    TTask &operator=(const TTask &) = delete;

    // ---- general ----
    QString Name;
    QString ID;
    TTaskAction TaskAction = taBackup;
    QString AuthUser;
    QString AuthPassword;
    QString BelongToGroup;
    QString SourceVolLabel;
    QString SourceSerialNum;
    QString DestinationVolLabel;
    QString DestinationSerialNum;
    double Created = 0;
    double LastRun = 0;

    // ---- source, destination, processing ----
    TSourceFoldersList SourceFolders;
    TDestType DestType = dtLocal;
    QString DestLocal;
    TFtpServerConnection DestFTP;
    TTaskFiltersList Filters;
    bool CompressUse = false;
    QString CompressType = QStringLiteral("BUILTIN");
    bool CompressSeparate = false;
    QString CompressFilename;
    QString CompressPassword;
    int32_t CompressLevel = 7;
    bool CryptUse = false;
    QString CryptType = QStringLiteral("RC4 (128 Bit)");
    QString CryptPassword;

    // ---- options ----
    bool BackupOverwriteNeverDestination = false;
    bool BackupSynchronizeFileDeletions = false;
    bool BackupCopyInUseFiles = false;
    bool BackupCompareAfterCopy = false;
    bool KeepStructureFromRoot = false;
    bool CopyIfSourceLengthIsZero = false;
    bool OptionsDontSkipIfDateEqButSrcBiggerDst = true;
    bool ClearSourceArchiveBit = false;
    bool DisableIndexFiles = false;
    // A run may delete or move away more than half of the destination's files (an emptied or
    // unmounted source otherwise stops it before the first deletion).
    bool AllowMassDeletion = false;

    // ---- error handling ----
    int32_t MaxNumberOfRetries = 5;
    int32_t PauseBeforeRetry = 1;
    int32_t MaxNumberBeforeStop = 99;
    bool FlagAutoReset = true;
    int32_t FlagAutoResetValue = 1;
    TFlagAutoResetUnit FlagAutoResetUnit = ertuHours;

    // ---- older versions and obsolete files ----
    TVersionsKeepType VersionsKeepType = vkNone;
    QString VersionsKeepArcFolder = QStringLiteral("%destination%File Versions Archive");
    bool VersionsKeepArcFolderKeepStruct = false;
    int32_t VersionsKeepFilesNum = 0;
    TDeleteKind DeleteKind = adkLeave;
    QString ArchiveFolder = QStringLiteral("%destination%Deleted Files Archive");
    bool DeleteEmptyFolders = true;
    bool ArchiveFolderKeepStruct = false;
    int32_t KeepDeletedFilesNum = 0;

    // ---- automatic start ----
    TTaskScheduleList Schedules;
    bool ScheduleSkipMissed = true;
    bool SmartDetectUse = false;
    QString SmartDetectDriveLetter;
    QString SmartDetectVolumeInfo;
    QString SmartDetectSerialNumber;
    bool SmartDetectNoMediaNoRun = false;
    TTaskFoldersMonitor FoldersMonitor;
    uint16_t HotKey = 0; // virtual key in the low byte; Shift 0x2000, Ctrl 0x4000, Alt 0x8000
    bool HotKeyBringToFront = false;

    // ---- sections that may use the program-wide defaults ----
    bool RunProgramsUseDefault = true;
    bool RunProgramsBefore = false;
    QString BeforeProgramName;
    bool BeforeWaitProgram = true;
    bool RunProgramsAfter = false;
    QString AfterProgramName;
    bool AfterWaitProgram = true;

    bool DialUseDefault = true;
    QString DialEntry;
    bool DisconnectAfter = true;

    bool HardwareProfileUseDefault = true;
    QString HardwareProfileSkipList;

    bool BandwidthUseDefault = true;
    bool BandwidthUse = false;
    int32_t BandwidthValue = 1;
    TBandwidthMeasureKind BandwidthMeasureKind = bmkMBits;

    bool ProtectionUseDefault = true;
    QString ProtectionPassword;
    QString ProtectionReminder;

    bool LogUseDefault = true;
    bool LogEnabled = true;
    QString LogFileName = QStringLiteral("Brackenhold.log");
    int32_t LogMaxSize = 0;
    bool LogIncludeSummary = true;
    bool LogIncludeFiles = true;
    bool LogIncludeSkipping = true;
    bool LogIncludeWarnings = true;
    bool LogIncludeErrors = true;
    bool LogIncludeFtp = true;
    bool LogIncludeConsole = true;

    bool EventAlertsUseDefault = true;
    TEventAlertsRec ScheduledAlerts;
    TEventAlertsRec ManualAlerts;
    TEventAlertsRec SilentAlerts;

    bool PerformanceUseDefault = true;
    TCpuPerformance CpuPerformance = cpBelowNormal;

    bool PowerManagementUseDefault = true;
    bool DontStartOnBatteries = false;
    bool WakeToRun = false;
    QString BatteryMode = QStringLiteral("C"); // "C" continue, "S" suspend, "A" abort

    bool EmailSettingsUseDefault = true;
    QString SmtpServer;
    int32_t SmtpServerPort = 25;
    bool SmtpServerAuthUse = false;
    QString SmtpServerAuthUser;
    QString SmtpServerAuthPassword;
    QString EmailTo;
    QString EmailFrom;
    QString EmailSubject = QStringLiteral("Automatic Backup Notification");

    // ---- run-time state, never stored ----
    bool Running = false;
    bool ManualStart = false;
    bool Editing = false;
    TTaskThread *Worker = nullptr;      // not owned: the worker frees itself
    std::unique_ptr<QTimer> DelayTimer; // one-shot, 1000 ms, stopped at creation
    bool ErrorFlag = false;
    double ErrorFlagTime = 0;
    std::shared_ptr<TTaskLogger> Logger;

    // ---- persistence: the task tree below `key` (a path from the registry root) ----
    // Writes every stored field; single values that cannot be written are skipped. Refuses
    // (false) to write into the "\Tasks" key itself, which a task without an ID would do.
    bool SaveToRegistry(TSafeRegistry &reg, const QString &key) const;
    // Reads every stored field; missing keys and values give the load defaults. Ends with
    // empty expansion caches and re-armed folder watchers.
    void LoadFromRegistry(TSafeRegistry &reg, const QString &key);
    void GenerateId();
    static QString NewId();

    // ---- source folders ----
    int SourceFolderCount() const;
    QString SourceFolderPath(int i) const; // expanded, with a trailing "/"; empty out of range
    bool SourceIncludeSubfolders(int i) const;
    int FindSourceIndex(const QString &path) const;
    bool HasSourceFolder() const;

    // ---- local destination ----
    QString DestFolder(int i) const; // i = source index, -1 for the destination root
    QString SourceToDestPath(const QString &path) const;
    QString DestToSourcePath(const QString &path) const;
    QString ArchiveFileName() const;
    QString EncryptedArchiveFileName() const;
    QString StoredFileName(const QString &name) const;
    QString DeletedArchiveFolder() const;
    QString VersionsArchiveFolder() const;
    QString IndexFileName() const;

    // ---- FTP destination ----
    QString FtpHost() const;
    QString FtpFolder() const;
    int FtpPort() const; // never 0: 21 when neither DestFTP.Port nor the address gives one
    QString FtpLogin() const;
    QString FtpPassword() const;
    QString FtpDestFolder(int i) const;
    QString FtpSourceToDestPath(const QString &path) const;
    QString FtpRebasePath(const QString &path) const;
    static QString NormalizeFtpPath(const QString &path);
    static QString WithTrailingSlash(const QString &path);

    // ---- captions and list values ----
    QString TypeCaption() const;
    QString LastRunCaption() const;
    QString NextRunCaption() const;
    QString SourceCaption() const;
    QString DestinationCaption() const;
    QString CurrentFileCaption() const;
    QString ProgressPercentCaption() const;
    int StateImageIndex() const;

    // ---- predicates ----
    bool IsCompressed() const;
    bool IsEncrypted() const;
    bool CanKeepVersions() const;
    bool CanHandleObsolete() const;
    TAlertMode AlertModeFor() const;

    // ---- effective values: the program-wide default when the section's flag is set ----
    bool EffectiveRunProgramsBefore() const;
    QString EffectiveBeforeProgramName() const;
    bool EffectiveBeforeWaitProgram() const;
    bool EffectiveRunProgramsAfter() const;
    QString EffectiveAfterProgramName() const;
    bool EffectiveAfterWaitProgram() const;
    QString EffectiveDialEntry() const;
    QString EffectiveHardwareProfileSkipList() const;
    bool EffectiveBandwidthUse() const;
    int32_t EffectiveBandwidthValue() const;
    TBandwidthMeasureKind EffectiveBandwidthMeasureKind() const;
    QString EffectiveProtectionPassword() const;
    QString EffectiveProtectionReminder() const;
    bool EffectiveLogEnabled() const;
    QString EffectiveLogFileName() const;
    int32_t EffectiveLogMaxSize() const;
    bool EffectiveLogIncludeSummary() const;
    bool EffectiveLogIncludeFiles() const;
    bool EffectiveLogIncludeSkipping() const;
    bool EffectiveLogIncludeWarnings() const;
    bool EffectiveLogIncludeErrors() const;
    bool EffectiveLogIncludeFtp() const;
    bool EffectiveLogIncludeConsole() const;
    // The alert record of a mode: the task's own or the program-wide one.
    TEventAlertsRec EffectiveAlerts(TAlertMode mode) const;
    const TEventAlertsRec &Alerts(TAlertMode mode) const; // the task's own record
    TEventAlertsRec &Alerts(TAlertMode mode);
    QString EffectiveSmtpServer() const;
    int32_t EffectiveSmtpServerPort() const;
    bool EffectiveSmtpServerAuthUse() const;
    QString EffectiveSmtpServerAuthUser() const;
    QString EffectiveSmtpServerAuthPassword() const;
    QString EffectiveEmailFrom() const;
    QString EffectiveEmailSubject() const;

    // Empties every expansion cache (before each run, and after the paths were edited).
    void ClearExpansions();

    // ---- seams filled in by the libraries above this one ----
    // Reads a running worker's progress for the captions (set by the runner library).
    static TTaskProgress (*WorkerProgress)(const TTaskThread *worker);
    // Creates the task's logger at construction (set by the runner library).
    static std::shared_ptr<TTaskLogger> (*CreateLogger)(TTask *task);
    // Re-arms the folder watchers after loading (set by the scheduling library).
    static void (*FoldersMonitorRearm)(TTask *task);
    // Extension (without dot) of the archives of a compressor or of the files of an encryptor,
    // by definition name (set by the runner library; without it only "BUILTIN" is known: zip).
    static QString (*ArchiverExtension)(const QString &name, bool encryptor);
    // Whether the program runs in silent mode (set by the shell).
    static bool SilentMode();
    static void SetSilentMode(bool silent);

    // Variable expansion of a task field (see TaskVariables.h); used by the caches.
    QString Expand(const QString &text) const;

private:
    struct FtpAddressParts
    {
        QString User, Password, Host, Port, Path;
    };
    FtpAddressParts ParseFtpAddress() const;
    QString ScheduleNextRunCaption() const;
    // Returns the cached value, computing it outside the lock when the cache is empty; the
    // first value stored wins.
    template <typename Compute>
    QString Cached(QString &cache, Compute compute) const;
    QString ExpandedDestLocal() const;
    QString ExpandedFtpFolder() const;
    QString ExpandedCompressFilename() const;
    QString SubPathFor(int i) const;

    mutable std::mutex m_cacheLock;
    mutable QString m_expandedDestLocal;
    mutable QString m_expandedCompressFilename;
    mutable QString m_expandedVersionsArcFolder;
    mutable QString m_expandedArchiveFolder;
};
