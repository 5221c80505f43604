#pragma once
// TIndexFileHome: where a storage keeps the index files of a run (see TStorageIndex). The side
// is `forward`: true for the destination, false for the source.

#include <QString>

class TIndexFileHome
{
public:
    virtual ~TIndexFileHome() = default;

    // `path` comes in as the place the index bookkeeping suggests (in the run's temporary
    // folder) and leaves as the local file to read (LocateIndexFile) or the place the index
    // goes (LocateIndexTarget).
    virtual bool LocateIndexFile(const QString &name, QString &path, bool forward) = 0;
    virtual bool LocateIndexTarget(const QString &name, QString &path, bool forward) = 0;
    // Puts the written temporary index in its place and removes the temporary file.
    virtual bool StoreIndexFile(const QString &tempIndexFile, bool forward) = 0;
    virtual bool DeleteIndexFile(bool forward) = 0;
};
