/*
 * Writes a copy under no name or a temporary one and gives it the target's name only once
 * complete. Create tries an unnamed file first and falls back to a named, locked one; the caller
 * writes through Fd, then Publish links or renames it into place. Discard, which the destructor
 * also runs, drops what was not published. InProgress and RemoveStale probe the lock taken in
 * CreateNamed to tell a live writer's file from a leftover.
 */
#include "backup/execution/PartialFile.h"

#include <QRandomGenerator>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char Prefix[] = ".bh~";
constexpr char Suffix[] = ".tmp";
constexpr size_t PrefixLength = sizeof(Prefix) - 1;
constexpr size_t SuffixLength = sizeof(Suffix) - 1;
constexpr size_t HexDigits = 16;
// 4 + 16 + 4 = 24 characters, without the arrays' terminating zeros.
constexpr size_t NameLength = PrefixLength + HexDigits + SuffixLength;

QByteArray folderOf(const QByteArray &path)
{
    // "a/b" gives "a", "/b" gives "/" and a bare "b" gives ".".
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

// Errors that call for a named file instead. A kernel that does not know O_TMPFILE sees a
// directory opened for writing and answers EISDIR. Other errors, such as a full disk, end Create
// at once.
bool anonymousRefused(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// A file just made by a writer that has not taken its lock yet looks stale for a moment.
bool youngAndEmpty(int fd)
{
    struct stat st;
    // A failed fstat counts as young too, so a file that cannot be examined is left alone.
    return ::fstat(fd, &st) != 0 || (st.st_size == 0 && std::time(nullptr) - st.st_mtim.tv_sec < 60);
}

} // namespace

TPartialFile::~TPartialFile() { Discard(); }

bool TPartialFile::Create(const QByteArray &target, mode_t mode, bool namedOnly)
{
    Discard();
    const QByteArray folder = folderOf(target);
    if (!namedOnly) {
        m_fd.reset(::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
        if (m_fd.get() >= 0)
            return true;
        if (!anonymousRefused(errno))
            return false;
    }
    RemoveStaleOnce(folder);
    return CreateNamed(folder, mode);
}

bool TPartialFile::CreateNamed(const QByteArray &folder, mode_t mode)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray path = TemporaryPath(folder);
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        m_fd.reset(fd);
        m_tempPath = path;
        // Held until the file is renamed or removed: it tells a live copy from a crash's.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno != ENOLCK && errno != EOPNOTSUPP) {
            // Discard's own system calls may overwrite errno, which the caller reads for the
            // reason.
            const int e = errno;
            Discard();
            errno = e;
            return false;
        }
        return true;
    }
    errno = EEXIST;
    return false;
}

QByteArray TPartialFile::TemporaryPath(const QByteArray &folder)
{
    // Padded with zeros, so 0x1f becomes 000000000000001f: IsTemporaryName accepts exactly 16
    // digits.
    const quint64 r = QRandomGenerator::global()->generate64();
    QByteArray name = Prefix + QByteArray::number(r, 16).rightJustified(HexDigits, '0') + Suffix;
    if (folder.endsWith('/'))
        return folder + name;
    return folder + '/' + name;
}

bool TPartialFile::Publish(const QByteArray &target, bool targetAbsent)
{
    if (Anonymous()) {
        if (!LinkAnonymous(target, targetAbsent)) {
            const int e = errno;
            Discard();
            errno = e;
            return false;
        }
    } else if (::rename(m_tempPath.constData(), target.constData()) != 0) {
        const int e = errno;
        Discard();
        errno = e;
        return false;
    }
    // The temporary name is gone after the rename, so a later Discard must find nothing to unlink.
    m_tempPath.clear();
    // A delayed write error can surface only at close, so its result counts.
    if (::close(m_fd.release()) != 0)
        return false;
    return true;
}

bool TPartialFile::LinkAnonymous(const QByteArray &target, bool targetAbsent)
{
    // The /proc entry is a link to the open file; AT_SYMLINK_FOLLOW makes linkat name that file
    // and not the entry itself.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd.get());
    auto link = [&](const QByteArray &to) {
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, to.constData(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        // Without /proc, only a process allowed to find any file links by descriptor.
        return errno == ENOENT && ::linkat(m_fd.get(), "", AT_FDCWD, to.constData(), AT_EMPTY_PATH) == 0;
    };
    // A new target takes the file's first name; an existing one is replaced in one rename.
    if (targetAbsent && link(target))
        return true;
    // EEXIST means something took the name since the caller looked. linkat never replaces an
    // existing name, so this case goes on to the temporary link and rename below.
    if (targetAbsent && errno != EEXIST)
        return false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray temp = TemporaryPath(folderOf(target));
        if (!link(temp)) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        if (::rename(temp.constData(), target.constData()) == 0)
            return true;
        const int e = errno;
        ::unlink(temp.constData());
        errno = e;
        return false;
    }
    errno = EEXIST;
    return false;
}

void TPartialFile::Discard()
{
    if (!m_tempPath.isEmpty())
        ::unlink(m_tempPath.constData());
    m_tempPath.clear();
    m_fd.reset();
}

bool TPartialFile::IsTemporaryName(const char *name, size_t length)
{
    if (length != NameLength || std::memcmp(name, Prefix, PrefixLength) != 0
        || std::memcmp(name + NameLength - SuffixLength, Suffix, SuffixLength) != 0)
        return false;
    // strchr also finds the terminating zero of the digit string, hence the separate test for a
    // zero byte. Uppercase digits are refused.
    for (size_t i = PrefixLength; i < PrefixLength + HexDigits; ++i)
        if (!std::strchr("0123456789abcdef", name[i]) || name[i] == 0)
            return false;
    return true;
}

bool TPartialFile::InProgress(int dirFd, const char *name)
{
    // O_NONBLOCK keeps the open from hanging on a FIFO of that name, and O_NOFOLLOW refuses a
    // symbolic link.
    const TUniqueFd fd(::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0)
        return false;
    // A shared lock conflicts with the writer's exclusive one but not with other callers probing
    // the same file.
    if (::flock(fd.get(), LOCK_SH | LOCK_NB) != 0)
        return errno == EWOULDBLOCK;
    return youngAndEmpty(fd.get());
}

int TPartialFile::RemoveStale(const QByteArray &folder)
{
    const int dfd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = dfd >= 0 ? ::fdopendir(dfd) : nullptr;
    if (!dir) {
        // On success the DIR owns dfd and closedir closes it; only a failed fdopendir leaves it to
        // be closed here.
        if (dfd >= 0)
            ::close(dfd);
        return 0;
    }
    int removed = 0;
    while (struct dirent *de = ::readdir(dir)) {
        if (!IsTemporaryName(de->d_name, std::strlen(de->d_name)))
            continue;
        const TUniqueFd fd(::openat(dfd, de->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        // Removed while its lock is held here, so no writer can be starting on it meanwhile.
        if (fd.get() >= 0 && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0 && !youngAndEmpty(fd.get())
            && ::unlinkat(dfd, de->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

void TPartialFile::RemoveStaleOnce(const QByteArray &folder)
{
    static std::mutex mutex;
    static QSet<QByteArray> done;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (done.contains(folder))
            return;
        // Marked before the sweep, so the mutex is not held during disk work and other threads go
        // on without waiting for it.
        done.insert(folder);
    }
    RemoveStale(folder);
}
