/*
 * Carries out one backup, move or synchronize run as a fixed sequence of member-function steps.
 * Backup and Synchronize set the mode flags and hand their own list to Run, which looks for
 * termination between steps. The steps pass results to one another through members, so their order
 * matters: opening the storage decides whether index files are used, the source checks decide
 * whether a synchronize run may work back towards the source, and the scans fill the totals and
 * the archive list that later steps read. Storage, compressor, log and progress are all reached
 * through the worker.
 */
#include "backup/execution/TaskRun.h"

#include "backup/execution/FileTransfer.h"
#include "backup/execution/TaskThread.h"
#include "backup/execution/TaskThreadCompress.h"
#include "backup/execution/TaskThreadCrypt.h"
#include "backup/execution/TaskThreadStorage.h"
#include "common/Language.h"

#include <QFile>
#include <QFileInfo>

namespace {

QString Num(int64_t v) { return QString::number(v); }

} // namespace

// What a run logs about one index file; a synchronize run names the side.
struct TTaskRun::TIndexTexts
{
    // The %d of loaded and saved is filled with the storage's record count; each text is followed
    // by the key that goes to LangStr with it.
    QString loaded, loadedKey;
    QString notLoaded, notLoadedKey;
    TLogKind notLoadedKind;
    QString saved, savedKey;
    QString notSaved, notSavedKey;
};

// The braces fill the struct by position, so a field added or moved there has to be changed in all
// three lists. For a backup the forward argument is ignored.
TTaskRun::TIndexTexts TTaskRun::IndexTexts(bool synchronize, bool forward)
{
    if (!synchronize)
        return {QStringLiteral("Index file loaded (%d records)."),
                QStringLiteral("strTaskIndexLoaded"),
                QStringLiteral("Index file not found or can't be loaded."),
                QStringLiteral("strTaskIndexLoadFail"),
                lkInfo,
                QStringLiteral("Index file saved (%d records)."),
                QStringLiteral("strTaskIndexSaved"),
                QStringLiteral("Index file can't be saved."),
                QStringLiteral("strTaskIndexSaveFail")};
    if (forward)
        return {QStringLiteral("Index file loaded from source (%d records)."),
                QStringLiteral("strTaskSyncIndexSrcLoaded"),
                QStringLiteral("Index file not found or can't be loaded from source."),
                QStringLiteral("strTaskSyncIndexSrcLoadFail"),
                lkWarning,
                QStringLiteral("Index file saved to source (%d records)."),
                QStringLiteral("strTaskSyncIndexSrcSaved"),
                QStringLiteral("Index file can't be saved to source."),
                QStringLiteral("strTaskSyncIndexSrcSaveFail")};
    return {QStringLiteral("Index file loaded from destination (%d records)."),
            QStringLiteral("strTaskSyncIndexDstLoaded"),
            QStringLiteral("Index file not found or can't be loaded from destination."),
            QStringLiteral("strTaskSyncIndexDstLoadFail"),
            lkWarning,
            QStringLiteral("Index file saved to destination (%d records)."),
            QStringLiteral("strTaskSyncIndexDstSaved"),
            QStringLiteral("Index file can't be saved to destination."),
            QStringLiteral("strTaskSyncIndexDstSaveFail")};
}

// The worker creates this object in its own initializer list, before its storage, compressor and
// encryptor exist, so nothing may be asked of them here. Only references are kept; the worker,
// scanner and transfer must outlive the run.
TTaskRun::TTaskRun(TTaskThread &worker, TTreeScanner &scanner, TFileTransfer &transfer)
    : m_worker(worker)
    , m_scanner(scanner)
    , m_transfer(transfer)
    , m_beforeAfter(worker)
    , m_sourceCheck(worker)
{
}

void TTaskRun::Run(std::initializer_list<TStep> steps)
{
    // The first step runs whatever happened before it (a failed log-on included); a step that
    // terminates the run is the last one.
    bool first = true;
    for (const TStep step : steps) {
        // The flag is looked at between steps only, so a step that takes long has to look at it
        // itself, as the loop in ScanSources does.
        if (!first && m_worker.Terminated())
            return;
        first = false;
        (this->*step)();
    }
}

