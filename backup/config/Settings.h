#pragma once
// The program-wide settings of Brackenhold: one object whose fields are named after their
// registry values. One table in Settings.cpp gives each value its key, kind and default, and
// drives the defaults, LoadSettings and SaveSettings alike.
//
// Fields change on the main thread only. Worker threads may read any field at any time:
// numbers and switches are atomics, texts are TSharedText, so a reader always gets a whole
// old or new value.

#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>

class TSafeRegistry;

// A text setting that other threads may read while the main thread replaces it.
class TSharedText
{
public:
    TSharedText() = default;
    TSharedText(const TSharedText &) = delete;
    TSharedText &operator=(const TSharedText &) = delete;

    QString get() const
    {
        QMutexLocker lock(&m_mutex);
        return m_value; // the copy shares the data; QString's counter is atomic
    }
    void set(const QString &value)
    {
        QString old; // destroyed after the lock is released: no free under the lock
        QMutexLocker lock(&m_mutex);
        old.swap(m_value);
        m_value = value;
    }
    operator QString() const { return get(); }
    TSharedText &operator=(const QString &value)
    {
        set(value);
        return *this;
    }
    bool isEmpty() const { return get().isEmpty(); }
    friend bool operator==(const TSharedText &a, const QString &b) { return a.get() == b; }

private:
    mutable QMutex m_mutex;
    QString m_value;
};

// The program-wide defaults of one alert mode; value names are "Events" + mode + field.
struct TSettingsEventAlerts
{
    std::atomic<bool> StartDialog, StartBalloon, StartSound;
    TSharedText StartSoundFile;
    std::atomic<bool> StartEmailUse;
    TSharedText StartEmail;
    std::atomic<bool> FileDialog, FileBalloon, FileSound;
    TSharedText FileSoundFile;
    std::atomic<bool> DiskSpanDialog, DiskSpanBalloon, DiskSpanSound;
    TSharedText DiskSpanSoundFile;
    std::atomic<bool> DiskSpanEmailUse;
    TSharedText DiskSpanEmail;
    std::atomic<bool> ErrorDialog, ErrorBalloon, ErrorSound;
    TSharedText ErrorSoundFile;
    std::atomic<bool> ErrorEmailUse;
    TSharedText ErrorEmail;
    std::atomic<bool> WarningDialog, WarningBalloon, WarningSound;
    TSharedText WarningSoundFile;
    std::atomic<bool> WarningEmailUse;
    TSharedText WarningEmail;
    std::atomic<bool> FinishDialog, FinishBalloon, FinishSound;
    TSharedText FinishSoundFile;
    std::atomic<bool> FinishEmailUse;
    TSharedText FinishEmail;
    std::atomic<bool> FinishEmailSendLog;
};

class TSettings
{
public:
    TSettings(); // every field at its table default
    TSettings(const TSettings &) = delete;
    TSettings &operator=(const TSettings &) = delete;

    void ResetToDefaults();
    // Copies every value of `other` (a working copy that a dialog edits, say) into this one.
    void Assign(const TSettings &other);
    // Reads every value; never fails (a missing or unreadable value gives its default).
    void Load(TSafeRegistry &reg);
    // Writes every value in one transaction of the registry's store. On failure nothing of
    // this save is kept, and false is returned with the reason in `error`.
    bool Save(TSafeRegistry &reg, QString *error = nullptr);

    // Every value as (absolute key path, value name), in the order they are written.
    static QList<QPair<QString, QString>> ValueNames();

    // "\Main"
    std::atomic<uint8_t> ViewStyle;
    std::atomic<int32_t> SortColumn;
    std::atomic<bool> SortOrderAZ;
    TSharedText CurrentGroup;
    TSharedText CurrentProject;
    std::atomic<bool> Suspend;
    std::atomic<bool> DisableScheduler;
    std::atomic<int32_t> LastTip;
    std::atomic<bool> FirstStart;
    std::atomic<int32_t> ViewSizeName, ViewSizeType, ViewSizeLastRun, ViewSizeNextRun, ViewSizeSource,
        ViewSizeDestination;
    // The task list's columns that show, in display order: column numbers 0-5 separated by
    // commas (0 "Task Name" always shows).
    TSharedText ViewColumns;

    // "\Startup and Shutdown"
    std::atomic<bool> StartupRunMinimized;
    std::atomic<bool> StartupHideTrayIcon;
    std::atomic<bool> StartupShutDownAtClose;
    std::atomic<bool> StartupConfirmShutdown;
    std::atomic<bool> StartupHotKeyUse;
    std::atomic<uint16_t> StartupHotKey; // shortcut word: key code | 0x2000 Shift | 0x4000 Ctrl | 0x8000 Alt
    std::atomic<bool> StartupShowSplash;

