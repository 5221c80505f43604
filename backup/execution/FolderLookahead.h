#pragma once
// TFolderLookahead: lists the folders a scan is about to enter, on a thread of its own, while
// the runner still works on the files before them.
//
// A listing holds what the runner's scan needs of each entry: its name, whether it is a folder
// and its status (with its creation time and inode flags), and, when the runner names a target folder, the
// status of the entry of the same name there (what a plain copy would replace). Listings are made in the
// order the runner said it will take them, and at most a few thousand entries ahead, so a listing is never
// much older than one the runner would have made itself. A folder nobody expected is listed on the spot by
// the caller.
//
// Nothing here changes a file: the look-ahead only reads folders and file status.

#include <QHash>
#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <vector>

// What a scan uses of a file's status: a listing holds one or two per entry, ahead of the
// scan, so it keeps these rather than the whole struct stat (a sixth of its size).
struct TListedStatus
{
    mode_t mode = 0;
    int64_t size = 0;
    struct timespec mtime = {};
    struct timespec atime = {};

    static TListedStatus Of(const struct stat &st)
    {
        return TListedStatus{st.st_mode, int64_t(st.st_size), st.st_mtim, st.st_atim};
    }
};

struct TListedEntry
{
    QString name;
    bool isDir = false;
    bool hasBirth = false;
    // Compressed and encrypted (platform::FileAttribute bits); archive and system too when the
    // listing was asked for DOS attributes and the file system keeps them (files only).
    uint32_t attributes = 0;
    TListedStatus st;           // links followed
    struct timespec birth = {}; // the creation time, where the file system keeps one
    // The entry of the same name in the target folder: -1 when not looked at, 0 when
    // `targetSt` holds its status, else the error of the look.
    int targetError = -1;
    TListedStatus targetSt;
};

struct TFolderListing
{
    int error = 0; // the system error when the folder could not be opened
    // Files and real folders (no links to folders, devices or copies in progress), by name.
    std::vector<TListedEntry> entries;
    QString targetFolder;       // the target folder asked for; empty when targets were not looked up
    bool dosAttributes = false; // as asked for
};

class TFolderLookahead
{
public:
    struct Request
    {
        QString folder;
        QString targetFolder; // empty: no target look-ups
        // Read the DOS attributes of the entries where the file system keeps them (costs
        // calls per entry there: only for filters that look at them).
        bool dosAttributes = false;
    };

    TFolderLookahead();
    ~TFolderLookahead();
    TFolderLookahead(const TFolderLookahead &) = delete;
    TFolderLookahead &operator=(const TFolderLookahead &) = delete;

    // Folders the caller takes next, in that order, before anything it expected earlier.
    void Expect(std::vector<Request> folders);
    // The listing of `request.folder`: the one made ahead, or one made now.
    TFolderListing Take(const Request &request);

    // Lists a folder on the calling thread.
    static TFolderListing List(const Request &request);

private:
    void Run(int helper);
    bool Busy(const QString &folder) const;

    std::mutex m_mutex;
    std::condition_variable m_work;  // the helper waits for requests and room
    std::condition_variable m_ready; // the caller waits for the listing being made
    std::deque<Request> m_queue;     // front: the next folder to list
    QHash<QString, TFolderListing> m_done;
    size_t m_doneEntries = 0;
    std::vector<QString> m_busy; // the folders being listed now, one a helper
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};
