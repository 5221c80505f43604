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
const char *const tlsModeNames[] = {"ftmPlain", "ftmWhenOffered", "ftmRequired"};

void writeByte(KeyWriter &w, const QString &name, uint8_t value)
{
    w.WriteBinaryData(name, &value, 1);
}

// A 1-byte ordinal below `count`, else `current`.
template <typename E>
E readByte(const KeyReader &reg, const QString &name, E current, int count)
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
    KeyWriter w(reg);
    w.Open(base);
    w.WriteString(L("Name"), Name);
    w.WriteString(L("ID"), ID);
    w.WriteString(L("AuthUser"), AuthUser);
    w.WritePassword(L("AuthPassword"), AuthPassword);
    w.WriteString(L("TaskAction"), L(actionNames[TaskAction]));

    w.Open(Join(base, L("Compress")));
    w.WriteBool(L("CompressUse"), CompressUse);
    w.WriteString(L("CompressType"), CompressType);
    w.WriteBool(L("CompressSeparate"), CompressSeparate);
    w.WriteString(L("CompressFilename"), CompressFilename);
    w.WritePassword(L("CompressPassword"), CompressPassword);
    w.WriteInteger(L("CompressLevel"), CompressLevel);

    w.Open(Join(base, L("Encrypt")));
    w.WriteBool(L("CryptUse"), CryptUse);
    w.WriteString(L("CryptType"), CryptType);
    w.WritePassword(L("CryptPassword"), CryptPassword);

    w.Open(Join(base, L("ExtendedData")));
    w.WriteString(L("BelongToGroup"), BelongToGroup);
    w.WriteString(L("SourceVolLabel"), SourceVolLabel);
    w.WriteString(L("SourceSerialNum"), SourceSerialNum);
    w.WriteString(L("DestinationVolLabel"), DestinationVolLabel);
    w.WriteString(L("DestinationSerialNum"), DestinationSerialNum);
    w.WriteDateTime(L("Created"), Created);
    w.WriteDateTime(L("LastRun"), LastRun);

    const QString sourcesKey = Join(base, L("Source\\SourceFolders"));
    if (OpenListForWrite(reg, sourcesKey, int(SourceFolders.size()))) {
        for (size_t k = 0; k < SourceFolders.size(); ++k) {
            if (!w.Open(Join(sourcesKey, QString::number(k + 1))))
                continue;
            w.WriteString(L("Folder"), SourceFolders[k].Folder);
            w.WriteBool(L("IncludeSubfolders"), SourceFolders[k].IncludeSubfolders);
        }
    }

    w.Open(Join(base, L("Destination")));
    writeByte(w, L("DestType"), uint8_t(DestType));
    w.WriteString(L("DestLocal"), DestLocal);
    w.WriteString(L("DestFTP_Address"), DestFTP.Address);
    w.WriteString(L("DestFTP_Folder"), DestFTP.Folder);
    w.WriteInteger(L("DestFTP_Port"), DestFTP.Port);
    w.WriteString(L("DestFTP_Login"), DestFTP.Login);
    w.WritePassword(L("DestFTP_Password"), DestFTP.Password);
    w.WriteBool(L("DestFTP_PassiveMode"), DestFTP.PassiveMode);
    w.WriteBool(L("DestFTP_ProxyUse"), DestFTP.ProxyUse);
    w.WriteString(L("DestFTP_ProxyAddress"), DestFTP.ProxyAddress);
    w.WriteInteger(L("DestFTP_ProxyPort"), DestFTP.ProxyPort);
    w.WriteBool(L("DestFTP_ProxyAuthUse"), DestFTP.ProxyAuthUse);
    w.WriteString(L("DestFTP_ProxyAuthLogin"), DestFTP.ProxyAuthLogin);
    w.WritePassword(L("DestFTP_ProxyAuthPassword"), DestFTP.ProxyAuthPassword);
    w.WriteInteger(L("DestFTP_ReconnectRetries"), DestFTP.ReconnectRetries);
    w.WriteInteger(L("DestFTP_PauseBeforeRetry"), DestFTP.PauseBeforeRetry);
    w.WriteInteger(L("DestFTP_TimeOut"), DestFTP.TimeOut);
    w.WriteString(L("DestFTP_TlsMode"), L(tlsModeNames[DestFTP.TlsMode]));
    w.WriteString(L("DestFTP_TlsPinnedCertificate"), DestFTP.TlsPinnedCertificate);

    const QString filtersKey = Join(base, L("Filters"));
    if (OpenListForWrite(reg, filtersKey, int(Filters.size()))) {
        for (size_t k = 0; k < Filters.size(); ++k)
            Filters[k].SaveToRegistry(reg, Join(filtersKey, QString::number(k + 1)));
    }

    w.Open(Join(base, L("Options")));
    w.WriteBool(L("BackupOverwriteNeverDestination"), BackupOverwriteNeverDestination);
    w.WriteBool(L("BackupSynchronizeFileDeletions"), BackupSynchronizeFileDeletions);
    w.WriteBool(L("BackupCopyInUseFiles"), BackupCopyInUseFiles);
    w.WriteBool(L("BackupCompareAfterCopy"), BackupCompareAfterCopy);
    w.WriteBool(L("KeepStructureFromRoot"), KeepStructureFromRoot);
    w.WriteBool(L("CopyIfSourceLengthIsZero"), CopyIfSourceLengthIsZero);
    w.WriteBool(L("OptionsDontSkipIfDateEqButSrcBiggerDst"), OptionsDontSkipIfDateEqButSrcBiggerDst);
    w.WriteBool(L("ClearSourceArchiveBit"), ClearSourceArchiveBit);
    w.WriteBool(L("DisableIndexFiles"), DisableIndexFiles);
    w.WriteBool(L("AllowMassDeletion"), AllowMassDeletion);

    w.Open(Join(base, L("ErrorHandling")));
    w.WriteInteger(L("MaxNumberOfRetries"), MaxNumberOfRetries);
    w.WriteInteger(L("PauseBeforeRetry"), PauseBeforeRetry);
    w.WriteInteger(L("MaxNumberBeforeStop"), MaxNumberBeforeStop);
    w.WriteBool(L("FlagAutoReset"), FlagAutoReset);
    w.WriteInteger(L("FlagAutoResetValue"), FlagAutoResetValue);
    w.WriteString(L("FlagAutoResetUnit"), L(unitNames[FlagAutoResetUnit]));

    w.Open(Join(base, L("Versions")));
    w.WriteString(L("VersionsKeepType"), L(versionNames[VersionsKeepType]));
    w.WriteString(L("VersionsKeepArcFolder"), VersionsKeepArcFolder);
    w.WriteBool(L("VersionsKeepArcFolderKeepStruct"), VersionsKeepArcFolderKeepStruct);
    w.WriteInteger(L("VersionsKeepFilesNum"), VersionsKeepFilesNum);

    w.Open(Join(base, L("Obsolete")));
    w.WriteString(L("DeleteKind"), L(deleteNames[DeleteKind]));
    w.WriteString(L("ArchiveFolder"), ArchiveFolder);
    w.WriteBool(L("DeleteEmptyFolders"), DeleteEmptyFolders);
    w.WriteBool(L("ArchiveFolderKeepStruct"), ArchiveFolderKeepStruct);
    w.WriteInteger(L("KeepDeletedFilesNum"), KeepDeletedFilesNum);

    w.Open(Join(base, L("AutoRun\\FolderMonitor")));
    w.WriteBool(L("Use"), FoldersMonitor.Use);
    w.WriteBool(L("MonitorFileName"), FoldersMonitor.MonitorFileName);
    w.WriteBool(L("MonitorFolderName"), FoldersMonitor.MonitorFolderName);
    w.WriteBool(L("MonitorAttributes"), FoldersMonitor.MonitorAttributes);
    w.WriteBool(L("MonitorSize"), FoldersMonitor.MonitorSize);
    w.WriteBool(L("MonitorLastWrite"), FoldersMonitor.MonitorLastWrite);
    w.WriteBool(L("MonitorSecurity"), FoldersMonitor.MonitorSecurity);
    w.WriteBool(L("DoWait"), FoldersMonitor.DoWait);
    w.WriteInteger(L("WaitSeconds"), FoldersMonitor.WaitSeconds);

    const QString scheduleKey = Join(base, L("AutoRun\\Schedule"));
    if (OpenListForWrite(reg, scheduleKey, int(Schedules.size()))) {
        w.UseOpenKey();
        w.WriteBool(L("ScheduleSkipMissed"), ScheduleSkipMissed);
        for (size_t k = 0; k < Schedules.size(); ++k)
            Schedules[k].SaveToRegistry(reg, Join(scheduleKey, QString::number(k + 1)));
    }

    w.Open(Join(base, L("AutoRun\\SmartDetect")));
    w.WriteBool(L("SmartDetectUse"), SmartDetectUse);
    w.WriteString(L("SmartDetectDriveLetter"), SmartDetectDriveLetter);
    w.WriteString(L("SmartDetectVolumeInfo"), SmartDetectVolumeInfo);
    w.WriteString(L("SmartDetectSerialNumber"), SmartDetectSerialNumber);
    w.WriteBool(L("SmartDetectNoMediaNoRun"), SmartDetectNoMediaNoRun);

    w.Open(Join(base, L("AutoRun\\HotKey")));
    uchar hotKey[2];
    qToLittleEndian<quint16>(HotKey, hotKey);
    w.WriteBinaryData(L("HotKey"), hotKey, 2);
    w.WriteBool(L("HotKeyBringToFront"), HotKeyBringToFront);

    w.Open(Join(base, L("RunPrograms")));
    w.WriteBool(L("UseDefault"), RunProgramsUseDefault);
    w.WriteBool(L("Before"), RunProgramsBefore);
    w.WriteString(L("BeforeProgramName"), BeforeProgramName);
    w.WriteBool(L("BeforeWaitProgram"), BeforeWaitProgram);
    w.WriteBool(L("After"), RunProgramsAfter);
    w.WriteString(L("AfterProgramName"), AfterProgramName);
    w.WriteBool(L("AfterWaitProgram"), AfterWaitProgram);

    w.Open(Join(base, L("Dial")));
    w.WriteBool(L("UseDefault"), DialUseDefault);
    w.WriteString(L("DialEntry"), DialEntry);
    w.WriteBool(L("DisconnectAfter"), DisconnectAfter);

    w.Open(Join(base, L("HardwareProfile")));
    w.WriteBool(L("UseDefault"), HardwareProfileUseDefault);
    w.WriteString(L("SkipList"), HardwareProfileSkipList);

    w.Open(Join(base, L("Bandwidth")));
    w.WriteBool(L("UseDefault"), BandwidthUseDefault);
    w.WriteBool(L("Use"), BandwidthUse);
    w.WriteInteger(L("Value"), BandwidthValue);
    w.WriteString(L("MeasureKind"), L(measureNames[BandwidthMeasureKind]));

    w.Open(Join(base, L("Protection")));
    w.WriteBool(L("UseDefault"), ProtectionUseDefault);
    w.WritePassword(L("Password"), ProtectionPassword);
    w.WriteString(L("Reminder"), ProtectionReminder);

    w.Open(Join(base, L("Log")));
    w.WriteBool(L("UseDefault"), LogUseDefault);
    w.WriteBool(L("Enabled"), LogEnabled);
    w.WriteString(L("FileName"), LogFileName);
    w.WriteInteger(L("MaxSize"), LogMaxSize);
    w.WriteBool(L("IncludeSummary"), LogIncludeSummary);
    w.WriteBool(L("IncludeFiles"), LogIncludeFiles);
    w.WriteBool(L("IncludeSkipping"), LogIncludeSkipping);
    w.WriteBool(L("IncludeWarnings"), LogIncludeWarnings);
    w.WriteBool(L("IncludeErrors"), LogIncludeErrors);
    w.WriteBool(L("IncludeFtp"), LogIncludeFtp);
    w.WriteBool(L("IncludeConsole"), LogIncludeConsole);

    w.Open(Join(base, L("EventAlerts")));
    w.WriteBool(L("UseDefault"), EventAlertsUseDefault);
    for (int mode = 0; mode < 3; ++mode) {
        const TEventAlertsRec &rec = Alerts(TAlertMode(mode));
        const QString word = L(modeWords[mode]);
        for (const TEventAlertsRec::Field &f : TEventAlertsRec::Fields()) {
            const QString name = word + L(f.Name);
            if (f.Flag)
                w.WriteBool(name, rec.*f.Flag);
            else
                w.WriteString(name, rec.*f.Text);
        }
    }

    w.Open(Join(base, L("Performance")));
    w.WriteBool(L("UseDefault"), PerformanceUseDefault);
    writeByte(w, L("CpuPerformance"), uint8_t(CpuPerformance));

    w.Open(Join(base, L("PowerManagement")));
    w.WriteBool(L("UseDefault"), PowerManagementUseDefault);
    w.WriteBool(L("DontStartOnBatteries"), DontStartOnBatteries);
    w.WriteBool(L("WakeToRun"), WakeToRun);
    w.WriteString(L("BatteryMode"), BatteryMode);

    w.Open(Join(base, L("EmailSettings")));
    w.WriteBool(L("UseDefault"), EmailSettingsUseDefault);
    w.WriteString(L("SmtpServer"), SmtpServer);
    w.WriteInteger(L("SmtpServerPort"), SmtpServerPort);
    w.WriteBool(L("SmtpServerAuthUse"), SmtpServerAuthUse);
    w.WriteString(L("SmtpServerAuthUser"), SmtpServerAuthUser);
    w.WritePassword(L("SmtpServerAuthPassword"), SmtpServerAuthPassword);
    w.WriteString(L("To"), EmailTo);
    w.WriteString(L("From"), EmailFrom);
    w.WriteString(L("Subject"), EmailSubject);

    reg.CloseKey();
    return transaction.commit();
}

