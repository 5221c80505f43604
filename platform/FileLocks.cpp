#include "platform/FileLocks.h"
#include "platform/FileNameCodec.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

bool fileLockedByOther(const QString &path)
{
    const int fd = ::open(encodeFileName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return true;
    const bool locked = fileLockedByOther(fd);
    ::close(fd);
    return locked;
}

bool fileLockedByOther(int fd)
{
    // A record lock of any other process. Open-file-description locks conflict with classic
    // ones, so one query sees both; a kernel without them is asked the classic way.
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_GETLK, &fl) == 0) {
        if (fl.l_type != F_UNLCK)
            return true;
    } else {
        fl = {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        if (::fcntl(fd, F_GETLK, &fl) == 0 && fl.l_type != F_UNLCK)
            return true;
    }
    // A whole-file lock: taking it exclusively fails while someone else holds it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return true;
    ::flock(fd, LOCK_UN);
    return false;
}

} // namespace platform
