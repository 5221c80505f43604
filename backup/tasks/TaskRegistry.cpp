// The registry tree of one task: SaveToRegistry and LoadFromRegistry of TTask.
#include "backup/tasks/Task.h"

#include "backup/config/Constants.h"
#include "backup/config/SafeRegistry.h"
#include "backup/tasks/RegistryHelpers.h"

#include <QtEndian>

using namespace taskreg;

namespace {

const char *const actionNames[] = {"taBackup", "taSynchronize", "taMove"};
const char *const unitNames[] = {"ertuSeconds", "ertuMinutes", "ertuHours", "ertuDays"};
const char *const versionNames[] = {"vkNone", "vkSameFolder", "vkArcFolder"};
const char *const deleteNames[] = {"adkLeave", "adkDelete", "adkDeleteRecycle", "adkMoveSameFolder",
                                   "adkMoveArcFolder"};
const char *const measureNames[] = {"bmkKBits", "bmkMBits"};
const char *const modeWords[] = {"Scheduled", "Manual", "Silent"};

// Opens a sub-key of the task for writing (creating it); false leaves no key open, so the
// writes that follow do nothing.
bool openWrite(TSafeRegistry &reg, const QString &base, const char *sub)
{
    reg.CloseKey();
    return reg.OpenKey(sub ? Join(base, QLatin1String(sub)) : base, true);
}

bool openRead(TSafeRegistry &reg, const QString &base, const char *sub)
{
    return OpenForRead(reg, sub ? Join(base, QLatin1String(sub)) : base);
}

void writeByte(TSafeRegistry &reg, const QString &name, uint8_t value)
{
    reg.WriteBinaryData(name, &value, 1);
}

// A 1-byte ordinal below `count`, else `current`.
template <typename E>
E readByte(TSafeRegistry &reg, const QString &name, E current, int count)
{
    uint8_t b = 0;
    if (reg.ReadBinaryData(name, &b, 1) != 1 || b >= count)
        return current;
    return E(b);
}

const QString L(const char *s) { return QString::fromLatin1(s); }

} // namespace

