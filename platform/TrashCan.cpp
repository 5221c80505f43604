/*
 * Moves a file or folder into a trash folder by renaming it, which works only within one file
 * system. moveToTrash() therefore tries the home trash when the devices match, then the shared
 * trash of the volume, then the user's own folder on that volume. Each attempt runs through
 * moveInto(), which writes the record first and renames second.
 */
#include "platform/TrashCan.h"
#include "platform/FileNameCodec.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

QString dataHome()
{
    const QByteArray env = qgetenv("XDG_DATA_HOME");
    if (!env.isEmpty())
        return decodeFileName(env);
    return QDir::homePath() + QStringLiteral("/.local/share");
}

dev_t deviceOf(const QString &path)
{
    struct stat st;
    if (::stat(encodeFileName(path).constData(), &st) != 0)
        return dev_t(-1);
    return st.st_dev;
}

// The mount point that holds `path`: walk up while the device stays the same.
QString topDirOf(const QString &path)
{
    // For /mnt/usb/docs/a.txt on a volume mounted at /mnt/usb, the walk goes from docs to /mnt/usb
    // and stops there because /mnt is on another device. At "/" the parent equals the folder
    // itself, which ends the loop.
    const dev_t dev = deviceOf(path);
    QString cur = QFileInfo(path).absolutePath();
    for (;;) {
        const QString parent = QFileInfo(cur).absolutePath();
        if (parent == cur || deviceOf(parent) != dev)
            return cur;
        cur = parent;
    }
}

bool ensureTrashDirs(const QString &trash)
{
    return QDir().mkpath(trash + QStringLiteral("/files")) && QDir().mkpath(trash + QStringLiteral("/info"));
}

// Reserves a unique name by creating its .trashinfo file exclusively, then moves the file.
bool moveInto(const QString &trash, const QString &path, const QString &infoPath, QString *trashedAs)
{
    if (!ensureTrashDirs(trash))
        return false;
    const QString base = QFileInfo(path).fileName();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss"));
    const QByteArray body = "[Trash Info]\nPath=" + QUrl::toPercentEncoding(infoPath, "/")
                            + "\nDeletionDate=" + stamp.toUtf8() + "\n";
    // A name already taken in info/ leads to the next one: a.txt, a.txt.2, a.txt.3. O_EXCL makes
    // the check and the creation one step, so two processes cannot reserve the same name.
    for (int n = 1; n < 10000; ++n) {
        const QString name = n == 1 ? base : QStringLiteral("%1.%2").arg(base).arg(n);
        const QString info = trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo");
        const int fd =
            ::open(encodeFileName(info).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        const bool written = ::write(fd, body.constData(), size_t(body.size())) == body.size();
        ::close(fd);
        const QString dest = trash + QStringLiteral("/files/") + name;
        if (written && !QFileInfo::exists(dest)
            && ::rename(encodeFileName(path).constData(), encodeFileName(dest).constData()) == 0) {
            if (trashedAs)
                *trashedAs = dest;
            return true;
        }
        // Without the move the record would describe a file that is not in the trash.
        QFile::remove(info);
        return false;
    }
    return false;
}

} // namespace

bool moveToTrash(const QString &path, QString *trashedAs)
{
    const QFileInfo fi(path);
    // exists() follows links, so a link with a missing target passes only through isSymLink().
    if (!fi.exists() && !fi.isSymLink())
        return false;
    const QString abs = fi.absoluteFilePath();
    const QString home = dataHome() + QStringLiteral("/Trash");
    QDir().mkpath(dataHome());
    // The containing folder is compared, not the file: a symbolic link is moved itself, wherever
    // it points. The data folder was created just above so that it has a device to compare.
    if (deviceOf(dataHome()) == deviceOf(fi.absolutePath()) && moveInto(home, abs, abs, trashedAs))
        return true;

    // Volume trash: paths in its records are relative to the top directory.
    const QString top = topDirOf(abs);
    const QString relative = QDir(top).relativeFilePath(abs);
    const QString uid = QString::number(::getuid());
    const QString shared = top + QStringLiteral("/.Trash");
    struct stat st;
    // lstat() does not follow a link, so a symlinked .Trash fails the S_ISDIR test and the
    // per-user folder is used.
    if (::lstat(encodeFileName(shared).constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)
        && moveInto(shared + QLatin1Char('/') + uid, abs, relative, trashedAs))
        return true;
    return moveInto(top + QStringLiteral("/.Trash-") + uid, abs, relative, trashedAs);
}

} // namespace platform
