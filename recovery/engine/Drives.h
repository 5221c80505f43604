#pragma once
// Enumeration of drives: readable block devices and partitions, and added image files.

#include "recovery/engine/undelete.h"

#include <functional>
#include <string>
#include <vector>

namespace engine {

struct Drive
{
    TDriveRecord record{};
    std::string path;   // device or image file
    int64_t offset = 0; // volume start inside path
    int64_t size = 0;   // volume length in bytes
};

// Describes the volume at [offset, offset + size) of path: file system, label, serial, sizes,
// free space, flags. Fields that cannot be determined stay zero/empty; FileSystem is "RAW" when no
// file system is recognised.
void describeVolume(Drive &drive);

// Lists devices (when listDevices) and the images; calls examined(index) after each drive.
std::vector<Drive> listDrives(const std::vector<std::string> &images, bool listDevices,
                              const std::function<void(int)> &examined);

} // namespace engine
