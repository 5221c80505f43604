/*
 * Watches folders through one inotify descriptor and emits changed() for the kinds of change asked
 * for. inotify does not descend into subfolders, so addTree() gives each folder its own watch and
 * readEvents() adds more as folders appear. m_paths maps watch descriptors back to folders and
 * must follow the kernel's own list. When the event loop finds the descriptor readable,
 * readEvents() drains it completely.
 */
#include "platform/FolderWatcher.h"
#include "platform/FileNameCodec.h"

#include <QDirIterator>
#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

namespace platform {

FolderWatcher::FolderWatcher(uint32_t kinds, QObject *parent)
    : QObject(parent)
    , m_kinds(kinds)
{
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        if (errno == EMFILE)
            m_limitReached = true;
        return;
    }
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { readEvents(true); });
}

FolderWatcher::~FolderWatcher()
{
    // The notifier goes first, so that it never monitors a closed descriptor.
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

uint32_t FolderWatcher::mask() const
{
    // Creations are always needed: a new subfolder of a tree gets its own watch.
    uint32_t m = IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
    if (m_kinds & (FileName | FolderName))
        m |= IN_DELETE | IN_MOVED_FROM;
    if (m_kinds & (Attributes | Security))
        m |= IN_ATTRIB;
    if (m_kinds & Size)
        m |= IN_MODIFY;
    if (m_kinds & LastWrite)
        m |= IN_MODIFY | IN_CLOSE_WRITE;
    return m;
}

bool FolderWatcher::addOne(const QString &folder, bool subtree)
{
    if (m_fd < 0 || m_limitReached)
        return false;
    const int wd = ::inotify_add_watch(m_fd, encodeFileName(folder).constData(), mask());
    if (wd < 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        // ENOSPC means the user's inotify watches are used up. The flag then turns later calls
        // away before they reach the system.
        if (errno == ENOSPC) {
            m_limitReached = true;
            emit watchLimitReached(folder);
        }
        return false;
    }
    // Events carry only the descriptor, so the path is kept here. Watching the same folder again
    // yields the same descriptor and renews its entry.
    m_paths.insert(wd, Watch{folder, subtree});
    return true;
}

void FolderWatcher::addTree(const QString &folder)
{
    // The watch is set before the listing, so a subfolder created meanwhile raises an event
    // instead of being missed.
    if (!addOne(folder, true))
        return;
    QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext() && !m_limitReached)
        addOne(it.next(), true);
}

bool FolderWatcher::addFolder(const QString &folder, bool subtree)
{
    QString f = folder;
    // Event paths are built by adding "/" and a name, so trailing slashes are removed; "/" alone
    // stays.
    while (f.size() > 1 && f.endsWith(QLatin1Char('/')))
        f.chop(1);
    const int before = watchCount();
    if (subtree)
        addTree(f);
    else
        addOne(f, false);
    // For a tree, true means that at least one watch was added, not that every subfolder has one.
    return watchCount() > before;
}

// Pending events are still processed, only not reported: new subfolders get watches and ended
// watches leave the map.
void FolderWatcher::discardPending() { readEvents(false); }

void FolderWatcher::readEvents(bool report)
{
    alignas(inotify_event) char buf[16384];
    for (;;) {
        const ssize_t n = ::read(m_fd, buf, sizeof buf);
        // The descriptor is non-blocking, so an empty queue ends the loop here with an error
        // instead of stalling the thread.
        if (n <= 0)
            return;
        for (ssize_t off = 0; off < n;) {
            const auto *ev = reinterpret_cast<const inotify_event *>(buf + off);
            // The length includes the padding after the name. Advancing now keeps the `continue`
            // statements below from repeating an event.
            off += ssize_t(sizeof(inotify_event) + ev->len);
            // The kernel has ended this watch, for instance because its folder was deleted, so its
            // descriptor must no longer lead to a path.
            if (ev->mask & IN_IGNORED) {
                m_paths.remove(ev->wd);
                continue;
            }
            const auto w = m_paths.constFind(ev->wd);
            if (w == m_paths.constEnd())
                continue;
            // A copy, because addTree() below inserts into m_paths and may invalidate the
            // iterator.
            const Watch watch = *w;
            // An event about the watched folder itself has no name, so the folder's own path is
            // used.
            const QString path =
                ev->len ? watch.path + QLatin1Char('/') + decodeFileName(QByteArray(ev->name)) : watch.path;
            const bool isDir = ev->mask & IN_ISDIR;
            uint32_t kind = 0;
            if (isDir && watch.subtree && (ev->mask & (IN_CREATE | IN_MOVED_TO))) {
                addTree(path);
                // Files made in the new folder before its watch existed were not seen: count
                // them as changes of their own.
                if (QDirIterator(path, QDir::Files | QDir::Hidden | QDir::System,
                                 QDirIterator::Subdirectories)
                        .hasNext())
                    kind |= FileName | Size | LastWrite;
            }
            // Adds to the bits set above: a folder moved in with files counts as FolderName,
            // FileName, Size and LastWrite, so a watcher asking only for FileName hears of it.
            if (ev->mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO))
                kind |= isDir ? FolderName : FileName;
            else if (ev->mask & IN_ATTRIB)
                kind = Attributes | Security;
            else if (ev->mask & IN_MODIFY)
                kind = Size | LastWrite;
            else if (ev->mask & IN_CLOSE_WRITE)
                kind = LastWrite;
            // The filter is needed because creations are requested whatever the kinds. Events that
            // match no branch, such as IN_MOVE_SELF, keep kind 0 and are not reported.
            if (report && (kind & m_kinds)) {
                // The loop uses m_paths and m_fd again after the signal, so it must notice when a
                // receiver has deleted this object.
                const QPointer<FolderWatcher> self(this);
                emit changed(path);
                if (!self) // a receiver rebuilt its watchers
                    return;
            }
        }
    }
}

} // namespace platform
