#pragma once
// Mounted volumes standing in for drives: a "drive" is a mount point; its kind comes from the
// file system type and the block device's removable flag.

#include <QList>
#include <QString>

#include <cstdint>

namespace platform {

enum class DriveKind { Unknown, Removable, Fixed, Network, CdRom, Ram };

struct MountedVolume
{
    QString mountPoint; // without trailing "/" except for "/"
    QString device;     // e.g. /dev/sdb1
    QString fsType;
    bool readOnly = false;
};

// A path field of mountinfo or fstab, where blanks and a few other bytes stand as \ooo.
QString unescapeMountField(const QByteArray &field);

// Every mounted volume in /proc/self/mountinfo order.
QList<MountedVolume> mountedVolumes();
// The volume whose mount point holds `path` (the longest matching mount point).
MountedVolume volumeOf(const QString &path);
DriveKind driveKind(const MountedVolume &volume);

struct VolumeSpace
{
    bool ok = false;
    uint64_t total = 0;
    uint64_t available = 0; // to this user
};
// Space of the volume that holds `path` (the nearest existing ancestor is asked).
VolumeSpace volumeSpace(const QString &path);

// Label and identity of the file system on the volume's device, upper-case hex without dashes
// for the identity; empty when unknown.
QString volumeLabel(const MountedVolume &volume);
QString volumeSerial(const MountedVolume &volume);

} // namespace platform
