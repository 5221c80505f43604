#pragma once
// TTaskRun: the work of one run, as a list of steps.
//
// A backup (or move) and a synchronize run each have their list; the run stops between two
// steps once it is terminated, and nowhere else. The steps they share (the programs and the
// connection around the run, the storage's opening and closing, the source checks, the index
// files, obsolete processing and the summary) are written once.

#include "backup/execution/BeforeAfterRun.h"
#include "backup/execution/FilesList.h"
#include "backup/execution/SourceCheck.h"
#include "backup/execution/TreeScanner.h"

#include <initializer_list>

class TTaskThread;

class TTaskRun
{
public:
    TTaskRun(TTaskThread &worker, TTreeScanner &scanner, TFileTransfer &transfer);

    // Backup and move tasks.
    void Backup();
    void Synchronize();

    const TScanTotals &SourceTotals() const { return m_sourceTotals; }

private:
    using TStep = void (TTaskRun::*)();
    void Run(std::initializer_list<TStep> steps);

    // The index files this run keeps (one per side for a synchronize run), and their texts.
    struct TIndexTexts;
    static TIndexTexts IndexTexts(bool synchronize, bool forward);
    void LogIndexLoaded(bool ok, const TIndexTexts &texts, bool forward);
    void SaveIndex(const TIndexTexts &texts, bool forward);

    // Steps, in the order they run.
    void Before() { m_beforeAfter.Before(); }
    void OpenStorage();
    void StartIndexLoad();
    void LoadIndexes();
    void StartCopying();
    void StartToDestination();
    void CheckSourcesReadable() { m_sourceReadable = m_sourceCheck.Readable(); }
    void ScanSources();
    void CheckSourcesHeld() { m_sourceHeld = m_sourceCheck.Held(); }
    void StoreListed();
    void ProcessObsoleteForward();
    void StartToSource();
    void ScanDestination();
    void ProcessObsoleteBack();
    void SaveIndexes();
    void CloseStorage();
    void LogSummary();

    void StoreOneArchive();

    TTaskThread &m_worker;
    TTreeScanner &m_scanner;
    TFileTransfer &m_transfer;
    TBeforeAfterRun m_beforeAfter;
    TSourceCheck m_sourceCheck;
    TFilesList m_sourceFiles; // the archive's input: only for one archive
    TScanTotals m_sourceTotals;
    TScanTotals m_destTotals;
    bool m_synchronize = false;
    bool m_oneArchive = false; // every file goes into one archive
    bool m_indexUsable = false;
    bool m_sourceReadable = true;
    bool m_sourceHeld = true;
};
