#pragma once
// DOS-style file attributes on this platform: read-only is a missing owner write permission,
// hidden is a name that begins with "."; compressed and encrypted are the inode flags where the
// file system reports them; archive and system exist only on file systems that carry DOS
// attributes (see DosAttributes.h) and are reported as absent elsewhere.

#include <QString>

#include <cstdint>
#include <ctime>
#include <sys/stat.h>

namespace platform {

enum FileAttribute : uint32_t {
    AttrReadOnly = 0x01,
    AttrHidden = 0x02,
    AttrSystem = 0x04,
    AttrDirectory = 0x10,
    AttrArchive = 0x20,
    AttrCompressed = 0x800,
    AttrEncrypted = 0x4000,
};

// The status of a file as one query gives it: the classic status, the birth time where the
// file system keeps one, and the compressed and encrypted inode flags as attribute bits.
struct FileStatus
{
    struct stat st = {};
    struct timespec birth = {}; // valid when hasBirth
    bool hasBirth = false;
    uint32_t inodeAttributes = 0; // AttrCompressed, AttrEncrypted
};

// Status of `name` in the folder open as `dirFd` (AT_FDCWD: relative to the working folder),
// following links, or not with `noFollow`; false with errno set when it cannot be had.
bool fileStatusAt(int dirFd, const char *name, FileStatus &status, bool noFollow = false);

// Attribute bits of `path` (links not followed), DOS attributes included where the file
// system carries them; false when the path cannot be examined.
bool fileAttributes(const QString &path, uint32_t &attributes);
// Sets or clears the read-only attribute (owner write permission).
bool setReadOnly(const QString &path, bool readOnly);

} // namespace platform
