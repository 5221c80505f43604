#pragma once
// Places where a file system is expected to be mounted: the folders below the removable-media
// roots (/media/, /run/media/) and the mount points /etc/fstab lists. With nothing mounted
// there, such a folder is the bare mount point on the system disk, not the disk the user chose:
// it looks empty, and whatever is written into it fills the system disk.

#include "platform/MountedVolumes.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace platform {

class ExpectedMounts
{
public:
    ExpectedMounts(const QStringList &fstabMountPoints, const QStringList &mediaRoots);

    // The system's places, read again at most every few seconds. BRACKENHOLD_FSTAB (a file in
    // fstab form) and BRACKENHOLD_MEDIA_ROOTS (folders separated by ":") stand in for
    // /etc/fstab and the media roots; they exist for tests.
    static ExpectedMounts system();

    // The mount points of an fstab text, "/" and entries that mount no folder left out.
    static QStringList parseFstab(const QByteArray &text);

    // True unless `path` lies at or below an expected place where no file system is mounted.
    // The mounted volumes are read only for paths below such a place.
    bool present(const QString &path) const;
    bool present(const QString &path, const QList<MountedVolume> &mounted) const;

private:
    // The mount point `path` waits for ("at or below" it counts as mounted), or, for a media
    // root, the root with a trailing "/" (anything mounted strictly below it counts); empty when
    // `path` waits for none.
    QString expectedFor(const QString &path) const;

    QStringList m_fstab;
    QStringList m_media;
};

} // namespace platform
