#pragma once
// The DOS attributes (archive, system, hidden, read-only) of file systems that keep them: FAT
// through its attribute ioctls, NTFS (ntfs-3g and the kernel's ntfs3) through the
// "system.ntfs_attrib_be" extended attribute. Elsewhere there are none and there is nothing
// to clear.
//
// Bits are those of platform::FileAttribute (the DOS values).

#include <cstdint>

namespace platform {

enum class DosAttributeStore { None, Fat, NtfsXattr };

// How the file system holding the open file or folder `fd` keeps DOS attributes.
DosAttributeStore dosAttributeStoreOf(int fd);
DosAttributeStore dosAttributeStoreOf(const char *path);

// The DOS attribute bits of `path` (links followed) kept in `store`; false when they cannot
// be read.
bool readDosAttributes(DosAttributeStore store, const char *path, uint32_t &attributes);

// Clears the archive attribute of the file open as `fd` where its file system keeps one and it
// is set; true when it is clear afterwards or the file system has none. False with errno set.
bool clearArchiveAttribute(int fd);

} // namespace platform
