/*
 * Turns a task's stored options into what a run and the task list use: expanded source and
 * destination paths, archive and stored file names, FTP address parts, captions, and values that
 * fall back to the global settings. Path getters go through Cached, which keeps the first
 * non-empty expansion until ClearExpansions, so paths stay the same even if a variable's value
 * changes. FindSourceIndex links a file to its source folder, and the destination mappings build
 * on that index. Groups of options each have a use-default flag that picks between the task's own
 * fields and Settings(). Static hooks supply worker progress, the logger and archiver extensions.
 */
#include "backup/tasks/Task.h"

#include "backup/config/Settings.h"
#include "backup/tasks/TaskVariables.h"
#include "common/DateTimeUtils.h"
#include "common/Language.h"

#include <QRandomGenerator>
#include <QTimer>

#include <atomic>

// The hooks start as null. WorkerProgress, CreateLogger and ArchiverExtension are tested before
// each call here, so without them the progress captions are empty, the constructor sets no Logger,
// and extensions come from the small fallback in extensionOf.
TTaskProgress (*TTask::WorkerProgress)(const TTaskThread *worker) = nullptr;
std::shared_ptr<TTaskLogger> (*TTask::CreateLogger)(TTask *task) = nullptr;
void (*TTask::FoldersMonitorRearm)(TTask *task) = nullptr;
QString (*TTask::ArchiverExtension)(const QString &name, bool encryptor) = nullptr;

namespace {

// One flag for the whole process, not per task; AlertModeFor lets it override the way a task was
// started. It is atomic so that threads may read it while another sets it.
std::atomic<bool> g_silentMode{false};

// An empty path stays empty, since adding a slash would turn it into the root folder. The closing
// slash also makes prefix tests exact: "/data/" is no prefix of "/database/x", while "/data" would
// be.
QString withSlash(const QString &path)
{
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')))
        return path;
    return path + QLatin1Char('/');
}

// The 35 alert fields in stored order: B for switches, T for texts.
// clang-format off
#define BH_ALERT_FIELDS(B, T)                                                                   \
    B(StartDialog) B(StartBalloon) B(StartSound) T(StartSoundFile) B(StartEmailUse) T(StartEmail) \
    B(FileDialog) B(FileBalloon) B(FileSound) T(FileSoundFile)                                  \
    B(DiskSpanDialog) B(DiskSpanBalloon) B(DiskSpanSound) T(DiskSpanSoundFile)                  \
    B(DiskSpanEmailUse) T(DiskSpanEmail)                                                        \
    B(ErrorDialog) B(ErrorBalloon) B(ErrorSound) T(ErrorSoundFile) B(ErrorEmailUse) T(ErrorEmail) \
    B(WarningDialog) B(WarningBalloon) B(WarningSound) T(WarningSoundFile)                      \
    B(WarningEmailUse) T(WarningEmail)                                                          \
    B(FinishDialog) B(FinishBalloon) B(FinishSound) T(FinishSoundFile) B(FinishEmailUse)        \
    T(FinishEmail) B(FinishEmailSendLog)
// clang-format on

TEventAlertsRec fromSettings(const TSettingsEventAlerts &s)
{
    // The field list is expanded into one assignment per field, with load() for switches and get()
    // for texts. Both structures must use the same field names, or this stops compiling.
    TEventAlertsRec r;
#define BH_COPY_B(f) r.f = s.f.load();
#define BH_COPY_T(f) r.f = s.f.get();
    BH_ALERT_FIELDS(BH_COPY_B, BH_COPY_T)
#undef BH_COPY_B
#undef BH_COPY_T
    return r;
}

QString formatCaptionTime(double value)
{
    // The time is left out when it is exactly midnight.
    if (TimeFromDateTime(value) == QTime(0, 0))
        return FormatShortDate(value);
    return FormatShortDate(value) + QLatin1Char(' ') + FormatLongTime(value);
}

} // namespace

// The table is built once, in the order of the macro. Each entry holds the field's name as text
// and two member pointers, of which exactly one is set: Flag for a switch, Text for a string. Code
// that walks the table must test Flag before using either.
const std::vector<TEventAlertsRec::Field> &TEventAlertsRec::Fields()
{
    static const std::vector<Field> fields = {
#define BH_FIELD_B(f) {#f, &TEventAlertsRec::f, nullptr},
#define BH_FIELD_T(f) {#f, nullptr, &TEventAlertsRec::f},
        BH_ALERT_FIELDS(BH_FIELD_B, BH_FIELD_T)
#undef BH_FIELD_B
#undef BH_FIELD_T
    };
    return fields;
}