// Obsolete files are processed after the new ones are stored, and the index is saved after both
// but before the storage it goes through is closed.
void TTaskRun::Backup()
{
    const TTask &task = *m_worker.Task();
    m_synchronize = false;
    // With one archive the scan is given a list to fill and StoreListed packs it afterwards;
    // otherwise no list is passed.
    m_oneArchive = task.IsCompressed() && !task.CompressSeparate;
    Run({&TTaskRun::Before, &TTaskRun::OpenStorage, &TTaskRun::StartIndexLoad, &TTaskRun::StartCopying,
         &TTaskRun::CheckSourcesReadable, &TTaskRun::ScanSources, &TTaskRun::CheckSourcesHeld,
         &TTaskRun::StoreListed, &TTaskRun::ProcessObsoleteForward, &TTaskRun::SaveIndexes,
         &TTaskRun::CloseStorage, &TTaskRun::LogSummary});
}

// Both indexes are loaded before the first scan, not alongside it as in a backup. The way back to
// the source starts only after the forward pass has dealt with its obsolete files. One archive is
// ruled out whatever the task's compression settings say.
void TTaskRun::Synchronize()
{
    m_synchronize = true;
    m_oneArchive = false;
    Run({&TTaskRun::Before, &TTaskRun::OpenStorage, &TTaskRun::LoadIndexes, &TTaskRun::StartToDestination,
         &TTaskRun::CheckSourcesReadable, &TTaskRun::ScanSources, &TTaskRun::CheckSourcesHeld,
         &TTaskRun::ProcessObsoleteForward, &TTaskRun::StartToSource, &TTaskRun::ScanDestination,
         &TTaskRun::ProcessObsoleteBack, &TTaskRun::SaveIndexes, &TTaskRun::CloseStorage,
         &TTaskRun::LogSummary});
}

// ---------------------------------------------------------------- index files

void TTaskRun::LogIndexLoaded(bool ok, const TIndexTexts &texts, bool forward)
{
    // The record count is asked of the storage, so this may be called only once the load has
    // ended.
    if (ok)
        m_worker.Log(lkInfo, FormatMessage(LangStr(texts.loaded, texts.loadedKey),
                                           {Num(m_worker.Storage()->IndexCount(forward))}));
    else
        m_worker.Log(texts.notLoadedKind, LangStr(texts.notLoaded, texts.notLoadedKey));
}

void TTaskRun::SaveIndex(const TIndexTexts &texts, bool forward)
{
    // A failed save is logged as an error and not returned, so the storage is still closed and the
    // summary still written unless something else terminates the run.
    TCustomStorage &storage = *m_worker.Storage();
    if (storage.SaveIndex(m_worker.TempFolder(), forward))
        m_worker.Log(lkInfo,
                     FormatMessage(LangStr(texts.saved, texts.savedKey), {Num(storage.IndexCount(forward))}));
    else
        m_worker.Log(lkError, LangStr(texts.notSaved, texts.notSavedKey));
}

void TTaskRun::StartIndexLoad()
{
    if (!m_indexUsable)
        return;
    // The file is read while the scan starts; its outcome is logged in this place, and the
    // first file waits for it.
    TCustomStorage &storage = *m_worker.Storage();
    // Shared by both outcomes: called at once when the load can't be started, and later from the
    // deferred work when it could.
    auto loaded = [this](bool ok) {
        LogIndexLoaded(ok, IndexTexts(false, true), true);
        if (ok && m_oneArchive) // about as many files as last time
            m_sourceFiles.Reserve(m_worker.Storage()->IndexCount(true));
    };
    // Nothing is deferred in this case and the transfer is never told that an index is loading.
    if (!storage.StartLoadIndex(m_worker.TempFolder(), true)) {
        loaded(false);
        return;
    }
    m_transfer.SetIndexLoading(true);
    // This work runs after the step has returned. The lambda is copied in, and capturing the local
    // reference binds to the worker's storage object itself, so neither dangles.
    m_worker.Defer(
        [this, loaded, &storage] {
            // Cleared before the result is known, so a failed load clears it just as a good one
            // does.
            m_transfer.SetIndexLoading(false);
            loaded(storage.FinishLoadIndex());
        },
        [&storage] {
            // Done comes with a report because finishing the load logs a line.
            return storage.IndexLoadDone() ? TTaskThread::dsDoneWithReport : TTaskThread::dsUnderWay;
        });
}

