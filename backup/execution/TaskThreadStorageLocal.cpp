#include "backup/execution/TaskThreadStorageLocal.h"

#include "backup/execution/FileUtils.h"
#include "backup/execution/TaskCustomLauncher.h"
#include "backup/execution/TaskThread.h"
#include "backup/execution/TaskThreadCompress.h"
#include "backup/execution/TaskThreadCrypt.h"
#include "backup/execution/UniqueFd.h"
#include "backup/tasks/Task.h"
#include "common/DateTimeUtils.h"
#include "common/Language.h"
#include "platform/FileNameCodec.h"
#include "platform/MountedVolumes.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString Fmt(const QString &format, const QStringList &values)
{
    return FormatMessage(format, values);
}

// A message in the current language. Texts asked for on every file are looked up once per
// language file (per thread), keyed by the literal's address.
QString Tr(const char *def, const char *key)
{
    struct Cached
    {
        std::shared_ptr<const TLanguageFile> file; // held, so its address is not reused meanwhile
        QString text;
    };
    thread_local QHash<const char *, Cached> cache;
    const std::shared_ptr<const TLanguageFile> file = LoadedLanguageFile();
    auto it = cache.find(key);
    if (it != cache.end() && it->file == file)
        return it->text;
    const QString text = LangStr(QString::fromUtf8(def), QString::fromLatin1(key));
    cache.insert(key, Cached{file, text});
    return text;
}

QString Num(int64_t v)
{
    return QString::number(v);
}

QString FolderOf(const QString &path)
{
    const int slash = int(path.lastIndexOf(QLatin1Char('/')));
    return slash >= 0 ? path.left(slash + 1) : QString();
}

QString WithSlash(const QString &p)
{
    return p.endsWith(QLatin1Char('/')) ? p : p + QLatin1Char('/');
}

