/*
 * Builds the private settings store and the filled-in task that the dialog's tests and the picture
 * tool work on. TaskPropStore opens a settings database in a temporary folder and hands out the
 * registry object over it, while FillEveryField writes a fixed set of values into a task that the
 * caller owns. The two meet only through the caller: fill a task, save it through Reg(), then take
 * ExportTasks() before and after an edit and compare the bytes. FillEveryField sets neither the
 * task's ID nor its protection password, so a caller that needs them adds them itself.
 */
#pragma once
// A task with every field of the properties dialog set away from its default, in a private
// settings store, and the store's export of the task branch.

#include "backup/config/Constants.h"
#include "backup/config/RegistryScript.h"
#include "backup/config/SafeRegistry.h"
#include "backup/execution/SettingsEncryptors.h"
#include "backup/tasks/Task.h"
#include "common/DateTimeUtils.h"
#include "platform/RegistryStore.h"

#include <QTemporaryDir>

#include <memory>

class TaskPropStore
{
public:
    // The default path is set before the store is opened, so code that goes by the default path
    // and this object reach the same database file. m_dir is already built when the body runs,
    // because members are initialised first.
    TaskPropStore()
    {
        const QString path = m_dir.filePath(QStringLiteral("registry.db"));
        platform::RegistryStore::setDefaultPath(path);
        m_store = std::make_unique<platform::RegistryStore>(path);
        m_reg = std::make_unique<TSafeRegistry>(m_store.get());
    }
    // The constructor fills m_reg, so the reference is valid from the start, but only for as long
    // as this object lives.
    TSafeRegistry &Reg() { return *m_reg; }
    QString Dir() const { return m_dir.path(); }
    // The settings script of "\Tasks" as the exporter writes it.
    QByteArray ExportTasks()
    {
        QByteArray script;
        QString error;
        // A failed export does not stop the test here. The caller gets the text "export failed:
        // ..." in place of a script, so a test should first look for something it knows to be in a
        // good export.
        if (!ExportRegistryScript(*m_store, QLatin1String(RegRootName),
                                  QLatin1String(RegBranchPath) + QStringLiteral("\\Tasks"), &script, &error))
            return QByteArray("export failed: ") + error.toUtf8();
        return script;
    }

private:
    // The order of these members matters. They are destroyed from the last to the first: the
    // registry object goes before the store it points to, and the store goes before the temporary
    // folder that holds its file is deleted.
    QTemporaryDir m_dir;
    std::unique_ptr<platform::RegistryStore> m_store;
    std::unique_ptr<TSafeRegistry> m_reg;
};