bool TTask::SaveToRegistry(TSafeRegistry &reg, const QString &key) const
{
    const QString base = Absolute(key);
    // Never write a task's values into the collection key itself (a task without an ID).
    if (platform::RegistryStore::normalizeKey(base).compare(
            platform::RegistryStore::normalizeKey(QString::fromLatin1(RegTasksKey)), Qt::CaseInsensitive) == 0)
        return false;

    // One transaction: a task is stored whole or not at all (and far faster than value by value).
    platform::RegistryTransaction transaction(reg.Store());
    openWrite(reg, base, nullptr);
    reg.WriteString(L("Name"), Name);
    reg.WriteString(L("ID"), ID);
    reg.WriteString(L("AuthUser"), AuthUser);
    reg.WritePassword(L("AuthPassword"), AuthPassword);
    reg.WriteString(L("TaskAction"), L(actionNames[TaskAction]));

    openWrite(reg, base, "Compress");
    reg.WriteBool(L("CompressUse"), CompressUse);
    reg.WriteString(L("CompressType"), CompressType);
    reg.WriteBool(L("CompressSeparate"), CompressSeparate);
    reg.WriteString(L("CompressFilename"), CompressFilename);
    reg.WritePassword(L("CompressPassword"), CompressPassword);
    reg.WriteInteger(L("CompressLevel"), CompressLevel);

    openWrite(reg, base, "Encrypt");
    reg.WriteBool(L("CryptUse"), CryptUse);
    reg.WriteString(L("CryptType"), CryptType);
    reg.WritePassword(L("CryptPassword"), CryptPassword);

    openWrite(reg, base, "ExtendedData");
    reg.WriteString(L("BelongToGroup"), BelongToGroup);
    reg.WriteString(L("SourceVolLabel"), SourceVolLabel);
    reg.WriteString(L("SourceSerialNum"), SourceSerialNum);
    reg.WriteString(L("DestinationVolLabel"), DestinationVolLabel);
    reg.WriteString(L("DestinationSerialNum"), DestinationSerialNum);
    reg.WriteDateTime(L("Created"), Created);
    reg.WriteDateTime(L("LastRun"), LastRun);

    const QString sourcesKey = Join(base, L("Source\\SourceFolders"));
    if (OpenListForWrite(reg, sourcesKey)) {
        for (size_t k = 0; k < SourceFolders.size(); ++k) {
            reg.CloseKey();
            if (!reg.OpenKey(Join(sourcesKey, QString::number(k + 1)), true))
                continue;
            reg.WriteString(L("Folder"), SourceFolders[k].Folder);
            reg.WriteBool(L("IncludeSubfolders"), SourceFolders[k].IncludeSubfolders);
        }
    }

    openWrite(reg, base, "Destination");
    writeByte(reg, L("DestType"), uint8_t(DestType));
    reg.WriteString(L("DestLocal"), DestLocal);
    reg.WriteString(L("DestFTP_Address"), DestFTP.Address);
    reg.WriteString(L("DestFTP_Folder"), DestFTP.Folder);
    reg.WriteInteger(L("DestFTP_Port"), DestFTP.Port);
    reg.WriteString(L("DestFTP_Login"), DestFTP.Login);
    reg.WritePassword(L("DestFTP_Password"), DestFTP.Password);
    reg.WriteBool(L("DestFTP_PassiveMode"), DestFTP.PassiveMode);
    reg.WriteBool(L("DestFTP_ProxyUse"), DestFTP.ProxyUse);
    reg.WriteString(L("DestFTP_ProxyAddress"), DestFTP.ProxyAddress);
    reg.WriteInteger(L("DestFTP_ProxyPort"), DestFTP.ProxyPort);
    reg.WriteBool(L("DestFTP_ProxyAuthUse"), DestFTP.ProxyAuthUse);
    reg.WriteString(L("DestFTP_ProxyAuthLogin"), DestFTP.ProxyAuthLogin);
    reg.WritePassword(L("DestFTP_ProxyAuthPassword"), DestFTP.ProxyAuthPassword);
    reg.WriteInteger(L("DestFTP_ReconnectRetries"), DestFTP.ReconnectRetries);
    reg.WriteInteger(L("DestFTP_PauseBeforeRetry"), DestFTP.PauseBeforeRetry);
    reg.WriteInteger(L("DestFTP_TimeOut"), DestFTP.TimeOut);

    const QString filtersKey = Join(base, L("Filters"));
    if (OpenListForWrite(reg, filtersKey)) {
        for (size_t k = 0; k < Filters.size(); ++k)
            Filters[k].SaveToRegistry(reg, Join(filtersKey, QString::number(k + 1)));
    }

    openWrite(reg, base, "Options");
    reg.WriteBool(L("BackupOverwriteNeverDestination"), BackupOverwriteNeverDestination);
    reg.WriteBool(L("BackupSynchronizeFileDeletions"), BackupSynchronizeFileDeletions);
    reg.WriteBool(L("BackupCopyInUseFiles"), BackupCopyInUseFiles);
    reg.WriteBool(L("BackupCompareAfterCopy"), BackupCompareAfterCopy);
    reg.WriteBool(L("KeepStructureFromRoot"), KeepStructureFromRoot);
    reg.WriteBool(L("CopyIfSourceLengthIsZero"), CopyIfSourceLengthIsZero);
    reg.WriteBool(L("OptionsDontSkipIfDateEqButSrcBiggerDst"), OptionsDontSkipIfDateEqButSrcBiggerDst);
    reg.WriteBool(L("ClearSourceArchiveBit"), ClearSourceArchiveBit);
    reg.WriteBool(L("DisableIndexFiles"), DisableIndexFiles);

    openWrite(reg, base, "ErrorHandling");
    reg.WriteInteger(L("MaxNumberOfRetries"), MaxNumberOfRetries);
    reg.WriteInteger(L("PauseBeforeRetry"), PauseBeforeRetry);
    reg.WriteInteger(L("MaxNumberBeforeStop"), MaxNumberBeforeStop);
    reg.WriteBool(L("FlagAutoReset"), FlagAutoReset);
    reg.WriteInteger(L("FlagAutoResetValue"), FlagAutoResetValue);
    reg.WriteString(L("FlagAutoResetUnit"), L(unitNames[FlagAutoResetUnit]));

    openWrite(reg, base, "Versions");
    reg.WriteString(L("VersionsKeepType"), L(versionNames[VersionsKeepType]));
    reg.WriteString(L("VersionsKeepArcFolder"), VersionsKeepArcFolder);
    reg.WriteBool(L("VersionsKeepArcFolderKeepStruct"), VersionsKeepArcFolderKeepStruct);
    reg.WriteInteger(L("VersionsKeepFilesNum"), VersionsKeepFilesNum);

    openWrite(reg, base, "Obsolete");
    reg.WriteString(L("DeleteKind"), L(deleteNames[DeleteKind]));
    reg.WriteString(L("ArchiveFolder"), ArchiveFolder);
    reg.WriteBool(L("DeleteEmptyFolders"), DeleteEmptyFolders);
    reg.WriteBool(L("ArchiveFolderKeepStruct"), ArchiveFolderKeepStruct);
    reg.WriteInteger(L("KeepDeletedFilesNum"), KeepDeletedFilesNum);

    openWrite(reg, base, "AutoRun\\FolderMonitor");
    reg.WriteBool(L("Use"), FoldersMonitor.Use);
    reg.WriteBool(L("MonitorFileName"), FoldersMonitor.MonitorFileName);
    reg.WriteBool(L("MonitorFolderName"), FoldersMonitor.MonitorFolderName);
    reg.WriteBool(L("MonitorAttributes"), FoldersMonitor.MonitorAttributes);
    reg.WriteBool(L("MonitorSize"), FoldersMonitor.MonitorSize);
    reg.WriteBool(L("MonitorLastWrite"), FoldersMonitor.MonitorLastWrite);
    reg.WriteBool(L("MonitorSecurity"), FoldersMonitor.MonitorSecurity);
    reg.WriteBool(L("DoWait"), FoldersMonitor.DoWait);
    reg.WriteInteger(L("WaitSeconds"), FoldersMonitor.WaitSeconds);

    const QString scheduleKey = Join(base, L("AutoRun\\Schedule"));
    if (OpenListForWrite(reg, scheduleKey)) {
        reg.WriteBool(L("ScheduleSkipMissed"), ScheduleSkipMissed);
        for (size_t k = 0; k < Schedules.size(); ++k)
            Schedules[k].SaveToRegistry(reg, Join(scheduleKey, QString::number(k + 1)));
    }

    openWrite(reg, base, "AutoRun\\SmartDetect");
    reg.WriteBool(L("SmartDetectUse"), SmartDetectUse);
    reg.WriteString(L("SmartDetectDriveLetter"), SmartDetectDriveLetter);
    reg.WriteString(L("SmartDetectVolumeInfo"), SmartDetectVolumeInfo);
    reg.WriteString(L("SmartDetectSerialNumber"), SmartDetectSerialNumber);
    reg.WriteBool(L("SmartDetectNoMediaNoRun"), SmartDetectNoMediaNoRun);

    openWrite(reg, base, "AutoRun\\HotKey");
    uchar hotKey[2];
    qToLittleEndian<quint16>(HotKey, hotKey);
    reg.WriteBinaryData(L("HotKey"), hotKey, 2);
    reg.WriteBool(L("HotKeyBringToFront"), HotKeyBringToFront);

    openWrite(reg, base, "RunPrograms");
    reg.WriteBool(L("UseDefault"), RunProgramsUseDefault);
    reg.WriteBool(L("Before"), RunProgramsBefore);
    reg.WriteString(L("BeforeProgramName"), BeforeProgramName);
    reg.WriteBool(L("BeforeWaitProgram"), BeforeWaitProgram);
    reg.WriteBool(L("After"), RunProgramsAfter);
    reg.WriteString(L("AfterProgramName"), AfterProgramName);
    reg.WriteBool(L("AfterWaitProgram"), AfterWaitProgram);

    openWrite(reg, base, "Dial");
    reg.WriteBool(L("UseDefault"), DialUseDefault);
    reg.WriteString(L("DialEntry"), DialEntry);
    reg.WriteBool(L("DisconnectAfter"), DisconnectAfter);

    openWrite(reg, base, "HardwareProfile");
    reg.WriteBool(L("UseDefault"), HardwareProfileUseDefault);
    reg.WriteString(L("SkipList"), HardwareProfileSkipList);

    openWrite(reg, base, "Bandwidth");
    reg.WriteBool(L("UseDefault"), BandwidthUseDefault);
    reg.WriteBool(L("Use"), BandwidthUse);
    reg.WriteInteger(L("Value"), BandwidthValue);
    reg.WriteString(L("MeasureKind"), L(measureNames[BandwidthMeasureKind]));

    openWrite(reg, base, "Protection");
    reg.WriteBool(L("UseDefault"), ProtectionUseDefault);
    reg.WritePassword(L("Password"), ProtectionPassword);
    reg.WriteString(L("Reminder"), ProtectionReminder);

    openWrite(reg, base, "Log");
    reg.WriteBool(L("UseDefault"), LogUseDefault);
    reg.WriteBool(L("Enabled"), LogEnabled);
    reg.WriteString(L("FileName"), LogFileName);
    reg.WriteInteger(L("MaxSize"), LogMaxSize);
    reg.WriteBool(L("IncludeSummary"), LogIncludeSummary);
    reg.WriteBool(L("IncludeFiles"), LogIncludeFiles);
    reg.WriteBool(L("IncludeSkipping"), LogIncludeSkipping);
    reg.WriteBool(L("IncludeWarnings"), LogIncludeWarnings);
    reg.WriteBool(L("IncludeErrors"), LogIncludeErrors);
    reg.WriteBool(L("IncludeFtp"), LogIncludeFtp);
    reg.WriteBool(L("IncludeConsole"), LogIncludeConsole);

    openWrite(reg, base, "EventAlerts");
    reg.WriteBool(L("UseDefault"), EventAlertsUseDefault);
    for (int mode = 0; mode < 3; ++mode) {
        const TEventAlertsRec &rec = Alerts(TAlertMode(mode));
        const QString word = L(modeWords[mode]);
        for (const TEventAlertsRec::Field &f : TEventAlertsRec::Fields()) {
            const QString name = word + L(f.Name);
            if (f.Flag)
                reg.WriteBool(name, rec.*f.Flag);
            else
                reg.WriteString(name, rec.*f.Text);
        }
    }

    openWrite(reg, base, "Performance");
    reg.WriteBool(L("UseDefault"), PerformanceUseDefault);
    writeByte(reg, L("CpuPerformance"), uint8_t(CpuPerformance));

    openWrite(reg, base, "PowerManagement");
    reg.WriteBool(L("UseDefault"), PowerManagementUseDefault);
    reg.WriteBool(L("DontStartOnBatteries"), DontStartOnBatteries);
    reg.WriteBool(L("WakeToRun"), WakeToRun);
    reg.WriteString(L("BatteryMode"), BatteryMode);

    openWrite(reg, base, "EmailSettings");
    reg.WriteBool(L("UseDefault"), EmailSettingsUseDefault);
    reg.WriteString(L("SmtpServer"), SmtpServer);
    reg.WriteInteger(L("SmtpServerPort"), SmtpServerPort);
    reg.WriteBool(L("SmtpServerAuthUse"), SmtpServerAuthUse);
    reg.WriteString(L("SmtpServerAuthUser"), SmtpServerAuthUser);
    reg.WritePassword(L("SmtpServerAuthPassword"), SmtpServerAuthPassword);
    reg.WriteString(L("To"), EmailTo);
    reg.WriteString(L("From"), EmailFrom);
    reg.WriteString(L("Subject"), EmailSubject);

    reg.CloseKey();
    return transaction.commit();
}

