/*
 * Takes an exclusive, non-blocking flock on a per-task file and ties it to the life of the
 * returned object: the lock holds until the destructor closes the descriptor. The file itself
 * stays on disk and its presence means nothing; the lock alone counts.
 */
#include "backup/scheduling/TaskRunLock.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

std::unique_ptr<TTaskRunLock> TTaskRunLock::Acquire(const QString &id, QString *why)
{
    const QString folder = platform::stateFolder() + QLatin1String("locks");
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + id + QLatin1String(".lock");
    // Close-on-exec: a program the run starts must not keep the task locked after it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (why)
            *why = QStringLiteral("Cannot create the lock file %1: %2")
                       .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return nullptr;
    }
    int rc;
    // A signal can interrupt the call without deciding anything, so EINTR is retried; a lock held
    // elsewhere gives EWOULDBLOCK and leaves the loop.
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        // Saved first, because close() may overwrite errno.
        const int error = errno;
        ::close(fd);
        if (why)
            *why = error == EWOULDBLOCK ? QStringLiteral("Already running in another process.")
                                        : QStringLiteral("Cannot lock %1: %2")
                                              .arg(path, QString::fromLocal8Bit(std::strerror(error)));
        return nullptr;
    }
    return std::unique_ptr<TTaskRunLock>(new TTaskRunLock(fd));
}

TTaskRunLock::~TTaskRunLock()
{
    ::close(m_fd); // drops the lock
}
