#pragma once
// Changes in folders through inotify: each root folder alone or with its whole tree below it.
// New subfolders of a watched tree are watched as they appear and dropped when they go. The
// watcher reads its events on the event loop of the thread that owns it.

#include <QHash>
#include <QObject>
#include <QString>

#include <cstdint>

class QSocketNotifier;

namespace platform {

class FolderWatcher : public QObject
{
    Q_OBJECT
public:
    // The kinds of change a caller can ask for.
    enum Kind : uint32_t {
        FileName = 0x01,   // a file made, removed or renamed
        FolderName = 0x02, // a folder made, removed or renamed
        Attributes = 0x04, // permissions, ownership, times set by hand
        Size = 0x08,       // contents written
        LastWrite = 0x10,  // contents written and closed
        Security = 0x20,   // permissions and ownership
    };

    explicit FolderWatcher(uint32_t kinds, QObject *parent = nullptr);
    ~FolderWatcher() override;

    // Watches `folder` (and every folder below it when `subtree`). False when the folder cannot
    // be watched; errorString says why. Reaching the kernel's limit of watches ends the walk
    // with limitReached() true.
    bool addFolder(const QString &folder, bool subtree);
    int watchCount() const { return int(m_paths.size()); }
    bool limitReached() const { return m_limitReached; }
    QString errorString() const { return m_error; }

    // Reads and drops every event that has arrived so far (changes the caller made itself).
    void discardPending();

signals:
    // One change of a selected kind; `path` is the changed entry.
    void changed(const QString &path);
    // The kernel's watch limit (fs.inotify.max_user_watches) stopped watching a folder.
    void watchLimitReached(const QString &folder);

private:
    struct Watch
    {
        QString path;
        bool subtree = false;
    };
    void readEvents(bool report);
    bool addOne(const QString &folder, bool subtree);
    void addTree(const QString &folder);
    uint32_t mask() const;

    uint32_t m_kinds;
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QHash<int, Watch> m_paths;
    bool m_limitReached = false;
    QString m_error;
};

} // namespace platform
