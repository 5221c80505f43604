#pragma once
// Drives handed to the engine as open descriptors (DriveAddDescriptor).
//
// A user without read access to a device may still get a read-only descriptor of it from a
// privileged broker (UDisks2 over polkit). Reopening the device by its name would check the
// rights again and fail, so the engine keeps its own duplicate of such a descriptor under the
// drive's name and every open of that name, by the engine or by libtsk, reads through it.

#include "recovery/engine/Tsk.h"

#include <cstdint>
#include <string>

namespace engine {

// Keeps a duplicate of fd under name (replacing an earlier one). False, with errno set, when fd
// cannot be duplicated or is neither a regular file nor a block device.
bool holdDescriptor(const std::string &name, int fd);
// Closes every held descriptor.
void releaseDescriptors();
bool isHeld(const std::string &name);

// A new read-only descriptor for path: a duplicate of the held one, or the path opened. -1 with
// errno set on failure.
int openForReading(const std::string &path);
// Size in bytes of the file or block device behind path (held or not); -1 when unknown.
int64_t sizeOfDrive(const std::string &path);
// True when path (held or not) is a block device.
bool isBlockDevice(const std::string &path);
// libtsk's view of path: a raw image reading through the held descriptor, or the file opened.
TskImg openTskImage(const std::string &path);

} // namespace engine
