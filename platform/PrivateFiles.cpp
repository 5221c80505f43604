/*
 * Creates files with owner-only access or narrows existing ones to it; prepare falls back to
 * restrictPath when its exclusive create fails for whatever reason, and restrictPath reports
 * nothing to the caller.
 */
#include "platform/PrivateFiles.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

void PrivateFiles::prepare(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600); // the umask may have taken the owner's bits
        ::close(fd);
        return;
    }
    restrictPath(path);
}

void PrivateFiles::restrictPath(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (::stat(name.constData(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077))
        ::chmod(name.constData(), st.st_mode & 0700);
}

bool PrivateFiles::restrict(int fd)
{
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return false;
    // A mode without group or other bits is accepted as it stands; otherwise 0644 becomes 0600 and
    // 0755 becomes 0700.
    return !(st.st_mode & 077) || ::fchmod(fd, (st.st_mode & 0700) | 0600) == 0;
}

} // namespace platform