bool IsFile(const QString &path)
{
    struct stat st;
    return ::stat(platform::encodeFileName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// The base name of a version or obsolete copy name, or the name itself.
QString CopyBaseName(const QString &name, const QString &word)
{
    static const QString pattern =
        QStringLiteral("^(.*) \\(%1 .{4}-.{2}-.{2} .{2}-.{2}-.{2}\\)(\\.[^.]*)?$");
    const QRegularExpression re(pattern.arg(QRegularExpression::escape(word)),
                                QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = re.match(name);
    return m.hasMatch() ? m.captured(1) + m.captured(2) : name;
}

// A copy folder must name a real folder: a blank setting would otherwise mean the root.
bool UsableCopyFolder(const QString &folder)
{
    QString f = folder.trimmed();
    while (f.endsWith(QLatin1Char('/')))
        f.chop(1);
    return !f.isEmpty() && folder.startsWith(QLatin1Char('/'));
}

} // namespace

TLocalStorage::TFileFacts TLocalStorage::Facts(const QString &path)
{
    struct stat st;
    if (::stat(platform::encodeFileName(path).constData(), &st) != 0)
        return FailedFacts(errno);
    return FactsOf(st);
}

TLocalStorage::TFileFacts TLocalStorage::FailedFacts(int error)
{
    TFileFacts missing;
    missing.exists = error != ENOENT; // unknown unless plainly absent
    return missing;
}

TLocalStorage::TFileFacts TLocalStorage::SourceFacts(const QString &path) const
{
    if (Worker)
        if (const struct stat *st = Worker->ScannedStat(path))
            return FactsOf(*st);
    return Facts(path);
}

uint64_t TLocalStorage::SourceSize(const QString &path) const
{
    if (Worker)
        if (const struct stat *st = Worker->ScannedStat(path))
            return S_ISDIR(st->st_mode) ? 0 : uint64_t(st->st_size);
    return FileSize64(path);
}

TLocalStorage::TFileFacts TLocalStorage::FactsOf(const struct stat &st)
{
    TFileFacts f;
    f.exists = true;
    if (!S_ISREG(st.st_mode))
        return f;
    f.isFile = true;
    f.size = uint64_t(st.st_size);
    f.time = LocalFileDateTime(st.st_mtim.tv_sec);
    return f;
}

TLocalStorage::TLocalStorage(TTask *task, TTaskThread *worker) : TCustomStorage(task, worker) {}

TLocalStorage::~TLocalStorage()
{
    ForgetTargetFolder();
}

TLocalStorage::TFileFacts TLocalStorage::TargetFacts(const QString &path)
{
    // Consecutive targets share a folder: a handle on it saves the walk down the whole path
    // for each file (the re-run of a large unchanged tree is mostly these looks).
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0 || slash == path.size() - 1)
        return Facts(path);
    if (Worker) {
        int error = 0;
        if (const struct stat *st = Worker->LookaheadTarget(path, error))
            return error ? FailedFacts(error) : FactsOf(*st);
    }
    const QStringView folder = QStringView(path).left(slash);
    if (m_targetFolderFd < 0 || folder != m_targetFolder) {
        ForgetTargetFolder();
        m_targetFolder = folder.toString();
        m_targetFolderFd = ::open(platform::encodeFileName(m_targetFolder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (m_targetFolderFd < 0) {
            m_targetFolder.clear();
            return Facts(path);
        }
    }
    struct stat st;
    if (::fstatat(m_targetFolderFd, platform::encodeFileName(path.mid(slash + 1)).constData(), &st, 0) != 0)
        return FailedFacts(errno);
    return FactsOf(st);
}

void TLocalStorage::ForgetTargetFolder()
{
    if (m_targetFolderFd >= 0)
        ::close(m_targetFolderFd);
    m_targetFolderFd = -1;
    m_targetFolder.clear();
}

QString TLocalStorage::LookaheadTargetFolder(const QString &folder, bool forward)
{
    // Only plain copies keep the source's name at the target.
    if (Task->IsCompressed() || Task->IsEncrypted() || Task->TaskAction == taMove)
        return QString();
    try {
        return forward ? Task->SourceToDestPath(folder) : Task->DestToSourcePath(folder);
    } catch (...) {
        return QString();
    }
}

void TLocalStorage::Open()
{
    // A destination on a disk that is not mounted would be made on the system disk below the
    // empty mount point: the run stops before anything is written.
    const QString dest = Task->DestFolder(-1);
    if (DrivePresent(dest))
        return;
    const QString text =
        Fmt(Tr("Unable to create folder \"%s\"! (Description: %s; System error code: %d).", "strBackupCreatingFolderError"),
            {dest, SystemErrorText(ENODEV), Num(ENODEV)});
    Log(lkError, text);
    Alert(akError, abStop, text);
    Terminate();
}
void TLocalStorage::Close() {}

void TLocalStorage::PrepareDestFolder(const QString &sourceFolder)
{
    try {
        EnsureFolder(Task->SourceToDestPath(sourceFolder), sourceFolder);
    } catch (...) {
    }
}

void TLocalStorage::PrepareSourceFolder(const QString &destFolder)
{
    try {
        EnsureFolder(Task->DestToSourcePath(destFolder), destFolder);
    } catch (...) {
    }
}

bool TLocalStorage::StoreFile(const QString &sourceFile)
{
    try {
        if (!MayCopy(sourceFile, true))
            return false;
        const QString dest = Task->SourceToDestPath(sourceFile);
        const int errorsBefore = Worker ? Worker->FileErrorCount() : 0;
        const TFileFacts facts = SourceFacts(sourceFile);
        const double sourceTime = facts.time;
        const bool usable = IndexFilesUsable();
        if (Task->TaskAction == taSynchronize && usable)
            RecordIndexEntry(sourceFile, false, sourceTime);
        if (Task->TaskAction != taMove)
            return CopyAndRecord(sourceFile, dest, true, facts, usable, errorsBefore);
        const bool result = MoveIfNeeded(sourceFile, dest);
        if (Worker)
            Worker->AddProgress(facts.size);
        if (usable)
            RecordCopyInIndex(dest, true, sourceTime, CopyFailedSince(errorsBefore));
        return result;
    } catch (...) {
        return false;
    }
}

bool TLocalStorage::StoreFileBack(const QString &destFile)
{
    try {
        if (!MayCopy(destFile, false))
            return false;
        const QString target = Task->DestToSourcePath(destFile);
        const int errorsBefore = Worker ? Worker->FileErrorCount() : 0;
        const TFileFacts facts = SourceFacts(destFile);
        const bool usable = IndexFilesUsable();
        if (usable)
            RecordIndexEntry(destFile, true, facts.time);
        return CopyAndRecord(destFile, target, false, facts, usable, errorsBefore);
    } catch (...) {
        return false;
    }
}

bool TLocalStorage::StoreMoved(const QString &temp, const QString &target, bool copyErrorText)
{
    if (!Report(lkFile, akFileOperation, abContinue | abStop,
                Fmt(Tr("Moving \"%s\" to \"%s\".", "strBackupFileMove"), {temp, target})))
        return false;
    int code = 0;
    if (MoveWithFallback(temp, target, code))
        return true;
    if (copyErrorText)
        Report(lkError, akError, abContinue | abStop,
               Fmt(Tr("Can't copy file \"%s\" to \"%s\"! (Description: %s; System error code: %d).", "strBackupFileCopyError"),
                   {temp, target, SystemErrorText(code), Num(code)}));
    else
        Report(lkError, akError, abContinue | abStop,
               Fmt(Tr("Can't move file \"%s\" to \"%s\"!", "strBackupFileMoveError"), {temp, target}));
    return false;
}

bool TLocalStorage::StoreEncryptedFile(const QString &sourceFile, const QString &encryptedFile)
{
    const QString ext = Worker && Worker->Encryptor() ? Worker->Encryptor()->Extension() : QString();
    return StoreMoved(encryptedFile, Task->SourceToDestPath(sourceFile) + QLatin1Char('.') + ext, false);
}

bool TLocalStorage::StoreCompressedFile(const QString &sourceFile, const QString &archive)
{
    const QString ext = Worker && Worker->Compressor() ? Worker->Compressor()->ArchiveExtension() : QString();
    return StoreMoved(archive, Task->SourceToDestPath(sourceFile) + QLatin1Char('.') + ext, false);
}

bool TLocalStorage::StoreArchive(const QString &archive)
{
    return StoreMoved(archive, Task->ArchiveFileName(), true);
}

bool TLocalStorage::StoreEncryptedArchive(const QString &encryptedArchive)
{
    return StoreMoved(encryptedArchive, Task->EncryptedArchiveFileName(), true);
}

bool TLocalStorage::StoreIndexFile(const QString &tempIndexFile, bool forward)
{
    const QString target =
        (forward ? Task->DestFolder(-1) : Task->SourceFolderPath(0)) + QFileInfo(tempIndexFile).fileName();
    int code = 0;
    // The folder may be gone with a changed disk.
    EnsureFolder(FolderOf(target), QString());
    // The copy replaces the old index only once it is complete. The file cannot be marked
    // hidden here without renaming it, so it keeps its name.
    const bool ok = CopyLimited(tempIndexFile, target, code);
    QFile::remove(tempIndexFile);
    if (!ok)
        Log(lkError, Fmt(Tr("Can't copy file \"%s\" to \"%s\"! (Description: %s; System error code: %d).", "strBackupFileCopyError"),
                         {tempIndexFile, target, SystemErrorText(code), Num(code)}));
    return ok;
}

bool TLocalStorage::LocateIndexFile(const QString &name, QString &path, bool forward)
{
    path = (forward ? Task->DestFolder(-1) : Task->SourceFolderPath(0)) + name;
    return true;
}

bool TLocalStorage::LocateIndexTarget(const QString &name, QString &path, bool forward)
{
    return LocateIndexFile(name, path, forward);
}

bool TLocalStorage::DeleteIndexFile(bool forward)
{
    return DeleteFileForce((forward ? Task->DestFolder(-1) : Task->SourceFolderPath(0)) + Task->IndexFileName());
}

bool TLocalStorage::MayCopy(const QString &file, bool forward)
{
    if (Task->TaskAction != taSynchronize || !IndexLoaded(forward))
        return true;
    const QString counterpart = forward ? Task->SourceToDestPath(file) : Task->DestToSourcePath(file);
    if (PathExists(counterpart))
        return true;
    return FindIndexEntry(file, !forward) == nullptr;
}

// ---------------------------------------------------------------- copy rules

// The rules for a target that already exists: older or equal-date sources, and the version of
// the target kept before it is replaced. True when the target may be replaced now.
bool TLocalStorage::ReplaceExisting(const QString &source, const QString &target, int cmp, bool sync,
                                    qint64 sourceSize, qint64 targetSize)
{
    if (cmp < 0) {
        if (sync)
            return false;
        const QString text =
            Task->BackupOverwriteNeverDestination
                ? Fmt(Tr("Overwriting newer destination file \"%s\" by older source file \"%s\".", "strBackupFileOverwritingNewer"),
                      {target, source})
                : Fmt(Tr("Skipping older file \"%s\" (than \"%s\").", "strBackupFileSkipOlder"), {source, target});
        if (!Report(lkWarning, akWarning, abContinue | abStop, text) || !Task->BackupOverwriteNeverDestination)
            return false;
    } else if (cmp == 0) {
        if (targetSize < sourceSize) {
            if (Task->OptionsDontSkipIfDateEqButSrcBiggerDst) {
                Log(lkWarning, QStringLiteral("Modification dates are equal, but according to Task's settings program "
                                              "overwriting destination file with bigger source file (%1).")
                                   .arg(source));
            } else {
                Log(lkWarning, QStringLiteral("Skipping file %1. Modification dates are equal, but destination size "
                                              "is less than source size.")
                                   .arg(source));
                return false;
            }
        } else {
            if (Worker && Worker->LogWants(lkSkipped))
                Log(lkSkipped, Fmt(Tr("Skipping unchanged \"%s\".", "strBackupFileSkipUnchanged"), {source}));
            return false;
        }
    }
    return !Terminated();
}

bool TLocalStorage::VersionWanted() const
{
    return Task->CanKeepVersions() && Task->VersionsKeepType != vkNone;
}

void TLocalStorage::ReportUnsettledSource(const QString &source)
{
    Report(lkWarning, akWarning, abContinue | abStop,
           Fmt(Tr("File \"%s\" kept changing while it was copied; its copy may be incomplete and is made again at the "
                 "next run.",
                 "strBackupFileChangedWhileCopied"),
               {source}));
}

bool TLocalStorage::CopyFailedSince(int errorsBefore) const
{
    return m_copyMissed || (Worker && Worker->FileErrorCount() != errorsBefore);
}

void TLocalStorage::RecordCopyInIndex(const QString &target, bool forward, double sourceTime, bool failed)
{
    // The index holds the time of what the target now is. A copy that failed (also in its
    // verification) or was left out (in use, stopped) leaves the old entry, so the next run
    // tries again instead of taking the source for unchanged; the entry still counts as met,
    // so it is not obsolete.
    if (!failed) {
        RecordIndexEntry(target, forward, sourceTime);
    } else if (TIndexFileItem *item = FindIndexEntry(target, forward)) {
        item->Seen = true;
    }
}

bool TLocalStorage::CopyIfNeeded(const QString &source, const QString &target, bool forward)
{
    m_copyMissed = false;
    const bool copied = CopyIfNeededChecked(source, target, forward);
    // Left out on purpose (unchanged, newer target, an empty source) counts as done; a stop
    // or an in-use file left out does not (errors are counted by the caller).
    if (!copied && Terminated())
        m_copyMissed = true;
    return copied;
}

bool TLocalStorage::CopyIfNeededChecked(const QString &source, const QString &target, bool forward)
{
    if (Terminated())
        return false;
    if (Worker)
        Worker->PausePoint();
    if (!InEnsuredFolder(target))
        EnsureFolder(FolderOf(target), FolderOf(source));
    if (Terminated())
        return false;
    const bool sync = Task->TaskAction == taSynchronize;
    const TFileFacts src = SourceFacts(source);
    const TFileFacts dst = TargetFacts(target);
    const bool targetExists = dst.isFile;
    if (targetExists) {
        const double targetTime = IndexLoaded(forward) ? IndexedTime(target, forward) : dst.time;
        const int cmp = CompareDateTimes(src.time, targetTime);
        if (!ReplaceExisting(source, target, cmp, sync, src.size, dst.size))
            return false;
    }
    if (src.size == 0 && FileSize64(target) > 0) {
        const QString text =
            Task->CopyIfSourceLengthIsZero
                ? Fmt(Tr("Copying empty source file \"%s\" over non-empty destination \"%s\".", "strBackupFileCopyEmptySource"),
                      {source, target})
                : Fmt(Tr("Skipping copying empty source file \"%s\" over non-empty destination \"%s\".",
                        "strBackupFileCopySkipEmptySource"),
                      {source, target});
        if (!Report(lkWarning, akWarning, abContinue | abStop, text) || !Task->CopyIfSourceLengthIsZero)
            return false;
    }
    // The source is opened once, for the in-use test and the copy. One that cannot be opened
    // is not in use (nobody's lock keeps it shut): its copy fails with the system's reason.
    TUniqueFd in(::open(platform::encodeFileName(source).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (in.get() < 0) {
        const int code = errno;
        if (Report(lkFile, akFileOperation, abContinue | abStop,
                   Fmt(Tr("Copying \"%s\" to \"%s\".", "strBackupFileCopy"), {source, target})))
            ReportCopyError(source, target, code);
        return false;
    }
    if (FileInUse(in.get())) {
        const QString text = Task->BackupCopyInUseFiles
                                 ? Fmt(Tr("Copying in use file \"%s\" to \"%s\".", "strBackupFileCopyInUse"), {source, target})
                                 : Fmt(Tr("Skipping in use file \"%s\".", "strBackupFileSkipInUse"), {source});
        m_copyMissed = !Task->BackupCopyInUseFiles;
        if (!Report(lkWarning, akWarning, abContinue | abStop, text) || !Task->BackupCopyInUseFiles)
            return false;
    } else if (!Report(lkFile, akFileOperation, abContinue | abStop,
                       Fmt(Tr("Copying \"%s\" to \"%s\".", "strBackupFileCopy"), {source, target}))) {
        return false;
    }
    EnsureFreeSpace(source, target);
    if (Terminated())
        return false;
    // The target stays under its name until its replacement is complete: only then is it
    // moved to its version name, so a copy that fails (a full disk) leaves it in place.
    const bool keepVersion = targetExists && VersionWanted();
    if (m_deferAllowed && !keepVersion && MayDeferCopy(src.size)) {
        if (!m_copier)
            m_copier = std::make_unique<TCopyQueue>();
        m_queuedCopy = m_copier->Submit(source, target, in.release(), !dst.exists, ClearsArchiveBit());
        return true;
    }
    int code = 0;
    bool unsettled = false;
    std::function<bool()> beforeReplace;
    if (keepVersion)
        beforeReplace = [this, &target] {
            SaveVersion(target);
            return !Terminated();
        };
    if (CopyLimited(source, target, code, in.get(), !dst.exists, beforeReplace, &unsettled)) {
        // Not recorded as copied: the next run copies it again.
        m_copyMissed = unsettled;
        if (unsettled)
            ReportUnsettledSource(source);
        return true;
    }
    ReportCopyError(source, target, code);
    return false;
}

void TLocalStorage::ReportCopyError(const QString &source, const QString &target, int code)
{
    Report(lkError, akError, abContinue | abStop,
           Fmt(Tr("Can't copy file \"%s\" to \"%s\"! (Description: %s; System error code: %d).", "strBackupFileCopyError"),
               {source, target, SystemErrorText(code), Num(code)}));
}

bool TLocalStorage::MayDeferCopy(uint64_t size) const
{
    // Not under another user's identity (the copying thread has the program's own), nor when
    // the copy's pace, its verification or a disk change needs the runner itself. Only with
    // ample room on the target, which the free-space check has just read: the copies under way
    // are not in that reading, and running out of room must take the out-of-space path.
    constexpr uint64_t MaxSize = 1u << 20;
    constexpr uint64_t AmpleRoom = 256u << 20; // far beyond what the queue holds
    return Worker && !Worker->LoggedOn() && !Worker->DiskSpanned() && size <= MaxSize && RateLimit() <= 0 &&
           !Task->BackupCompareAfterCopy && Task->TaskAction != taMove && m_freeEstimate >= AmpleRoom;
}

bool TLocalStorage::CopyAndRecord(const QString &source, const QString &target, bool forward, const TFileFacts &facts,
                                  bool record, int errorsBefore)
{
    m_deferAllowed = true;
    const bool copied = CopyIfNeeded(source, target, forward);
    m_deferAllowed = false;
    if (m_queuedCopy) {
        FinishCopyLater(target, forward, facts.time, facts.size, record, errorsBefore);
        return false;
    }
    const bool result = copied && CompareAfterCopy(source, target);
    if (Worker)
        Worker->AddProgress(facts.size);
    if (record)
        RecordCopyInIndex(target, forward, facts.time, CopyFailedSince(errorsBefore));
    return result;
}

void TLocalStorage::FinishCopyLater(const QString &target, bool forward, double sourceTime, uint64_t size, bool record,
                                    int errorsBefore)
{
    const std::shared_ptr<TCopyQueue::Job> job = std::move(m_queuedCopy);
    m_queuedCopy.reset();
    const bool failedBefore = CopyFailedSince(errorsBefore);
    Worker->Defer([this, job, target, forward, sourceTime, size, record, failedBefore] {
        m_copier->Wait(*job);
        if (!job->ok)
            ReportCopyError(job->source, target, job->errorCode);
        else if (job->unsettled)
            ReportUnsettledSource(job->source);
        const bool unsettled = job->ok && job->unsettled;
        Worker->AddProgress(size);
        if (record)
            RecordCopyInIndex(target, forward, sourceTime, failedBefore || !job->ok || unsettled);
    }, [job] {
        return !job->done.load() ? TTaskThread::dsUnderWay : job->ok && !job->unsettled ? TTaskThread::dsDone : TTaskThread::dsDoneWithReport;
    });
}

bool TLocalStorage::MoveIfNeeded(const QString &source, const QString &target)
{
    if (Terminated())
        return false;
    if (Worker)
        Worker->PausePoint();
    if (!InEnsuredFolder(target))
        EnsureFolder(FolderOf(target), FolderOf(source));
    if (Terminated())
        return false;
    if (IsFile(target)) {
        const double sourceTime = FileTime(source);
        const double targetTime = IndexLoaded(true) ? IndexedTime(target, true) : FileTime(target);
        const int cmp = CompareDateTimes(sourceTime, targetTime);
        if (!ReplaceExisting(source, target, cmp, false, FileSize64(source), FileSize64(target)))
            return false;
        // A move never replaces a target: the old one makes room first.
        SaveVersion(target);
        if (Terminated())
            return false;
    }
    if (FileSize64(source) == 0 && FileSize64(target) > 0) {
        const QString text =
            Task->CopyIfSourceLengthIsZero
                ? Fmt(Tr("Moving empty source file \"%s\" over non-empty destination \"%s\".", "strBackupFileMoveEmptySource"),
                      {source, target})
                : Fmt(Tr("Skipping moving empty source file \"%s\" over non-empty destination \"%s\".",
                        "strBackupFileMoveSkipEmptySource"),
                      {source, target});
        if (!Report(lkWarning, akWarning, abContinue | abStop, text) || !Task->CopyIfSourceLengthIsZero)
            return false;
    }
    // A source that cannot be opened is not in use: a move may not need to read it, and when it
    // does, the move fails with its own report.
    if (TUniqueFd probe(::open(platform::encodeFileName(source).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
        probe.get() >= 0 && FileInUse(probe.get())) {
        Report(lkWarning, akWarning, abContinue | abStop,
               Fmt(Tr("Skipping in use file \"%s\".", "strBackupFileSkipInUse"), {source}));
        return false;
    }
    if (!Report(lkFile, akFileOperation, abContinue | abStop,
                Fmt(Tr("Moving \"%s\" to \"%s\".", "strBackupFileMove"), {source, target})))
        return false;
    EnsureFreeSpace(source, target);
    if (Terminated())
        return false;
    int code = 0;
    if (MoveWithFallback(source, target, code))
        return true;
    Report(lkError, akError, abContinue | abStop, Fmt(Tr("Can't move file \"%s\" to \"%s\"!", "strBackupFileMoveError"), {source, target}));
    return false;
}

bool TLocalStorage::CompareAfterCopy(const QString &source, const QString &target)
{
    if (!Task->BackupCompareAfterCopy)
        return false;
    const std::atomic<bool> *cancel = Worker ? Worker->TerminatedFlag() : nullptr;
    if (FileCrc32(source, cancel) == FileCrc32(target, cancel) && !Terminated())
        return true;
    Report(lkError, akError, abContinue | abStop,
           Fmt(Tr("File compare of \"%s\" with \"%s\" failed (CRC32 are different).", "strBackupFileCompareFailed"),
               {source, target}));
    return false;
}

bool TLocalStorage::InEnsuredFolder(const QString &path) const
{
    return !m_lastEnsuredFolder.isEmpty() && path.lastIndexOf(QLatin1Char('/')) + 1 == m_lastEnsuredFolder.size() &&
           path.startsWith(m_lastEnsuredFolder);
}

bool TLocalStorage::EnsureFolder(const QString &folder, const QString &counterpart)
{
    // Consecutive files of one folder need one check; a removed folder shows up as a failed copy.
    if (folder == m_lastEnsuredFolder)
        return true;
    if (CheckFolder(folder, false)) {
        m_lastEnsuredFolder = folder;
        return true;
    }
    ForgetTargetFolder(); // the folder held may be an old one of this name
    if (!Report(lkFile, akFolderOperation, abContinue | abStop,
                Fmt(Tr("Creating folder \"%s\".", "strBackupCreatingFolder"), {folder})))
        return false;
    if (!CheckFolder(folder, true)) {
        const int code = errno ? errno : EINVAL;
        const QString text =
            Fmt(Tr("Unable to create folder \"%s\"! (Description: %s; System error code: %d).", "strBackupCreatingFolderError"),
                {folder, SystemErrorText(code), Num(code)});
        Log(lkError, text);
        if (Alert(akError, abContinue | abStop, text) == arStop)
            Terminate();
        return false;
    }
    if (!counterpart.isEmpty()) {
        struct stat st;
        const QByteArray c = platform::encodeFileName(counterpart);
        const QByteArray f = platform::encodeFileName(folder);
        if (::stat(c.constData(), &st) == 0) {
            const struct timespec times[2] = {st.st_atim, st.st_mtim};
            if (::utimensat(AT_FDCWD, f.constData(), times, 0) != 0) {
                const int code = errno;
                Log(lkError, Fmt(Tr("Unable to set folder date/time attributes \"%s\" (Description: %s, Code: %d).",
                                   "strBackupFolderSetDateTimeError"),
                                 {folder, SystemErrorText(code), Num(code)}));
            }
            // Keep the folder writable for the owner so the run can fill it.
            if (::chmod(f.constData(), (st.st_mode & 07777) | S_IWUSR | S_IXUSR) != 0) {
                const int code = errno;
                Log(lkError, Fmt(Tr("Unable to set folder attributes \"%s\" (Description: %s, Code: %d).",
                                   "strBackupFolderSetAttributesError"),
                                 {folder, SystemErrorText(code), Num(code)}));
            }
        }
    }
    return true;
}

void TLocalStorage::EnsureFreeSpace(const QString &source, const QString &target)
{
    const QString folder = FolderOf(target);
    const uint64_t need = SourceSize(source);
    // A reading of the folder's free space serves the next copies into it for a second while
    // they take little of it; close to full, every copy asks again.
    const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    if (folder == m_freeFolder && need <= m_freeEstimate / 4 && now - m_freeReadMs < 1000) {
        m_freeEstimate -= need;
        return;
    }
    m_freeFolder.clear();
    // Every wait for room counts its own retries; the first look is not one of them.
    if (Worker)
        Worker->ResetRetryErrors();
    for (;;) {
        if (Terminated())
            return;
        const uint64_t free = FreeSpace(folder);
        if (need < free) {
            m_freeFolder = folder;
            m_freeEstimate = free - need;
            m_freeReadMs = now;
            return;
        }
        const platform::MountedVolume volume = platform::volumeOf(folder);
        const platform::DriveKind kind = platform::driveKind(volume);
        const bool removable = kind == platform::DriveKind::Removable || kind == platform::DriveKind::CdRom;
        if (removable && Task->EffectiveAlerts(Task->AlertModeFor()).DiskSpanDialog) {
            const QString text = Fmt(Tr("Destination removable disk \"%s\" out of free space (free %d bytes, but needed %d "
                                       "bytes)! Please, insert new disk!",
                                       "strBackupOutOfSpaceRemovable"),
                                     {volume.mountPoint, Num(int64_t(free)), Num(int64_t(need))});
            Log(lkWarning, text);
            const int r = Alert(akDiskSpan, abRetry | abStop, text);
            if (r == arRetry) {
                if (Worker)
                    Worker->SetDiskSpanned();
                // A fresh disk has none of the run's folders yet.
                m_lastEnsuredFolder.clear();
                ForgetTargetFolder();
                if (!EnsureFolder(folder, FolderOf(source)))
                    return;
                continue;
            }
            if (r == arStop || r == arNone)
                Terminate();
            return;
        }
        const QString text = Fmt(Tr("Destination location \"%s\" out of free space (free %d bytes, but needed %d bytes)!",
                                   "strBackupOutOfSpaceFixed"),
                                 {folder, Num(int64_t(free)), Num(int64_t(need))});
        Log(lkError, text);
        if (Alert(akError, abRetry | abStop, text) == arRetry)
            continue;
        if (!Worker || Worker->RetriesLeft() < 1) {
            Terminate();
            return;
        }
        if (Worker->RetryPause() < 1)
            continue;
        Log(lkWarning, QStringLiteral("Retry attempts left: %1; pause before next retry: %2 second(s).")
                           .arg(Worker->RetriesLeft())
                           .arg(Worker->RetryPause()));
        if (!Worker->WaitHalfSeconds(Worker->RetryPause() * 2 + 1))
            return;
    }
}

int64_t TLocalStorage::RateLimit() const
{
    if (!Task->EffectiveBandwidthUse())
        return -1;
    const int64_t value = Task->EffectiveBandwidthValue();
    return Task->EffectiveBandwidthMeasureKind() == bmkKBits ? value * 128 : value * 131072;
}

bool TLocalStorage::ClearsArchiveBit() const
{
    return Task->TaskAction == taBackup && Task->ClearSourceArchiveBit;
}

bool TLocalStorage::CopyLimited(const QString &source, const QString &target, int &errorCode, int sourceFd,
                                bool targetAbsent, const std::function<bool()> &beforeReplace, bool *unsettled)
{
    if (Terminated()) {
        errorCode = -1;
        return false;
    }
    TCopyHooks hooks;
    hooks.sourceFd = sourceFd;
    hooks.targetAbsent = targetAbsent;
    hooks.beforeReplace = beforeReplace;
    hooks.sourceUnsettled = unsettled;
    if (Worker) {
        hooks.pausePoint = [w = Worker] { w->PausePoint(); };
        if (SourceSize(source) > (1u << 20))
            Worker->FlushLog(); // a long copy: its line is shown before it starts
    }
    return CopyFileLimited(source, target, RateLimit(), ClearsArchiveBit(), Worker ? Worker->TerminatedFlag() : nullptr,
                           errorCode, hooks);
}

bool TLocalStorage::MoveWithFallback(const QString &source, const QString &target, int &errorCode)
{
    if (Terminated()) {
        errorCode = -1;
        return false;
    }
    TCopyHooks hooks;
    if (Worker) {
        hooks.pausePoint = [w = Worker] { w->PausePoint(); };
        Worker->FlushLog();
    }
    return MoveFileWithFallback(source, target, RateLimit(), Worker ? Worker->TerminatedFlag() : nullptr, errorCode,
                                hooks);
}

bool TLocalStorage::DeleteFileReported(const QString &path)
{
    if (Terminated())
        return false;
    if (DeleteFileForce(path))
        return true;
    Report(lkError, akError, abContinue | abStop, Fmt(Tr("Cannot delete file \"%s\"!", "strBackupFileDeleteError"), {path}));
    return false;
}

// ---------------------------------------------------------------- versions and obsolete files

QString TLocalStorage::VersionsFolderFor(const QString &file, bool &ok)
{
    ok = true;
    const QString destRoot = Task->DestFolder(-1);
    const QString sourceRoot = Task->SourceFolderPath(0);
    const QString folder = FolderOf(file);
    QString relative;
    if (folder.startsWith(destRoot))
        relative = folder.mid(destRoot.size());
    else if (!sourceRoot.isEmpty() && folder.startsWith(sourceRoot))
        relative = folder.mid(sourceRoot.size());
    if (Task->VersionsKeepType == vkArcFolder) {
        const QString arc = Task->VersionsArchiveFolder();
        if (!UsableCopyFolder(arc)) {
            ok = false;
            return arc;
        }
        return WithSlash(arc) + (Task->VersionsKeepArcFolderKeepStruct ? relative : QString());
    }
    return destRoot + relative;
}

void TLocalStorage::SaveVersion(const QString &target)
{
    if (!Task->CanKeepVersions() || Task->VersionsKeepType == vkNone || !IsFile(target))
        return;
    const QString name = MakeVersionName(target);
    if (Terminated() || name.isEmpty())
        return;
    const QString text = Fmt(Tr("Saving \"%s\" file version to \"%s\".", "strBackupVersionsFileSave"), {target, name});
    if (Alert(akFileOperation, abContinue | abStop, text) == arStop) {
        Terminate();
        return;
    }
    Log(lkFile, text);
    int code = 0;
    if (!MoveWithFallback(target, name, code)) {
        const QString err = Fmt(Tr("Cannot save \"%s\" file version!", "strBackupVersionsFileSaveError"), {target});
        Log(lkError, err);
        if (Alert(akError, abContinue | abStop, err) == arStop)
            Terminate();
    }
}

QString TLocalStorage::MakeVersionName(const QString &file)
{
    bool ok = true;
    const QString folder = VersionsFolderFor(file, ok);
    return MakeCopyName(file, ok ? folder : QString(), QStringLiteral("Version"), Task->VersionsKeepFilesNum, false);
}

QString TLocalStorage::MakeObsoleteName(const QString &file, const QString &treeRoot)
{
    const QString folder = FolderOf(file);
    const QString relative = folder.startsWith(treeRoot) ? folder.mid(treeRoot.size()) : QString();
    QString target;
    if (Task->DeleteKind == adkMoveArcFolder) {
        const QString arc = Task->DeletedArchiveFolder();
        target = UsableCopyFolder(arc) ? WithSlash(arc) + (Task->ArchiveFolderKeepStruct ? relative : QString()) : QString();
        if (target.isEmpty()) {
            const QString text = Fmt(Tr("Invalid obsolete files archive folder \"%s\" (Description: %s, Code: %d).",
                                       "strBackupObsoleteFolderInvalid"),
                                     {arc, SystemErrorText(EINVAL), Num(EINVAL)});
            Log(lkError, text);
            Alert(akError, abStop, text);
            Terminate();
            return QString();
        }
    } else {
        target = Task->DestFolder(-1) + relative;
    }
    return MakeCopyName(file, target, QStringLiteral("Obsolete"), Task->KeepDeletedFilesNum, true);
}

QString TLocalStorage::MakeCopyName(const QString &file, const QString &folder, const QString &word, int quota,
                                    bool obsolete)
{
    if (folder.isEmpty() || !CheckFolder(folder, true)) {
        const int code = errno ? errno : EINVAL;
        QString shown = folder;
        if (shown.isEmpty())
            shown = word == QLatin1String("Version") ? Task->VersionsKeepArcFolder : Task->ArchiveFolder;
        const QString text =
            obsolete ? Fmt(Tr("Invalid obsolete files archive folder \"%s\" (Description: %s, Code: %d).",
                             "strBackupObsoleteFolderInvalid"),
                           {shown, SystemErrorText(code), Num(code)})
                     : Fmt(Tr("Invalid versions folder \"%s\"!", "strBackupVersionsFolderInvalid"), {shown});
        Log(lkError, text);
        Alert(akError, abStop, text);
        Terminate();
        return QString();
    }
    const QString dir = WithSlash(folder);
    const QString fileName = QFileInfo(file).fileName();
    const QString base = NameWithoutExt(file);
    const QString ext = FileExtWithDot(file);
    QString name;
    for (;;) {
        name = dir + base + QStringLiteral(" (") + word + QLatin1Char(' ') + CopyTimeStamp() + QLatin1Char(')') + ext;
        if (!PathExists(name))
            break;
        if (Terminated())
            return QString();
        QThread::msleep(50); // a second copy within one second waits for the next second
    }
    if (quota > 0) {
        QStringList copies;
        const QFileInfoList entries = QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QFileInfo &e : entries) {
            const QString n = e.fileName();
            // Names compare exactly: "a.txt" and "A.txt" are different files here.
            if (n.size() > fileName.size() && CopyBaseName(n, word) == fileName)
                copies.append(n);
        }
        std::sort(copies.begin(), copies.end(),
                  [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        while (copies.size() >= quota) {
            const QString path = dir + copies.takeFirst();
            if (obsolete)
                Log(lkWarning, Fmt(Tr("Deleting obsolete file stored over quota \"%s\".", "strBackupObsoleteFileDeleteOverQuota"),
                                   {path}));
            else
                Log(lkWarning, QStringLiteral("Deleting old file version stored over quota \"%1\".").arg(path));
            DeleteFileForce(path);
        }
    }
    return name;
}

void TLocalStorage::ProcessObsolete(bool forward)
{
    m_lastEnsuredFolder.clear(); // folders may go away from here on
    if (!IndexLoaded(forward) || Task->DeleteKind == adkLeave)
        return;
    if (Worker && Worker->DiskSpanned()) {
        Log(lkWarning, Tr("Obsolete files deletion is skipped due to Disk Spanning!", "strBackupObsoleteDeleteImpossible"));
        return;
    }
    if (Worker && Worker->SourceUnreadable()) {
        Log(lkWarning, Tr("Obsolete files processing is skipped because a folder of this run could not be read!",
                         "strBackupObsoleteSkippedUnreadable"));
        return;
    }
    if (!Task->CanHandleObsolete() || MassDeletionRefused(forward, IsFile))
        return;
    const QString root = forward ? Task->DestFolder(-1) : Task->SourceFolderPath(0);
    TIndexList &list = Index(forward);
    list.ForEach([&](TIndexFileItem *item) {
        if (item->Seen || Terminated())
            return;
        if (IsFile(item->Path))
            TreatObsolete(item->Path, forward);
        if (!Terminated())
            list.Remove(item);
    });
    Q_UNUSED(root);
}

void TLocalStorage::TreatObsolete(const QString &path, bool forward)
{
    const QString root = forward ? Task->DestFolder(-1) : Task->SourceFolderPath(0);
    switch (Task->DeleteKind) {
    case adkDelete:
        if (!Report(lkWarning, akWarning, abContinue | abStop,
                    Fmt(Tr("Deleting obsolete file \"%s\".", "strBackupObsoleteFileDelete"), {path})))
            return;
        if (!DeleteFileReported(path))
            Report(lkError, akError, abContinue | abStop,
                   Fmt(Tr("Cannot delete obsolete file \"%s\"!", "strBackupObsoleteFileDeleteError"), {path}));
        if (Task->DeleteEmptyFolders)
            RemoveEmptyFolders(FolderOf(path), root);
        break;
    case adkDeleteRecycle:
        if (!Report(lkWarning, akWarning, abContinue | abStop,
                    Fmt(Tr("Deleting obsolete file \"%s\" to Recycle Bin.", "strBackupObsoleteFileDeleteRecycle"), {path})))
            return;
        if (!SendToRecycleBin(path))
            Report(lkError, akError, abContinue | abStop,
                   Fmt(Tr("Cannot delete obsolete file \"%s\" to Recycle Bin!", "strBackupObsoleteFileDeleteToRecycleError"),
                       {path}));
        if (Task->DeleteEmptyFolders)
            RemoveEmptyFolders(FolderOf(path), root);
        break;
    case adkMoveSameFolder:
    case adkMoveArcFolder: {
        const QString name = MakeObsoleteName(path, root);
        if (name.isEmpty() || Terminated())
            return;
        const QString text = Fmt(Tr("Saving obsolete file \"%s\" to \"%s\".", "strBackupObsoleteFileRename"), {path, name});
        Log(lkFile, text);
        if (Alert(akFileOperation, abContinue | abStop, text) == arStop) {
            Terminate();
            return;
        }
        int code = 0;
        if (!MoveWithFallback(path, name, code))
            Report(lkError, akError, abContinue | abStop,
                   Fmt(Tr("Cannot move obsolete file \"%s\" to an archive folder \"%s\"!", "strBackupObsoleteFileMoveToArchiveError"),
                       {path, name}));
        break;
    }
    default: break;
    }
}

// Walks upwards removing folders that became empty. The walk ends below the tree root: the
// destination base (or source root) and everything above it are never removed.
void TLocalStorage::RemoveEmptyFolders(const QString &folder, const QString &treeRoot)
{
    QString current = folder;
    while (current.size() > 1 && current.endsWith(QLatin1Char('/')))
        current.chop(1);
    QString root = treeRoot;
    while (root.size() > 1 && root.endsWith(QLatin1Char('/')))
        root.chop(1);
    while (!current.isEmpty() && current != root && current.startsWith(root + QLatin1Char('/'))) {
        DIR *d = ::opendir(platform::encodeFileName(current).constData());
        if (!d)
            return;
        bool empty = true;
        while (struct dirent *de = ::readdir(d)) {
            if (std::strcmp(de->d_name, ".") && std::strcmp(de->d_name, "..")) {
                empty = false;
                break;
            }
        }
        ::closedir(d);
        if (!empty)
            return;
        Log(lkFile, QStringLiteral("Deleting empty obsolete folder: ") + current);
        if (!DeleteFolderIfEmpty(current))
            return;
        const QString parent = QFileInfo(current).path();
        if (parent == current)
            return;
        current = parent;
    }
}

bool TLocalStorage::DeleteFolderIfEmpty(const QString &folder)
{
    if (Terminated())
        return false;
    if (!CheckFolder(folder, false))
        return true;
    if (FolderHasNoFiles(folder)) {
        // rmdir removes only an empty folder: a folder whose subfolders still hold files is
        // never taken away with them.
        ForgetTargetFolder();
        return ::rmdir(platform::encodeFileName(folder).constData()) == 0;
    }
    Report(lkError, akError, abContinue | abStop,
           Fmt(Tr("Can't delete non-empty folder \"%s\"!", "strBackupFolderDeleteNotEmptyError"), {folder}));
    return false;
}