// Comparison goes through the table, so a field added to the macro is compared at once, and one
// declared in the record alone would not count.
bool TEventAlertsRec::operator==(const TEventAlertsRec &other) const
{
    for (const Field &f : Fields()) {
        if (f.Flag ? this->*f.Flag != other.*f.Flag : this->*f.Text != other.*f.Text)
            return false;
    }
    return true;
}

TTask::TTask()
    : Name(LangStr(QStringLiteral("Untitled"), QStringLiteral("strUntitled")))
    , ID(NewId())
    , Created(NowDateTime())
    , DelayTimer(std::make_unique<QTimer>())
{
    // The timer is only set up here, to fire once after one second; nothing in the constructor
    // starts it.
    DelayTimer->setSingleShot(true);
    DelayTimer->setInterval(1000);
    // Only switches that are turned on are listed; the rest keep the defaults of the record.
    // Scheduled runs also announce their start by balloon, which is not switched on for manual
    // ones.
    ScheduledAlerts.StartBalloon = true;
    ScheduledAlerts.DiskSpanDialog = true;
    ScheduledAlerts.DiskSpanBalloon = true;
    ScheduledAlerts.ErrorBalloon = true;
    ScheduledAlerts.WarningBalloon = true;
    ScheduledAlerts.FinishBalloon = true;
    ManualAlerts.DiskSpanDialog = true;
    ManualAlerts.DiskSpanBalloon = true;
    ManualAlerts.ErrorBalloon = true;
    ManualAlerts.WarningBalloon = true;
    ManualAlerts.FinishBalloon = true;
    SilentAlerts.FileBalloon = true;
    SilentAlerts.DiskSpanBalloon = true;
    // Comes last so that the hook receives a task whose members and alert defaults are already
    // set. The hook must be installed before a task is created for that task to get its logger
    // here.
    if (CreateLogger)
        Logger = CreateLogger(this);
}

// Defined where QTimer is a complete type, which the unique_ptr needs to delete the timer.
TTask::~TTask() = default;

QString TTask::NewId()
{
    // The digits and A to E: the first 15 characters of the hexadecimal table.
    static const char alphabet[] = "1234567890ABCDE";
    // The characters start out uninitialized, so the loop must write all 21 of them.
    QString id(21, Qt::Uninitialized);
    QRandomGenerator *rng = QRandomGenerator::global();
    for (int i = 0; i < 21; ++i)
        id[i] = QLatin1Char(alphabet[rng->bounded(15)]);
    // bounded(15) gives 0 to 14, so the terminating zero at index 15 of the table is never picked.
    // The result has letters and digits alone and can be used in a file name, as IndexFileName
    // does.
    return id;
}

// A new ID also changes IndexFileName, so an index stored under the old ID is no longer the one
// this task refers to.
void TTask::GenerateId() { ID = NewId(); }

bool TTask::SilentMode() { return g_silentMode.load(); }
void TTask::SetSilentMode(bool silent) { g_silentMode.store(silent); }

QString TTask::Expand(const QString &text) const { return ExpandVariables(*this, text); }

// Returns the cached text, or computes and stores it on first use. An empty string means "not
// computed yet", so a result that is itself empty is computed again on each call. The text is
// returned by value, so a later ClearExpansions does not affect what a caller already holds.
template <typename Compute>
QString TTask::Cached(QString &cache, Compute compute) const
{
    {
        std::lock_guard lock(m_cacheLock);
        if (!cache.isEmpty())
            return cache;
    }
    // Computed outside the lock: the expansion may fill other caches of this task.
    const QString value = compute();
    // Another thread may have filled the cache during the computation. The first stored value wins
    // and is returned to both, so that callers agree on one path even if a time-dependent variable
    // expanded differently for each.
    std::lock_guard lock(m_cacheLock);
    if (cache.isEmpty())
        cache = value;
    return cache;
}

