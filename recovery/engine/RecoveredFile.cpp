/*
 * Writes a file under no name, or a temporary one, in the target's folder and gives it the
 * target's name at the end. Create opens it, the caller writes through Fd, and Publish links or
 * renames it and closes it. An empty m_tempPath selects linking, and Discard returns the object to
 * its empty state.
 */
#include "recovery/engine/RecoveredFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace {

// "/a/b" gives "/a", "/a" gives "/" and a bare "a" gives ".".
std::string folderOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".")
           : slash == 0               ? std::string("/")
                                      : path.substr(0, slash);
}

std::string temporaryPath(const std::string &target)
{
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char name[32];
    std::snprintf(name, sizeof name, ".bh~%016llx.tmp", static_cast<unsigned long long>(random()));
    return folderOf(target) + "/" + name;
}

} // namespace

TRecoveredFile::~TRecoveredFile() { Discard(); }

bool TRecoveredFile::Create(const std::string &target, unsigned mode)
{
    Discard();
    m_fd = ::open(folderOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (m_fd >= 0)
        return true;
    // These errors can mean that O_TMPFILE is not supported here, so a named file is tried; others
    // are final.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temp = temporaryPath(target);
        m_fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (m_fd >= 0) {
            m_tempPath = temp;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool TRecoveredFile::Publish(const std::string &target, bool &closed)
{
    closed = true;
    const bool placed = m_tempPath.empty() ? Link(target) : ::rename(m_tempPath.c_str(), target.c_str()) == 0;
    // Saved because close and the unlink in Discard may change errno.
    const int e = errno;
    // The temporary name no longer exists after the rename, so Discard must not unlink it.
    if (placed)
        m_tempPath.clear();
    closed = ::close(m_fd) == 0;
    m_fd = -1;
    Discard();
    errno = e;
    return placed;
}

bool TRecoveredFile::Link(const std::string &target)
{
    const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    if (errno != EEXIST)
        return false;
    // linkat does not replace an existing name, so the file is linked under a temporary name and
    // renamed over the target.
    const std::string temp = temporaryPath(target);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) != 0)
        return false;
    if (::rename(temp.c_str(), target.c_str()) == 0)
        return true;
    const int e = errno;
    ::unlink(temp.c_str());
    errno = e;
    return false;
}

void TRecoveredFile::Discard()
{
    if (!m_tempPath.empty())
        ::unlink(m_tempPath.c_str());
    m_tempPath.clear();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}
