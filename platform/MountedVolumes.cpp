/*
 * Reads the kernel's mount table and answers questions about the volumes in it. mountedVolumes()
 * parses the table afresh on each call, and volumeOf() picks from that list the entry that holds a
 * path. Kind, label and serial are then derived from such an entry through sysfs and the udev
 * links, while free space is asked of the file system directly. Nothing is cached, so results
 * follow the current state.
 */
#include "platform/MountedVolumes.h"
#include "platform/FileNameCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/statvfs.h>

namespace platform {
namespace {

// An unreadable file and an empty one both give an empty string. Trimming removes the newline that
// sysfs puts after a value.
QString readSmall(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll()).trimmed();
}

// The name of a device's entry below /dev/disk/by-label or by-uuid, if any.
QString linkNameFor(const QString &folder, const QString &device)
{
    const QString canonical = QFileInfo(device).canonicalFilePath();
    if (canonical.isEmpty())
        return QString();
    // QDir::System is needed because the links lead to device nodes, which are not regular files.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo &e : entries)
        if (e.canonicalFilePath() == canonical)
            return e.fileName();
    return QString();
}

QString unescapeUdev(QString s)
{
    // udev escapes blanks and slashes in link names as \x20 and \x2f.
    QString out;
    for (int i = 0; i < s.size(); ++i) {
        // Example: "My\x20Disk" becomes "My Disk". A backslash without two hex digits after an x
        // is copied unchanged.
        if (s[i] == QLatin1Char('\\') && i + 3 < s.size() && s[i + 1] == QLatin1Char('x')) {
            bool ok = false;
            const int v = s.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out.append(QChar(v));
                i += 3;
                continue;
            }
        }
        out.append(s[i]);
    }
    return out;
}

} // namespace

QString unescapeMountField(const QByteArray &field)
{
    // Works on bytes and decodes at the end, so a multi-byte character is complete before
    // decoding. Example: "/mnt/My\040Disk" has octal 040, which is 32, a blank.
    QByteArray out;
    out.reserve(field.size());
    for (int i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int v = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out.append(char(v));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return decodeFileName(out);
}

QList<MountedVolume> mountedVolumes()
{
    QList<MountedVolume> result;
    QFile f(QStringLiteral("/proc/self/mountinfo"));
    if (!f.open(QIODevice::ReadOnly))
        return result;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> parts = line.split(' ');
        // A varying number of optional fields precedes the lone "-", so the later fields are
        // counted from it. In "36 35 98:0 / /mnt/usb rw shared:1 - ext4 /dev/sdb1 rw" it has index
        // 7, the type 8 and the device 9. The check also skips the empty last line, where the
        // index is -1.
        const int sep = int(parts.indexOf(QByteArray("-")));
        if (sep < 6 || sep + 2 >= parts.size())
            continue;
        MountedVolume v;
        v.mountPoint = unescapeMountField(parts[4]);
        v.readOnly = parts[5].split(',').contains("ro");
        v.fsType = QString::fromUtf8(parts[sep + 1]);
        v.device = unescapeMountField(parts[sep + 2]);
        result.append(v);
    }
    return result;
}

MountedVolume volumeOf(const QString &path)
{
    const QString abs = QFileInfo(path).absoluteFilePath();
    MountedVolume best;
    int bestLen = -1;
    for (const MountedVolume &v : mountedVolumes()) {
        const QString mp = v.mountPoint;
        // The added slash keeps "/mnt/usb" from claiming "/mnt/usb2/a". The root is tested
        // separately because it already ends in a slash.
        const bool holds = mp == QLatin1String("/") || abs == mp || abs.startsWith(mp + QLatin1Char('/'));
        // A later mount on the same point hides the earlier one, so ">=" keeps the last.
        if (holds && int(mp.size()) >= bestLen) {
            best = v;
            bestLen = int(mp.size());
        }
    }
    return best;
}

DriveKind driveKind(const MountedVolume &v)
{
    static const QStringList network = {
        QStringLiteral("nfs"),   QStringLiteral("nfs4"),       QStringLiteral("cifs"), QStringLiteral("smb3"),
        QStringLiteral("smbfs"), QStringLiteral("fuse.sshfs"), QStringLiteral("9p"),   QStringLiteral("afs")};
    if (network.contains(v.fsType))
        return DriveKind::Network;
    if (v.fsType == QLatin1String("iso9660") || v.fsType == QLatin1String("udf"))
        return DriveKind::CdRom;
    if (v.fsType == QLatin1String("tmpfs") || v.fsType == QLatin1String("ramfs"))
        return DriveKind::Ram;
    if (v.mountPoint.startsWith(QLatin1String("/media/"))
        || v.mountPoint.startsWith(QLatin1String("/run/media/")))
        return DriveKind::Removable;
    if (v.device.startsWith(QLatin1String("/dev/"))) {
        // The removable flag belongs to the whole disk: /sys/class/block/<part>/../removable.
        const QString name = QFileInfo(QFileInfo(v.device).canonicalFilePath()).fileName();
        // A partition such as sdb1 has no flag of its own. Its sysfs entry is a symbolic link into
        // the disk's folder, so ".." after it reaches sdb; shortening the path as text would lose
        // that.
        const QString sys = QStringLiteral("/sys/class/block/") + name;
        QString flag = readSmall(sys + QStringLiteral("/removable"));
        if (flag.isEmpty())
            flag = readSmall(sys + QStringLiteral("/../removable"));
        if (flag == QLatin1String("1"))
            return DriveKind::Removable;
        return DriveKind::Fixed;
    }
    return v.device.isEmpty() ? DriveKind::Unknown : DriveKind::Fixed;
}

VolumeSpace volumeSpace(const QString &path)
{
    VolumeSpace s;
    QString p = QFileInfo(path).absoluteFilePath();
    // A path still to be created is measured at its closest existing parent. The loop ends at the
    // root, whose parent is itself.
    while (!p.isEmpty() && !QFileInfo::exists(p)) {
        const QString parent = QFileInfo(p).absolutePath();
        if (parent == p)
            break;
        p = parent;
    }
    struct statvfs st;
    if (::statvfs(encodeFileName(p).constData(), &st) != 0)
        return s;
    s.ok = true;
    // Block counts are in units of f_frsize. Widening first keeps the product in 64 bits: 2000000
    // blocks of 4096 give 8192000000 bytes.
    s.total = uint64_t(st.f_blocks) * st.f_frsize;
    s.available = uint64_t(st.f_bavail) * st.f_frsize;
    return s;
}

QString volumeLabel(const MountedVolume &v)
{
    return unescapeUdev(linkNameFor(QStringLiteral("/dev/disk/by-label"), v.device));
}

QString volumeSerial(const MountedVolume &v)
{
    // Example: the link name "1a2b-3c4d" gives "1A2B3C4D".
    QString id = linkNameFor(QStringLiteral("/dev/disk/by-uuid"), v.device);
    return id.remove(QLatin1Char('-')).toUpper();
}

} // namespace platform
