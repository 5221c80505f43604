// The registry tree of one task: SaveToRegistry and LoadFromRegistry of TTask, both driven by
// one table of the task's values in their stored order.
#include "backup/tasks/Task.h"

#include "backup/config/Constants.h"
#include "backup/config/SafeRegistry.h"
#include "backup/tasks/RecordTable.h"
#include "backup/tasks/RegistryHelpers.h"

using namespace taskreg;

namespace {

const char *const actionNames[] = {"taBackup", "taSynchronize", "taMove"};
const char *const unitNames[] = {"ertuSeconds", "ertuMinutes", "ertuHours", "ertuDays"};
const char *const versionNames[] = {"vkNone", "vkSameFolder", "vkArcFolder"};
const char *const deleteNames[] = {"adkLeave", "adkDelete", "adkDeleteRecycle", "adkMoveSameFolder",
                                   "adkMoveArcFolder"};
const char *const measureNames[] = {"bmkKBits", "bmkMBits"};
const char *const modeWords[] = {"Scheduled", "Manual", "Silent"};
const char *const tlsModeNames[] = {"ftmPlain", "ftmWhenOffered", "ftmRequired"};

const RecordTable<TSourceFolder> &sourceFolderTable()
{
    static const RecordTable<TSourceFolder> table = [] {
        RecordTable<TSourceFolder> t;
        t.Text("Folder", &TSourceFolder::Folder);
        t.Bool("IncludeSubfolders", &TSourceFolder::IncludeSubfolders, true);
        return t;
    }();
    return table;
}

// Stores older than the task actions hold "ttCopy" for a backup; a missing value is a backup,
// an unknown one leaves the action as it is.
void addTaskAction(RecordTable<TTask> &t)
{
    t.Custom(
        "TaskAction",
        [](KeyWriter &w, const QString &name, const TTask &task) {
            w.WriteString(name, QString::fromLatin1(actionNames[task.TaskAction]));
        },
        [](const KeyReader &r, const QString &name, TTask &task) {
            const QString action = r.ReadString(name, QStringLiteral("taBackup"));
            if (action == QLatin1String("ttCopy"))
                task.TaskAction = taBackup;
            else if (const int i = EnumIndex(action, actionNames); i >= 0)
                task.TaskAction = TTaskAction(i);
        });
}

void addDestination(RecordTable<TTask> &t)
{
    const auto ftp = [](auto member) { return Nested(&TTask::DestFTP, member); };
    using F = TFtpServerConnection;
    t.Key("Destination");
    t.Byte("DestType", &TTask::DestType, 4);
    t.Text("DestLocal", &TTask::DestLocal);
    t.Text("DestFTP_Address", ftp(&F::Address));
    t.Text("DestFTP_Folder", ftp(&F::Folder));
    t.Integer("DestFTP_Port", ftp(&F::Port), KeepCurrent());
    t.Text("DestFTP_Login", ftp(&F::Login));
    t.Secret("DestFTP_Password", ftp(&F::Password));
    t.Bool("DestFTP_PassiveMode", ftp(&F::PassiveMode), false);
    t.Bool("DestFTP_ProxyUse", ftp(&F::ProxyUse), false);
    t.Text("DestFTP_ProxyAddress", ftp(&F::ProxyAddress));
    t.Integer("DestFTP_ProxyPort", ftp(&F::ProxyPort), KeepCurrent());
    t.Bool("DestFTP_ProxyAuthUse", ftp(&F::ProxyAuthUse), false);
    t.Text("DestFTP_ProxyAuthLogin", ftp(&F::ProxyAuthLogin));
    t.Secret("DestFTP_ProxyAuthPassword", ftp(&F::ProxyAuthPassword));
    t.Integer("DestFTP_ReconnectRetries", ftp(&F::ReconnectRetries), KeepCurrent());
    t.Integer("DestFTP_PauseBeforeRetry", ftp(&F::PauseBeforeRetry), KeepCurrent());
    t.Integer("DestFTP_TimeOut", ftp(&F::TimeOut), KeepCurrent());
    // Stores older than the TLS settings, and unknown words, ask for TLS when it is offered.
    t.Choice("DestFTP_TlsMode", ftp(&F::TlsMode), tlsModeNames, ftmWhenOffered);
    t.Text("DestFTP_TlsPinnedCertificate", ftp(&F::TlsPinnedCertificate));
}

void addFolderMonitor(RecordTable<TTask> &t)
{
    const auto monitor = [](auto member) { return Nested(&TTask::FoldersMonitor, member); };
    using M = TTaskFoldersMonitor;
    t.Key("AutoRun\\FolderMonitor");
    t.Bool("Use", monitor(&M::Use), false);
    t.Bool("MonitorFileName", monitor(&M::MonitorFileName), false);
    t.Bool("MonitorFolderName", monitor(&M::MonitorFolderName), false);
    t.Bool("MonitorAttributes", monitor(&M::MonitorAttributes), false);
    t.Bool("MonitorSize", monitor(&M::MonitorSize), false);
    t.Bool("MonitorLastWrite", monitor(&M::MonitorLastWrite), false);
    t.Bool("MonitorSecurity", monitor(&M::MonitorSecurity), false);
    t.Bool("DoWait", monitor(&M::DoWait), false);
    t.Integer("WaitSeconds", monitor(&M::WaitSeconds), 0);
}

// Per mode word ("Scheduled"...) the alert record's fields; only DiskSpanDialog loads as on.
void addEventAlerts(RecordTable<TTask> &t)
{
    t.Key("EventAlerts");
    t.Bool("UseDefault", &TTask::EventAlertsUseDefault, true);
    for (int mode = 0; mode < 3; ++mode) {
        const QString word = QString::fromLatin1(modeWords[mode]);
        for (const TEventAlertsRec::Field &f : TEventAlertsRec::Fields()) {
            const QString name = word + QString::fromLatin1(f.Name);
            const auto rec = [mode](auto &task) -> auto & { return task.Alerts(TAlertMode(mode)); };
            if (f.Flag)
                t.Bool(name, Nested(rec, f.Flag), f.Flag == &TEventAlertsRec::DiskSpanDialog);
            else
                t.Text(name, Nested(rec, f.Text));
        }
    }
}

RecordTable<TTask> makeTaskTable()
{
    RecordTable<TTask> t;
    t.Text("Name", &TTask::Name);
    t.Text("ID", &TTask::ID);
    t.Text("AuthUser", &TTask::AuthUser);
    t.Secret("AuthPassword", &TTask::AuthPassword);
    addTaskAction(t);

    t.Key("Compress");
    t.Bool("CompressUse", &TTask::CompressUse, false);
    t.Text("CompressType", &TTask::CompressType);
    t.Bool("CompressSeparate", &TTask::CompressSeparate, false);
    t.Text("CompressFilename", &TTask::CompressFilename);
    t.Secret("CompressPassword", &TTask::CompressPassword);
    t.Integer("CompressLevel", &TTask::CompressLevel, 0);

    t.Key("Encrypt");
    t.Bool("CryptUse", &TTask::CryptUse, false);
    t.Text("CryptType", &TTask::CryptType);
    t.Secret("CryptPassword", &TTask::CryptPassword);

    t.Key("ExtendedData");
    t.Text("BelongToGroup", &TTask::BelongToGroup);
    t.Text("SourceVolLabel", &TTask::SourceVolLabel);
    t.Text("SourceSerialNum", &TTask::SourceSerialNum);
    t.Text("DestinationVolLabel", &TTask::DestinationVolLabel);
    t.Text("DestinationSerialNum", &TTask::DestinationSerialNum);
    t.DateTime("Created", &TTask::Created);
    t.DateTime("LastRun", &TTask::LastRun);

    t.List("Source\\SourceFolders", &TTask::SourceFolders, sourceFolderTable());

    addDestination(t);

    t.List("Filters", &TTask::Filters);

    t.Key("Options");
    t.Bool("BackupOverwriteNeverDestination", &TTask::BackupOverwriteNeverDestination, false);
    t.Bool("BackupSynchronizeFileDeletions", &TTask::BackupSynchronizeFileDeletions, false);
    t.Bool("BackupCopyInUseFiles", &TTask::BackupCopyInUseFiles, false);
    t.Bool("BackupCompareAfterCopy", &TTask::BackupCompareAfterCopy, false);
    t.Bool("KeepStructureFromRoot", &TTask::KeepStructureFromRoot, false);
    t.Bool("CopyIfSourceLengthIsZero", &TTask::CopyIfSourceLengthIsZero, false);
    t.Bool("OptionsDontSkipIfDateEqButSrcBiggerDst", &TTask::OptionsDontSkipIfDateEqButSrcBiggerDst, false);
    t.Bool("ClearSourceArchiveBit", &TTask::ClearSourceArchiveBit, false);
    t.Bool("DisableIndexFiles", &TTask::DisableIndexFiles, false);
    t.Bool("AllowMassDeletion", &TTask::AllowMassDeletion, false);

    t.Key("ErrorHandling");
    t.Integer("MaxNumberOfRetries", &TTask::MaxNumberOfRetries, 0);
    t.Integer("PauseBeforeRetry", &TTask::PauseBeforeRetry, 0);
    t.Integer("MaxNumberBeforeStop", &TTask::MaxNumberBeforeStop, 0);
    t.Bool("FlagAutoReset", &TTask::FlagAutoReset, false);
    t.Integer("FlagAutoResetValue", &TTask::FlagAutoResetValue, 0);
    t.Choice("FlagAutoResetUnit", &TTask::FlagAutoResetUnit, unitNames, KeepCurrent());

    t.Key("Versions");
    t.Choice("VersionsKeepType", &TTask::VersionsKeepType, versionNames, vkNone);
    t.Text("VersionsKeepArcFolder", &TTask::VersionsKeepArcFolder);
    t.Bool("VersionsKeepArcFolderKeepStruct", &TTask::VersionsKeepArcFolderKeepStruct, false);
    t.Integer("VersionsKeepFilesNum", &TTask::VersionsKeepFilesNum, 0);

    t.Key("Obsolete");
    t.Choice("DeleteKind", &TTask::DeleteKind, deleteNames, adkMoveArcFolder);
    t.Text("ArchiveFolder", &TTask::ArchiveFolder);
    t.Bool("DeleteEmptyFolders", &TTask::DeleteEmptyFolders, false);
    t.Bool("ArchiveFolderKeepStruct", &TTask::ArchiveFolderKeepStruct, false);
    t.Integer("KeepDeletedFilesNum", &TTask::KeepDeletedFilesNum, 0);

    addFolderMonitor(t);

    // The skip switch lives in the list key, next to the items.
    t.List("AutoRun\\Schedule", &TTask::Schedules);
    t.Key("AutoRun\\Schedule");
    t.Bool("ScheduleSkipMissed", &TTask::ScheduleSkipMissed, false);

    t.Key("AutoRun\\SmartDetect");
    t.Bool("SmartDetectUse", &TTask::SmartDetectUse, false);
    t.Text("SmartDetectDriveLetter", &TTask::SmartDetectDriveLetter);
    t.Text("SmartDetectVolumeInfo", &TTask::SmartDetectVolumeInfo);
    t.Text("SmartDetectSerialNumber", &TTask::SmartDetectSerialNumber);
    t.Bool("SmartDetectNoMediaNoRun", &TTask::SmartDetectNoMediaNoRun, false);

    t.Key("AutoRun\\HotKey");
    t.Word("HotKey", &TTask::HotKey);
    t.Bool("HotKeyBringToFront", &TTask::HotKeyBringToFront, false);

    t.Key("RunPrograms");
    t.Bool("UseDefault", &TTask::RunProgramsUseDefault, true);
    t.Bool("Before", &TTask::RunProgramsBefore, false);
    t.Text("BeforeProgramName", &TTask::BeforeProgramName);
    t.Bool("BeforeWaitProgram", &TTask::BeforeWaitProgram, false);
    t.Bool("After", &TTask::RunProgramsAfter, false);
    t.Text("AfterProgramName", &TTask::AfterProgramName);
    t.Bool("AfterWaitProgram", &TTask::AfterWaitProgram, false);

    t.Key("Dial");
    t.Bool("UseDefault", &TTask::DialUseDefault, true);
    t.Text("DialEntry", &TTask::DialEntry);
    t.Bool("DisconnectAfter", &TTask::DisconnectAfter, false);

    t.Key("HardwareProfile");
    t.Bool("UseDefault", &TTask::HardwareProfileUseDefault, true);
    t.Text("SkipList", &TTask::HardwareProfileSkipList);

    t.Key("Bandwidth");
    t.Bool("UseDefault", &TTask::BandwidthUseDefault, true);
    t.Bool("Use", &TTask::BandwidthUse, false);
    t.Integer("Value", &TTask::BandwidthValue, 0);
    t.Choice("MeasureKind", &TTask::BandwidthMeasureKind, measureNames, bmkMBits);

    t.Key("Protection");
    t.Bool("UseDefault", &TTask::ProtectionUseDefault, true);
    t.Secret("Password", &TTask::ProtectionPassword);
    t.Text("Reminder", &TTask::ProtectionReminder);

    t.Key("Log");
    t.Bool("UseDefault", &TTask::LogUseDefault, true);
    t.Bool("Enabled", &TTask::LogEnabled, false);
    t.Text("FileName", &TTask::LogFileName);
    t.Integer("MaxSize", &TTask::LogMaxSize, 0);
    t.Bool("IncludeSummary", &TTask::LogIncludeSummary, false);
    t.Bool("IncludeFiles", &TTask::LogIncludeFiles, false);
    t.Bool("IncludeSkipping", &TTask::LogIncludeSkipping, false);
    t.Bool("IncludeWarnings", &TTask::LogIncludeWarnings, false);
    t.Bool("IncludeErrors", &TTask::LogIncludeErrors, false);
    t.Bool("IncludeFtp", &TTask::LogIncludeFtp, false);
    t.Bool("IncludeConsole", &TTask::LogIncludeConsole, false);

    addEventAlerts(t);

    t.Key("Performance");
    t.Bool("UseDefault", &TTask::PerformanceUseDefault, true);
    t.Byte("CpuPerformance", &TTask::CpuPerformance, 7);

    t.Key("PowerManagement");
    t.Bool("UseDefault", &TTask::PowerManagementUseDefault, true);
    t.Bool("DontStartOnBatteries", &TTask::DontStartOnBatteries, false);
    t.Bool("WakeToRun", &TTask::WakeToRun, false);
    t.Text("BatteryMode", &TTask::BatteryMode);

    t.Key("EmailSettings");
    t.Bool("UseDefault", &TTask::EmailSettingsUseDefault, true);
    t.Text("SmtpServer", &TTask::SmtpServer);
    t.Integer("SmtpServerPort", &TTask::SmtpServerPort, 0);
    t.Bool("SmtpServerAuthUse", &TTask::SmtpServerAuthUse, false);
    t.Text("SmtpServerAuthUser", &TTask::SmtpServerAuthUser);
    t.Secret("SmtpServerAuthPassword", &TTask::SmtpServerAuthPassword);
    t.Text("To", &TTask::EmailTo);
    t.Text("From", &TTask::EmailFrom);
    t.Text("Subject", &TTask::EmailSubject);
    return t;
}

const RecordTable<TTask> &taskTable()
{
    static const RecordTable<TTask> table = makeTaskTable();
    return table;
}

} // namespace

bool TTask::SaveToRegistry(TSafeRegistry &reg, const QString &key) const
{
    const QString base = Absolute(key);
    // Never write a task's values into the collection key itself (a task without an ID).
    if (platform::RegistryStore::normalizeKey(base).compare(
            platform::RegistryStore::normalizeKey(QString::fromLatin1(RegTasksKey)), Qt::CaseInsensitive)
        == 0)
        return false;

    // One transaction: a task is stored whole or not at all (and far faster than value by value).
    platform::RegistryTransaction transaction(reg.Store());
    KeyWriter w(reg);
    w.Open(base);
    WriteRecord(w, base, taskTable(), *this);
    reg.CloseKey();
    return transaction.commit();
}

void TTask::LoadFromRegistry(TSafeRegistry &reg, const QString &key)
{
    const QString base = Absolute(key);
    KeyReader r(reg);
    r.Load(base);
    ReadRecord(r, base, taskTable(), *this);
    reg.CloseKey();
    // Paths may have changed (a cancelled edit restores the old ones).
    ClearExpansions();
    if (FoldersMonitorRearm)
        FoldersMonitorRearm(this);
}
