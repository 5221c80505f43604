/*
 * Picks the place where a file system keeps DOS attributes from its statfs magic number, then
 * reads the bits or clears the archive bit through the matching interface. The store is found once
 * by the caller for readDosAttributes(), while clearArchiveAttribute() finds it itself from the
 * descriptor. The extended attribute holds its value big-endian, so it is converted on the way in
 * and out; the FAT ioctls use host order.
 */
#include "platform/DosAttributes.h"

#include "platform/FileAttributes.h"

#include <cerrno>
#include <endian.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr const char *NtfsAttributeName = "system.ntfs_attrib_be";
constexpr long FuseMagic = 0x65735546;
constexpr long Ntfs3Magic = 0x7366746e;

DosAttributeStore storeOf(const struct statfs &fs, int fd, const char *path)
{
    switch (fs.f_type) {
    case MSDOS_SUPER_MAGIC: return DosAttributeStore::Fat;
    case Ntfs3Magic: return DosAttributeStore::NtfsXattr;
    case FuseMagic: {
        // A user-space file system: NTFS when it answers for the attribute.
        uint32_t value = 0;
        // The open descriptor is preferred; the path serves only when there is none. An answer of
        // any size but four bytes counts as no attribute.
        const ssize_t n = fd >= 0 ? ::fgetxattr(fd, NtfsAttributeName, &value, sizeof value)
                                  : ::getxattr(path, NtfsAttributeName, &value, sizeof value);
        return n == ssize_t(sizeof value) ? DosAttributeStore::NtfsXattr : DosAttributeStore::None;
    }
    default: return DosAttributeStore::None;
    }
}

} // namespace

DosAttributeStore dosAttributeStoreOf(int fd)
{
    struct statfs fs;
    // A failed query gives None, the same answer as a file system without DOS attributes.
    return ::fstatfs(fd, &fs) == 0 ? storeOf(fs, fd, nullptr) : DosAttributeStore::None;
}

DosAttributeStore dosAttributeStoreOf(const char *path)
{
    struct statfs fs;
    return ::statfs(path, &fs) == 0 ? storeOf(fs, -1, path) : DosAttributeStore::None;
}

bool readDosAttributes(DosAttributeStore store, const char *path, uint32_t &attributes)
{
    switch (store) {
    case DosAttributeStore::Fat: {
        // O_NONBLOCK keeps the open from waiting on a FIFO, and O_NOCTTY keeps a terminal from
        // becoming the controlling one.
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0)
            return false;
        uint32_t value = 0;
        const bool ok = ::ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &value) == 0;
        ::close(fd);
        // Set to 0 when the ioctl fails; the NTFS branch leaves the caller's value alone on
        // failure.
        attributes = value;
        return ok;
    }
    case DosAttributeStore::NtfsXattr: {
        uint32_t value = 0;
        if (::getxattr(path, NtfsAttributeName, &value, sizeof value) != ssize_t(sizeof value))
            return false;
        attributes = be32toh(value);
        return true;
    }
    case DosAttributeStore::None: break;
    }
    return false;
}

bool clearArchiveAttribute(int fd)
{
    switch (dosAttributeStoreOf(fd)) {
    case DosAttributeStore::Fat: {
        uint32_t value = 0;
        if (::ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &value) != 0)
            return false;
        // Already clear, so nothing is written and the file's metadata stays untouched.
        if (!(value & AttrArchive))
            return true;
        // Only the archive bit goes: 0x21 (archive and read-only) becomes 0x01.
        value &= ~uint32_t(AttrArchive);
        return ::ioctl(fd, FAT_IOCTL_SET_ATTRIBUTES, &value) == 0;
    }
    case DosAttributeStore::NtfsXattr: {
        uint32_t raw = 0;
        if (::fgetxattr(fd, NtfsAttributeName, &raw, sizeof raw) != ssize_t(sizeof raw))
            return false;
        const uint32_t value = be32toh(raw);
        if (!(value & AttrArchive))
            return true;
        const uint32_t cleared = htobe32(value & ~uint32_t(AttrArchive));
        // XATTR_REPLACE makes the call fail rather than create the attribute if it has disappeared
        // since the read.
        return ::fsetxattr(fd, NtfsAttributeName, &cleared, sizeof cleared, XATTR_REPLACE) == 0;
    }
    case DosAttributeStore::None: break;
    }
    return true;
}

} // namespace platform
