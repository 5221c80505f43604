/*
 * Holds the default answers of a storage and the index bookkeeping that remembers file times for
 * both sides of a run. Loading has two halves: StartLoadIndex locates the file and reads it on
 * another thread, and FinishLoadIndex takes the records over. During the run, recording or looking
 * up a time marks a record as Seen. What stays unseen is weighed by MassDeletionRefused and by
 * DropVanishedRecords, which SaveIndex calls before it writes the index and stores it.
 */
#include "backup/execution/TaskThreadStorage.h"

#include "backup/execution/FileUtils.h"
#include "backup/execution/TaskThread.h"
#include "backup/tasks/Task.h"

#include <QFile>
#include <QFileInfo>

#include <chrono>

TCustomStorage::TCustomStorage(TTask *task, TTaskThread *worker) : Task(task), Worker(worker) {}

TCustomStorage::~TCustomStorage() = default;

void TCustomStorage::Open() {}
void TCustomStorage::Close() {}
void TCustomStorage::PrepareDestFolder(const QString &) {}
void TCustomStorage::PrepareSourceFolder(const QString &) {}
// The defaults store nothing and answer false, so an operation that a storage kind does not
// provide is reported as not done.
bool TCustomStorage::StoreFile(const QString &) { return false; }
bool TCustomStorage::StoreFileBack(const QString &) { return false; }
bool TCustomStorage::StoreEncryptedFile(const QString &, const QString &) { return false; }
bool TCustomStorage::StoreIndexFile(const QString &, bool) { return false; }
bool TCustomStorage::StoreArchive(const QString &) { return false; }
bool TCustomStorage::StoreCompressedFile(const QString &, const QString &) { return false; }
bool TCustomStorage::StoreEncryptedArchive(const QString &) { return false; }
QString TCustomStorage::ArchiveWorkPath() { return QString(); }
QString TCustomStorage::WorkPath(const QString &) { return QString(); }
bool TCustomStorage::LocateIndexFile(const QString &, QString &, bool) { return false; }
bool TCustomStorage::LocateIndexTarget(const QString &, QString &, bool) { return false; }
bool TCustomStorage::DeleteIndexFile(bool) { return false; }
void TCustomStorage::SaveVersion(const QString &) {}
void TCustomStorage::ProcessObsolete(bool) {}
bool TCustomStorage::MayCopy(const QString &, bool) { return false; }

QString TCustomStorage::StoredPath(const QString &sourceFile)
{
    return Task->SourceToDestPath(sourceFile);
}

QString TCustomStorage::LookaheadTargetFolder(const QString &, bool)
{
    return QString();
}

bool TCustomStorage::StoredObjectExists(const QString &path)
{
    return PathExists(path);
}

// A null Task also counts as unusable, so the methods that ask this first may use Task afterwards.
bool TCustomStorage::IndexFilesUsable() const
{
    return Task && !Task->DisableIndexFiles && Task->TaskAction != taMove &&
           (Task->DestType == dtLocal || Task->DestType == dtFtp);
}

bool TCustomStorage::IndexLoaded(bool forward) const
{
    return forward ? DestIndexLoaded : SourceIndexLoaded;
}

TIndexFileItem *TCustomStorage::FindIndexEntry(const QString &path, bool forward)
{
    if (!IndexFilesUsable())
        return nullptr;
    return Index(forward).Find(path);
}

void TCustomStorage::RecordIndexEntry(const QString &path, bool forward, double time)
{
    // A time of 0 is the answer of IndexedTime for a path without a record, so it is not recorded
    // as a real time.
    if (!IndexFilesUsable() || time == 0)
        return;
    TIndexFileItem *item = Index(forward).Find(path);
    if (item)
        item->Time = time;
    else
        item = Index(forward).Append(path, time);
    item->Seen = true;
}

// Looking up a time has a side effect: the record becomes Seen and no longer counts as a leaving
// file. FindIndexEntry finds a record without marking it.
double TCustomStorage::IndexedTime(const QString &path, bool forward)
{
    TIndexFileItem *item = FindIndexEntry(path, forward);
    if (!item)
        return 0;
    item->Seen = true;
    return item->Time;
}