// Cached never refreshes a filled entry, so after a change to a folder, DestLocal,
// CompressFilename or DestType the old path stays in use until this is called.
void TTask::ClearExpansions()
{
    std::lock_guard lock(m_cacheLock);
    m_expandedDestLocal.clear();
    m_expandedCompressFilename.clear();
    m_expandedVersionsArcFolder.clear();
    m_expandedArchiveFolder.clear();
    DestFTP.ExpandedFtpFolder.clear();
    // The expansion of a source is stored in the source's own record, so it has to be cleared item
    // by item.
    for (const TSourceFolder &f : SourceFolders)
        f.ExpandedFolder.clear();
}

// ---- source folders ----

int TTask::SourceFolderCount() const { return int(SourceFolders.size()); }

QString TTask::SourceFolderPath(int i) const
{
    // An index out of range gives an empty path. This includes the -1 that FindSourceIndex returns
    // for "no source".
    if (i < 0 || i >= SourceFolderCount())
        return QString();
    // Cached works on a reference into this element, so the list must not be resized while the
    // path is being expanded.
    const TSourceFolder &f = SourceFolders[size_t(i)];
    // A blank folder stays empty rather than becoming "/", the whole file system.
    return Cached(f.ExpandedFolder, [&] {
        const QString e = Expand(f.Folder);
        return e.trimmed().isEmpty() ? QString() : withSlash(e);
    });
}

bool TTask::SourceIncludeSubfolders(int i) const
{
    if (i < 0 || i >= SourceFolderCount())
        return false;
    return SourceFolders[size_t(i)].IncludeSubfolders;
}

int TTask::FindSourceIndex(const QString &path) const
{
    // Paths are case-sensitive here, and a source can only contain a path that starts with it
    // (a folder path may come without its closing slash).
    const bool slashed = path.endsWith(QLatin1Char('/'));
    // The first matching source in list order wins: with "/a/" before "/a/b/", the file "/a/b/x"
    // belongs to index 0. A folder given as "/home/u" still matches the source "/home/u/", being
    // exactly one character shorter. Blank sources are skipped, because every path starts with an
    // empty string.
    for (int i = 0; i < SourceFolderCount(); ++i) {
        const QString s = SourceFolderPath(i);
        if (!s.isEmpty()
            && (path.startsWith(s) || (!slashed && s.size() == path.size() + 1 && s.startsWith(path))))
            return i;
    }
    return -1;
}

bool TTask::HasSourceFolder() const
{
    // Looks at the text as entered, not at its expansion, so a folder made of a variable counts
    // even if it later expands to nothing.
    for (const TSourceFolder &f : SourceFolders) {
        if (!f.Folder.trimmed().isEmpty())
            return true;
    }
    return false;
}

// ---- local destination ----

QString TTask::SubPathFor(int i) const
{
    // With KeepStructureFromRoot the source's own path, passed through ExcludeRoot, is placed
    // between the destination and the relative path. Synchronize tasks are left out, so their
    // DestFolder(0) equals DestFolder(-1), the prefix that DestToSourcePath strips.
    if (i != -1 && TaskAction != taSynchronize && KeepStructureFromRoot)
        return ExcludeRoot(SourceFolderPath(i));
    return QString();
}

QString TTask::ExpandedDestLocal() const
{
    return Cached(m_expandedDestLocal, [&] { return withSlash(Expand(DestLocal)); });
}

QString TTask::ExpandedCompressFilename() const
{
    return Cached(m_expandedCompressFilename, [&] { return Expand(CompressFilename); });
}

QString TTask::DestFolder(int i) const { return ExpandedDestLocal() + SubPathFor(i); }

QString TTask::SourceToDestPath(const QString &path) const
{
    // With source "/home/u/", destination "/mnt/b/" and no kept structure, "/home/u/doc/a.txt"
    // leaves "doc/a.txt" and becomes "/mnt/b/doc/a.txt".
    const int i = FindSourceIndex(path);
    const QString dest = DestFolder(i);
    // For a source folder given without its closing slash the offset lies one past the end; mid()
    // then yields an empty view and the result is the destination folder itself. A path outside
    // the sources is appended whole.
    const QStringView rest = QStringView(path).mid(i >= 0 ? SourceFolderPath(i).size() : 0);
    QString out;
    out.reserve(dest.size() + rest.size());
    out += dest;
    out += rest;
    return out;
}

QString TTask::DestToSourcePath(const QString &path) const
{
    // Reverses SourceToDestPath for the first source only. The destination prefix is cut off by
    // length and not compared, so the path must already lie below DestFolder(-1).
    return SourceFolderPath(0) + path.mid(DestFolder(-1).size());
}

