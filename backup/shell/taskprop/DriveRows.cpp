/*
 * Turns the mounted volumes into display rows. Read filters the mount list with IsDriveVolume,
 * drops repeated mount points, and has Row query each remaining one.
 */
#include "backup/shell/taskprop/DriveRows.h"

#include "backup/execution/FileUtils.h"
#include "common/Language.h"
#include "platform/MountedVolumes.h"

#include <QLocale>

namespace {

// Accepts /dev/ devices except loop devices such as /dev/loop0; anything else, like a tmpfs,
// passes only when its kind is Network.
bool IsDriveVolume(const platform::MountedVolume &v)
{
    if (v.device.startsWith(QLatin1String("/dev/")))
        return !v.device.startsWith(QLatin1String("/dev/loop"));
    return platform::driveKind(v) == platform::DriveKind::Network;
}

} // namespace

TDriveRow TDriveRows::Row(const QString &mountPoint)
{
    const TDriveInfo info = ReadDriveInfo(mountPoint);
    TDriveRow row;
    row.MountPoint = mountPoint;
    row.Label = info.Label;
    row.Disk =
        info.Label.isEmpty() ? mountPoint : mountPoint + QStringLiteral(" (") + info.Label + QLatin1Char(')');
    row.Type = info.KindName;
    row.Size = info.Ready ? QLocale().toString(qulonglong(info.TotalSize))
                          : LangStr(QStringLiteral("Not Available"), QStringLiteral("strNotAvailable"));
    // Pads to eight digits in base 16, so a serial number of 0x1a2b shows as 00001A2B.
    row.Serial = QStringLiteral("%1").arg(info.SerialNumber, 8, 16, QLatin1Char('0')).toUpper();
    row.Status = info.Ready ? LangStr(QStringLiteral("Ready"), QStringLiteral("strReady"))
                            : LangStr(QStringLiteral("No media"), QStringLiteral("strNoMedia"));
    return row;
}

QList<TDriveRow> TDriveRows::Read()
{
    QList<TDriveRow> rows;
    QStringList seen;
    for (const platform::MountedVolume &v : platform::mountedVolumes()) {
        // A mount point listed twice keeps its first place and is queried once.
        if (!IsDriveVolume(v) || seen.contains(v.mountPoint))
            continue;
        seen << v.mountPoint;
        rows << Row(v.mountPoint);
    }
    return rows;
}