void TCustomStorage::RemoveIndexEntry(TIndexFileItem *item, bool forward)
{
    if (IndexFilesUsable())
        Index(forward).Remove(item);
}

bool TCustomStorage::LoadIndex(const QString &tempFolder, bool forward)
{
    return StartLoadIndex(tempFolder, forward) && FinishLoadIndex();
}

bool TCustomStorage::StartLoadIndex(const QString &tempFolder, bool forward)
{
    if (!IndexFilesUsable())
        return false;
    const QString name = Task->IndexFileName();
    QString path = tempFolder + name;
    // The path is passed by reference, so LocateIndexFile may point it elsewhere; the reader opens
    // whatever path it leaves.
    if (!LocateIndexFile(name, path, forward))
        return false;
    m_indexLoad = std::make_unique<TIndexLoad>();
    m_indexLoad->path = path;
    m_indexLoad->tempFolder = tempFolder;
    m_indexLoad->forward = forward;
    // The reader fills the list inside the heap object, whose address stays the same when
    // FinishLoadIndex moves the pointer. The list must not be touched before the result is ready.
    TIndexList *list = &m_indexLoad->list;
    m_indexLoad->result = std::async(std::launch::async, [path, list] { return ReadIndexFile(path, *list); });
    return true;
}

// Polls without waiting. The answer is also true when no load is pending, so it does not mean that
// an index was loaded.
bool TCustomStorage::IndexLoadDone() const
{
    return !m_indexLoad || m_indexLoad->result.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

bool TCustomStorage::FinishLoadIndex()
{
    if (!m_indexLoad)
        return false;
    // Moving the load out ends the pending state at once: a second call finds nothing and returns
    // false.
    const std::unique_ptr<TIndexLoad> load = std::move(m_indexLoad);
    // Waits for the reader if it is still at work, so it has to come before the list is taken
    // over; an exception thrown by the reader comes out here.
    const TIndexReadResult r = load->result.get();
    const QString &path = load->path;
    const QString &tempFolder = load->tempFolder;
    const bool forward = load->forward;
    Index(forward).TakeFrom(load->list);
    // A copy fetched into the run's temporary folder (from a server) is not needed once read;
    // left there, a stopped run would leave it behind.
    if (path.startsWith(tempFolder))
        QFile::remove(path);
    if (r == TIndexReadResult::Missing)
        return false;
    if (r == TIndexReadResult::Damaged) {
        // A damaged file is removed so the run goes on as without one; it is written anew.
        DeleteIndexFile(forward);
        return false;
    }
    (forward ? DestIndexLoaded : SourceIndexLoaded) = true;
    return true;
}

void TCustomStorage::NoteScannedFolder(const QString &folder, bool forward)
{
    if (!IndexFilesUsable())
        return;
    // The trailing slash matters because DropVanishedRecords looks a folder up by a record's path
    // up to and including its last slash.
    const auto withSlash = [](QString p) { return p.endsWith(QLatin1Char('/')) ? p : p + QLatin1Char('/'); };
    // A folder whose path cannot be mapped is not noted, and its unseen records are then kept.
    try {
        const QString here = withSlash(folder);
        const QString there = withSlash(forward ? StoredPath(here) : Task->DestToSourcePath(here));
        (forward ? m_scannedSource : m_scannedDest).insert(here, there);
        (forward ? m_scannedDest : m_scannedSource).insert(there, here);
    } catch (...) {
    }
}

void TCustomStorage::DropVanishedRecords(bool forward)
{
    // Only a record of a listed folder whose file is neither at the source nor stored is
    // dropped: a file left out by the filters, or in a folder this run did not list, keeps its
    // record and is not copied again needlessly.
    const QHash<QString, QString> &scanned = forward ? m_scannedDest : m_scannedSource;
    if (scanned.isEmpty())
        return;
    Index(forward).ForEach([&](TIndexFileItem *item) {
        if (item->Seen)
            return;
        const qsizetype slash = item->Path.lastIndexOf(QLatin1Char('/'));
        // With "/dst/a/" noted against "/src/a/", the record "/dst/a/x.txt" finds that pair and
        // its counterpart becomes "/src/a/x.txt".
        const auto it = scanned.constFind(item->Path.left(slash + 1));
        if (it == scanned.constEnd())
            return;
        const QString other = it.value() + item->Path.mid(slash + 1);
        // Going forward the record holds the stored path and the counterpart is the source; on the
        // way back it is the other way round.
        const bool sourceThere = QFileInfo::exists(forward ? other : item->Path);
        if (sourceThere || StoredObjectExists(forward ? Task->StoredFileName(item->Path) : other))
            return;
        Index(forward).Remove(item);
    });
}

bool TCustomStorage::SaveIndex(const QString &tempFolder, bool forward)
{
    if (!IndexFilesUsable())
        return false;
    DropVanishedRecords(forward);
    const QString name = Task->IndexFileName();
    const QString path = tempFolder + name;
    if (!WriteIndexFile(path, Index(forward)))
        return false;
    // Just the yes or no of LocateIndexTarget counts here: the file is stored from its temporary
    // path, which is removed when there is no place for it.
    QString target = path;
    if (!LocateIndexTarget(name, target, forward)) {
        QFile::remove(path);
        return false;
    }
    return StoreIndexFile(path, forward);
}

void TCustomStorage::Log(TLogKind kind, const QString &text)
{
    if (Worker)
        Worker->Log(kind, text);
}

int TCustomStorage::Alert(TAlertKind kind, TAlertButtons buttons, const QString &text)
{
    return Worker ? Worker->Alert(kind, buttons, text) : int(arNone);
}

// Without a worker there is nobody to ask, so the answer is to go on.
bool TCustomStorage::Report(TLogKind kind, TAlertKind alert, TAlertButtons buttons, const QString &text)
{
    return Worker ? Worker->Report(kind, alert, buttons, text) : true;
}

bool TCustomStorage::Terminated() const
{
    return Worker && Worker->Terminated();
}

void TCustomStorage::Terminate()
{
    if (Worker)
        Worker->Terminate();
}

bool TCustomStorage::IndexHoldsFilesFrom(const QString &sourceFolder)
{
    QString prefix;
    try {
        prefix = StoredPath(sourceFolder);
    } catch (...) {
        return false;
    }
    bool found = false;
    const TIndexList &list = DestIndex;
    list.ForEach([&](const TIndexFileItem *item) {
        // Paths ending in a slash are passed over, so a folder's own record does not count as a
        // file.
        if (!found && item->Path.startsWith(prefix) && !item->Path.endsWith(QLatin1Char('/')))
            found = true;
    });
    return found;
}

bool TCustomStorage::MassDeletionRefused(bool forward, const std::function<bool(const QString &)> &exists)
{
    // A handful of files may go whatever their share: a small tree loses a few files in the
    // ordinary course of things.
    constexpr int Handful = 5;
    if (Task->AllowMassDeletion)
        return false;
    const TIndexList &list = Index(forward);
    int total = 0;
    int leaving = 0;
    list.ForEach([&](const TIndexFileItem *item) {
        ++total;
        // A record whose file is already gone adds to the total but not to the leaving files, as
        // nothing would be deleted for it.
        if (!item->Seen && exists(item->Path))
            ++leaving;
    });
    // Five leaving files of six may go, as may 6 of 12, which is exactly half; 6 of 11 is refused
    // because 12 is more than 11.
    if (leaving <= Handful || leaving * 2 <= total)
        return false;
    Log(lkError, QStringLiteral("Obsolete files processing stopped before its first file: it would delete or move away "
                                "%1 of the %2 files of \"%3\". When that is intended, allow mass deletion in the "
                                "task's options.")
                     .arg(leaving)
                     .arg(total)
                     .arg(forward ? Task->DestFolder(-1) : Task->SourceFolderPath(0)));
    return true;
}
