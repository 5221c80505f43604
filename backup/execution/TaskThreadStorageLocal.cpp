/*
 * Carries out a task's file work on folders the system has mounted: copies in both directions,
 * moves, finished temporary files, version copies and obsolete files. StoreFile and StoreFileBack
 * pass the shared copy rules, then go through CopyAndRecord to CopyIfNeededChecked, which ends in
 * an immediate copy or in a queued one whose report, progress and index entry are completed later
 * by the worker. The helpers share cached state (last checked folder, open target folder,
 * free-space reading), which must be dropped when folders are made, removed or a disk is changed.
 * Many steps can stop the run without saying so in their result, so callers test Terminated after
 * them. ProcessObsolete works from the index entries not marked as seen, so it belongs after the
 * file passes.
 */
#include "backup/execution/TaskThreadStorageLocal.h"

#include "backup/execution/FileUtils.h"
#include "backup/execution/StorageCopyRules.h"
#include "backup/execution/StorageText.h"
#include "backup/execution/TaskCustomLauncher.h"
#include "backup/execution/TaskThread.h"
#include "backup/execution/TaskThreadCompress.h"
#include "backup/execution/TaskThreadCrypt.h"
#include "backup/execution/UniqueFd.h"
#include "backup/tasks/Task.h"
#include "common/DateTimeUtils.h"
#include "platform/FileNameCodec.h"
#include "platform/MountedVolumes.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString Fmt(const QString &format, const QStringList &values) { return StorageFormat(format, values); }

QString Tr(const char *def, const char *key) { return StorageText(def, key); }

QString Num(int64_t v) { return StorageNumber(v); }

// The trailing "/" stays on, and the rest of the code counts on that: "/d/a/x.txt" gives "/d/a/".
// A name without a slash gives an empty string.
QString FolderOf(const QString &path)
{
    const int slash = int(path.lastIndexOf(QLatin1Char('/')));
    return slash >= 0 ? path.left(slash + 1) : QString();
}

// An empty path becomes "/", the root, which is why archive folders pass UsableCopyFolder before
// the result is used.
QString WithSlash(const QString &p) { return p.endsWith(QLatin1Char('/')) ? p : p + QLatin1Char('/'); }