void TTaskRun::LoadIndexes()
{
    if (!m_indexUsable)
        return;
    // The load runs while the arguments are evaluated, so the count logged inside the call is
    // already that of the loaded index.
    for (const bool forward : {true, false})
        LogIndexLoaded(m_worker.Storage()->LoadIndex(m_worker.TempFolder(), forward),
                       IndexTexts(true, forward), forward);
}

void TTaskRun::SaveIndexes()
{
    if (!m_indexUsable)
        return;
    // For a backup this is the only index; m_synchronize picks the texts.
    SaveIndex(IndexTexts(m_synchronize, true), true);
    // The source folder's own index would land on the empty mount point of a missing disk.
    if (m_synchronize && m_sourceReadable && m_sourceHeld)
        SaveIndex(IndexTexts(true, false), false);
}

// ---------------------------------------------------------------- steps

void TTaskRun::OpenStorage()
{
    m_worker.Storage()->Open();
    // Asked once the storage is open. The flag is false until then, so the index steps would do
    // nothing if they were moved ahead of this one.
    m_indexUsable = m_worker.Storage()->IndexFilesUsable();
}

void TTaskRun::CloseStorage()
{
    m_worker.Storage()->Close();
    // Before runs ahead of OpenStorage and After follows Close, so the pair encloses all use of
    // the storage.
    m_beforeAfter.After();
}

void TTaskRun::StartCopying()
{
    m_worker.SetProgress(LangStr(QStringLiteral("Copying"), QStringLiteral("strTaskProgressCopying")), 0);
    // Only one archive needs the list first; StoreListed logs the matching end line with the
    // totals.
    if (m_oneArchive)
        m_worker.Log(lkInfo, LangStr(QStringLiteral("Preparing file list..."),
                                     QStringLiteral("strTaskCompressPrepairList")));
}

void TTaskRun::StartToDestination()
{
    const QString toDest = LangStr(QStringLiteral("Synchronizing (source --> destination)"),
                                   QStringLiteral("strTaskProgressSynchonizingDst"));
    m_worker.Log(lkInfo, toDest);
    m_worker.SetProgress(toDest, 0);
}

void TTaskRun::StartToSource()
{
    const QString toSource = LangStr(QStringLiteral("Synchronizing (destination --> source)"),
                                     QStringLiteral("strTaskProgressSynchonizingSrc"));
    m_worker.Log(lkInfo, toSource);
    m_worker.SetProgress(toSource, m_destTotals.Bytes);
}

void TTaskRun::ScanSources()
{
    const TTask &task = *m_worker.Task();
    // Reset once and not in the loop, because one set of totals serves all source folders and is
    // what the summary shows.
    m_sourceTotals = {};
    const QString caption =
        LangStr(QStringLiteral("Reading Source Files"), QStringLiteral("strTaskProgressReadingSource"));
    // A synchronize task has exactly one source folder.
    const int count = m_synchronize ? 1 : task.SourceFolderCount();
    for (int i = 0; i < count && !m_worker.Terminated(); ++i)
        m_scanner.Scan({.folder = task.SourceFolderPath(i),
                        .side = TScanSide::Source,
                        .recurse = task.SourceIncludeSubfolders(i),
                        .filtersOn = true,
                        .caption = caption,
                        .list = m_oneArchive ? &m_sourceFiles : nullptr,
                        .totals = m_sourceTotals});
}

// With the source folder gone, copying the destination back would fill whatever now sits
// at its path (an empty mount point); that pass waits for the source to return.
void TTaskRun::ScanDestination()
{
    if (!m_sourceReadable || !m_sourceHeld)
        return;
    const TTask &task = *m_worker.Task();
    m_destTotals = {};
    // The way back follows the subfolder switch of the single source folder, so both directions
    // reach equally deep. No list is passed, since a synchronize run builds no archive.
    m_scanner.Scan({.folder = task.DestFolder(-1),
                    .side = TScanSide::Destination,
                    .recurse = task.SourceIncludeSubfolders(0),
                    .filtersOn = true,
                    .caption = LangStr(QStringLiteral("Reading Destination Files"),
                                       QStringLiteral("strBackupProgressReadingDestination")),
                    .totals = m_destTotals});
}

