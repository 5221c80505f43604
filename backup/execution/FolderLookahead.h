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

#include "backup/execution/FolderListing.h"

#include <QHash>
#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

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