    // "\Global Performance"
    std::atomic<bool> DisallowSimultaneousBackup;
    std::atomic<bool> SchedulePauseUse;
    std::atomic<int32_t> SchedulePauseMin;
    std::atomic<bool> TempDirDefault;
    TSharedText TempDirCustom;

    // "\Log Display": colours are 0x00BBGGRR, or 0xFF000000 + a system colour index.
    std::atomic<uint32_t> LogSummaryColorBg, LogSummaryColorFg;
    std::atomic<uint32_t> LogFilesColorBg, LogFilesColorFg;
    std::atomic<uint32_t> LogSkippingColorBg, LogSkippingColorFg;
    std::atomic<uint32_t> LogWarningsColorBg, LogWarningsColorFg;
    std::atomic<uint32_t> LogErrorsColorBg, LogErrorsColorFg;
    std::atomic<uint32_t> LogFtpSendColorBg, LogFtpSendColorFg;
    std::atomic<uint32_t> LogFtpRecvColorBg, LogFtpRecvColorFg;
    std::atomic<uint32_t> LogConsoleColorBg, LogConsoleColorFg;
    std::atomic<int32_t> LogFontSize;
    TSharedText LogFontName;
    std::atomic<bool> LogGrid;
    std::atomic<int32_t> LogViewSizeNum, LogViewSizeDate, LogViewSizeTime, LogViewSizeEvent;

    // "\Interface Language": the language file name, empty for English.
    TSharedText Language;

    // "\Tasks Defaults"
    std::atomic<bool> RunBefore;
    TSharedText RunBeforeProgramName;
    std::atomic<bool> RunBeforeWaitProgram;
    std::atomic<bool> RunAfter;
    TSharedText RunAfterProgramName;
    std::atomic<bool> RunAfterWaitProgram;
    TSharedText DialEntry;
    std::atomic<bool> DialDisconnectAfter;
    TSharedText HardwareSkipList;
    std::atomic<bool> BandwidthUse;
    std::atomic<int32_t> BandwidthValue; // at least 1
    TSharedText BandwidthMeasure;        // "KBits" or "MBits"
    TSharedText Password;                // secret: stored protected
    TSharedText PasswordReminder;
    std::atomic<bool> LogEnabled;
    TSharedText LogFileName;
    std::atomic<int32_t> LogMaxSize;
    std::atomic<bool> LogIncludeSummary, LogIncludeFiles, LogIncludeSkipping, LogIncludeWarnings,
        LogIncludeErrors, LogIncludeFtp, LogIncludeConsole;
    TSettingsEventAlerts EventsScheduled, EventsManual, EventsSilent;
    std::atomic<uint8_t> CpuPerformance; // TCpuPerformance ordinal, 0 idle .. 6 realtime
    std::atomic<bool> PowerDontStartOnBatteries;
    std::atomic<bool> PowerWakeToRun;
    TSharedText PowerBatteryMode; // "C", "S" or "A"
    TSharedText EmailSmtpServer;
    std::atomic<int32_t> EmailSmtpServerPort;
    std::atomic<bool> EmailSmtpServerAuthUse;
    TSharedText EmailSmtpServerAuthUser;
    TSharedText EmailSmtpServerAuthPassword; // secret: stored protected
    TSharedText EmailTo;
    TSharedText EmailFrom;
    TSharedText EmailSubject;

    // The default alert record of a mode: 0 Scheduled, 1 Manual, 2 Silent.
    TSettingsEventAlerts &Events(int mode);
    const TSettingsEventAlerts &Events(int mode) const;
};

// The program's settings object.
TSettings &Settings();

// The external compressor and encryptor lists are kept by the execution library; it plugs
// their loading and saving in here, and LoadSettings / SaveSettings call them at their place
// in the order (after "\Log Display", before "\Interface Language"). `save` returns false with
// a reason to fail the save.
struct TExternalListsHooks
{
    std::function<void(TSafeRegistry &reg)> load;
    std::function<bool(TSafeRegistry &reg, QString *error)> save;
};
void SetExternalListsHooks(const TExternalListsHooks &hooks);

// Loads Settings() from the default store; never fails.
void LoadSettings();
// Saves Settings() into the default store in one transaction; false with the reason on error.
bool SaveSettings(QString *error = nullptr);