// Follows symbolic links, so a link to a regular file counts as a file. A path that cannot be
// looked at counts as no file.
bool IsFile(const QString &path)
{
    struct stat st;
    return ::stat(platform::encodeFileName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// A copy folder must name a real folder: a blank setting would otherwise mean the root.
bool UsableCopyFolder(const QString &folder)
{
    // Both "   " and "///" shrink to nothing here and are refused below.
    QString f = folder.trimmed();
    while (f.endsWith(QLatin1Char('/')))
        f.chop(1);
    // The leading slash is tested on the untrimmed text, so a relative path or one that starts
    // with a blank is refused as well.
    return !f.isEmpty() && folder.startsWith(QLatin1Char('/'));
}

} // namespace

// Looks at the path itself, past links, without the scan's or the lookahead's stored results; the
// other lookups fall back to it.
TLocalStorage::TFileFacts TLocalStorage::Facts(const QString &path)
{
    struct stat st;
    if (::stat(platform::encodeFileName(path).constData(), &st) != 0)
        return FailedFacts(errno);
    return FactsOf(st);
}

// With EACCES, for example, exists stays true and isFile false: no time or size is compared, yet
// the copy is not told that the target is absent.
TLocalStorage::TFileFacts TLocalStorage::FailedFacts(int error)
{
    TFileFacts missing;
    missing.exists = error != ENOENT; // unknown unless plainly absent
    return missing;
}

// Prefers the status the worker kept from its scan, which saves a system call per file. The facts
// may therefore be as old as the scan.
TLocalStorage::TFileFacts TLocalStorage::SourceFacts(const QString &path) const
{
    if (Worker)
        if (const TListedStatus *st = Worker->ScannedStat(path))
            return FactsOf(st->mode, st->size, st->mtime);
    return Facts(path);
}

// Same preference for the scanned status as SourceFacts; a folder counts as 0 bytes, as it needs
// no room for content.
uint64_t TLocalStorage::SourceSize(const QString &path) const
{
    if (Worker)
        if (const TListedStatus *st = Worker->ScannedStat(path))
            return S_ISDIR(st->mode) ? 0 : uint64_t(st->size);
    return FileSize64(path);
}

// Anything but a regular file is marked as existing and keeps the default size and time, so
// callers test isFile before they compare.
TLocalStorage::TFileFacts TLocalStorage::FactsOf(mode_t mode, int64_t size, const struct timespec &mtime)
{
    TFileFacts f;
    f.exists = true;
    if (!S_ISREG(mode))
        return f;
    f.isFile = true;
    f.size = uint64_t(size);
    // The fraction of a second is dropped here, so times are compared in whole seconds at best.
    f.time = LocalFileDateTime(mtime.tv_sec);
    return f;
}

TLocalStorage::TFileFacts TLocalStorage::FactsOf(const struct stat &st)
{
    return FactsOf(st.st_mode, st.st_size, st.st_mtim);
}

TLocalStorage::TLocalStorage(TTask *task, TTaskThread *worker)
    : Task(task)
    , Worker(worker)
    , m_run(worker)
    , m_index(task, m_run, *this, *this)
{
}

QString TLocalStorage::StoredPath(const QString &sourceFile) { return Task->SourceToDestPath(sourceFile); }

bool TLocalStorage::StoredObjectExists(const QString &path) { return PathExists(path); }

// The folder handle is a plain descriptor that nothing else closes.
TLocalStorage::~TLocalStorage() { ForgetTargetFolder(); }

TLocalStorage::TFileFacts TLocalStorage::TargetFacts(const QString &path)
{
    // Consecutive targets share a folder: a handle on it saves the walk down the whole path
    // for each file (the re-run of a large unchanged tree is mostly these looks).
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // A path without a slash, directly below the root, or ending in "/" gives no usable pair of
    // folder and name, so it takes the plain lookup.
    if (slash <= 0 || slash == path.size() - 1)
        return Facts(path);
    // A lookahead answer comes in two forms: with error set the look itself failed, otherwise the
    // status is valid. A null pointer means this path was not looked up ahead.
    if (Worker) {
        int error = 0;
        if (const TListedStatus *st = Worker->LookaheadTarget(path, error))
            return error ? FailedFacts(error) : FactsOf(st->mode, st->size, st->mtime);
    }
    const QStringView folder = QStringView(path).left(slash);
    if (m_targetFolderFd < 0 || folder != m_targetFolder) {
        ForgetTargetFolder();
        m_targetFolder = folder.toString();
        // O_PATH asks for no read permission on the folder, and O_DIRECTORY refuses anything that
        // is not one.
        m_targetFolderFd =
            ::open(platform::encodeFileName(m_targetFolder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        // The folder name is cleared so that the next file tries again, and the full path gives
        // this file its own error code.
        if (m_targetFolderFd < 0) {
            m_targetFolder.clear();
            return Facts(path);
        }
    }
    struct stat st;
    // Flags of 0 follow links, just as stat does in Facts, so both ways give the same answer.
    if (::fstatat(m_targetFolderFd, platform::encodeFileName(path.mid(slash + 1)).constData(), &st, 0) != 0)
        return FailedFacts(errno);
    return FactsOf(st);
}

// An open descriptor stays with the old folder even after that is removed and another takes its
// name. Call this before a folder is made or removed and after a disk change, or TargetFacts would
// look into the wrong one.
void TLocalStorage::ForgetTargetFolder()
{
    if (m_targetFolderFd >= 0)
        ::close(m_targetFolderFd);
    m_targetFolderFd = -1;
    m_targetFolder.clear();
}

// An empty result means that no lookahead is possible for this folder. TargetFacts then finds
// nothing prepared and looks at the disk itself.
QString TLocalStorage::LookaheadTargetFolder(const QString &folder, bool forward)
{
    // Only plain copies keep the source's name at the target.
    if (Task->IsCompressed() || Task->IsEncrypted() || Task->TaskAction == taMove)
        return QString();
    try {
        // A path that cannot be converted costs just the lookahead; the file's own copy meets the
        // problem later.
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
    // No system call has failed at this point, so ENODEV is supplied as the reason to show.
    const QString text = Fmt(Tr("Unable to create folder \"%s\"! (Description: %s; System error code: %d).",
                                "strBackupCreatingFolderError"),
                             {dest, SystemErrorText(ENODEV), Num(ENODEV)});
    m_run.Log(lkError, text);
    m_run.Alert(akError, abStop, text);
    // The run ends whatever the alert returns; stopping is the sole button offered.
    m_run.Terminate();
}
void TLocalStorage::Close() {}

// The source folder goes along as the counterpart whose times and mode a newly made folder takes
// over. A failure is not passed on: the folder is then not remembered as checked, so the first
// file copied into it tries again.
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

// True means a move that was made, or a copy that was compared and matched. A copy without
// comparison, a queued one and a file left out all give false, so false must not be read as an
// error; failures show in the error count and in the index.
bool TLocalStorage::StoreFile(const QString &sourceFile)
{
    try {
        if (!MayCopy(*Task, m_index, sourceFile, true))
            return false;
        const QString dest = Task->SourceToDestPath(sourceFile);
        // The count is taken before any work on the file, so that CopyFailedSince can tell this
        // file's errors from earlier ones.
        const int errorsBefore = Worker ? Worker->FileErrorCount() : 0;
        const TFileFacts facts = SourceFacts(sourceFile);
        const double sourceTime = facts.time;
        const bool usable = m_index.Usable();
        // Synchronizing tracks both sides, so the source's entry is recorded here and the target's
        // after the copy.
        if (Task->TaskAction == taSynchronize && usable)
            m_index.Record(sourceFile, false, sourceTime);
        if (Task->TaskAction != taMove)
            return CopyAndRecord(sourceFile, dest, true, facts, usable, errorsBefore);
        const bool result = MoveIfNeeded(sourceFile, dest);
        // The size counts as progress even when the file was left out; otherwise the total would
        // never be reached.
        if (Worker)
            Worker->AddProgress(facts.size);
        if (usable)
            m_index.RecordCopy(dest, true, sourceTime, CopyFailedSince(errorsBefore));
        return result;
    } catch (...) {
        return false;
    }
}

// The reverse direction: destFile is the source here and the task's source folder receives it. Its
// own entry is recorded first, on the destination side of the index, and the written file's entry
// follows in CopyAndRecord.
bool TLocalStorage::StoreFileBack(const QString &destFile)
{
    try {
        if (!MayCopy(*Task, m_index, destFile, false))
            return false;
        const QString target = Task->DestToSourcePath(destFile);
        const int errorsBefore = Worker ? Worker->FileErrorCount() : 0;
        const TFileFacts facts = SourceFacts(destFile);
        const bool usable = m_index.Usable();
        if (usable)
            m_index.Record(destFile, true, facts.time);
        return CopyAndRecord(destFile, target, false, facts, usable, errorsBefore);
    } catch (...) {
        return false;
    }
}

// Brings a finished temporary file under its final name. Nothing is moved when the announcement is
// answered with a stop. copyErrorText selects the message: the one for whole archives carries the
// system's reason, the one for single files does not.
bool TLocalStorage::StoreMoved(const QString &temp, const QString &target, bool copyErrorText)
{
    if (!m_run.Report(lkFile, akFileOperation, abContinue | abStop,
                      Fmt(Tr("Moving \"%s\" to \"%s\".", "strBackupFileMove"), {temp, target})))
        return false;
    int code = 0;
    if (MoveWithFallback(temp, target, code))
        return true;
    if (copyErrorText)
        m_run.Report(lkError, akError, abContinue | abStop,
                     Fmt(Tr("Can't copy file \"%s\" to \"%s\"! (Description: %s; System error code: %d).",
                            "strBackupFileCopyError"),
                         {temp, target, SystemErrorText(code), Num(code)}));
    else
        m_run.Report(lkError, akError, abContinue | abStop,
                     Fmt(Tr("Can't move file \"%s\" to \"%s\"!", "strBackupFileMoveError"), {temp, target}));
    return false;
}

// The extension is added to the full name and replaces nothing: with extension "abc", "a.txt" is
// stored as "a.txt.abc".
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
    // The target takes its file name from the temporary file, so that must already carry the
    // index's name.
    const QString target =
        (forward ? Task->DestFolder(-1) : Task->SourceFolderPath(0)) + QFileInfo(tempIndexFile).fileName();
    int code = 0;
    // The folder may be gone with a changed disk.
    EnsureFolder(FolderOf(target), QString());
    // The copy replaces the old index only once it is complete. The file cannot be marked
    // hidden here without renaming it, so it keeps its name.
    const bool ok = CopyLimited(tempIndexFile, target, code);
    // The temporary file goes whether or not the copy succeeded; after a failure the target folder
    // keeps its old index.
    QFile::remove(tempIndexFile);
    if (!ok)
        m_run.Log(lkError,
                  Fmt(Tr("Can't copy file \"%s\" to \"%s\"! (Description: %s; System error code: %d).",
                         "strBackupFileCopyError"),
                      {tempIndexFile, target, SystemErrorText(code), Num(code)}));
    return ok;
}

// A local index needs no fetching, so its place is simply named. True does not say that the file
// exists.
bool TLocalStorage::LocateIndexFile(const QString &name, QString &path, bool forward)
{
    path = (forward ? Task->DestFolder(-1) : Task->SourceFolderPath(0)) + name;
    return true;
}

// Reading and writing use the same place here, as nothing has to travel through a temporary name.
bool TLocalStorage::LocateIndexTarget(const QString &name, QString &path, bool forward)
{
    return LocateIndexFile(name, path, forward);
}

// The path must be built as in LocateIndexFile, or the index that is deleted would not be the one
// that is read.
bool TLocalStorage::DeleteIndexFile(bool forward)
{
    return DeleteFileForce((forward ? Task->DestFolder(-1) : Task->SourceFolderPath(0))
                           + Task->IndexFileName());
}

// ---------------------------------------------------------------- copy rules

bool TLocalStorage::CopyFailedSince(int errorsBefore) const
{
    // Joins two signs of failure: m_copyMissed for files left out without an error, and a changed
    // error count for reported ones. It must be asked before the next file changes either.
    return m_copyMissed || (Worker && Worker->FileErrorCount() != errorsBefore);
}

// Wraps the real work so that a stop, wherever it struck, marks the file as missed in one place.
bool TLocalStorage::CopyIfNeeded(const QString &source, const QString &target, bool forward)
{
    m_copyMissed = false;
    const bool copied = CopyIfNeededChecked(source, target, forward);
    // Left out on purpose (unchanged, newer target, an empty source) counts as done; a stop
    // or an in-use file left out does not (errors are counted by the caller).
    if (!copied && m_run.Terminated())
        m_copyMissed = true;
    return copied;
}

// The steps go from cheap to costly: folder, times and sizes, opening and in-use test, free space,
// then the copy. True means copied or handed to the queue; m_queuedCopy tells the two apart.
bool TLocalStorage::CopyIfNeededChecked(const QString &source, const QString &target, bool forward)
{
    if (m_run.Terminated())
        return false;
    if (Worker)
        Worker->PausePoint();
    // The result is not used: if the folder could not be made, the copy fails and reports the
    // system's reason.
    if (!InEnsuredFolder(target))
        EnsureFolder(FolderOf(target), FolderOf(source));
    // Both the pause and the alert of a failed folder may have ended the run.
    if (m_run.Terminated())
        return false;
    const bool sync = Task->TaskAction == taSynchronize;
    const TFileFacts src = SourceFacts(source);
    const TFileFacts dst = TargetFacts(target);
    const bool targetExists = dst.isFile;
    if (targetExists) {
        // With a loaded index the time recorded for the target counts, not the one on disk.
        const double targetTime = m_index.Loaded(forward) ? m_index.IndexedTime(target, forward) : dst.time;
        const int cmp = CompareDateTimes(src.time, targetTime);
        if (!ReplaceExisting(m_run, *Task, source, target, cmp, sync, qint64(src.size), qint64(dst.size)))
            return false;
    }
    // An empty source may be a damaged file, so it does not replace a target with content until
    // the rules agree.
    if (src.size == 0 && FileSize64(target) > 0 && !EmptySourceGoesOn(m_run, *Task, source, target, false))
        return false;
    // The source is opened once, for the in-use test and the copy. One that cannot be opened
    // is not in use (nobody's lock keeps it shut): its copy fails with the system's reason.
    TUniqueFd in(::open(platform::encodeFileName(source).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (in.get() < 0) {
        // Saved at once, because announcing the copy may make system calls that change errno.
        const int code = errno;
        if (AnnounceCopy(m_run, source, target))
            ReportCopyError(source, target, code);
        return false;
    }
    if (FileInUse(in.get())) {
        // Set before the rules are asked: a file left out as in use must not be recorded as
        // copied. If it is copied after all, the result of the copy overwrites this value.
        m_copyMissed = !Task->BackupCopyInUseFiles;
        if (!InUseSourceGoesOn(m_run, *Task, source, target))
            return false;
    } else if (!AnnounceCopy(m_run, source, target)) {
        return false;
    }
    // Must come before the choice to queue, since MayDeferCopy reads the estimate this call leaves
    // behind.
    EnsureFreeSpace(source, target);
    if (m_run.Terminated())
        return false;
    // The target stays under its name until its replacement is complete: only then is it
    // moved to its version name, so a copy that fails (a full disk) leaves it in place.
    const bool keepVersion = targetExists && VersionWanted(*Task);
    // A target that needs a version copy is not queued: SaveVersion asks and reports, which
    // belongs to the runner.
    if (m_deferAllowed && !keepVersion && MayDeferCopy(src.size)) {
        if (!m_copier)
            m_copier = std::make_unique<TCopyQueue>();
        // release gives the open descriptor to the queue, so it is not closed when this function
        // returns. The copy may still be waiting when true is returned.
        m_queuedCopy = m_copier->Submit(source, target, in.release(), !dst.exists, ClearsArchiveBit());
        return true;
    }
    int code = 0;
    bool unsettled = false;
    std::function<bool()> beforeReplace;
    // The callback holds target by reference and so must not outlive this function. Returning
    // false calls off the replacement when making the version copy ended the run.
    if (keepVersion)
        beforeReplace = [this, &target] {
            SaveVersion(target);
            return !m_run.Terminated();
        };
    // The descriptor is merely lent here; this function still closes it.
    if (CopyLimited(source, target, code, in.get(), !dst.exists, beforeReplace, &unsettled)) {
        // Not recorded as copied: the next run copies it again.
        m_copyMissed = unsettled;
        if (unsettled)
            ReportUnsettledSource(m_run, source);
        return true;
    }
    ReportCopyError(source, target, code);
    return false;
}

// Adds the system's text for the code. The leading "::" is needed because this member hides the
// shared function of the same name.
void TLocalStorage::ReportCopyError(const QString &source, const QString &target, int code) const
{
    ::ReportCopyError(m_run, source, target, SystemErrorText(code), code);
}

bool TLocalStorage::MayDeferCopy(uint64_t size) const
{
    // Not under another user's identity (the copying thread has the program's own), nor when
    // the copy's pace, its verification or a disk change needs the runner itself. Only with
    // ample room on the target, which the free-space check has just read: the copies under way
    // are not in that reading, and running out of room must take the out-of-space path.
    constexpr uint64_t MaxSize = 1u << 20;
    // 256 MiB against at most 1 MiB per copy: 256 of the largest queued files would fit.
    constexpr uint64_t AmpleRoom = 256u << 20; // far beyond what the queue holds
    // Worker comes first because the later tests, and FinishCopyLater afterwards, use it without
    // asking again. A rate limit of 0 or -1 means that no pace has to be kept.
    return Worker && !Worker->LoggedOn() && !Worker->DiskSpanned() && size <= MaxSize && RateLimit() <= 0
           && !Task->BackupCompareAfterCopy && Task->TaskAction != taMove && m_freeEstimate >= AmpleRoom;
}

// Shared end of both copy directions: copy, compare, count progress, record. record is false when
// the index was not usable before the copy.
bool TLocalStorage::CopyAndRecord(const QString &source, const QString &target, bool forward,
                                  const TFileFacts &facts, bool record, int errorsBefore)
{
    // Queueing is allowed during this call alone, because the code below is what picks up
    // m_queuedCopy.
    m_deferAllowed = true;
    const bool copied = CopyIfNeeded(source, target, forward);
    m_deferAllowed = false;
    // Nothing may be counted or recorded yet. False is also what an immediate copy would give
    // here, since tasks that compare after copying do not queue.
    if (m_queuedCopy) {
        FinishCopyLater(target, forward, facts.time, facts.size, record, errorsBefore);
        return false;
    }
    // Comparing comes before recording, so an error counted during it still makes the copy count
    // as failed.
    const bool result = copied && CompareAfterCopy(source, target);
    if (Worker)
        Worker->AddProgress(facts.size);
    if (record)
        m_index.RecordCopy(target, forward, facts.time, CopyFailedSince(errorsBefore));
    return result;
}

// Leaves the worker two functions: one that completes the file's report, progress and index entry
// on the runner, and one that tells how far the copy is. Everything they need is captured by
// value, as the caller's variables are gone by then.
void TLocalStorage::FinishCopyLater(const QString &target, bool forward, double sourceTime, uint64_t size,
                                    bool record, int errorsBefore)
{
    const std::shared_ptr<TCopyQueue::Job> job = std::move(m_queuedCopy);
    // The next file must find this empty, or CopyAndRecord would take it for a queued one.
    m_queuedCopy.reset();
    // Worked out now, because m_copyMissed and the error count will belong to other files when the
    // deferred part runs.
    const bool failedBefore = CopyFailedSince(errorsBefore);
    Worker->Defer(
        [this, job, target, forward, sourceTime, size, record, failedBefore] {
            // Waits for the copying thread if it has not finished; the job's results are read
            // after that.
            m_copier->Wait(*job);
            if (!job->ok)
                ReportCopyError(job->source, target, job->errorCode);
            else if (job->unsettled)
                ReportUnsettledSource(m_run, job->source);
            const bool unsettled = job->ok && job->unsettled;
            Worker->AddProgress(size);
            if (record)
                m_index.RecordCopy(target, forward, sourceTime, failedBefore || !job->ok || unsettled);
        },
        [job] {
            // done is read first: ok and unsettled are set by the copying thread and mean nothing
            // until it is true. A failed or unsettled copy gets its own state because its
            // completion will log something.
            return !job->done.load()            ? TTaskThread::dsUnderWay
                   : job->ok && !job->unsettled ? TTaskThread::dsDone
                                                : TTaskThread::dsDoneWithReport;
        });
}

// Follows the order of a copy with three differences: it is not queued, an old target gets its
// version name before the move, and an in-use source is skipped whatever the task's setting for
// copies says.
bool TLocalStorage::MoveIfNeeded(const QString &source, const QString &target)
{
    if (m_run.Terminated())
        return false;
    if (Worker)
        Worker->PausePoint();
    if (!InEnsuredFolder(target))
        EnsureFolder(FolderOf(target), FolderOf(source));
    if (m_run.Terminated())
        return false;
    if (IsFile(target)) {
        const double sourceTime = FileTime(source);
        const double targetTime = m_index.Loaded(true) ? m_index.IndexedTime(target, true) : FileTime(target);
        const int cmp = CompareDateTimes(sourceTime, targetTime);
        if (!ReplaceExisting(m_run, *Task, source, target, cmp, false, qint64(FileSize64(source)),
                             qint64(FileSize64(target))))
            return false;
        // A move never replaces a target: the old one makes room first.
        SaveVersion(target);
        if (m_run.Terminated())
            return false;
    }
    if (FileSize64(source) == 0 && FileSize64(target) > 0
        && !EmptySourceGoesOn(m_run, *Task, source, target, true))
        return false;
    // A source that cannot be opened is not in use: a move may not need to read it, and when it
    // does, the move fails with its own report.
    if (TUniqueFd probe(
            ::open(platform::encodeFileName(source).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
        probe.get() >= 0 && FileInUse(probe.get())) {
        // The probe lives just for this if statement, so its descriptor is closed before the move
        // starts.
        m_run.Report(lkWarning, akWarning, abContinue | abStop,
                     Fmt(Tr("Skipping in use file \"%s\".", "strBackupFileSkipInUse"), {source}));
        return false;
    }
    if (!m_run.Report(lkFile, akFileOperation, abContinue | abStop,
                      Fmt(Tr("Moving \"%s\" to \"%s\".", "strBackupFileMove"), {source, target})))
        return false;
    // Room for the whole file is asked for, because a move to another file system has to write the
    // data anew.
    EnsureFreeSpace(source, target);
    if (m_run.Terminated())
        return false;
    int code = 0;
    if (MoveWithFallback(source, target, code))
        return true;
    m_run.Report(lkError, akError, abContinue | abStop,
                 Fmt(Tr("Can't move file \"%s\" to \"%s\"!", "strBackupFileMoveError"), {source, target}));
    return false;
}

// False also means that no comparison was wanted. Both files are read in full, so the stop flag
// goes along to break off a long read.
bool TLocalStorage::CompareAfterCopy(const QString &source, const QString &target)
{
    if (!Task->BackupCompareAfterCopy)
        return false;
    const std::atomic<bool> *cancel = Worker ? Worker->TerminatedFlag() : nullptr;
    // The stop is tested after the checksums: two reads broken off early could give equal values
    // without proving anything.
    if (FileCrc32(source, cancel) == FileCrc32(target, cancel) && !m_run.Terminated())
        return true;
    m_run.Report(lkError, akError, abContinue | abStop,
                 Fmt(Tr("File compare of \"%s\" with \"%s\" failed (CRC32 are different).",
                        "strBackupFileCompareFailed"),
                     {source, target}));
    return false;
}

// Compares without building a new string. With "/d/a/" (5 characters) remembered, "/d/a/x" has its
// last slash at 4, and 4 + 1 fits; "/d/a/b/x" gives 7 and does not, though it starts the same.
bool TLocalStorage::InEnsuredFolder(const QString &path) const
{
    return !m_lastEnsuredFolder.isEmpty()
           && path.lastIndexOf(QLatin1Char('/')) + 1 == m_lastEnsuredFolder.size()
           && path.startsWith(m_lastEnsuredFolder);
}

// Gives true when the folder is there or was made. The counterpart, if not empty, lends its times
// and mode to a folder made here; one that already existed is left as it is.
bool TLocalStorage::EnsureFolder(const QString &folder, const QString &counterpart)
{
    // Consecutive files of one folder need one check; a removed folder shows up as a failed copy.
    if (folder == m_lastEnsuredFolder)
        return true;
    // With false the folder is just looked for; the call with true further down makes it.
    if (CheckFolder(folder, false)) {
        m_lastEnsuredFolder = folder;
        return true;
    }
    ForgetTargetFolder(); // the folder held may be an old one of this name
    if (!m_run.Report(lkFile, akFolderOperation, abContinue | abStop,
                      Fmt(Tr("Creating folder \"%s\".", "strBackupCreatingFolder"), {folder})))
        return false;
    if (!CheckFolder(folder, true)) {
        // A failure that left no error code is shown as EINVAL, so the message does not report
        // success as its reason.
        const int code = errno ? errno : EINVAL;
        const QString text =
            Fmt(Tr("Unable to create folder \"%s\"! (Description: %s; System error code: %d).",
                   "strBackupCreatingFolderError"),
                {folder, SystemErrorText(code), Num(code)});
        m_run.Log(lkError, text);
        if (m_run.Alert(akError, abContinue | abStop, text) == arStop)
            m_run.Terminate();
        return false;
    }
    if (!counterpart.isEmpty()) {
        struct stat st;
        const QByteArray c = platform::encodeFileName(counterpart);
        const QByteArray f = platform::encodeFileName(folder);
        if (::stat(c.constData(), &st) == 0) {
            // utimensat expects the access time first and the modification time second.
            const struct timespec times[2] = {st.st_atim, st.st_mtim};
            // A failure to set times or mode is logged without an alert, and the folder still
            // counts as made.
            if (::utimensat(AT_FDCWD, f.constData(), times, 0) != 0) {
                const int code = errno;
                m_run.Log(
                    lkError,
                    Fmt(Tr("Unable to set folder date/time attributes \"%s\" (Description: %s, Code: %d).",
                           "strBackupFolderSetDateTimeError"),
                        {folder, SystemErrorText(code), Num(code)}));
            }
            // Keep the folder writable for the owner so the run can fill it.
            if (::chmod(f.constData(), (st.st_mode & 07777) | S_IWUSR | S_IXUSR) != 0) {
                // A source folder with mode 0555 gives 0755 here; without the added bits the run
                // could not create files in it.
                const int code = errno;
                m_run.Log(lkError,
                          Fmt(Tr("Unable to set folder attributes \"%s\" (Description: %s, Code: %d).",
                                 "strBackupFolderSetAttributesError"),
                              {folder, SystemErrorText(code), Num(code)}));
            }
        }
    }
    // A folder just made is not remembered yet; the next file finds it by the plain look and
    // remembers it then.
    return true;
}

// Returns once there is room, or when waiting for it was given up. There is no result, so callers
// must test Terminated before they write.
void TLocalStorage::EnsureFreeSpace(const QString &source, const QString &target)
{
    const QString folder = FolderOf(target);
    const uint64_t need = SourceSize(source);
    // A reading of the folder's free space serves the next copies into it for a second while
    // they take little of it; close to full, every copy asks again.
    const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    // With 400 MB estimated, a file of up to 100 MB passes without a new reading and lowers the
    // estimate by its size; a larger one asks the system again.
    if (folder == m_freeFolder && need <= m_freeEstimate / 4 && now - m_freeReadMs < 1000) {
        m_freeEstimate -= need;
        return;
    }
    // Cleared first, so that leaving without success does not keep an old reading in use.
    m_freeFolder.clear();
    // Every wait for room counts its own retries; the first look is not one of them.
    if (Worker)
        Worker->ResetRetryErrors();
    for (;;) {
        if (m_run.Terminated())
            return;
        const uint64_t free = FreeSpace(folder);
        // An exact fit counts as too little. The old target's size is not credited, since old and
        // new file exist side by side until the copy is complete.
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
            const QString text =
                Fmt(Tr("Destination removable disk \"%s\" out of free space (free %d bytes, but needed %d "
                       "bytes)! Please, insert new disk!",
                       "strBackupOutOfSpaceRemovable"),
                    {volume.mountPoint, Num(int64_t(free)), Num(int64_t(need))});
            m_run.Log(lkWarning, text);
            const int r = m_run.Alert(akDiskSpan, abRetry | abStop, text);
            if (r == arRetry) {
                // From here on MayDeferCopy refuses to queue, so the remaining copies are made by
                // the runner itself.
                if (Worker)
                    Worker->SetDiskSpanned();
                // A fresh disk has none of the run's folders yet.
                m_lastEnsuredFolder.clear();
                ForgetTargetFolder();
                if (!EnsureFolder(folder, FolderOf(source)))
                    return;
                // The new disk is measured from the start; it may be too small as well.
                continue;
            }
            // An alert that gets no answer counts as a stop.
            if (r == arStop || r == arNone)
                m_run.Terminate();
            return;
        }
        const QString text =
            Fmt(Tr("Destination location \"%s\" out of free space (free %d bytes, but needed %d bytes)!",
                   "strBackupOutOfSpaceFixed"),
                {folder, Num(int64_t(free)), Num(int64_t(need))});
        m_run.Log(lkError, text);
        // A retry chosen in the alert looks again at once, without the pause used for automatic
        // retries.
        if (m_run.Alert(akError, abRetry | abStop, text) == arRetry)
            continue;
        // With nobody to retry and no attempts left, going on would make the following files fail
        // the same way, so the run ends.
        if (!Worker || Worker->RetriesLeft() < 1) {
            m_run.Terminate();
            return;
        }
        if (Worker->RetryPause() < 1)
            continue;
        m_run.Log(lkWarning, QStringLiteral("Retry attempts left: %1; pause before next retry: %2 second(s).")
                                 .arg(Worker->RetriesLeft())
                                 .arg(Worker->RetryPause()));
        // The wait is counted in half seconds, with one added: a pause of 5 seconds gives 11 of
        // them, or 5.5 seconds.
        if (!Worker->WaitHalfSeconds(Worker->RetryPause() * 2 + 1))
            return;
    }
}

// Gives bytes, or -1 when no limit is set. A kilobit is 1024 / 8 = 128 bytes and a megabit 1048576
// / 8 = 131072, so a value of 8 means 1024 or 1048576.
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
                                bool targetAbsent, const std::function<bool()> &beforeReplace,
                                bool *unsettled)
{
    if (m_run.Terminated()) {
        // -1 marks a stop and is no system error code.
        errorCode = -1;
        return false;
    }
    TCopyHooks hooks;
    hooks.sourceFd = sourceFd;
    hooks.targetAbsent = targetAbsent;
    hooks.beforeReplace = beforeReplace;
    hooks.sourceUnsettled = unsettled;
    if (Worker) {
        // Copies the worker's pointer into the hook, which so does not depend on this object.
        hooks.pausePoint = [w = Worker] { w->PausePoint(); };
        if (SourceSize(source) > (1u << 20))
            Worker->FlushLog(); // a long copy: its line is shown before it starts
    }
    return CopyFileLimited(source, target, RateLimit(), ClearsArchiveBit(),
                           Worker ? Worker->TerminatedFlag() : nullptr, errorCode, hooks);
}

// The log is flushed whatever the size, as a move that turns into a copy can take long. As in
// CopyLimited, code -1 stands for a stop.
bool TLocalStorage::MoveWithFallback(const QString &source, const QString &target, int &errorCode)
{
    if (m_run.Terminated()) {
        errorCode = -1;
        return false;
    }
    TCopyHooks hooks;
    if (Worker) {
        hooks.pausePoint = [w = Worker] { w->PausePoint(); };
        Worker->FlushLog();
    }
    return MoveFileWithFallback(source, target, RateLimit(), Worker ? Worker->TerminatedFlag() : nullptr,
                                errorCode, hooks);
}

// False covers a stop as well as a failed deletion; the failure alone is reported here.
bool TLocalStorage::DeleteFileReported(const QString &path)
{
    if (m_run.Terminated())
        return false;
    if (DeleteFileForce(path))
        return true;
    m_run.Report(lkError, akError, abContinue | abStop,
                 Fmt(Tr("Cannot delete file \"%s\"!", "strBackupFileDeleteError"), {path}));
    return false;
}

// ---------------------------------------------------------------- versions and obsolete files

QString TLocalStorage::VersionsFolderFor(const QString &file, bool &ok)
{
    // ok turns false just for an unusable archive folder, and the returned text must then not be
    // used as a path.
    ok = true;
    const QString destRoot = Task->DestFolder(-1);
    const QString sourceRoot = Task->SourceFolderPath(0);
    const QString folder = FolderOf(file);
    QString relative;
    // Finds the part below the tree the file belongs to: with root "/b/", the folder "/b/x/y/"
    // gives "x/y/". A file outside both trees gives an empty part.
    if (folder.startsWith(destRoot))
        relative = folder.mid(destRoot.size());
    else if (!sourceRoot.isEmpty() && folder.startsWith(sourceRoot))
        relative = folder.mid(sourceRoot.size());
    const bool toArchive = Task->VersionsKeepType == vkArcFolder;
    const QString arc = toArchive ? Task->VersionsArchiveFolder() : QString();
    if (toArchive && !UsableCopyFolder(arc)) {
        ok = false;
        return arc;
    }
    return CopyFolderFor(toArchive, WithSlash(arc), Task->VersionsKeepArcFolderKeepStruct, destRoot,
                         relative);
}

// Moves the target to its version name, so afterwards nothing is left under the old one. A failed
// move is reported but not returned; callers learn of a stop through Terminated.
void TLocalStorage::SaveVersion(const QString &target)
{
    if (!VersionWanted(*Task) || !IsFile(target))
        return;
    const QString name = MakeVersionName(target);
    if (m_run.Terminated() || name.isEmpty() || !ConfirmVersion(m_run, target, name))
        return;
    int code = 0;
    if (!MoveWithFallback(target, name, code))
        ReportVersionFailure(m_run, target);
}

QString TLocalStorage::MakeVersionName(const QString &file)
{
    bool ok = true;
    const QString folder = VersionsFolderFor(file, ok);
    // An unusable folder is passed on as empty, which makes MakeCopyName report it and give no
    // name.
    return MakeCopyName(file, ok ? folder : QString(), QStringLiteral("Version"), Task->VersionsKeepFilesNum,
                        false);
}

QString TLocalStorage::MakeObsoleteName(const QString &file, const QString &treeRoot)
{
    const QString folder = FolderOf(file);
    // Measured against the root the caller gives, because obsolete files may lie in the
    // destination or in the source tree.
    const QString relative = folder.startsWith(treeRoot) ? folder.mid(treeRoot.size()) : QString();
    const bool toArchive = Task->DeleteKind == adkMoveArcFolder;
    const QString arc = toArchive ? Task->DeletedArchiveFolder() : QString();
    if (toArchive && !UsableCopyFolder(arc)) {
        // Reported here with the folder's text; handing an empty folder to MakeCopyName would
        // report it there instead.
        ReportObsoleteFolderInvalid(m_run, arc, SystemErrorText(EINVAL), EINVAL);
        return QString();
    }
    const QString target = CopyFolderFor(toArchive, WithSlash(arc), Task->ArchiveFolderKeepStruct,
                                         Task->DestFolder(-1), relative);
    return MakeCopyName(file, target, QStringLiteral("Obsolete"), Task->KeepDeletedFilesNum, true);
}

// Chooses a free dated name and clears out old copies over the quota. The copy itself is left to
// the caller, and an empty result means that none must be made.
QString TLocalStorage::MakeCopyName(const QString &file, const QString &folder, const QString &word,
                                    int quota, bool obsolete)
{
    if (folder.isEmpty() || !CheckFolder(folder, true)) {
        const int code = errno ? errno : EINVAL;
        QString shown = folder;
        // With no folder to name, the message shows the setting as it was entered.
        if (shown.isEmpty())
            shown = obsolete ? Task->ArchiveFolder : Task->VersionsKeepArcFolder;
        if (obsolete)
            ReportObsoleteFolderInvalid(m_run, shown, SystemErrorText(code), code);
        else
            ReportVersionsFolderInvalid(m_run, shown);
        return QString();
    }
    const QString dir = WithSlash(folder);
    const QString fileName = QFileInfo(file).fileName();
    QString name;
    for (;;) {
        name = DatedCopyName(dir, fileName, word);
        if (!PathExists(name))
            break;
        // Without this test a stop would have to wait until a free name turns up.
        if (m_run.Terminated())
            return QString();
        QThread::msleep(50); // a second copy within one second waits for the next second
    }
    // A quota of 0 or less keeps all copies. The list is read before the new copy exists, so its
    // name is not among those counted.
    if (quota > 0) {
        // Without the Hidden filter, copies of files that start with a dot would be missed and
        // would pile up.
        const QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QString &old : CopiesOverQuota(names, fileName, word, quota)) {
            LogCopyOverQuota(m_run, dir + old, obsolete);
            DeleteFileForce(dir + old);
        }
    }
    return name;
}

void TLocalStorage::ProcessObsolete(bool forward)
{
    m_lastEnsuredFolder.clear(); // folders may go away from here on
    if (!ObsoleteTreatmentWanted(m_run, *Task, m_index, forward, IsFile))
        return;
    TIndexList &list = m_index.List(forward);
    // The item under the loop is removed from the list inside it, so ForEach has to allow that.
    list.ForEach([&](TIndexFileItem *item) {
        // A stop does not break off the loop; the remaining items pass through it untouched.
        if (item->Seen || m_run.Terminated())
            return;
        // A file that is already gone needs no treatment, and its entry is simply dropped below.
        if (IsFile(item->Path))
            TreatObsolete(item->Path, forward);
        // After a stop the entry stays, so a later run can still find the obsolete file.
        if (!m_run.Terminated())
            list.Remove(item);
    });
}

void TLocalStorage::TreatObsolete(const QString &path, bool forward)
{
    // The root bounds the removal of emptied folders and gives the file's relative folder for a
    // moved copy.
    const QString root = forward ? Task->DestFolder(-1) : Task->SourceFolderPath(0);
    switch (Task->DeleteKind) {
    case adkDelete:
        if (!AnnounceObsoleteDeletion(m_run, path))
            return;
        if (!DeleteFileReported(path))
            ReportObsoleteDeletionFailure(m_run, path);
        // Runs even after a failed deletion; a folder that still holds the file is not empty and
        // stays.
        if (Task->DeleteEmptyFolders)
            RemoveEmptyFolders(FolderOf(path), root);
        break;
    case adkDeleteRecycle:
        if (!m_run.Report(
                lkWarning, akWarning, abContinue | abStop,
                Fmt(Tr("Deleting obsolete file \"%s\" to Recycle Bin.", "strBackupObsoleteFileDeleteRecycle"),
                    {path})))
            return;
        if (!SendToRecycleBin(path))
            m_run.Report(lkError, akError, abContinue | abStop,
                         Fmt(Tr("Cannot delete obsolete file \"%s\" to Recycle Bin!",
                                "strBackupObsoleteFileDeleteToRecycleError"),
                             {path}));
        if (Task->DeleteEmptyFolders)
            RemoveEmptyFolders(FolderOf(path), root);
        break;
    case adkMoveSameFolder:
    case adkMoveArcFolder: {
        // Both kinds of move share this path, as MakeObsoleteName tells them apart when it chooses
        // the folder.
        const QString name = MakeObsoleteName(path, root);
        if (name.isEmpty() || m_run.Terminated()
            || !ConfirmObsoleteMove(m_run, path, name, "strBackupObsoleteFileRename"))
            return;
        int code = 0;
        if (!MoveWithFallback(path, name, code))
            ReportObsoleteMoveFailure(m_run, path, name);
        break;
    }
    default: break;
    }
}

// Walks upwards removing folders that became empty. The walk ends below the tree root: the
// destination base (or source root) and everything above it are never removed.
void TLocalStorage::RemoveEmptyFolders(const QString &folder, const QString &treeRoot)
{
    // Trailing slashes are cut so that the folder and the root compare equal; the length test
    // keeps "/" itself from becoming empty.
    QString current = folder;
    while (current.size() > 1 && current.endsWith(QLatin1Char('/')))
        current.chop(1);
    QString root = treeRoot;
    while (root.size() > 1 && root.endsWith(QLatin1Char('/')))
        root.chop(1);
    // The added slash keeps "/b/dest2" from passing as part of "/b/dest". For "/" as the root it
    // makes "//", which matches no ordinary path, so nothing is removed there.
    while (!current.isEmpty() && current != root && current.startsWith(root + QLatin1Char('/'))) {
        DIR *d = ::opendir(platform::encodeFileName(current).constData());
        // A folder that cannot be read may hold files, so the walk ends.
        if (!d)
            return;
        bool empty = true;
        while (struct dirent *de = ::readdir(d)) {
            // Any other entry counts, a subfolder too, so a folder holding nothing but an empty
            // subfolder stays.
            if (std::strcmp(de->d_name, ".") && std::strcmp(de->d_name, "..")) {
                empty = false;
                break;
            }
        }
        ::closedir(d);
        if (!empty)
            return;
        m_run.Log(lkFile, QStringLiteral("Deleting empty obsolete folder: ") + current);
        if (!DeleteFolderIfEmpty(current))
            return;
        const QString parent = QFileInfo(current).path();
        // The path above "/" is "/" again, which would keep the loop going for ever.
        if (parent == current)
            return;
        current = parent;
    }
}

bool TLocalStorage::DeleteFolderIfEmpty(const QString &folder)
{
    if (m_run.Terminated())
        return false;
    // A folder already gone counts as deleted, which lets the walk go on with its parent.
    if (!CheckFolder(folder, false))
        return true;
    if (FolderHasNoFiles(folder)) {
        // rmdir removes only an empty folder: a folder whose subfolders still hold files is
        // never taken away with them.
        ForgetTargetFolder();
        return ::rmdir(platform::encodeFileName(folder).constData()) == 0;
    }
    m_run.Report(
        lkError, akError, abContinue | abStop,
        Fmt(Tr("Can't delete non-empty folder \"%s\"!", "strBackupFolderDeleteNotEmptyError"), {folder}));
    return false;
}
