#include "recovery/SameDrive.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>
#include <sys/sysmacros.h>

// The sysfs folder of a block device number: /sys/devices/.../block/sdb or .../block/sdb/sdb1.
static QString sysfsPath(dev_t dev)
{
    const QString link = QStringLiteral("/sys/dev/block/%1:%2").arg(major(dev)).arg(minor(dev));
    return QFileInfo(link).canonicalFilePath();
}

// The device's sysfs folder and those of the devices below it (a mapped or RAID volume lists
// its parts under slaves/).
static void collectUnderlying(const QString &path, QStringList &out, int depth = 0)
{
    if (path.isEmpty() || out.contains(path) || depth > 8)
        return;
    out.append(path);
    const QDir slaves(path + QStringLiteral("/slaves"));
    for (const QFileInfo &fi : slaves.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System))
        collectUnderlying(fi.canonicalFilePath(), out, depth + 1);
}

bool FolderOnDevice(const QString &folder, const QString &device)
{
    struct stat dst;
    if (device.isEmpty() || stat(QFile::encodeName(device).constData(), &dst) != 0 || !S_ISBLK(dst.st_mode))
        return false;
    QString existing = QDir::cleanPath(QDir(folder).absolutePath());
    while (!QFileInfo::exists(existing) && existing != QLatin1String("/"))
        existing = QFileInfo(existing).path();
    struct stat fst;
    if (stat(QFile::encodeName(existing).constData(), &fst) != 0)
        return false;
    if (fst.st_dev == dst.st_rdev)
        return true;
    // A partition and its disk share the start of their sysfs path.
    QStringList below;
    collectUnderlying(sysfsPath(fst.st_dev), below);
    const QString b = sysfsPath(dst.st_rdev);
    if (b.isEmpty())
        return false;
    for (const QString &a : below) {
        if (a == b || a.startsWith(b + QLatin1Char('/')) || b.startsWith(a + QLatin1Char('/')))
            return true;
    }
    return false;
}
