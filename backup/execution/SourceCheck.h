#pragma once
// TSourceCheck: finds source folders that are not really there, before and after the scan.
//
// A source folder that is gone (an unmounted disk, a lost share) or cannot be listed must not
// make the destination look obsolete: the run reports it and leaves obsolete files alone.

class TTaskThread;

class TSourceCheck
{
public:
    explicit TSourceCheck(TTaskThread &worker)
        : m_worker(worker)
    {
    }

    // Before the scan: every source folder can be listed. False when one cannot.
    bool Readable();
    // After the scan, with the index read: no source folder is empty while the last run stored
    // files from it (a mount point left empty far more often than a folder a user emptied).
    // False when one is.
    bool Held();

private:
    TTaskThread &m_worker;
};
