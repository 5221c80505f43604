#pragma once
// The label and serial number of a mounted volume as removable-disk detection compares them.

#include "platform/MountedVolumes.h"

#include <QString>

namespace platform {

struct VolumeIdentity
{
    QString label;
    // 8 upper-case hex digits: the 32-bit volume id where the file system has one (FAT; the low
    // half of NTFS's 64-bit one, as Windows shows it), else the first 8 hex digits of its UUID.
    // Empty when unknown.
    QString serial;
};

// Reads the file system's own superblock through libblkid; where the device cannot be read (no
// permission), falls back to the udev links below /dev/disk. Fields that cannot be read are empty.
VolumeIdentity readVolumeIdentity(const MountedVolume &volume);

// The 8-digit serial of a file system's UUID as libblkid spells it ("ABCD-1234",
// "3A1C5E0B7D2F4411", "0f8c...-..."), for `fsType`.
QString shortSerialOf(const QString &uuid, const QString &fsType);

} // namespace platform
