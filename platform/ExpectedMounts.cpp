#include "platform/ExpectedMounts.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <mutex>

namespace platform {
namespace {

QString withoutSlash(QString p)
{
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}

bool atOrBelow(const QString &path, const QString &folder)
{
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

ExpectedMounts::ExpectedMounts(const QStringList &fstabMountPoints, const QStringList &mediaRoots)
{
    for (const QString &p : fstabMountPoints)
        m_fstab.append(withoutSlash(p));
    for (const QString &r : mediaRoots)
        m_media.append(withoutSlash(r));
}

ExpectedMounts ExpectedMounts::system()
{
    static std::mutex mutex;
    static QString cachedFrom;
    static QStringList cached;
    static qint64 readAtMs = 0;
    const QString fstabFile = qEnvironmentVariableIsSet("BRACKENHOLD_FSTAB")
                                  ? qEnvironmentVariable("BRACKENHOLD_FSTAB")
                                  : QStringLiteral("/etc/fstab");
    const QStringList media =
        qEnvironmentVariableIsSet("BRACKENHOLD_MEDIA_ROOTS")
            ? qEnvironmentVariable("BRACKENHOLD_MEDIA_ROOTS").split(QLatin1Char(':'), Qt::SkipEmptyParts)
            : QStringList{QStringLiteral("/media"), QStringLiteral("/run/media")};
    // A run checks a folder at a time: the file is read once for many of them, and again soon
    // enough to see an entry the administrator has just added.
    std::lock_guard<std::mutex> lock(mutex);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (fstabFile != cachedFrom || now - readAtMs > 5000 || now < readAtMs) {
        cached = parseFstab(readFile(fstabFile));
        cachedFrom = fstabFile;
        readAtMs = now;
    }
    return ExpectedMounts(cached, media);
}

QStringList ExpectedMounts::parseFstab(const QByteArray &text)
{
    QStringList points;
    for (const QByteArray &raw : text.split('\n')) {
        const QByteArray line = raw.simplified();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 2)
            continue;
        const QString point = withoutSlash(unescapeMountField(fields[1]));
        // Swap and other entries without a folder have "none" or "swap" here.
        if (!point.startsWith(QLatin1Char('/')) || point == QLatin1String("/"))
            continue;
        points.append(point);
    }
    return points;
}

QString ExpectedMounts::expectedFor(const QString &path) const
{
    // The deepest listed mount point that holds the path: a disk mounted inside another waits
    // for its own file system.
    QString best;
    for (const QString &p : m_fstab)
        if (atOrBelow(path, p) && p.size() > best.size())
            best = p;
    if (!best.isEmpty())
        return best;
    for (const QString &r : m_media)
        if (path.startsWith(r + QLatin1Char('/')))
            return r + QLatin1Char('/');
    return QString();
}

bool ExpectedMounts::present(const QString &path) const
{
    const QString abs = withoutSlash(QFileInfo(path).absoluteFilePath());
    if (expectedFor(abs).isEmpty())
        return true;
    return present(abs, mountedVolumes());
}

bool ExpectedMounts::present(const QString &path, const QList<MountedVolume> &mounted) const
{
    const QString abs = withoutSlash(path);
    const QString expected = expectedFor(abs);
    if (expected.isEmpty())
        return true;
    const bool mediaRoot = expected.endsWith(QLatin1Char('/'));
    for (const MountedVolume &v : mounted) {
        const QString mp = withoutSlash(v.mountPoint);
        if (!atOrBelow(abs, mp))
            continue; // this volume does not hold the path
        if (mediaRoot ? mp.startsWith(expected) : atOrBelow(mp, expected))
            return true;
    }
    return false;
}

} // namespace platform
