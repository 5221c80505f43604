/*
 * Holds the program-wide settings in atomics and shared texts and moves them to and from the
 * registry by way of one table. The table ties each value name to its kind, field and default;
 * resetting, copying, loading, saving and listing names all walk it. Load and Save also call the
 * hooks of the external lists between two of its sections. LoadSettings and SaveSettings work on
 * the one shared object and keep g_stored, a rehearsed image of the last load or save, so that a
 * save writes only the differences. LoadSettings should run first, since it sets that baseline.
 */
#include "backup/config/Settings.h"

#include "backup/config/Constants.h"
#include "backup/config/SafeRegistry.h"
#include "backup/config/StoredTree.h"
#include "platform/PasswordProtection.h"
#include "platform/RegistryStore.h"

#include <QList>
#include <QMutex>

#include <variant>

namespace {

// The kind selects the stored form: Bool and Integer are numbers, Text is a string, Secret is a
// protected string, and the last three are raw binary of 1, 2 and 4 bytes. It must agree with the
// pointer type in the entry's field, because std::get throws on a mismatch.
enum class Kind { Bool, Integer, Text, Secret, Byte, Shortcut, Colour };

using FieldPtr = std::variant<std::atomic<bool> *, std::atomic<int32_t> *, std::atomic<uint8_t> *,
                              std::atomic<uint16_t> *, std::atomic<uint32_t> *, TSharedText *>;

// One row of the table. The field points into the TSettings object that table() was called with,
// so a row must not be used after that object is gone.
struct Entry
{
    const char *key;
    QString name;
    Kind kind;
    FieldPtr field;
    // 64 bits hold both negative int32_t defaults and the full uint32_t range: the colour
    // 0xFF000005 is 4278190085, which would not fit an int32_t.
    qint64 number; // default of numbers and switches
    QString text;  // default of texts
};

// The width in bytes of the kinds stored as raw binary. readEntry passes it as the buffer size, so
// a longer stored value is refused.
int widthOf(Kind kind)
{
    switch (kind) {
    case Kind::Byte: return 1;
    case Kind::Shortcut: return 2;
    case Kind::Colour: return 4;
    default: return 0;
    }
}

struct TableBuilder
{
    QList<Entry> entries;
    // Each append copies the current key into its row, so it has to be set before the first value
    // of a section.
    const char *key = nullptr;

    void b(const char *name, std::atomic<bool> &f, bool def)
    {
        entries.append({key, QLatin1String(name), Kind::Bool, &f, def, {}});
    }
    void i(const char *name, std::atomic<int32_t> &f, int32_t def)
    {
        entries.append({key, QLatin1String(name), Kind::Integer, &f, def, {}});
    }
    void t(const char *name, TSharedText &f, const char *def = "")
    {
        entries.append({key, QLatin1String(name), Kind::Text, &f, 0, QString::fromUtf8(def)});
    }
    // A secret has no default text: a missing one reads as empty.
    void secret(const char *name, TSharedText &f)
    {
        entries.append({key, QLatin1String(name), Kind::Secret, &f, 0, {}});
    }
    void byte(const char *name, std::atomic<uint8_t> &f, uint8_t def)
    {
        entries.append({key, QLatin1String(name), Kind::Byte, &f, def, {}});
    }
    void shortcut(const char *name, std::atomic<uint16_t> &f, uint16_t def)
    {
        entries.append({key, QLatin1String(name), Kind::Shortcut, &f, def, {}});
    }
    void colour(const char *name, std::atomic<uint32_t> &f, uint32_t def)
    {
        entries.append({key, QLatin1String(name), Kind::Colour, &f, qint64(def), {}});
    }

