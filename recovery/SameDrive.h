#pragma once
// The "same drive" check: whether a folder lies on a file system of a block device (the device
// itself, one of its partitions, or the disk a partition belongs to). A disk image is a file and
// never holds the target in this sense.

#include <QString>

// False when `device` is not a block device or the folder's file system cannot be determined.
// A folder that does not exist yet is judged by its nearest existing parent.
bool FolderOnDevice(const QString &folder, const QString &device);