void TTaskRun::ProcessObsoleteForward() { m_worker.Storage()->ProcessObsolete(true); }

void TTaskRun::ProcessObsoleteBack()
{
    // Same condition as in ScanDestination: when that scan is skipped, this pass has nothing to go
    // by. Change the two together.
    if (m_sourceReadable && m_sourceHeld)
        m_worker.Storage()->ProcessObsolete(false);
}

void TTaskRun::StoreListed()
{
    if (m_oneArchive)
        m_worker.Log(lkInfo,
                     FormatMessage(LangStr(QStringLiteral("File list done (%d files, %d folders, %d bytes)!"),
                                           QStringLiteral("strTaskCompressPrepairListDone")),
                                   {Num(m_sourceTotals.Files), Num(m_sourceTotals.Folders),
                                    Num(int64_t(m_sourceTotals.Bytes))}));
    // Only files count: a scan that found 3 folders and 0 files gets the warning, and no archive
    // is made.
    if (m_sourceTotals.Files == 0)
        m_worker.Log(lkWarning,
                     LangStr(QStringLiteral("Source files list is empty (check \"Task Properties -> File "
                                            "Filters\" settings). Nothing to do!"),
                             QStringLiteral("strBackupSourceNoFiles")));
    else if (m_oneArchive)
        StoreOneArchive();
}

void TTaskRun::StoreOneArchive()
{
    TCustomStorage &storage = *m_worker.Storage();
    TCustomEncryptor *encryptor = m_worker.Encryptor();
    const QString temp = m_worker.TempFolder();
    // Only the name part of the archive's path is used, so "/x/a.zip" is built as "a.zip" in the
    // temporary folder. The folder path already ends with a slash.
    const QString archive = temp + QFileInfo(m_worker.Task()->ArchiveFileName()).fileName();
    // Lines logged so far go out before the compressor starts on what may be long work.
    m_worker.FlushLog();
    if (!m_worker.Compressor()->CompressList(m_sourceFiles.Paths(), archive)) {
        m_worker.Log(lkError, LangStr(QStringLiteral("Error compressing files!"),
                                      QStringLiteral("strTaskCompressError")));
    } else if (encryptor) {
        const QString encrypted =
            temp + QFileInfo(archive).fileName() + QLatin1Char('.') + encryptor->Extension();
        // The sources are touched only when encrypting and storing have both succeeded; if
        // encrypting fails, storing is not tried. The call is made for backup tasks too, as the
        // kind of task is not asked here.
        if (encryptor->Encrypt(archive, encrypted) && storage.StoreEncryptedArchive(encrypted))
            m_transfer.DeleteMovedSources(m_sourceFiles);
        // Removed whether or not it was stored, so the storage must be done with the file when it
        // returns.
        QFile::remove(encrypted);
    } else if (storage.StoreArchive(archive)) {
        m_transfer.DeleteMovedSources(m_sourceFiles);
    }
    // Reached on every path, a failed compression included. A file left behind would keep the
    // worker from removing its temporary folder, which goes only when empty.
    QFile::remove(archive);
}

void TTaskRun::LogSummary()
{
    // As the last step it also counts errors from saving the index and closing the storage. The
    // values follow the text's own order, folders before files, while StoreListed's line has files
    // first. The totals are those of the source scan only.
    m_worker.Log(lkInfo, FormatMessage(
                             LangStr(QStringLiteral("Log summary: %d folders; %d files, %d bytes, %d errors, "
                                                    "%d warnings."),
                                     QStringLiteral("strTaskTotals")),
                             {Num(m_sourceTotals.Folders), Num(m_sourceTotals.Files),
                              Num(int64_t(m_sourceTotals.Bytes)), Num(m_worker.ErrorCount()),
                              Num(m_worker.WarningCount())}));
}