    // One mode's default alert record: per event Dialog, Balloon, Sound, SoundFile and (but
    // for File) EmailUse, Email; FinishEmailSendLog last.
    struct EventDefaults
    {
        bool dialog, balloon, sound;
        const char *soundFile;
    };
    // Appends the alert rows of one mode. The six defaults are taken by position, in the order
    // Start, File, DiskSpan, Error, Warning, Finish, so a row moved in the caller's list gives its
    // defaults to another event.
    void events(const char *mode, TSettingsEventAlerts &r, const EventDefaults (&d)[6])
    {
        const QString p = QLatin1String("Events") + QLatin1String(mode);
        // Names are put together from mode, event and field: "Scheduled", "Start" and "Dialog"
        // give "EventsScheduledStartDialog". A changed part would no longer find the values
        // already stored.
        auto name = [&](const QByteArray &field) -> QString { return p + QLatin1String(field); };
        auto add = [&](const char *event, std::atomic<bool> &dialog, std::atomic<bool> &balloon,
                       std::atomic<bool> &sound, TSharedText &soundFile, std::atomic<bool> *emailUse,
                       TSharedText *email, const EventDefaults &def) {
            const QByteArray e(event);
            entries.append({key, name(e + "Dialog"), Kind::Bool, &dialog, def.dialog, {}});
            entries.append({key, name(e + "Balloon"), Kind::Bool, &balloon, def.balloon, {}});
            entries.append({key, name(e + "Sound"), Kind::Bool, &sound, def.sound, {}});
            entries.append(
                {key, name(e + "SoundFile"), Kind::Text, &soundFile, 0, QString::fromUtf8(def.soundFile)});
            // The two email pointers are both set or both null, so one test covers the pair. Email
            // is off with an empty address by default in every mode.
            if (emailUse) {
                entries.append({key, name(e + "EmailUse"), Kind::Bool, emailUse, false, {}});
                entries.append({key, name(e + "Email"), Kind::Text, email, 0, {}});
            }
        };
        add("Start", r.StartDialog, r.StartBalloon, r.StartSound, r.StartSoundFile, &r.StartEmailUse,
            &r.StartEmail, d[0]);
        add("File", r.FileDialog, r.FileBalloon, r.FileSound, r.FileSoundFile, nullptr, nullptr, d[1]);
        add("DiskSpan", r.DiskSpanDialog, r.DiskSpanBalloon, r.DiskSpanSound, r.DiskSpanSoundFile,
            &r.DiskSpanEmailUse, &r.DiskSpanEmail, d[2]);
        add("Error", r.ErrorDialog, r.ErrorBalloon, r.ErrorSound, r.ErrorSoundFile, &r.ErrorEmailUse,
            &r.ErrorEmail, d[3]);
        add("Warning", r.WarningDialog, r.WarningBalloon, r.WarningSound, r.WarningSoundFile,
            &r.WarningEmailUse, &r.WarningEmail, d[4]);
        add("Finish", r.FinishDialog, r.FinishBalloon, r.FinishSound, r.FinishSoundFile, &r.FinishEmailUse,
            &r.FinishEmail, d[5]);
        entries.append({key, name("FinishEmailSendLog"), Kind::Bool, &r.FinishEmailSendLog, true, {}});
    }
};

// Sound files are relative to the resource folder.
constexpr const char *SoundStarted = "Media/Male Voice/MaleTaskStarted.wav";
constexpr const char *SoundNewDisk = "Media/Male Voice/MaleNewDisk.wav";
constexpr const char *SoundError = "Media/Male Voice/MaleError.wav";
constexpr const char *SoundWarning = "Media/Male Voice/MaleWarning.wav";
constexpr const char *SoundFinished = "Media/Male Voice/MaleTaskFinished.wav";

// The table of every value, in the order of writing. The external lists come between the
// "\Log Display" and "\Interface Language" entries.
QList<Entry> table(TSettings &s)
{
    TableBuilder t;
    t.key = RegMainKey;
    t.byte("ViewStyle", s.ViewStyle, 3);
    t.i("SortColumn", s.SortColumn, 0);
    t.b("SortOrderAZ", s.SortOrderAZ, true);
    t.t("CurrentGroup", s.CurrentGroup, "All Tasks");
    t.t("CurrentProject", s.CurrentProject);
    t.b("Suspend", s.Suspend, false);
    t.b("DisableScheduler", s.DisableScheduler, false);
    t.i("LastTip", s.LastTip, 0);
    t.b("FirstStart", s.FirstStart, true);
    t.i("ViewSizeName", s.ViewSizeName, 130);
    t.i("ViewSizeType", s.ViewSizeType, 90);
    t.i("ViewSizeLastRun", s.ViewSizeLastRun, 120);
    t.i("ViewSizeNextRun", s.ViewSizeNextRun, 120);
    t.i("ViewSizeSource", s.ViewSizeSource, 250);
    t.i("ViewSizeDestination", s.ViewSizeDestination, 250);
    t.t("ViewColumns", s.ViewColumns, "0,1,2,3,4,5");

    t.key = RegStartupKey;
    t.b("StartupRunMinimized", s.StartupRunMinimized, false);
    t.b("StartupHideTrayIcon", s.StartupHideTrayIcon, false);
    t.b("StartupShutDownAtClose", s.StartupShutDownAtClose, true);
    t.b("StartupConfirmShutdown", s.StartupConfirmShutdown, true);
    t.b("StartupHotKeyUse", s.StartupHotKeyUse, false);
    t.shortcut("StartupHotKey", s.StartupHotKey, 0);
    t.b("StartupShowSplash", s.StartupShowSplash, true);

    t.key = RegPerformanceKey;
    t.b("DisallowSimultaneousBackup", s.DisallowSimultaneousBackup, false);
    t.b("SchedulePauseUse", s.SchedulePauseUse, true);
    t.i("SchedulePauseMin", s.SchedulePauseMin, 5);
    t.b("TempDirDefault", s.TempDirDefault, true);
    t.t("TempDirCustom", s.TempDirCustom);

    t.key = RegLogDisplayKey;
    t.colour("LogSummaryColorBg", s.LogSummaryColorBg, 0xE6CCCC);
    t.colour("LogSummaryColorFg", s.LogSummaryColorFg, 0x000000);
    // This default uses the top byte as well, which is why colours are kept and stored with all
    // four bytes.
    t.colour("LogFilesColorBg", s.LogFilesColorBg, 0xFF000005);
    t.colour("LogFilesColorFg", s.LogFilesColorFg, 0x000000);
    t.colour("LogSkippingColorBg", s.LogSkippingColorBg, 0xBFFFFF);
    t.colour("LogSkippingColorFg", s.LogSkippingColorFg, 0x000000);
    t.colour("LogWarningsColorBg", s.LogWarningsColorBg, 0xCACAFF);
    t.colour("LogWarningsColorFg", s.LogWarningsColorFg, 0x000000);
    t.colour("LogErrorsColorBg", s.LogErrorsColorBg, 0x7575FF);
    t.colour("LogErrorsColorFg", s.LogErrorsColorFg, 0x000000);
    t.colour("LogFtpSendColorBg", s.LogFtpSendColorBg, 0xFFFFFF);
    t.colour("LogFtpSendColorFg", s.LogFtpSendColorFg, 0xBFBFBF);
    t.colour("LogFtpRecvColorBg", s.LogFtpRecvColorBg, 0xFFFFFF);
    t.colour("LogFtpRecvColorFg", s.LogFtpRecvColorFg, 0x7F7F7F);
    t.colour("LogConsoleColorBg", s.LogConsoleColorBg, 0xFFFFFF);
    t.colour("LogConsoleColorFg", s.LogConsoleColorFg, 0x800080);
    t.i("LogFontSize", s.LogFontSize, 9);
    t.t("LogFontName", s.LogFontName, "Tahoma");
    t.b("LogGrid", s.LogGrid, false);
    t.i("LogViewSizeNum", s.LogViewSizeNum, 50);
    t.i("LogViewSizeDate", s.LogViewSizeDate, 80);
    t.i("LogViewSizeTime", s.LogViewSizeTime, 80);
    t.i("LogViewSizeEvent", s.LogViewSizeEvent, 440);

    // This section has to stay directly after the log display rows: its first row is the point at
    // which Load and Save notice the change of key and handle the external lists.
    t.key = RegLanguageKey;
    t.t("Language", s.Language);

    t.key = RegTasksDefaultsKey;
    t.b("RunBefore", s.RunBefore, false);
    t.t("RunBeforeProgramName", s.RunBeforeProgramName);
    t.b("RunBeforeWaitProgram", s.RunBeforeWaitProgram, false);
    t.b("RunAfter", s.RunAfter, false);
    t.t("RunAfterProgramName", s.RunAfterProgramName);
    t.b("RunAfterWaitProgram", s.RunAfterWaitProgram, false);
    t.t("DialEntry", s.DialEntry);
    t.b("DialDisconnectAfter", s.DialDisconnectAfter, false);
    t.t("HardwareSkipList", s.HardwareSkipList);
    t.b("BandwidthUse", s.BandwidthUse, false);
    t.i("BandwidthValue", s.BandwidthValue, 1);
    t.t("BandwidthMeasure", s.BandwidthMeasure, "MBits");
    // The names of secrets also stand in the list in SecretValues.cpp, by which values from
    // elsewhere are recognised as passwords; a new secret belongs in both places.
    t.secret("Password", s.Password);
    t.t("PasswordReminder", s.PasswordReminder);
    t.b("LogEnabled", s.LogEnabled, true);
    t.t("LogFileName", s.LogFileName, "Brackenhold.log");
    t.i("LogMaxSize", s.LogMaxSize, 0);
    t.b("LogIncludeSummary", s.LogIncludeSummary, true);
    t.b("LogIncludeFiles", s.LogIncludeFiles, true);
    t.b("LogIncludeSkipping", s.LogIncludeSkipping, true);
    t.b("LogIncludeWarnings", s.LogIncludeWarnings, true);
    t.b("LogIncludeErrors", s.LogIncludeErrors, true);
    t.b("LogIncludeFtp", s.LogIncludeFtp, true);
    t.b("LogIncludeConsole", s.LogIncludeConsole, true);
    // The third row, for instance, belongs to DiskSpan, so EventsScheduledDiskSpanDialog is true
    // by default while EventsScheduledStartDialog is false.
    t.events("Scheduled", s.EventsScheduled,
             {{false, true, true, SoundStarted},
              {false, false, false, ""},
              {true, true, true, SoundNewDisk},
              {false, true, true, SoundError},
              {false, true, true, SoundWarning},
              {false, true, true, SoundFinished}});
    t.events("Manual", s.EventsManual,
             {{false, false, true, SoundStarted},
              {false, false, false, ""},
              {true, true, true, SoundNewDisk},
              {false, true, true, SoundError},
              {false, true, true, SoundWarning},
              {false, true, true, SoundFinished}});
    t.events("Silent", s.EventsSilent,
             {{false, false, false, ""},
              {false, false, false, ""},
              {true, true, false, ""},
              {false, false, false, ""},
              {false, false, false, ""},
              {false, false, false, ""}});
    t.byte("CpuPerformance", s.CpuPerformance, 2);
    t.b("PowerDontStartOnBatteries", s.PowerDontStartOnBatteries, false);
    t.b("PowerWakeToRun", s.PowerWakeToRun, false);
    t.t("PowerBatteryMode", s.PowerBatteryMode, "C");
    t.t("EmailSmtpServer", s.EmailSmtpServer);
    t.i("EmailSmtpServerPort", s.EmailSmtpServerPort, 25);
    t.b("EmailSmtpServerAuthUse", s.EmailSmtpServerAuthUse, false);
    t.t("EmailSmtpServerAuthUser", s.EmailSmtpServerAuthUser);
    t.secret("EmailSmtpServerAuthPassword", s.EmailSmtpServerAuthPassword);
    t.t("EmailTo", s.EmailTo);
    t.t("EmailFrom", s.EmailFrom);
    t.t("EmailSubject", s.EmailSubject, "Backup Notification");
    return t.entries;
}

// Puts the default into whichever type the field has, without looking at the kind. Texts take the
// text member; all other fields take the number, cast to the atomic's own value type, so 1 becomes
// true for a switch.
void setDefault(const Entry &e)
{
    std::visit(
        [&](auto *field) {
            using F = std::remove_pointer_t<decltype(field)>;
            if constexpr (std::is_same_v<F, TSharedText>)
                field->set(e.text);
            else
                field->store(static_cast<typename F::value_type>(e.number));
        },
        e.field);
}

// Reads one value from the key that is open in reg. A missing or unsuitable value ends up as the
// default from the row, so there is no failure to report.
void readEntry(TSafeRegistry &reg, const Entry &e)
{
    switch (e.kind) {
    case Kind::Bool:
        std::get<std::atomic<bool> *>(e.field)->store(reg.ReadBool(e.name, e.number != 0));
        break;
    case Kind::Integer:
        std::get<std::atomic<int32_t> *>(e.field)->store(reg.ReadInteger(e.name, int32_t(e.number)));
        break;
    case Kind::Text: std::get<TSharedText *>(e.field)->set(reg.ReadString(e.name, e.text)); break;
    case Kind::Secret: std::get<TSharedText *>(e.field)->set(reg.ReadPassword(e.name, e.text)); break;
    case Kind::Byte:
    case Kind::Shortcut:
    case Kind::Colour: {
        // Raw little-endian bytes into a buffer of the value's width, pre-filled with the
        // default: a value of another type or a longer one is not read.
        const uint32_t def = uint32_t(e.number);
        // The colour 0xE6CCCC is laid out as CC CC E6 00, the same order writeEntry uses.
        unsigned char buf[4] = {uchar(def), uchar(def >> 8), uchar(def >> 16), uchar(def >> 24)};
        // The returned count is not needed: when nothing is read the buffer still holds the
        // default. A value shorter than the width replaces only the low bytes.
        reg.ReadBinaryData(e.name, buf, widthOf(e.kind));
        // Putting all four bytes together is right for the narrower kinds too, since their upper
        // bytes come from the default and the casts below cut them off.
        const uint32_t v =
            uint32_t(buf[0]) | uint32_t(buf[1]) << 8 | uint32_t(buf[2]) << 16 | uint32_t(buf[3]) << 24;
        if (e.kind == Kind::Byte)
            std::get<std::atomic<uint8_t> *>(e.field)->store(uint8_t(v));
        else if (e.kind == Kind::Shortcut)
            std::get<std::atomic<uint16_t> *>(e.field)->store(uint16_t(v));
        else
            std::get<std::atomic<uint32_t> *>(e.field)->store(v);
        break;
    }
    }
}

// Writes one value into the open key. Only a failed secret fills `why`; for the other kinds the
// caller takes the text from reg.ErrorString().
bool writeEntry(TSafeRegistry &reg, const Entry &e, QString *why)
{
    switch (e.kind) {
    case Kind::Bool: return reg.PlainWriteBool(e.name, std::get<std::atomic<bool> *>(e.field)->load());
    case Kind::Integer:
        return reg.PlainWriteInteger(e.name, std::get<std::atomic<int32_t> *>(e.field)->load());
    case Kind::Text: return reg.PlainWriteString(e.name, std::get<TSharedText *>(e.field)->get());
    case Kind::Secret:
        // Written protected, never in the clear: without a usable key the save fails.
        if (!reg.PlainWritePassword(e.name, std::get<TSharedText *>(e.field)->get())) {
            *why = reg.ErrorString();
            return false;
        }
        return true;
    case Kind::Byte: {
        const uint8_t v = std::get<std::atomic<uint8_t> *>(e.field)->load();
        return reg.PlainWriteBinaryData(e.name, &v, 1);
    }
    case Kind::Shortcut: {
        const uint16_t v = std::get<std::atomic<uint16_t> *>(e.field)->load();
        // The bytes are placed by shifts, so the stored order does not depend on the machine:
        // 0x1234 becomes 34 12.
        const unsigned char buf[2] = {uchar(v), uchar(v >> 8)};
        return reg.PlainWriteBinaryData(e.name, buf, 2);
    }
    case Kind::Colour: {
        const uint32_t v = std::get<std::atomic<uint32_t> *>(e.field)->load();
        const unsigned char buf[4] = {uchar(v), uchar(v >> 8), uchar(v >> 16), uchar(v >> 24)};
        return reg.PlainWriteBinaryData(e.name, buf, 4);
    }
    }
    return false;
}

// Guards g_hooks, which is read and replaced only under this lock.
QMutex g_hooksMutex;
TExternalListsHooks g_hooks;

// Hands out a copy, so the lock is released before a hook runs. A hook may take long, or set new
// hooks itself, without blocking on this mutex.
TExternalListsHooks hooks()
{
    QMutexLocker lock(&g_hooksMutex);
    return g_hooks;
}

} // namespace