// Only the source folders depend on base; the other paths are fixed text, so two runs with the
// same base give the same values.
inline void FillEveryField(TTask &t, const QString &base)
{
    t.Name = QStringLiteral("Nightly documents to the archive server");
    t.TaskAction = taMove;
    t.AuthUser = QStringLiteral("backupop");
    t.AuthPassword = QStringLiteral("op-Pass 1");
    // The second value of each entry is IncludeSubfolders. It is mixed on purpose of comparison: a
    // lost or swapped row changes the pattern true, false, true.
    t.SourceFolders = {{base + QStringLiteral("/Documents/Accounting 2026/Quarterly reports"), true, {}},
                       {base + QStringLiteral("/Documents/Projects"), false, {}},
                       {base + QStringLiteral("/Pictures/Family archive (scanned)"), true, {}}};
    // The destination is local, yet the FTP fields below are filled as well. They belong to a
    // panel that is disabled for this kind, and they must survive an OK all the same.
    t.DestType = dtLocal;
    t.DestLocal = QStringLiteral("/media/backup/Nightly/%COMPUTERNAME%/%YEAR%-%MONTH%");
    t.DestFTP.Address = QStringLiteral("ftp.example.net");
    t.DestFTP.Folder = QStringLiteral("/incoming/%COMPUTERNAME%");
    t.DestFTP.Port = 2121;
    t.DestFTP.Login = QStringLiteral("uploader");
    t.DestFTP.Password = QStringLiteral("ftp secret");
    t.DestFTP.PassiveMode = true;
    t.DestFTP.ProxyUse = true;
    t.DestFTP.ProxyAddress = QStringLiteral("socks5://proxy.example.net");
    t.DestFTP.ProxyPort = 1080;
    t.DestFTP.ProxyAuthUse = true;
    t.DestFTP.ProxyAuthLogin = QStringLiteral("proxyuser");
    t.DestFTP.ProxyAuthPassword = QStringLiteral("proxy pw");
    t.DestFTP.ReconnectRetries = 12;
    t.DestFTP.PauseBeforeRetry = 30;
    t.DestFTP.TimeOut = 45;
    t.DestFTP.TlsMode = ftmRequired;
    t.DestFTP.TlsPinnedCertificate = QStringLiteral("AB:CD");
    TTaskFilterItem exclude;
    exclude.FilterType = fitExclude;
    exclude.fnWildcard = QStringLiteral("*.tmp;~*");
    exclude.Enabled = false;
    TTaskFilterItem dates;
    dates.FilterKind = fikDateTime;
    dates.dtSelector = fidtsDateBetween;
    dates.dtDateBetweenStart = EncodeDate(2026, 1, 1);
    // The whole part of a date value is the day and the fraction is the time: 0.123456789 of a day
    // is about 02:57:46.67. Such a fraction is lost if a value is rebuilt from a control that
    // shows only the date.
    dates.dtDateBetweenEnd = EncodeDate(2026, 12, 31) + 0.123456789;
    // The order counts: tests and the picture tool take the exclusion as Filters[0] and the date
    // filter as Filters[1].
    t.Filters = {exclude, dates, TTaskFilterItem()};
    t.CompressUse = true;
    t.CompressType = QStringLiteral("BUILTIN");
    t.CompressSeparate = false;
    t.CompressFilename = QStringLiteral("Nightly %DATE%.zip");
    t.CompressPassword = QStringLiteral("zip-pw");
    t.CompressLevel = 9;
    // The name is taken at Count() - 1, so the list must hold at least one entry. It differs from
    // the fallback entry when there are two or more.
    t.CryptUse = true;
    // An encryptor of this program's list (an unknown name gives way to the first entry).
    t.CryptType =
        settings::ExternalEncryptors().Item(settings::ExternalEncryptors().Count() - 1).Commands.Name;
    t.CryptPassword = QStringLiteral("crypt-pw");
    t.BackupOverwriteNeverDestination = true;
    t.BackupSynchronizeFileDeletions = true;
    t.BackupCopyInUseFiles = true;
    t.BackupCompareAfterCopy = true;
    t.KeepStructureFromRoot = true;
    t.CopyIfSourceLengthIsZero = true;
    t.OptionsDontSkipIfDateEqButSrcBiggerDst = false;
    t.ClearSourceArchiveBit = true;
    t.DisableIndexFiles = true;
    t.AllowMassDeletion = true;
    t.MaxNumberOfRetries = 7;
    t.PauseBeforeRetry = 3;
    t.MaxNumberBeforeStop = 42;
    // With the automatic reset off, the value and unit below sit in disabled controls and still
    // have to be kept.
    t.FlagAutoReset = false;
    t.FlagAutoResetValue = 6;
    t.FlagAutoResetUnit = ertuDays;
    // Compression is on above, which disables the pages for versions and deleted files. These
    // values therefore show whether a disabled page keeps what the task held.
    t.VersionsKeepType = vkArcFolder;
    t.VersionsKeepArcFolder = QStringLiteral("%destination%Versions of %TASKNAME%");
    t.VersionsKeepArcFolderKeepStruct = true;
    t.VersionsKeepFilesNum = 5;
    t.DeleteKind = adkMoveArcFolder;
    t.ArchiveFolder = QStringLiteral("/media/backup/Deleted files");
    t.DeleteEmptyFolders = false;
    t.ArchiveFolderKeepStruct = true;
    t.KeepDeletedFilesNum = 3;
    TTaskScheduleItem weekly;
    weekly.Kind = skWeekly;
    weekly.WeeklyUseStartTime = true;
    // A fraction of a day: 0.9 * 24 = 21.6 hours, which is 21:36.
    weekly.WeeklyStartTime = 0.9;
    weekly.WeeklySundays = false;
    TTaskScheduleItem startup;
    startup.Kind = skAtProgramStartup;
    startup.Enabled = false;
    t.Schedules = {weekly, startup};
    t.ScheduleSkipMissed = false;
    t.SmartDetectUse = true;
    t.SmartDetectDriveLetter = QStringLiteral("/media/usb-backup");
    t.SmartDetectVolumeInfo = QStringLiteral("BACKUP");
    t.SmartDetectSerialNumber = QStringLiteral("1A2B3C4D");
    t.SmartDetectNoMediaNoRun = true;
    t.FoldersMonitor.Use = true;
    t.FoldersMonitor.MonitorFileName = true;
    t.FoldersMonitor.MonitorSize = true;
    t.FoldersMonitor.MonitorSecurity = true;
    t.FoldersMonitor.DoWait = false;
    t.FoldersMonitor.WaitSeconds = 75;
    // The low byte 0x42 is the letter B, and 0xC000 is 0x4000 for Ctrl together with 0x8000 for
    // Alt.
    t.HotKey = 0xC042; // Ctrl+Alt+B
    t.HotKeyBringToFront = true;
    // Here and below a false UseDefault flag gives the task its own values for that section; with
    // the flag on, the section's controls are disabled.
    t.RunProgramsUseDefault = false;
    t.RunProgramsBefore = true;
    t.BeforeProgramName = QStringLiteral("/usr/local/bin/mount-archive --verbose");
    t.BeforeWaitProgram = false;
    t.RunProgramsAfter = true;
    t.AfterProgramName = QStringLiteral("/usr/local/bin/umount-archive");
    t.DialUseDefault = false;
    t.DialEntry = QStringLiteral("Office VPN");
    t.DisconnectAfter = false;
    t.HardwareProfileUseDefault = false;
    t.HardwareProfileSkipList = QStringLiteral("Docked,Undocked");
    t.BandwidthUseDefault = false;
    t.BandwidthUse = true;
    t.BandwidthValue = 512;
    t.BandwidthMeasureKind = bmkKBits;
    t.LogUseDefault = false;
    t.LogEnabled = true;
    t.LogFileName = QStringLiteral("nightly.log");
    t.LogMaxSize = 2048;
    t.LogIncludeFiles = false;
    t.LogIncludeFtp = false;
    t.EventAlertsUseDefault = false;
    // The three alert sets get different flags, so a mix-up between the sets changes the export.
    t.ScheduledAlerts.StartSound = true;
    t.ScheduledAlerts.StartSoundFile = QStringLiteral("/usr/share/sounds/start.wav");
    t.ScheduledAlerts.ErrorEmailUse = true;
    t.ScheduledAlerts.ErrorEmail = QStringLiteral("admin@example.net");
    t.ScheduledAlerts.FinishEmailSendLog = false;
    t.ManualAlerts.FinishDialog = true;
    t.SilentAlerts.WarningBalloon = true;
    t.PerformanceUseDefault = false;
    t.CpuPerformance = cpHigh;
    t.PowerManagementUseDefault = false;
    t.DontStartOnBatteries = true;
    t.WakeToRun = true;
    t.BatteryMode = QStringLiteral("S");
    t.EmailSettingsUseDefault = false;
    t.SmtpServer = QStringLiteral("smtp.example.net");
    t.SmtpServerPort = 587;
    t.SmtpServerAuthUse = true;
    t.SmtpServerAuthUser = QStringLiteral("mailer");
    t.SmtpServerAuthPassword = QStringLiteral("mail pw");
    t.EmailTo = QStringLiteral("admin@example.net");
    t.EmailFrom = QStringLiteral("backup@example.net");
    t.EmailSubject = QStringLiteral("Nightly backup");
}