QString TTask::ArchiveFileName() const { return DestFolder(-1) + ExpandedCompressFilename(); }

static QString extensionOf(const QString &name, bool encryptor)
{
    // The hook, when set, has the final say. Without it only the unencrypted "BUILTIN" type has an
    // extension, and an empty result tells callers to add none.
    if (TTask::ArchiverExtension)
        return TTask::ArchiverExtension(name, encryptor);
    if (!encryptor && name == QLatin1String("BUILTIN"))
        return QStringLiteral("zip");
    return QString();
}

QString TTask::EncryptedArchiveFileName() const
{
    QString name = ArchiveFileName();
    const QString ext = extensionOf(CryptType, true);
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot counts as the start of an extension only after the last slash: in "/mnt/b.d/full" the
    // dot at 6 lies before the slash at 8, so nothing is cut. If neither is present both are -1
    // and the name is kept.
    if (dot > slash)
        name.truncate(dot);
    return ext.isEmpty() ? name : name + QLatin1Char('.') + ext;
}

QString TTask::StoredFileName(const QString &name) const
{
    // One extension is added at most, and encryption takes precedence over compression. It is
    // appended, not swapped in, so the original name stays readable: "a.txt" compressed with
    // "BUILTIN" and no hook becomes "a.txt.zip".
    QString ext;
    if (IsEncrypted())
        ext = extensionOf(CryptType, true);
    else if (IsCompressed())
        ext = extensionOf(CompressType, false);
    else
        return name;
    return ext.isEmpty() ? name : name + QLatin1Char('.') + ext;
}

QString TTask::DeletedArchiveFolder() const
{
    // "n/a" is a marker and not a path, so callers must check for it, or for the same conditions,
    // before using the result as a folder.
    if (DeleteKind != adkMoveArcFolder || (DestType != dtLocal && DestType != dtFtp))
        return QStringLiteral("n/a");
    return Cached(m_expandedArchiveFolder, [&] {
        const QString e = Expand(ArchiveFolder);
        // Only local folders get the closing slash here; an FTP folder is returned as expanded.
        // The choice is stored with the cached text, so a change of DestType needs
        // ClearExpansions.
        return DestType == dtLocal ? withSlash(e) : e;
    });
}

QString TTask::VersionsArchiveFolder() const
{
    // Same contract as DeletedArchiveFolder, but with its own condition and its own cache.
    if (VersionsKeepType != vkArcFolder || (DestType != dtLocal && DestType != dtFtp))
        return QStringLiteral("n/a");
    return Cached(m_expandedVersionsArcFolder, [&] {
        const QString e = Expand(VersionsKeepArcFolder);
        return DestType == dtLocal ? withSlash(e) : e;
    });
}

// Named by ID and not by Name, so renaming a task keeps its index.
QString TTask::IndexFileName() const { return ID + QStringLiteral(".idx"); }

// ---- FTP destination ----

TTask::FtpAddressParts TTask::ParseFtpAddress() const
{
    FtpAddressParts parts;
    QString rest = DestFTP.Address;
    if (rest.toUpper().contains(QLatin1String("FTP://")))
        rest = rest.mid(6);
    QString host = rest;
    // The folder is split off first, so that a ":" or "@" inside it is not taken for a separator.
    // Path loses its leading slash, which NormalizeFtpPath puts back later.
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    if (slash >= 0) {
        host = rest.left(slash);
        parts.Path = rest.mid(slash + 1);
    }
    // A ":" names a user only in front of an "@": in "host:2121" and "pw@host:2121" it is
    // the port separator.
    qsizetype colon = host.indexOf(QLatin1Char(':'));
    const qsizetype firstAt = host.indexOf(QLatin1Char('@'));
    if (colon >= 0 && firstAt > colon) {
        parts.User = host.left(colon);
        host.remove(0, colon + 1);
    }
    const qsizetype at = host.indexOf(QLatin1Char('@'));
    if (at >= 0) {
        parts.Password = host.left(at);
        host.remove(0, at + 1);
    }
    // Searched again because the earlier position no longer fits once user and password are
    // removed; a colon still present now separates the port.
    colon = host.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        parts.Port = host.mid(colon + 1);
        host.truncate(colon);
    }
    parts.Host = host;
    return parts;
}