TSettings::TSettings() { ResetToDefaults(); }

void TSettings::ResetToDefaults()
{
    for (const Entry &e : table(*this))
        setDefault(e);
}

// Copies the values field by field through the two tables; the pointers in the rows stay with
// their own objects.
void TSettings::Assign(const TSettings &other)
{
    if (&other == this)
        return;
    // Both tables list the same fields in the same order.
    const QList<Entry> mine = table(*this);
    // The cast is needed because table() takes a non-const object. The other object's fields are
    // only read below.
    const QList<Entry> theirs = table(const_cast<TSettings &>(other));
    for (qsizetype i = 0; i < mine.size(); ++i) {
        std::visit(
            [&](auto *field) {
                using F = std::remove_pointer_t<decltype(field)>;
                // The same index has the same field type in both tables, so this std::get finds
                // the type it asks for.
                const F *from = std::get<F *>(theirs.at(i).field);
                if constexpr (std::is_same_v<F, TSharedText>)
                    field->set(from->get());
                else
                    field->store(from->load());
            },
            mine.at(i).field);
    }
}

// Mode 0 is Scheduled and 1 is Manual; any other number, a negative one included, gives Silent.
TSettingsEventAlerts &TSettings::Events(int mode)
{
    return mode == 0 ? EventsScheduled : mode == 1 ? EventsManual : EventsSilent;
}