void TTask::LoadFromRegistry(TSafeRegistry &reg, const QString &key)
{
    const QString base = Absolute(key);
    KeyReader r(reg);

    r.Load(base);
    Name = r.ReadString(L("Name"), QString());
    ID = r.ReadString(L("ID"), QString());
    AuthUser = r.ReadString(L("AuthUser"), QString());
    AuthPassword = r.ReadPassword(L("AuthPassword"), QString());
    {
        const QString action = r.ReadString(L("TaskAction"), L("taBackup"));
        if (action == QLatin1String("ttCopy"))
            TaskAction = taBackup;
        else if (const int i = EnumIndex(action, actionNames); i >= 0)
            TaskAction = TTaskAction(i);
    }

    r.Load(Join(base, L("Compress")));
    CompressUse = r.ReadBool(L("CompressUse"), false);
    CompressType = r.ReadString(L("CompressType"), QString());
    CompressSeparate = r.ReadBool(L("CompressSeparate"), false);
    CompressFilename = r.ReadString(L("CompressFilename"), QString());
    CompressPassword = r.ReadPassword(L("CompressPassword"), QString());
    CompressLevel = r.ReadInteger(L("CompressLevel"), 0);

    r.Load(Join(base, L("Encrypt")));
    CryptUse = r.ReadBool(L("CryptUse"), false);
    CryptType = r.ReadString(L("CryptType"), QString());
    CryptPassword = r.ReadPassword(L("CryptPassword"), QString());

    r.Load(Join(base, L("ExtendedData")));
    BelongToGroup = r.ReadString(L("BelongToGroup"), QString());
    SourceVolLabel = r.ReadString(L("SourceVolLabel"), QString());
    SourceSerialNum = r.ReadString(L("SourceSerialNum"), QString());
    DestinationVolLabel = r.ReadString(L("DestinationVolLabel"), QString());
    DestinationSerialNum = r.ReadString(L("DestinationSerialNum"), QString());
    Created = r.ReadDateTime(L("Created"), 0);
    LastRun = r.ReadDateTime(L("LastRun"), 0);

    SourceFolders.clear();
    const QString sourcesKey = Join(base, L("Source\\SourceFolders"));
    for (const QString &sub : ListItemKeys(reg, sourcesKey)) {
        r.Load(Join(sourcesKey, sub));
        TSourceFolder f;
        f.Folder = r.ReadString(L("Folder"), QString());
        f.IncludeSubfolders = r.ReadBool(L("IncludeSubfolders"), true);
        SourceFolders.push_back(std::move(f));
    }

    r.Load(Join(base, L("Destination")));
    DestType = readByte(r, L("DestType"), DestType, 4);
    DestLocal = r.ReadString(L("DestLocal"), QString());
    DestFTP.Address = r.ReadString(L("DestFTP_Address"), QString());
    DestFTP.Folder = r.ReadString(L("DestFTP_Folder"), QString());
    DestFTP.Port = r.ReadInteger(L("DestFTP_Port"), DestFTP.Port);
    DestFTP.Login = r.ReadString(L("DestFTP_Login"), QString());
    DestFTP.Password = r.ReadPassword(L("DestFTP_Password"), QString());
    DestFTP.PassiveMode = r.ReadBool(L("DestFTP_PassiveMode"), false);
    DestFTP.ProxyUse = r.ReadBool(L("DestFTP_ProxyUse"), false);
    DestFTP.ProxyAddress = r.ReadString(L("DestFTP_ProxyAddress"), QString());
    DestFTP.ProxyPort = r.ReadInteger(L("DestFTP_ProxyPort"), DestFTP.ProxyPort);
    DestFTP.ProxyAuthUse = r.ReadBool(L("DestFTP_ProxyAuthUse"), false);
    DestFTP.ProxyAuthLogin = r.ReadString(L("DestFTP_ProxyAuthLogin"), QString());
    DestFTP.ProxyAuthPassword = r.ReadPassword(L("DestFTP_ProxyAuthPassword"), QString());
    DestFTP.ReconnectRetries = r.ReadInteger(L("DestFTP_ReconnectRetries"), DestFTP.ReconnectRetries);
    DestFTP.PauseBeforeRetry = r.ReadInteger(L("DestFTP_PauseBeforeRetry"), DestFTP.PauseBeforeRetry);
    DestFTP.TimeOut = r.ReadInteger(L("DestFTP_TimeOut"), DestFTP.TimeOut);
    // Stores older than the TLS settings, and unknown words, ask for TLS when it is offered.
    const int tlsMode = EnumIndex(r.ReadString(L("DestFTP_TlsMode"), QString()), tlsModeNames);
    DestFTP.TlsMode = tlsMode < 0 ? ftmWhenOffered : TFtpTlsMode(tlsMode);
    DestFTP.TlsPinnedCertificate = r.ReadString(L("DestFTP_TlsPinnedCertificate"), QString());

    Filters.clear();
    const QString filtersKey = Join(base, L("Filters"));
    for (const QString &sub : ListItemKeys(reg, filtersKey)) {
        TTaskFilterItem item;
        item.LoadFromRegistry(reg, Join(filtersKey, sub));
        Filters.push_back(std::move(item));
    }

    r.Load(Join(base, L("Options")));
    BackupOverwriteNeverDestination = r.ReadBool(L("BackupOverwriteNeverDestination"), false);
    BackupSynchronizeFileDeletions = r.ReadBool(L("BackupSynchronizeFileDeletions"), false);
    BackupCopyInUseFiles = r.ReadBool(L("BackupCopyInUseFiles"), false);
    BackupCompareAfterCopy = r.ReadBool(L("BackupCompareAfterCopy"), false);
    KeepStructureFromRoot = r.ReadBool(L("KeepStructureFromRoot"), false);
    CopyIfSourceLengthIsZero = r.ReadBool(L("CopyIfSourceLengthIsZero"), false);
    OptionsDontSkipIfDateEqButSrcBiggerDst = r.ReadBool(L("OptionsDontSkipIfDateEqButSrcBiggerDst"), false);
    ClearSourceArchiveBit = r.ReadBool(L("ClearSourceArchiveBit"), false);
    DisableIndexFiles = r.ReadBool(L("DisableIndexFiles"), false);
    AllowMassDeletion = r.ReadBool(L("AllowMassDeletion"), false);

    r.Load(Join(base, L("ErrorHandling")));
    MaxNumberOfRetries = r.ReadInteger(L("MaxNumberOfRetries"), 0);
    PauseBeforeRetry = r.ReadInteger(L("PauseBeforeRetry"), 0);
    MaxNumberBeforeStop = r.ReadInteger(L("MaxNumberBeforeStop"), 0);
    FlagAutoReset = r.ReadBool(L("FlagAutoReset"), false);
    FlagAutoResetValue = r.ReadInteger(L("FlagAutoResetValue"), 0);
    if (const int i = EnumIndex(r.ReadString(L("FlagAutoResetUnit"), QString()), unitNames); i >= 0)
        FlagAutoResetUnit = TFlagAutoResetUnit(i);

    r.Load(Join(base, L("Versions")));
    {
        const int i = EnumIndex(r.ReadString(L("VersionsKeepType"), QString()), versionNames);
        VersionsKeepType = i > 0 ? TVersionsKeepType(i) : vkNone;
    }
    VersionsKeepArcFolder = r.ReadString(L("VersionsKeepArcFolder"), QString());
    VersionsKeepArcFolderKeepStruct = r.ReadBool(L("VersionsKeepArcFolderKeepStruct"), false);
    VersionsKeepFilesNum = r.ReadInteger(L("VersionsKeepFilesNum"), 0);

    r.Load(Join(base, L("Obsolete")));
    {
        const int i = EnumIndex(r.ReadString(L("DeleteKind"), QString()), deleteNames);
        DeleteKind = i >= 0 ? TDeleteKind(i) : adkMoveArcFolder;
    }
    ArchiveFolder = r.ReadString(L("ArchiveFolder"), QString());
    DeleteEmptyFolders = r.ReadBool(L("DeleteEmptyFolders"), false);
    ArchiveFolderKeepStruct = r.ReadBool(L("ArchiveFolderKeepStruct"), false);
    KeepDeletedFilesNum = r.ReadInteger(L("KeepDeletedFilesNum"), 0);

    r.Load(Join(base, L("AutoRun\\FolderMonitor")));
    FoldersMonitor.Use = r.ReadBool(L("Use"), false);
    FoldersMonitor.MonitorFileName = r.ReadBool(L("MonitorFileName"), false);
    FoldersMonitor.MonitorFolderName = r.ReadBool(L("MonitorFolderName"), false);
    FoldersMonitor.MonitorAttributes = r.ReadBool(L("MonitorAttributes"), false);
    FoldersMonitor.MonitorSize = r.ReadBool(L("MonitorSize"), false);
    FoldersMonitor.MonitorLastWrite = r.ReadBool(L("MonitorLastWrite"), false);
    FoldersMonitor.MonitorSecurity = r.ReadBool(L("MonitorSecurity"), false);
    FoldersMonitor.DoWait = r.ReadBool(L("DoWait"), false);
    FoldersMonitor.WaitSeconds = r.ReadInteger(L("WaitSeconds"), 0);

    const QString scheduleKey = Join(base, L("AutoRun\\Schedule"));
    r.Load(scheduleKey);
    ScheduleSkipMissed = r.ReadBool(L("ScheduleSkipMissed"), false);
    Schedules.clear();
    for (const QString &sub : ListItemKeys(reg, scheduleKey)) {
        TTaskScheduleItem item;
        item.LoadFromRegistry(reg, Join(scheduleKey, sub));
        Schedules.push_back(std::move(item));
    }

    r.Load(Join(base, L("AutoRun\\SmartDetect")));
    SmartDetectUse = r.ReadBool(L("SmartDetectUse"), false);
    SmartDetectDriveLetter = r.ReadString(L("SmartDetectDriveLetter"), QString());
    SmartDetectVolumeInfo = r.ReadString(L("SmartDetectVolumeInfo"), QString());
    SmartDetectSerialNumber = r.ReadString(L("SmartDetectSerialNumber"), QString());
    SmartDetectNoMediaNoRun = r.ReadBool(L("SmartDetectNoMediaNoRun"), false);

    r.Load(Join(base, L("AutoRun\\HotKey")));
    {
        uchar buf[2];
        if (r.ReadBinaryData(L("HotKey"), buf, 2) == 2)
            HotKey = qFromLittleEndian<quint16>(buf);
    }
    HotKeyBringToFront = r.ReadBool(L("HotKeyBringToFront"), false);

    r.Load(Join(base, L("RunPrograms")));
    RunProgramsUseDefault = r.ReadBool(L("UseDefault"), true);
    RunProgramsBefore = r.ReadBool(L("Before"), false);
    BeforeProgramName = r.ReadString(L("BeforeProgramName"), QString());
    BeforeWaitProgram = r.ReadBool(L("BeforeWaitProgram"), false);
    RunProgramsAfter = r.ReadBool(L("After"), false);
    AfterProgramName = r.ReadString(L("AfterProgramName"), QString());
    AfterWaitProgram = r.ReadBool(L("AfterWaitProgram"), false);

    r.Load(Join(base, L("Dial")));
    DialUseDefault = r.ReadBool(L("UseDefault"), true);
    DialEntry = r.ReadString(L("DialEntry"), QString());
    DisconnectAfter = r.ReadBool(L("DisconnectAfter"), false);

    r.Load(Join(base, L("HardwareProfile")));
    HardwareProfileUseDefault = r.ReadBool(L("UseDefault"), true);
    HardwareProfileSkipList = r.ReadString(L("SkipList"), QString());

    r.Load(Join(base, L("Bandwidth")));
    BandwidthUseDefault = r.ReadBool(L("UseDefault"), true);
    BandwidthUse = r.ReadBool(L("Use"), false);
    BandwidthValue = r.ReadInteger(L("Value"), 0);
    BandwidthMeasureKind = r.ReadString(L("MeasureKind"), QString()) == QLatin1String("bmkKBits") ? bmkKBits : bmkMBits;

    r.Load(Join(base, L("Protection")));
    ProtectionUseDefault = r.ReadBool(L("UseDefault"), true);
    ProtectionPassword = r.ReadPassword(L("Password"), QString());
    ProtectionReminder = r.ReadString(L("Reminder"), QString());

    r.Load(Join(base, L("Log")));
    LogUseDefault = r.ReadBool(L("UseDefault"), true);
    LogEnabled = r.ReadBool(L("Enabled"), false);
    LogFileName = r.ReadString(L("FileName"), QString());
    LogMaxSize = r.ReadInteger(L("MaxSize"), 0);
    LogIncludeSummary = r.ReadBool(L("IncludeSummary"), false);
    LogIncludeFiles = r.ReadBool(L("IncludeFiles"), false);
    LogIncludeSkipping = r.ReadBool(L("IncludeSkipping"), false);
    LogIncludeWarnings = r.ReadBool(L("IncludeWarnings"), false);
    LogIncludeErrors = r.ReadBool(L("IncludeErrors"), false);
    LogIncludeFtp = r.ReadBool(L("IncludeFtp"), false);
    LogIncludeConsole = r.ReadBool(L("IncludeConsole"), false);

    r.Load(Join(base, L("EventAlerts")));
    EventAlertsUseDefault = r.ReadBool(L("UseDefault"), true);
    for (int mode = 0; mode < 3; ++mode) {
        TEventAlertsRec &rec = Alerts(TAlertMode(mode));
        const QString word = L(modeWords[mode]);
        for (const TEventAlertsRec::Field &f : TEventAlertsRec::Fields()) {
            const QString name = word + L(f.Name);
            if (f.Flag)
                rec.*f.Flag = r.ReadBool(name, f.Flag == &TEventAlertsRec::DiskSpanDialog);
            else
                rec.*f.Text = r.ReadString(name, QString());
        }
    }

    r.Load(Join(base, L("Performance")));
    PerformanceUseDefault = r.ReadBool(L("UseDefault"), true);
    CpuPerformance = readByte(r, L("CpuPerformance"), CpuPerformance, 7);

    r.Load(Join(base, L("PowerManagement")));
    PowerManagementUseDefault = r.ReadBool(L("UseDefault"), true);
    DontStartOnBatteries = r.ReadBool(L("DontStartOnBatteries"), false);
    WakeToRun = r.ReadBool(L("WakeToRun"), false);
    BatteryMode = r.ReadString(L("BatteryMode"), QString());

    r.Load(Join(base, L("EmailSettings")));
    EmailSettingsUseDefault = r.ReadBool(L("UseDefault"), true);
    SmtpServer = r.ReadString(L("SmtpServer"), QString());
    SmtpServerPort = r.ReadInteger(L("SmtpServerPort"), 0);
    SmtpServerAuthUse = r.ReadBool(L("SmtpServerAuthUse"), false);
    SmtpServerAuthUser = r.ReadString(L("SmtpServerAuthUser"), QString());
    SmtpServerAuthPassword = r.ReadPassword(L("SmtpServerAuthPassword"), QString());
    EmailTo = r.ReadString(L("To"), QString());
    EmailFrom = r.ReadString(L("From"), QString());
    EmailSubject = r.ReadString(L("Subject"), QString());

    reg.CloseKey();
    // Paths may have changed (a cancelled edit restores the old ones).
    ClearExpansions();
    if (FoldersMonitorRearm)
        FoldersMonitorRearm(this);
}
