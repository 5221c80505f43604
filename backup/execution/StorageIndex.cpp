/*
 * Keeps which file was stored at which time on both sides of a run, and carries those records
 * between memory and an index file. Loading fills a list, the run then records copies and marks
 * the records it meets as Seen, and saving writes the list back. The Seen marks tie the methods
 * together: the mass deletion check and the pruning before a save both treat an unseen record as a
 * candidate, so they belong after the marking. StartLoad and FinishLoad share one pending load,
 * and the list being filled is not merged until FinishLoad.
 */
#include "backup/execution/StorageIndex.h"

#include "backup/execution/FileUtils.h"
#include "backup/execution/IndexFileHome.h"
#include "backup/execution/TaskThreadStorage.h"
#include "backup/tasks/Task.h"

#include <QFile>
#include <QFileInfo>

#include <chrono>

TStorageIndex::TStorageIndex(TTask *task, TStorageReporter run, TCustomStorage &storage, TIndexFileHome &home)
    : m_task(task)
    , m_run(run)
    , m_storage(storage)
    , m_home(home)
{
}

TStorageIndex::~TStorageIndex() = default;

bool TStorageIndex::Usable() const
{
    return m_task && !m_task->DisableIndexFiles && m_task->TaskAction != taMove
           && (m_task->DestType == dtLocal || m_task->DestType == dtFtp);
}

void TStorageIndex::Record(const QString &path, bool forward, double time)
{
    // A time of 0 is what IndexedTime returns for a missing record, so it is not stored as a real
    // time.
    if (!Usable() || time == 0)
        return;
    TIndexFileItem *item = List(forward).Find(path);
    if (item)
        item->Time = time;
    else
        item = List(forward).Append(path, time);
    item->Seen = true;
}

double TStorageIndex::IndexedTime(const QString &path, bool forward)
{
    TIndexFileItem *item = Find(path, forward);
    if (!item)
        return 0;
    // Looking a record up counts as meeting its file: one found unchanged and not copied must
    // still escape obsolete processing.
    item->Seen = true;
    return item->Time;
}

void TStorageIndex::Remove(TIndexFileItem *item, bool forward)
{
    if (Usable())
        List(forward).Remove(item);
}

void TStorageIndex::RecordCopy(const QString &target, bool forward, double sourceTime, bool failed)
{
    if (!failed)
        Record(target, forward, sourceTime);
    else if (TIndexFileItem *item = Find(target, forward))
        item->Seen = true;
}

bool TStorageIndex::Load(const QString &tempFolder, bool forward)
{
    return StartLoad(tempFolder, forward) && FinishLoad();
}

bool TStorageIndex::StartLoad(const QString &tempFolder, bool forward)
{
    if (!Usable())
        return false;
    const QString name = m_task->IndexFileName();
    // The path begins in the temporary folder, but LocateIndexFile takes it as a variable and may
    // point it elsewhere; FinishLoad later compares it with the folder to decide on deletion.
    QString path = tempFolder + name;
    if (!m_home.LocateIndexFile(name, path, forward))
        return false;
    m_load = std::make_unique<TLoad>();
    m_load->path = path;
    m_load->tempFolder = tempFolder;
    m_load->forward = forward;
    TIndexList *list = &m_load->list;
    // The reader thread gets the path by value and a pointer into the heap-allocated TLoad, so
    // moving m_load does not move the list under it. The future is declared after the list and is
    // destroyed first; its destructor waits for the thread, so dropping a pending load cannot free
    // a list still being filled.
    m_load->result = std::async(std::launch::async, [path, list] { return ReadIndexFile(path, *list); });
    return true;
}