const TSettingsEventAlerts &TSettings::Events(int mode) const
{
    return mode == 0 ? EventsScheduled : mode == 1 ? EventsManual : EventsSilent;
}

// Gives key and value name pairs in table order. The external lists have no rows, so their values
// are not among them.
QList<QPair<QString, QString>> TSettings::ValueNames()
{
    // The table needs an object for its field pointers. Only strings are copied out of it, so the
    // result stays valid after the object is gone.
    TSettings scratch;
    QList<QPair<QString, QString>> names;
    for (const Entry &e : table(scratch))
        names.append({QLatin1String(e.key), e.name});
    return names;
}

// Fills all fields from the store and leaves reg with no key open. Nothing here fails: what cannot
// be read becomes its default.
void TSettings::Load(TSafeRegistry &reg)
{
    const QList<Entry> entries = table(*this);
    const char *openKey = nullptr;
    bool keyOk = false;
    bool listsDone = false;
    auto loadLists = [&] {
        listsDone = true;
        if (const TExternalListsHooks h = hooks(); h.load) {
            // The hook starts with no key open, so its relative paths count from the root and not
            // from the log display key.
            reg.CloseKey();
            h.load(reg);
        }
        // The hook may have left another key open, so the next row must open its own again.
        openKey = nullptr;
    };
    for (const Entry &e : entries) {
        // True once, at the first row after the log display section; listsDone keeps it from
        // happening again.
        if (!listsDone && openKey == RegLogDisplayKey && e.key != openKey)
            loadLists();
        // Keys are compared as pointers, not as text. That works because the rows of a section all
        // carry the same pointer from the builder.
        if (e.key != openKey) {
            // Without this close, a key path with no leading separator would be taken as relative
            // to the section before it.
            reg.CloseKey();
            keyOk = reg.OpenKeyReadOnly(QLatin1String(e.key));
            openKey = e.key;
        }
        // When a key is missing, its rows get their defaults explicitly, so values the object held
        // before the load do not survive.
        if (keyOk)
            readEntry(reg, e);
        else
            setDefault(e);
    }
    if (!listsDone)
        loadLists();
    reg.CloseKey();

    // Values outside their range read as the default.
    if (ViewStyle > 3)
        ViewStyle = 3;
    // The allowed columns are 0 to 5. The replacements in these checks repeat the defaults in
    // table() and have to be changed together with them.
    if (SortColumn < 0 || SortColumn > 5)
        SortColumn = 0;
    // The field is unsigned, so only the upper end needs a test.
    if (CpuPerformance > 6)
        CpuPerformance = 2;
    if (BandwidthValue < 1)
        BandwidthValue = 1;
    // The text is fetched once, so that the three comparisons look at the same value. They are
    // case-sensitive: "c" is replaced by "C".
    const QString mode = PowerBatteryMode.get();
    if (mode != QLatin1String("C") && mode != QLatin1String("S") && mode != QLatin1String("A"))
        PowerBatteryMode = QStringLiteral("C");
}

