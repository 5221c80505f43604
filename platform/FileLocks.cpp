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
    // A whole-file lock: taking it exclusively fails while someone else holds it. This very test,
    // made by another run on the same file at the same moment, holds it for an instant too, so
    // a refusal is believed only when it lasts (17 ms: a file truly locked costs no more than
    // that, however many of them a run meets).
    for (const int waitMs : {0, 1, 4, 12}) {
        if (waitMs)
            ::usleep(useconds_t(waitMs) * 1000);
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            ::flock(fd, LOCK_UN);
            return false;
        }
    }
    return true;
}

} // namespace platform