void TTask::LoadFromRegistry(TSafeRegistry &reg, const QString &key)
{
    const QString base = Absolute(key);

    openRead(reg, base, nullptr);
    Name = reg.ReadString(L("Name"), QString());
    ID = reg.ReadString(L("ID"), QString());
    AuthUser = reg.ReadString(L("AuthUser"), QString());
    AuthPassword = reg.ReadPassword(L("AuthPassword"), QString());
    {
        const QString action = reg.ReadString(L("TaskAction"), L("taBackup"));
        if (action == QLatin1String("ttCopy"))
            TaskAction = taBackup;
        else if (const int i = EnumIndex(action, actionNames); i >= 0)
            TaskAction = TTaskAction(i);
    }

    openRead(reg, base, "Compress");
    CompressUse = reg.ReadBool(L("CompressUse"), false);
    CompressType = reg.ReadString(L("CompressType"), QString());
    CompressSeparate = reg.ReadBool(L("CompressSeparate"), false);
    CompressFilename = reg.ReadString(L("CompressFilename"), QString());
    CompressPassword = reg.ReadPassword(L("CompressPassword"), QString());
    CompressLevel = reg.ReadInteger(L("CompressLevel"), 0);

    openRead(reg, base, "Encrypt");
    CryptUse = reg.ReadBool(L("CryptUse"), false);
    CryptType = reg.ReadString(L("CryptType"), QString());
    CryptPassword = reg.ReadPassword(L("CryptPassword"), QString());

    openRead(reg, base, "ExtendedData");
    BelongToGroup = reg.ReadString(L("BelongToGroup"), QString());
    SourceVolLabel = reg.ReadString(L("SourceVolLabel"), QString());
    SourceSerialNum = reg.ReadString(L("SourceSerialNum"), QString());
    DestinationVolLabel = reg.ReadString(L("DestinationVolLabel"), QString());
    DestinationSerialNum = reg.ReadString(L("DestinationSerialNum"), QString());
    Created = reg.ReadDateTime(L("Created"), 0);
    LastRun = reg.ReadDateTime(L("LastRun"), 0);

    SourceFolders.clear();
    const QString sourcesKey = Join(base, L("Source\\SourceFolders"));
    for (const QString &sub : ListItemKeys(reg, sourcesKey)) {
        openRead(reg, Join(sourcesKey, sub), nullptr);
        TSourceFolder f;
        f.Folder = reg.ReadString(L("Folder"), QString());
        f.IncludeSubfolders = reg.ReadBool(L("IncludeSubfolders"), true);
        SourceFolders.push_back(std::move(f));
    }

    openRead(reg, base, "Destination");
    DestType = readByte(reg, L("DestType"), DestType, 4);
    DestLocal = reg.ReadString(L("DestLocal"), QString());
    DestFTP.Address = reg.ReadString(L("DestFTP_Address"), QString());
    DestFTP.Folder = reg.ReadString(L("DestFTP_Folder"), QString());
    DestFTP.Port = reg.ReadInteger(L("DestFTP_Port"), DestFTP.Port);
    DestFTP.Login = reg.ReadString(L("DestFTP_Login"), QString());
    DestFTP.Password = reg.ReadPassword(L("DestFTP_Password"), QString());
    DestFTP.PassiveMode = reg.ReadBool(L("DestFTP_PassiveMode"), false);
    DestFTP.ProxyUse = reg.ReadBool(L("DestFTP_ProxyUse"), false);
    DestFTP.ProxyAddress = reg.ReadString(L("DestFTP_ProxyAddress"), QString());
    DestFTP.ProxyPort = reg.ReadInteger(L("DestFTP_ProxyPort"), DestFTP.ProxyPort);
    DestFTP.ProxyAuthUse = reg.ReadBool(L("DestFTP_ProxyAuthUse"), false);
    DestFTP.ProxyAuthLogin = reg.ReadString(L("DestFTP_ProxyAuthLogin"), QString());
    DestFTP.ProxyAuthPassword = reg.ReadPassword(L("DestFTP_ProxyAuthPassword"), QString());
    DestFTP.ReconnectRetries = reg.ReadInteger(L("DestFTP_ReconnectRetries"), DestFTP.ReconnectRetries);
    DestFTP.PauseBeforeRetry = reg.ReadInteger(L("DestFTP_PauseBeforeRetry"), DestFTP.PauseBeforeRetry);
    DestFTP.TimeOut = reg.ReadInteger(L("DestFTP_TimeOut"), DestFTP.TimeOut);

    Filters.clear();
    const QString filtersKey = Join(base, L("Filters"));
    for (const QString &sub : ListItemKeys(reg, filtersKey)) {
        TTaskFilterItem item;
        item.LoadFromRegistry(reg, Join(filtersKey, sub));
        Filters.push_back(std::move(item));
    }

    openRead(reg, base, "Options");
    BackupOverwriteNeverDestination = reg.ReadBool(L("BackupOverwriteNeverDestination"), false);
    BackupSynchronizeFileDeletions = reg.ReadBool(L("BackupSynchronizeFileDeletions"), false);
    BackupCopyInUseFiles = reg.ReadBool(L("BackupCopyInUseFiles"), false);
    BackupCompareAfterCopy = reg.ReadBool(L("BackupCompareAfterCopy"), false);
    KeepStructureFromRoot = reg.ReadBool(L("KeepStructureFromRoot"), false);
    CopyIfSourceLengthIsZero = reg.ReadBool(L("CopyIfSourceLengthIsZero"), false);
    OptionsDontSkipIfDateEqButSrcBiggerDst = reg.ReadBool(L("OptionsDontSkipIfDateEqButSrcBiggerDst"), false);
    ClearSourceArchiveBit = reg.ReadBool(L("ClearSourceArchiveBit"), false);
    DisableIndexFiles = reg.ReadBool(L("DisableIndexFiles"), false);

    openRead(reg, base, "ErrorHandling");
    MaxNumberOfRetries = reg.ReadInteger(L("MaxNumberOfRetries"), 0);
    PauseBeforeRetry = reg.ReadInteger(L("PauseBeforeRetry"), 0);
    MaxNumberBeforeStop = reg.ReadInteger(L("MaxNumberBeforeStop"), 0);
    FlagAutoReset = reg.ReadBool(L("FlagAutoReset"), false);
    FlagAutoResetValue = reg.ReadInteger(L("FlagAutoResetValue"), 0);
    if (const int i = EnumIndex(reg.ReadString(L("FlagAutoResetUnit"), QString()), unitNames); i >= 0)
        FlagAutoResetUnit = TFlagAutoResetUnit(i);

    openRead(reg, base, "Versions");
    {
        const int i = EnumIndex(reg.ReadString(L("VersionsKeepType"), QString()), versionNames);
        VersionsKeepType = i > 0 ? TVersionsKeepType(i) : vkNone;
    }
    VersionsKeepArcFolder = reg.ReadString(L("VersionsKeepArcFolder"), QString());
    VersionsKeepArcFolderKeepStruct = reg.ReadBool(L("VersionsKeepArcFolderKeepStruct"), false);
    VersionsKeepFilesNum = reg.ReadInteger(L("VersionsKeepFilesNum"), 0);

    openRead(reg, base, "Obsolete");
    {
        const int i = EnumIndex(reg.ReadString(L("DeleteKind"), QString()), deleteNames);
        DeleteKind = i >= 0 ? TDeleteKind(i) : adkMoveArcFolder;
    }
    ArchiveFolder = reg.ReadString(L("ArchiveFolder"), QString());
    DeleteEmptyFolders = reg.ReadBool(L("DeleteEmptyFolders"), false);
    ArchiveFolderKeepStruct = reg.ReadBool(L("ArchiveFolderKeepStruct"), false);
    KeepDeletedFilesNum = reg.ReadInteger(L("KeepDeletedFilesNum"), 0);

    openRead(reg, base, "AutoRun\\FolderMonitor");
    FoldersMonitor.Use = reg.ReadBool(L("Use"), false);
    FoldersMonitor.MonitorFileName = reg.ReadBool(L("MonitorFileName"), false);
    FoldersMonitor.MonitorFolderName = reg.ReadBool(L("MonitorFolderName"), false);
    FoldersMonitor.MonitorAttributes = reg.ReadBool(L("MonitorAttributes"), false);
    FoldersMonitor.MonitorSize = reg.ReadBool(L("MonitorSize"), false);
    FoldersMonitor.MonitorLastWrite = reg.ReadBool(L("MonitorLastWrite"), false);
    FoldersMonitor.MonitorSecurity = reg.ReadBool(L("MonitorSecurity"), false);
    FoldersMonitor.DoWait = reg.ReadBool(L("DoWait"), false);
    FoldersMonitor.WaitSeconds = reg.ReadInteger(L("WaitSeconds"), 0);

    const QString scheduleKey = Join(base, L("AutoRun\\Schedule"));
    openRead(reg, scheduleKey, nullptr);
    ScheduleSkipMissed = reg.ReadBool(L("ScheduleSkipMissed"), false);
    Schedules.clear();
    for (const QString &sub : ListItemKeys(reg, scheduleKey)) {
        TTaskScheduleItem item;
        item.LoadFromRegistry(reg, Join(scheduleKey, sub));
        Schedules.push_back(std::move(item));
    }

    openRead(reg, base, "AutoRun\\SmartDetect");
    SmartDetectUse = reg.ReadBool(L("SmartDetectUse"), false);
    SmartDetectDriveLetter = reg.ReadString(L("SmartDetectDriveLetter"), QString());
    SmartDetectVolumeInfo = reg.ReadString(L("SmartDetectVolumeInfo"), QString());
    SmartDetectSerialNumber = reg.ReadString(L("SmartDetectSerialNumber"), QString());
    SmartDetectNoMediaNoRun = reg.ReadBool(L("SmartDetectNoMediaNoRun"), false);

    openRead(reg, base, "AutoRun\\HotKey");
    {
        uchar buf[2];
        if (reg.ReadBinaryData(L("HotKey"), buf, 2) == 2)
            HotKey = qFromLittleEndian<quint16>(buf);
    }
    HotKeyBringToFront = reg.ReadBool(L("HotKeyBringToFront"), false);

    openRead(reg, base, "RunPrograms");
    RunProgramsUseDefault = reg.ReadBool(L("UseDefault"), true);
    RunProgramsBefore = reg.ReadBool(L("Before"), false);
    BeforeProgramName = reg.ReadString(L("BeforeProgramName"), QString());
    BeforeWaitProgram = reg.ReadBool(L("BeforeWaitProgram"), false);
    RunProgramsAfter = reg.ReadBool(L("After"), false);
    AfterProgramName = reg.ReadString(L("AfterProgramName"), QString());
    AfterWaitProgram = reg.ReadBool(L("AfterWaitProgram"), false);

    openRead(reg, base, "Dial");
    DialUseDefault = reg.ReadBool(L("UseDefault"), true);
    DialEntry = reg.ReadString(L("DialEntry"), QString());
    DisconnectAfter = reg.ReadBool(L("DisconnectAfter"), false);

    openRead(reg, base, "HardwareProfile");
    HardwareProfileUseDefault = reg.ReadBool(L("UseDefault"), true);
    HardwareProfileSkipList = reg.ReadString(L("SkipList"), QString());

    openRead(reg, base, "Bandwidth");
    BandwidthUseDefault = reg.ReadBool(L("UseDefault"), true);
    BandwidthUse = reg.ReadBool(L("Use"), false);
    BandwidthValue = reg.ReadInteger(L("Value"), 0);
    BandwidthMeasureKind = reg.ReadString(L("MeasureKind"), QString()) == QLatin1String("bmkKBits") ? bmkKBits : bmkMBits;

    openRead(reg, base, "Protection");
    ProtectionUseDefault = reg.ReadBool(L("UseDefault"), true);
    ProtectionPassword = reg.ReadPassword(L("Password"), QString());
    ProtectionReminder = reg.ReadString(L("Reminder"), QString());

    openRead(reg, base, "Log");
    LogUseDefault = reg.ReadBool(L("UseDefault"), true);
    LogEnabled = reg.ReadBool(L("Enabled"), false);
    LogFileName = reg.ReadString(L("FileName"), QString());
    LogMaxSize = reg.ReadInteger(L("MaxSize"), 0);
    LogIncludeSummary = reg.ReadBool(L("IncludeSummary"), false);
    LogIncludeFiles = reg.ReadBool(L("IncludeFiles"), false);
    LogIncludeSkipping = reg.ReadBool(L("IncludeSkipping"), false);
    LogIncludeWarnings = reg.ReadBool(L("IncludeWarnings"), false);
    LogIncludeErrors = reg.ReadBool(L("IncludeErrors"), false);
    LogIncludeFtp = reg.ReadBool(L("IncludeFtp"), false);
    LogIncludeConsole = reg.ReadBool(L("IncludeConsole"), false);

    openRead(reg, base, "EventAlerts");
    EventAlertsUseDefault = reg.ReadBool(L("UseDefault"), true);
    for (int mode = 0; mode < 3; ++mode) {
        TEventAlertsRec &rec = Alerts(TAlertMode(mode));
        const QString word = L(modeWords[mode]);
        for (const TEventAlertsRec::Field &f : TEventAlertsRec::Fields()) {
            const QString name = word + L(f.Name);
            if (f.Flag)
                rec.*f.Flag = reg.ReadBool(name, f.Flag == &TEventAlertsRec::DiskSpanDialog);
            else
                rec.*f.Text = reg.ReadString(name, QString());
        }
    }

    openRead(reg, base, "Performance");
    PerformanceUseDefault = reg.ReadBool(L("UseDefault"), true);
    CpuPerformance = readByte(reg, L("CpuPerformance"), CpuPerformance, 7);

    openRead(reg, base, "PowerManagement");
    PowerManagementUseDefault = reg.ReadBool(L("UseDefault"), true);
    DontStartOnBatteries = reg.ReadBool(L("DontStartOnBatteries"), false);
    WakeToRun = reg.ReadBool(L("WakeToRun"), false);
    BatteryMode = reg.ReadString(L("BatteryMode"), QString());

    openRead(reg, base, "EmailSettings");
    EmailSettingsUseDefault = reg.ReadBool(L("UseDefault"), true);
    SmtpServer = reg.ReadString(L("SmtpServer"), QString());
    SmtpServerPort = reg.ReadInteger(L("SmtpServerPort"), 0);
    SmtpServerAuthUse = reg.ReadBool(L("SmtpServerAuthUse"), false);
    SmtpServerAuthUser = reg.ReadString(L("SmtpServerAuthUser"), QString());
    SmtpServerAuthPassword = reg.ReadPassword(L("SmtpServerAuthPassword"), QString());
    EmailTo = reg.ReadString(L("To"), QString());
    EmailFrom = reg.ReadString(L("From"), QString());
    EmailSubject = reg.ReadString(L("Subject"), QString());

    reg.CloseKey();
    // Paths may have changed (a cancelled edit restores the old ones).
    ClearExpansions();
    if (FoldersMonitorRearm)
        FoldersMonitorRearm(this);
}