// Writes the whole table and the external lists, changed or not, in one transaction. `error` may
// be null, and reg has no key open afterwards.
bool TSettings::Save(TSafeRegistry &reg, QString *error)
{
    platform::RegistryStore &store = reg.Store();
    // Begun before the first write, so that a failure in any later section also undoes the
    // sections already written.
    platform::RegistryTransaction transaction(store);
    const QList<Entry> entries = table(*this);
    const char *openKey = nullptr;
    bool listsDone = false;
    auto fail = [&](const QString &why) {
        reg.CloseKey();
        if (error)
            *error = why;
        return false; // the transaction rolls back when it goes out of scope
    };
    for (const Entry &e : entries) {
        if (!listsDone && openKey == RegLogDisplayKey && e.key != openKey) {
            listsDone = true;
            // As in Load, the hook works from the root, and the key is opened anew after it.
            reg.CloseKey();
            if (const TExternalListsHooks h = hooks(); h.save) {
                QString why;
                // A failure of the lists ends the save as well, and its text is passed on as it
                // is.
                if (!h.save(reg, &why))
                    return fail(why);
            }
            openKey = nullptr;
        }
        if (e.key != openKey) {
            reg.CloseKey();
            // Unlike Load, this creates a missing key, so saving into an empty store works.
            if (!reg.OpenKey(QLatin1String(e.key), true))
                return fail(QStringLiteral("Cannot open the registry key \"%1\": %2")
                                .arg(QLatin1String(e.key), reg.ErrorString()));
            openKey = e.key;
        }
        QString why;
        if (!writeEntry(reg, e, &why))
            return fail(QStringLiteral("Cannot write the registry value \"%1\" in \"%2\": %3")
                            .arg(e.name, QLatin1String(e.key), why.isEmpty() ? reg.ErrorString() : why));
    }
    reg.CloseKey();
    // Until this succeeds the writes do not count as saved, so its failure is reported like that
    // of a single value.
    if (!transaction.commit())
        return fail(QStringLiteral("Cannot save the settings: %1").arg(store.errorString()));
    return true;
}