QString TTask::FtpHost() const { return ParseFtpAddress().Host; }

QString TTask::FtpFolder() const
{
    // The task's own field wins over the part written in the address, and a blank field counts as
    // not set. FtpLogin and FtpPassword follow the same rule.
    const QString folder = DestFTP.Folder.trimmed();
    return folder.isEmpty() ? ParseFtpAddress().Path : folder;
}

int TTask::FtpPort() const
{
    if (DestFTP.Port > 0 && DestFTP.Port <= 65535)
        return DestFTP.Port;
    bool ok = false;
    // toInt reports failure for an empty or non-numeric text, and the range check rejects numbers
    // such as 70000. Both cases end at 21, the standard FTP port.
    const int port = ParseFtpAddress().Port.trimmed().toInt(&ok);
    if (ok && port > 0 && port <= 65535)
        return port;
    return 21;
}

QString TTask::FtpLogin() const
{
    const QString login = DestFTP.Login.trimmed();
    return login.isEmpty() ? ParseFtpAddress().User : login;
}

QString TTask::FtpPassword() const
{
    const QString password = DestFTP.Password.trimmed();
    return password.isEmpty() ? ParseFtpAddress().Password : password;
}

QString TTask::NormalizeFtpPath(const QString &path)
{
    QString p = path.trimmed();
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // An empty path stays empty and does not become the root. "in\x" becomes "/in/x"; a closing
    // slash is neither added nor removed.
    if (!p.isEmpty() && !p.startsWith(QLatin1Char('/')))
        p.prepend(QLatin1Char('/'));
    return p;
}

