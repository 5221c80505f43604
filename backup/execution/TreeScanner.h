#pragma once
// TTreeScanner: walks a folder tree for a run and hands each file and folder the task's
// filters accept to the file transfer, as it goes.
//
// Folders the scan will enter are listed ahead on a thread of their own while the files before
// them are handled. A folder that cannot be listed marks the source unreadable, so that
// obsolete processing leaves the destination alone.

#include "backup/execution/FolderLookahead.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <sys/stat.h>
#include <vector>

class TFileTransfer;
class TFilesList;
class TTaskThread;

struct TScanTotals
{
    uint64_t Bytes = 0;
    int32_t Files = 0;
    int32_t Folders = 0;
};

// Which way the files of a scan travel.
enum class TScanSide {
    Source,     // source to destination
    Destination // destination back to source (the second pass of a synchronize task)
};

struct TScanRequest
{
    QString folder; // ends with a slash
    TScanSide side = TScanSide::Source;
    bool recurse = true;
    bool filtersOn = true;
    QString caption; // the progress caption, followed by each file's folder and name
    // Gets every accepted file (and folder, when empty folders are kept); none when nothing
    // reads the list afterwards (a scan hands each file on as it goes).
    TFilesList *list = nullptr;
    TScanTotals &totals;
};

class TTreeScanner
{
public:
    TTreeScanner(TTaskThread &worker, TFileTransfer &transfer)
        : m_worker(worker)
        , m_transfer(transfer)
    {
    }

    void Scan(const TScanRequest &request);

    // The listing's own stat of the file being handed to the storage, so that it is not taken
    // again by path; nullptr for any other path (or outside the scan).
    const TListedStatus *ScannedStat(const QString &path) const
    {
        return m_scannedPath && *m_scannedPath == path ? &m_scannedStatus : nullptr;
    }
    // The look-ahead's status of `target` when it is the plain copy target of the file being
    // handed to the storage (`error` set, nullptr when there is none); given out once per file.
    const TListedStatus *LookaheadTarget(const QString &target, int &error, bool diskSpanned);

private:
    // What the scan of one folder works with.
    struct TFolderScan
    {
        const TScanRequest &request;
        const QString &folder;
        TFolderListing &listing; // its entries are let go as the files are handled
        QString prefix;          // of the progress caption
        QString indexName;       // the task's own index file, never stored
        double now;              // for the filters' age rules
    };

    bool ScanFolder(const TScanRequest &request, const QString &folder, int depth);
    bool Listed(const TScanRequest &request, const QString &folder, int depth, TFolderListing &listing);
    // A subfolder the scan lists, and enters unless the filters leave it out.
    struct TSubfolder
    {
        QString name;
        bool enter = false;
    };
    // The subfolders the scan lists, in order (the task's archive folders are left out); the
    // look-ahead is told of those it enters.
    std::vector<TSubfolder> PlanSubfolders(const TFolderScan &scan);
    bool ScanFiles(const TFolderScan &scan);
    void HandFile(const TFolderScan &scan, const TListedEntry &entry, const QString &name,
                  const QString &full);
    bool ScanSubfolders(const TFolderScan &scan, const std::vector<TSubfolder> &subfolders, int depth);
    bool Accepted(const TFolderScan &scan, const TListedEntry &entry, const QString &name) const;
    TFolderLookahead::Request LookaheadRequest(const QString &folder, const TScanRequest &request) const;

    TTaskThread &m_worker;
    TFileTransfer &m_transfer;
    bool m_skipCopies = false;                     // the filters leave the task's own copies out
    bool m_dosAttributes = false;                  // the scan's filters look at attributes
    std::unique_ptr<TFolderLookahead> m_lookahead; // during a scan that enters folders

    const QString *m_scannedPath = nullptr;
    const TListedEntry *m_scannedEntry = nullptr;
    const QString *m_scannedName = nullptr;
    TListedStatus m_scannedStatus; // of m_scannedEntry
    const QString *m_scannedTargetFolder = nullptr;
    TListedStatus m_targetStatus; // the last given out by LookaheadTarget
};
