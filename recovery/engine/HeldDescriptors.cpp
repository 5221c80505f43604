/*
 * Keeps duplicates of open descriptors in a process-wide map under a drive name and serves later
 * opens of that name from them. Callers get a fresh duplicate that they close themselves, while a
 * name that is not in the map is opened by path. For libtsk, openTskImage wraps such a duplicate
 * in an image record whose callbacks read from it and finally close it. DriveAddDescriptor is the
 * exported entry that fills the map and lists the drive in the engine's state.
 */
#include "recovery/engine/HeldDescriptors.h"

#include "recovery/engine/Engine.h"
#include "recovery/engine/Text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <map>
#include <mutex>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

namespace {

struct Held
{
    // Guards fds, which owns the descriptors stored in it.
    std::mutex mutex;
    std::map<std::string, int> fds;
};

Held &held()
{
    static Held h;
    return h;
}

// -1 when name is not held; otherwise a new duplicate (or -1 with errno when dup fails).
int duplicateHeld(const std::string &name, bool *found)
{
    // The lock covers the duplication too, so that the descriptor found cannot be closed by a
    // replacement or a release before fcntl copies it.
    std::lock_guard lock(held().mutex);
    auto it = held().fds.find(name);
    *found = it != held().fds.end();
    return *found ? ::fcntl(it->second, F_DUPFD_CLOEXEC, 0) : -1;
}

int64_t sizeOfDescriptor(int fd)
{
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0)
        return -1;
    // st_size gives the length of a regular file only; a block device has to be asked through
    // BLKGETSIZE64.
    if (S_ISREG(st.st_mode))
        return st.st_size;
    uint64_t bytes = 0;
    if (S_ISBLK(st.st_mode) && ::ioctl(fd, BLKGETSIZE64, &bytes) == 0)
        return int64_t(bytes);
    return -1;
}

// A libtsk raw image over a descriptor of ours; libtsk requires its record to come first.
struct DescriptorImage
{
    TSK_IMG_INFO info;
    int fd;
};

ssize_t readImage(TSK_IMG_INFO *img, TSK_OFF_T off, char *buf, size_t len)
{
    const int fd = reinterpret_cast<DescriptorImage *>(img)->fd;
    size_t done = 0;
    while (done < len) {
        // Duplicates of one descriptor share a file position; pread takes its own offset, so
        // readers do not disturb one another.
        const ssize_t n = ::pread(fd, buf + done, len - done, off_t(off) + off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // An error after some bytes gives a short count; the error is reported only when
            // nothing was read.
            if (done > 0)
                break;
            tsk_error_reset();
            tsk_error_set_errno(TSK_ERR_IMG_READ);
            tsk_error_set_errstr("read at %lld: %s", static_cast<long long>(off), std::strerror(errno));
            return -1;
        }
        if (n == 0)
            break;
        done += size_t(n);
    }
    return ssize_t(done);
}

// Ends the life of both the descriptor and the record allocated in openTskImage, so neither may be
// released elsewhere once the image is open.
void closeImage(TSK_IMG_INFO *img)
{
    auto *self = reinterpret_cast<DescriptorImage *>(img);
    ::close(self->fd);
    delete self;
}

void statImage(TSK_IMG_INFO *, FILE *) {}

} // namespace

bool holdDescriptor(const std::string &name, int fd)
{
    struct stat st
    {
    };
    if (fd < 0) {
        errno = EBADF;
        return false;
    }
    if (::fstat(fd, &st) != 0)
        return false;
    if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) {
        errno = EINVAL;
        return false;
    }
    // The caller keeps its own fd and may close it; the map gets this separate duplicate.
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0)
        return false;
    std::lock_guard lock(held().mutex);
    auto [it, added] = held().fds.emplace(name, own);
    if (!added) {
        ::close(it->second);
        it->second = own;
    }
    return true;
}

void releaseDescriptors()
{
    std::lock_guard lock(held().mutex);
    for (auto &entry : held().fds)
        ::close(entry.second);
    held().fds.clear();
}

bool isHeld(const std::string &name)
{
    std::lock_guard lock(held().mutex);
    return held().fds.count(name) != 0;
}

int openForReading(const std::string &path)
{
    bool found = false;
    const int fd = duplicateHeld(path, &found);
    // A held name whose duplication failed returns -1 here and does not fall back to opening the
    // path.
    return found ? fd : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

int64_t sizeOfDrive(const std::string &path)
{
    const int fd = openForReading(path);
    if (fd < 0) {
        // A regular file that cannot be opened can still tell its size through stat.
        struct stat st
        {
        };
        return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? int64_t(st.st_size) : -1;
    }
    const int64_t size = sizeOfDescriptor(fd);
    ::close(fd);
    return size;
}

bool isBlockDevice(const std::string &path)
{
    bool found = false;
    const int fd = duplicateHeld(path, &found);
    struct stat st
    {
    };
    const bool ok = found ? fd >= 0 && ::fstat(fd, &st) == 0 : ::stat(path.c_str(), &st) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok && S_ISBLK(st.st_mode);
}

TskImg openTskImage(const std::string &path)
{
    bool found = false;
    const int fd = duplicateHeld(path, &found);
    if (!found) {
        const char *names[1] = {path.c_str()};
        return TskImg(tsk_img_open_utf8(1, names, TSK_IMG_TYPE_RAW, 0));
    }
    const int64_t size = fd < 0 ? -1 : sizeOfDescriptor(fd);
    if (size < 0) {
        if (fd >= 0)
            ::close(fd);
        return nullptr;
    }
    auto *image = new DescriptorImage{};
    image->fd = fd;
    TSK_IMG_INFO *info = tsk_img_open_external(image, size, 512, readImage, closeImage, statImage);
    // When no image comes back, the descriptor and the record still belong to this function.
    if (!info) {
        ::close(fd);
        delete image;
    }
    return TskImg(info);
}

} // namespace engine

// Returns 1 on success and 0 with the last error set. Without a name the drive is called after its
// descriptor, so fd 7 becomes /proc/self/fd/7.
extern "C" int32_t DriveAddDescriptor(int32_t fd, const wchar_t *name)
{
    using namespace engine;
    const std::string drive = name && name[0] ? wideToUtf8(name) : "/proc/self/fd/" + std::to_string(fd);
    if (!holdDescriptor(drive, fd)) {
        setLastError("Cannot read " + drive + " through the descriptor given: " + std::strerror(errno));
        return 0;
    }
    std::lock_guard lock(state().mutex);
    auto &images = state().images;
    // Adding a name again replaces its descriptor but leaves a single entry in the list.
    if (std::find(images.begin(), images.end(), drive) == images.end())
        images.push_back(drive);
    return 1;
}