QString TTask::WithTrailingSlash(const QString &path)
{
    // Text made of blanks alone becomes empty here, whereas withSlash tests for an empty string
    // only.
    if (path.trimmed().isEmpty())
        return QString();
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

QString TTask::ExpandedFtpFolder() const
{
    // The slash is added after expansion, because a variable may itself expand to nothing or to a
    // text that ends in a slash.
    return Cached(DestFTP.ExpandedFtpFolder, [&] { return WithTrailingSlash(Expand(FtpFolder())); });
}

QString TTask::FtpDestFolder(int i) const { return NormalizeFtpPath(ExpandedFtpFolder() + SubPathFor(i)); }

QString TTask::FtpSourceToDestPath(const QString &path) const
{
    const int i = FindSourceIndex(path);
    const QString rest = i >= 0 ? path.mid(SourceFolderPath(i).size()) : path;
    // Normalized again after joining, since FtpDestFolder may be empty: "doc/a.txt" then still
    // gets its leading slash. With the folder "in" the result is "/in/doc/a.txt".
    return NormalizeFtpPath(FtpDestFolder(i) + rest);
}

QString TTask::FtpRebasePath(const QString &path) const
{
    // Replaces as many leading characters as the base has with the base itself, without comparing
    // them. With base "/in/", both "/IN/doc" and "/in/doc" give "/in/doc", and the shorter "/in"
    // gives "/in/".
    const QString base = FtpDestFolder(0);
    return NormalizeFtpPath(base + path.mid(base.size()));
}

// ---- captions ----

QString TTask::TypeCaption() const
{
    QString s;
    switch (TaskAction) {
    case taBackup: s = LangStr(QStringLiteral("Backup"), QStringLiteral("strTaskTypesBackup")); break;
    // Returns at once, as IsCompressed and IsEncrypted are false for this action and no suffix
    // could follow.
    case taSynchronize:
        return LangStr(QStringLiteral("Synchronize"), QStringLiteral("strTaskTypesSynchronize"));
    case taMove: s = LangStr(QStringLiteral("Move"), QStringLiteral("strTaskTypesMove")); break;
    }
    if (IsCompressed() && IsEncrypted())
        s += QStringLiteral(" (Compress + Encrypt)");
    else if (IsCompressed())
        s += QStringLiteral(" (Compress)");
    else if (IsEncrypted())
        s += QStringLiteral(" (Encrypt)");
    return s;
}

QString TTask::LastRunCaption() const
{
    // Zero stands for a task that has not run yet.
    if (LastRun == 0)
        return QStringLiteral("Never");
    return formatCaptionTime(LastRun);
}

QString TTask::ScheduleNextRunCaption() const
{
    // "?" means there are no schedule items at all, and NextRunCaption tests for exactly this
    // text. Items that exist but give neither a time nor an event end in "undefined" instead.
    if (Schedules.empty())
        return QStringLiteral("?");
    const double sentinel = TTaskScheduleItem::Sentinel();
    double best = sentinel;
    QString events;
    for (const TTaskScheduleItem &item : Schedules) {
        if (!item.Enabled)
            continue;
        // Startup and shutdown items have no time, so they are collected as text, each with a
        // leading ", ". The other kinds compete for the earliest time.
        switch (item.Kind) {
        case skAtSystemStartup:
            events += QStringLiteral(", ")
                      + LangStr(QStringLiteral("at system startup"),
                                QStringLiteral("strTaskTypesNextRunInternalSystemStartup"));
            break;
        case skAtProgramStartup:
            events += QStringLiteral(", ")
                      + LangStr(QStringLiteral("at program startup"),
                                QStringLiteral("strTaskTypesNextRunInternalProgramStartup"));
            break;
        case skAtSystemShutdown:
            events += QStringLiteral(", ")
                      + LangStr(QStringLiteral("at system shutdown"),
                                QStringLiteral("strTaskTypesNextRunInternalSystemShutdown"));
            break;
        default: {
            const double n = item.NextRun(LastRun);
            // Year 9999 marks that no real time has been found, so the first computed value
            // replaces it and later ones must be earlier to win.
            if (DateFromDateTime(best).year() == 9999 || n < best)
                best = n;
        }
        }
    }
    const QString time = DateFromDateTime(best).year() == 9999 ? QString() : formatCaptionTime(best);
    // Without a time in front, the first ", " has to go and the sentence needs a capital: ", at
    // system startup, at program startup" becomes "At system startup, at program startup". With a
    // time, that same ", " joins the two parts.
    if (time.isEmpty() && events.size() > 2) {
        events.remove(0, 2);
        events[0] = events[0].toUpper();
    }
    const QString result = time + events;
    if (result.isEmpty())
        return LangStr(QStringLiteral("undefined"), QStringLiteral("strTaskTypesNextRunInternalUndefined"));
    return result;
}

QString TTask::NextRunCaption() const
{
    QString s = ScheduleNextRunCaption();
    // The first trigger replaces the "?" placeholder; further ones are joined to what is there.
    const auto add = [&s](const QString &text) {
        if (s == QLatin1String("?"))
            s = text;
        else
            s += QStringLiteral(", ") + text;
    };
    if (FoldersMonitor.Use)
        add(LangStr(QStringLiteral("On folder contents change"),
                    QStringLiteral("strTaskTypesNextRunFolderContentsChange")));
    if (SmartDetectUse)
        add(LangStr(QStringLiteral("On media detection"), QStringLiteral("strTaskTypesNextRunSmartDetect")));
    if (HotKey != 0)
        add(LangStr(QStringLiteral("On Hot Key"), QStringLiteral("strTaskTypesNextRunHotKey")));
    // A "?" that is still left means neither a schedule nor a trigger, so the task can only be
    // started by hand.
    if (s == QLatin1String("?"))
        s = LangStr(QStringLiteral("Manually"), QStringLiteral("strTaskTypesNextRunManually"));
    return s;
}

QString TTask::SourceCaption() const
{
    QString s = SourceFolderPath(0);
    if (SourceFolderCount() > 1)
        s += QStringLiteral("...");
    return s;
}

QString TTask::DestinationCaption() const
{
    switch (DestType) {
    // Shows the folder as entered, with its variables unexpanded, unlike SourceCaption, which
    // shows the expanded path.
    case dtLocal: return withSlash(DestLocal);
    case dtFtp: {
        QString host = FtpHost();
        if (!host.toUpper().contains(QLatin1String("FTP://")))
            host.prepend(QStringLiteral("ftp://"));
        return host + WithTrailingSlash(NormalizeFtpPath(FtpFolder())) + QLatin1Char(':')
               + QString::number(FtpPort());
    }
    case dtCdDvd: return QStringLiteral("CD/DVD");
    case dtEmail: return QStringLiteral("Email: ");
    }
    return QString();
}

QString TTask::CurrentFileCaption() const
{
    // Progress comes from the worker through the hook, so all three must be present; a task that
    // is not running shows nothing.
    if (!Running || !Worker || !WorkerProgress)
        return QString();
    return WorkerProgress(Worker).Caption;
}

QString TTask::ProgressPercentCaption() const
{
    if (!Running || !Worker || !WorkerProgress)
        return QString();
    const TTaskProgress p = WorkerProgress(Worker);
    // Avoids a division by zero while the total is not known.
    if (p.Total == 0)
        return QString();
    __extension__ using TWide = __int128; // Done * 100 may not fit 64 bits
    // Multiplying before dividing keeps the whole percents that an integer division would lose: 2
    // of 3 gives 200 / 3 = 66, rounded down.
    const TWide percent = TWide(p.Done) * 100 / p.Total;
    return QString::number(qint64(percent));
}

int TTask::StateImageIndex() const
{
    if (Running) {
        // A running task without a worker or hook counts as not suspended. ErrorFlag is looked at
        // only when the task is not running.
        const bool suspended = Worker && WorkerProgress && WorkerProgress(Worker).Suspended;
        return suspended ? 4 : 3;
    }
    return ErrorFlag ? 7 : -1;
}

// ---- predicates ----

bool TTask::IsCompressed() const { return CompressUse && TaskAction != taSynchronize; }
// Synchronize ignores the stored switch, as in IsCompressed, so code should ask these methods and
// not read CryptUse or CompressUse directly.
bool TTask::IsEncrypted() const { return CryptUse && TaskAction != taSynchronize; }

// Encryption alone does not prevent versions; compression does, as do the CD/DVD and email
// destinations.
bool TTask::CanKeepVersions() const { return (DestType == dtLocal || DestType == dtFtp) && !IsCompressed(); }
bool TTask::CanHandleObsolete() const { return CanKeepVersions(); }

TAlertMode TTask::AlertModeFor() const
{
    // Silent mode is tested first and so overrides even a manual start.
    if (SilentMode())
        return amSilent;
    return ManualStart ? amManual : amScheduled;
}

// ---- effective values ----

bool TTask::EffectiveRunProgramsBefore() const
{
    // One flag switches the whole group of program options between global and own values, so the
    // two are never mixed. Settings() is read on each call, so a changed global option takes
    // effect at the next call.
    return RunProgramsUseDefault ? Settings().RunBefore.load() : RunProgramsBefore;
}
QString TTask::EffectiveBeforeProgramName() const
{
    return RunProgramsUseDefault ? Settings().RunBeforeProgramName.get() : BeforeProgramName;
}
bool TTask::EffectiveBeforeWaitProgram() const
{
    return RunProgramsUseDefault ? Settings().RunBeforeWaitProgram.load() : BeforeWaitProgram;
}
bool TTask::EffectiveRunProgramsAfter() const
{
    return RunProgramsUseDefault ? Settings().RunAfter.load() : RunProgramsAfter;
}
QString TTask::EffectiveAfterProgramName() const
{
    return RunProgramsUseDefault ? Settings().RunAfterProgramName.get() : AfterProgramName;
}
bool TTask::EffectiveAfterWaitProgram() const
{
    return RunProgramsUseDefault ? Settings().RunAfterWaitProgram.load() : AfterWaitProgram;
}
QString TTask::EffectiveDialEntry() const { return DialUseDefault ? Settings().DialEntry.get() : DialEntry; }
QString TTask::EffectiveHardwareProfileSkipList() const
{
    return HardwareProfileUseDefault ? Settings().HardwareSkipList.get() : HardwareProfileSkipList;
}
bool TTask::EffectiveBandwidthUse() const
{
    return BandwidthUseDefault ? Settings().BandwidthUse.load() : BandwidthUse;
}
int32_t TTask::EffectiveBandwidthValue() const
{
    return BandwidthUseDefault ? Settings().BandwidthValue.load() : BandwidthValue;
}

TBandwidthMeasureKind TTask::EffectiveBandwidthMeasureKind() const
{
    if (!BandwidthUseDefault)
        return BandwidthMeasureKind;
    // Any stored text other than exactly "KBits" counts as megabits.
    return Settings().BandwidthMeasure.get() == QLatin1String("KBits") ? bmkKBits : bmkMBits;
}

QString TTask::EffectiveProtectionPassword() const
{
    return ProtectionUseDefault ? Settings().Password.get() : ProtectionPassword;
}
QString TTask::EffectiveProtectionReminder() const
{
    return ProtectionUseDefault ? Settings().PasswordReminder.get() : ProtectionReminder;
}
// LogUseDefault governs all the log getters below together, from the file name to the separate
// include switches.
bool TTask::EffectiveLogEnabled() const { return LogUseDefault ? Settings().LogEnabled.load() : LogEnabled; }
QString TTask::EffectiveLogFileName() const
{
    return LogUseDefault ? Settings().LogFileName.get() : LogFileName;
}
int32_t TTask::EffectiveLogMaxSize() const
{
    return LogUseDefault ? Settings().LogMaxSize.load() : LogMaxSize;
}
bool TTask::EffectiveLogIncludeSummary() const
{
    return LogUseDefault ? Settings().LogIncludeSummary.load() : LogIncludeSummary;
}
bool TTask::EffectiveLogIncludeFiles() const
{
    return LogUseDefault ? Settings().LogIncludeFiles.load() : LogIncludeFiles;
}
bool TTask::EffectiveLogIncludeSkipping() const
{
    return LogUseDefault ? Settings().LogIncludeSkipping.load() : LogIncludeSkipping;
}
bool TTask::EffectiveLogIncludeWarnings() const
{
    return LogUseDefault ? Settings().LogIncludeWarnings.load() : LogIncludeWarnings;
}
bool TTask::EffectiveLogIncludeErrors() const
{
    return LogUseDefault ? Settings().LogIncludeErrors.load() : LogIncludeErrors;
}
bool TTask::EffectiveLogIncludeFtp() const
{
    return LogUseDefault ? Settings().LogIncludeFtp.load() : LogIncludeFtp;
}
bool TTask::EffectiveLogIncludeConsole() const
{
    return LogUseDefault ? Settings().LogIncludeConsole.load() : LogIncludeConsole;
}

const TEventAlertsRec &TTask::Alerts(TAlertMode mode) const
{
    switch (mode) {
    case amManual: return ManualAlerts;
    case amSilent: return SilentAlerts;
    // Leaves the switch for the common return, so a value outside the enum also gets the scheduled
    // alerts.
    case amScheduled: break;
    }
    return ScheduledAlerts;
}

TEventAlertsRec &TTask::Alerts(TAlertMode mode)
{
    // Reuses the const overload; casting the const away is valid because this object is not const
    // here.
    return const_cast<TEventAlertsRec &>(static_cast<const TTask *>(this)->Alerts(mode));
}

TEventAlertsRec TTask::EffectiveAlerts(TAlertMode mode) const
{
    // Returned by value, since the global case builds a new record. Changing the result does not
    // change the task; for that, use the non-const Alerts.
    if (!EventAlertsUseDefault)
        return Alerts(mode);
    // The mode's number serves as the index, so the order of TAlertMode must match that of the
    // event groups in the settings.
    return fromSettings(Settings().Events(int(mode)));
}

QString TTask::EffectiveSmtpServer() const
{
    // EmailSettingsUseDefault covers server, port, login, sender and subject as a unit, so a task
    // with its own server must also supply the rest itself.
    return EmailSettingsUseDefault ? Settings().EmailSmtpServer.get() : SmtpServer;
}
int32_t TTask::EffectiveSmtpServerPort() const
{
    return EmailSettingsUseDefault ? Settings().EmailSmtpServerPort.load() : SmtpServerPort;
}
bool TTask::EffectiveSmtpServerAuthUse() const
{
    return EmailSettingsUseDefault ? Settings().EmailSmtpServerAuthUse.load() : SmtpServerAuthUse;
}
QString TTask::EffectiveSmtpServerAuthUser() const
{
    return EmailSettingsUseDefault ? Settings().EmailSmtpServerAuthUser.get() : SmtpServerAuthUser;
}
QString TTask::EffectiveSmtpServerAuthPassword() const
{
    return EmailSettingsUseDefault ? Settings().EmailSmtpServerAuthPassword.get() : SmtpServerAuthPassword;
}
QString TTask::EffectiveEmailFrom() const
{
    return EmailSettingsUseDefault ? Settings().EmailFrom.get() : EmailFrom;
}
QString TTask::EffectiveEmailSubject() const
{
    // The subject is returned as entered; variables in it are not expanded here.
    return EmailSettingsUseDefault ? Settings().EmailSubject.get() : EmailSubject;
}
