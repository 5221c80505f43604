#pragma once
// TFileTransfer: hands each file and folder the scan accepts to the run's storage.
//
// A file is stored as it is, or compressed and/or encrypted first; a compressed or encrypted
// copy that the index shows unchanged is skipped, and a stored one is recorded there. A move
// deletes each source file once it is stored.

#include <QString>

class TFilesList;
class TTaskThread;

class TFileTransfer
{
public:
    explicit TFileTransfer(TTaskThread &worker)
        : m_worker(worker)
    {
    }

    // `forward`: from the source to the destination (a synchronize task also goes back).
    void ProcessFolder(const QString &subpath, bool forward);
    void ProcessFile(const QString &file, bool forward);
    // The first file waits for the index being read meanwhile.
    void SetIndexLoading(bool loading) { m_indexLoading = loading; }
    // After a move stored in one archive: deletes the listed source files.
    void DeleteMovedSources(const TFilesList &files);

private:
    void Store(const QString &file, bool forward);
    bool DeleteMovedSource(const QString &file);

    TTaskThread &m_worker;
    bool m_indexLoading = false;
};