// The one object the program shares. It is created with the defaults on the first call, and C++
// makes that first call thread-safe.
TSettings &Settings()
{
    static TSettings settings;
    return settings;
}

// Replaces both hooks together under the lock; a load or save that has already taken its copy goes
// on with the old ones.
void SetExternalListsHooks(const TExternalListsHooks &h)
{
    QMutexLocker lock(&g_hooksMutex);
    g_hooks = h;
}

namespace {

// The settings as this process last loaded or saved them (empty before the first load).
QMutex g_storedMutex;
// Holds a rehearsed save, not the store's raw content, so that both sides of the comparison in
// SaveSettings have the same form.
TStoredTree g_stored;

// Runs a full Save of the shared settings into the registry object that Capture supplies and
// returns the resulting tree.
TStoredTree rehearseSettings()
{
    return TStoredTree::Capture(QLatin1String(RegRootKey),
                                [](TSafeRegistry &reg) { return Settings().Save(reg, nullptr); });
}

} // namespace

void LoadSettings()
{
    TSafeRegistry reg;
    Settings().Load(reg);
    // The image is taken from the fields after loading, so replaced values and filled-in defaults
    // are already part of it. They do not count as changes made later by this process.
    TStoredTree loaded = rehearseSettings();
    // A list whose key the store lacks holds the built-in rows, which are not in the store:
    // the next save writes them all. (Writing only a row added later would leave a list key
    // that reads back as that one row, and the built-in rows would be gone.)
    for (const char *key : {RegCompressorsKey, RegEncryptorsKey})
        if (!reg.KeyExists(QLatin1String(key)))
            loaded = loaded.Without(QLatin1String(key));
    // The lock is taken only for the assignment, after loading and rehearsal are done.
    QMutexLocker lock(&g_storedMutex);
    g_stored = loaded;
}

bool SaveSettings(QString *error)
{
    // Another process may have changed other settings since they were loaded: write only
    // the ones this process changed.
    const TStoredTree now = rehearseSettings();
    // Held through the write and the update below, so two saves in one process cannot both work
    // from the same baseline.
    QMutexLocker lock(&g_storedMutex);
    TSafeRegistry reg;
    // If only LogFontSize went from 9 to 10, that value is the difference, and a setting that
    // another process stored meanwhile keeps its new content.
    if (!now.WriteChangesSince(g_stored, reg.Store(), error))
        return false;
    // The baseline moves on only after a successful write; after a failure the same differences
    // are found again by the next save.
    g_stored = now;
    return true;
}