bool TStorageIndex::LoadDone() const
{
    return !m_load || m_load->result.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

bool TStorageIndex::FinishLoad()
{
    if (!m_load)
        return false;
    // Taking the load out first leaves m_load null, so a second FinishLoad returns false and
    // LoadDone reports true.
    const std::unique_ptr<TLoad> load = std::move(m_load);
    const TIndexReadResult r = load->result.get();
    const bool forward = load->forward;
    List(forward).TakeFrom(load->list);
    // A copy fetched into the run's temporary folder (from a server) is not needed once read;
    // left there, a stopped run would leave it behind.
    if (load->path.startsWith(load->tempFolder))
        QFile::remove(load->path);
    if (r == TIndexReadResult::Missing)
        return false;
    if (r == TIndexReadResult::Damaged) {
        // A damaged file is removed so the run goes on as without one; it is written anew.
        m_home.DeleteIndexFile(forward);
        return false;
    }
    (forward ? m_destLoaded : m_sourceLoaded) = true;
    return true;
}

void TStorageIndex::NoteScannedFolder(const QString &folder, bool forward)
{
    if (!Usable())
        return;
    const auto withSlash = [](QString p) { return p.endsWith(QLatin1Char('/')) ? p : p + QLatin1Char('/'); };
    try {
        // Both names are worked out before either map is touched. If the mapping throws, the
        // folder is simply not noted and its records are kept on saving.
        const QString here = withSlash(folder);
        const QString there =
            withSlash(forward ? m_storage.StoredPath(here) : m_task->DestToSourcePath(here));
        (forward ? m_scannedSource : m_scannedDest).insert(here, there);
        (forward ? m_scannedDest : m_scannedSource).insert(there, here);
    } catch (...) {
    }
}

void TStorageIndex::DropVanishedRecords(bool forward)
{
    // Only a record of a listed folder whose file is neither at the source nor stored is
    // dropped: a file left out by the filters, or in a folder this run did not list, keeps its
    // record and is not copied again needlessly.
    const QHash<QString, QString> &scanned = forward ? m_scannedDest : m_scannedSource;
    // With no folder noted for this side nothing can be judged as vanished, so the whole list
    // stays.
    if (scanned.isEmpty())
        return;
    List(forward).ForEach([&](TIndexFileItem *item) {
        if (item->Seen)
            return;
        // For "/dst/b/x.txt" the key is "/dst/b/" and the rest "x.txt"; if that folder maps to
        // "/src/b/", the counterpart is "/src/b/x.txt". The key keeps its slash because the maps
        // hold folders that way.
        const qsizetype slash = item->Path.lastIndexOf(QLatin1Char('/'));
        const auto it = scanned.constFind(item->Path.left(slash + 1));
        if (it == scanned.constEnd())
            return;
        const QString other = it.value() + item->Path.mid(slash + 1);
        // The source is tested on the local disk first, so the storage is asked only about files
        // already gone from there.
        const bool sourceThere = QFileInfo::exists(forward ? other : item->Path);
        if (sourceThere || m_storage.StoredObjectExists(forward ? m_task->StoredFileName(item->Path) : other))
            return;
        List(forward).Remove(item);
    });
}

bool TStorageIndex::Save(const QString &tempFolder, bool forward)
{
    if (!Usable())
        return false;
    // Pruning has to come before the write, or the vanished records would reach the new file.
    DropVanishedRecords(forward);
    const QString name = m_task->IndexFileName();
    const QString path = tempFolder + name;
    if (!WriteIndexFile(path, List(forward)))
        return false;
    QString target = path;
    if (!m_home.LocateIndexTarget(name, target, forward)) {
        QFile::remove(path);
        return false;
    }
    return m_home.StoreIndexFile(path, forward);
}

bool TStorageIndex::HoldsFilesFrom(const QString &sourceFolder)
{
    QString prefix;
    try {
        // The prefix is the stored form of the source folder, since destination records are kept
        // under stored paths. If it cannot be formed, the answer is that nothing is held.
        prefix = m_storage.StoredPath(sourceFolder);
    } catch (...) {
        return false;
    }
    bool found = false;
    m_dest.ForEach([&](const TIndexFileItem *item) {
        // Records ending in "/" are folders and do not count as files. Once found is set, the
        // remaining visits skip the comparisons.
        if (!found && item->Path.startsWith(prefix) && !item->Path.endsWith(QLatin1Char('/')))
            found = true;
    });
    return found;
}

bool TStorageIndex::MassDeletionRefused(bool forward, const std::function<bool(const QString &)> &exists)
{
    // A handful of files may go whatever their share: a small tree loses a few files in the
    // ordinary course of things.
    constexpr int Handful = 5;
    if (m_task->AllowMassDeletion)
        return false;
    int total = 0;
    int leaving = 0;
    List(forward).ForEach([&](const TIndexFileItem *item) {
        ++total;
        // Seen is tested first, so exists is called for unseen records only. A record whose file
        // is already gone adds to the total but not to what would leave.
        if (!item->Seen && exists(item->Path))
            ++leaving;
    });
    // Both limits must be passed. Of 12 records, 6 leaving is exactly half and goes ahead, while 7
    // is refused; losing 5 of 5 goes ahead because of the handful.
    if (leaving <= Handful || leaving * 2 <= total)
        return false;
    m_run.Log(lkError, QStringLiteral(
                           "Obsolete files processing stopped before its first file: it would delete or move "
                           "away %1 of the %2 files of \"%3\". When that is intended, allow mass deletion "
                           "in the task's options.")
                           .arg(leaving)
                           .arg(total)
                           .arg(forward ? m_task->DestFolder(-1) : m_task->SourceFolderPath(0)));
    return true;
}
