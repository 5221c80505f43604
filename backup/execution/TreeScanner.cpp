#include "backup/execution/TreeScanner.h"

#include "backup/execution/FileTransfer.h"
#include "backup/execution/FileUtils.h"
#include "backup/execution/FilesList.h"
#include "backup/execution/TaskThread.h"
#include "backup/execution/TaskThreadStorage.h"
#include "common/DateTimeUtils.h"
#include "common/Language.h"
#include "platform/FileAttributes.h"

namespace {

// The local time stamp of a file time for the filters: milliseconds since the epoch.
int64_t Ms(const struct timespec &ts) { return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000; }

static_assert(uint32_t(platform::AttrArchive) == TFilterEntry::Archive
              && uint32_t(platform::AttrSystem) == TFilterEntry::System
              && uint32_t(platform::AttrCompressed) == TFilterEntry::Compressed
              && uint32_t(platform::AttrEncrypted) == TFilterEntry::Encrypted);

TFilterEntry FilterEntryOf(const TListedEntry &e, const QString &name)
{
    TFilterEntry fe;
    fe.Name = name;
    fe.IsDirectory = e.isDir;
    fe.Attributes = e.attributes; // the platform's bits are the filters' bits
    if (!(e.mode & S_IWUSR))
        fe.Attributes |= TFilterEntry::ReadOnly;
    if (name.startsWith(QLatin1Char('.')))
        fe.Attributes |= TFilterEntry::Hidden;
    if (e.isDir)
        fe.Attributes |= TFilterEntry::Directory;
    // Without a birth time the last write is the best stand-in: the inode change time
    // moves with every chmod or rename.
    const TListedStatus st = e.Status();
    fe.CreationTime = Ms(e.hasBirth ? e.Birth() : st.mtime);
    fe.LastAccessTime = Ms(st.atime);
    fe.LastWriteTime = Ms(st.mtime);
    const uint64_t size = e.isDir ? 0 : uint64_t(e.size);
    fe.SizeHigh = uint32_t(size >> 32);
    fe.SizeLow = uint32_t(size);
    return fe;
}

// The filters leave out the copies the task itself keeps beside the files.
bool SkipsOwnCopies(const TTask &task)
{
    return task.TaskAction == taSynchronize || task.VersionsKeepType == vkSameFolder
           || task.VersionsKeepType == vkArcFolder || task.DeleteKind == adkMoveSameFolder
           || task.DeleteKind == adkMoveArcFolder;
}

// The last element of a subfolder path ("a/b/c/" gives "c"); empty at the scan's top.
QString LastElement(const QString &folder, int depth)
{
    if (depth == 0)
        return QString();
    const QString trimmed = folder.left(folder.size() - 1);
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

void TTreeScanner::Scan(const TScanRequest &request)
{
    const TTask &task = *m_worker.Task();
    m_skipCopies = SkipsOwnCopies(task);
    if (request.side == TScanSide::Source)
        m_worker.Storage()->PrepareDestFolder(request.folder);
    else
        m_worker.Storage()->PrepareSourceFolder(request.folder);
    // The look-ahead reads as this thread does: not for a run under another user's identity.
    if (request.recurse && !m_worker.LoggedOn())
        m_lookahead = std::make_unique<TFolderLookahead>();
    m_dosAttributes = request.filtersOn && task.Filters.HasEnabledAttributeFilter();
    ScanFolder(request, request.folder, 0);
    m_lookahead.reset();
    m_worker.Settle(TTaskThread::stAll); // what comes after a scan sees all of its copies made
}

TFolderLookahead::Request TTreeScanner::LookaheadRequest(const QString &folder,
                                                         const TScanRequest &request) const
{
    const bool forward = request.side == TScanSide::Source;
    return {folder, m_worker.Storage()->LookaheadTargetFolder(folder, forward), m_dosAttributes};
}

bool TTreeScanner::ScanFolder(const TScanRequest &request, const QString &folder, int depth)
{
    if (m_worker.Terminated())
        return false;
    m_worker.PausePoint();
    TFolderListing listing;
    if (!Listed(request, folder, depth, listing))
        return false;
    m_worker.Storage()->NoteScannedFolder(folder, request.side == TScanSide::Source);
    TFolderScan scan{request,
                     folder,
                     listing,
                     request.caption + QStringLiteral(": ") + LastElement(folder, depth) + QLatin1Char('/'),
                     m_worker.Task()->IndexFileName(),
                     NowDateTime()};
    // Which folders the scan enters is known now: the look-ahead lists them while the files
    // here are handled.
    const std::vector<TSubfolder> subfolders = PlanSubfolders(scan);
    if (!ScanFiles(scan))
        return false;
    listing = TFolderListing(); // all taken: not held while the subfolders are scanned
    return ScanSubfolders(scan, subfolders, depth);
}

bool TTreeScanner::Listed(const TScanRequest &request, const QString &folder, int depth,
                          TFolderListing &listing)
{
    const TFolderLookahead::Request ask = LookaheadRequest(folder, request);
    listing = m_lookahead ? m_lookahead->Take(ask) : TFolderLookahead::List(ask);
    if (!listing.error)
        return true;
    const int code = listing.error;
    // A folder that cannot be listed hides files that still exist: obsolete processing
    // would take them for deleted.
    m_worker.SetSourceUnreadable();
    if (depth > 0 || request.side == TScanSide::Source)
        m_worker.Report(
            lkError, akError, abContinue | abStop,
            FormatMessage(
                LangStr(QStringLiteral("Folder \"%s\" cannot be read (Description: %s; System "
                                       "error code: %d). Obsolete files are left alone in this run."),
                        QStringLiteral("strBackupFolderUnreadable")),
                {folder, SystemErrorText(code), QString::number(code)}));
    return false;
}

bool TTreeScanner::Accepted(const TFolderScan &scan, const TListedEntry &entry, const QString &name) const
{
    return !scan.request.filtersOn
           || m_worker.Task()->Filters.IsIncluded(scan.folder, FilterEntryOf(entry, name), scan.indexName,
                                                  m_skipCopies, scan.now);
}

std::vector<TTreeScanner::TSubfolder> TTreeScanner::PlanSubfolders(const TFolderScan &scan)
{
    std::vector<TSubfolder> subfolders;
    if (!scan.request.recurse)
        return subfolders;
    const TTask &task = *m_worker.Task();
    const bool local = task.DestType == dtLocal || task.DestType == dtFtp;
    const QString versionsFolder =
        local && task.VersionsKeepType == vkArcFolder ? task.VersionsArchiveFolder() : QString();
    const QString deletedFolder =
        local && task.DeleteKind == adkMoveArcFolder ? task.DeletedArchiveFolder() : QString();
    std::vector<TFolderLookahead::Request> ahead;
    for (const TListedEntry &e : scan.listing.entries) {
        if (!e.isDir)
            continue;
        const QString name = scan.listing.Name(e);
        const QString sub = scan.folder + name;
        if ((!versionsFolder.isEmpty() && versionsFolder.startsWith(sub))
            || (!deletedFolder.isEmpty() && deletedFolder.startsWith(sub)))
            continue;
        // Listed in the folder list even when the filters leave it out.
        const bool enter = Accepted(scan, e, name);
        subfolders.push_back({name, enter});
        if (enter && m_lookahead)
            ahead.push_back(LookaheadRequest(sub + QLatin1Char('/'), scan.request));
    }
    if (m_lookahead)
        m_lookahead->Expect(std::move(ahead));
    return subfolders;
}

bool TTreeScanner::ScanFiles(const TFolderScan &scan)
{
    // Each entry is let go once it is handled: a large folder's listing shrinks as the files
    // the run remembers (index records, log lines) grow.
    std::deque<TListedEntry> &entries = scan.listing.entries;
    bool any = false;
    for (; !entries.empty(); entries.pop_front()) {
        if (m_worker.Terminated())
            return false;
        const TListedEntry &e = entries.front();
        if (e.isDir)
            continue;
        const QString name = scan.listing.Name(e);
        m_worker.SetProgressItem(scan.prefix, name);
        if (!Accepted(scan, e, name))
            continue;
        const QString full = scan.folder + name;
        if (scan.request.list)
            scan.request.list->FileAdd(full);
        HandFile(scan, e, name, full);
        scan.request.totals.Bytes += uint64_t(e.size);
        scan.request.totals.Files += 1;
        any = true;
    }
    if (any)
        scan.request.totals.Folders += 1;
    return true;
}

void TTreeScanner::HandFile(const TFolderScan &scan, const TListedEntry &entry, const QString &name,
                            const QString &full)
{
    // The storage may ask for the listing's view of this file while it is handed over.
    struct Scanned
    {
        TTreeScanner *s;
        ~Scanned()
        {
            s->m_scannedPath = nullptr;
            s->m_scannedEntry = nullptr;
            s->m_scannedName = nullptr;
            s->m_scannedTargetFolder = nullptr;
        }
    } scanned{this};
    m_scannedPath = &full;
    m_scannedEntry = &entry;
    m_scannedName = &name;
    m_scannedStatus = entry.Status();
    m_scannedTargetFolder = &scan.listing.targetFolder;
    m_transfer.ProcessFile(full, scan.request.side == TScanSide::Source);
}

bool TTreeScanner::ScanSubfolders(const TFolderScan &scan, const std::vector<TSubfolder> &subfolders,
                                  int depth)
{
    const bool listFolders = scan.request.filtersOn && m_worker.Task()->Filters.EmptyFoldersIncluded();
    for (const TSubfolder &sub : subfolders) {
        if (m_worker.Terminated())
            return false;
        m_worker.SetProgressItem(scan.prefix, sub.name);
        const QString subpath = scan.folder + sub.name + QLatin1Char('/');
        if (listFolders && scan.request.list)
            scan.request.list->FileAdd(subpath);
        if (!sub.enter)
            continue;
        m_transfer.ProcessFolder(subpath, scan.request.side == TScanSide::Source);
        ScanFolder(scan.request, subpath, depth + 1);
    }
    return true;
}

const TListedStatus *TTreeScanner::LookaheadTarget(const QString &target, int &error, bool diskSpanned)
{
    // Taken once: a second look at the same target (after the copy, say) must see the disk.
    const TListedEntry *e = m_scannedEntry;
    const QString *folder = m_scannedTargetFolder;
    m_scannedTargetFolder = nullptr;
    if (!e || !folder || !m_scannedName || folder->isEmpty() || e->targetError < 0 || diskSpanned)
        return nullptr;
    const QString &name = *m_scannedName;
    if (target.size() != folder->size() + name.size() || !target.startsWith(*folder)
        || !target.endsWith(name))
        return nullptr;
    error = e->targetError;
    m_targetStatus = e->TargetStatus();
    return &m_targetStatus;
}
