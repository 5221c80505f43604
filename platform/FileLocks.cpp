#include "platform/FileLocks.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

bool fileLockedByOther(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return true;
    bool locked = false;
    // A record lock of any other process (classic or open-file-description locks).
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK)
        locked = true;
    if (!locked) {
        fl = {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        if (::fcntl(fd, F_GETLK, &fl) == 0 && fl.l_type != F_UNLCK)
            locked = true;
    }
    // A whole-file lock: taking it exclusively fails while someone else holds it.
    if (!locked) {
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
            locked = true;
        else
            ::flock(fd, LOCK_UN);
    }
    ::close(fd);
    return locked;
}

} // namespace platform
