/*
 * Reports mounts and unmounts by comparing two snapshots of the mount table. The constructor takes
 * the first snapshot, and each kernel notification leads to a new one that replaces it.
 */
#include "platform/MountWatcher.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

MountWatcher::MountWatcher(QObject *parent)
    : QObject(parent)
{
    m_fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) {
        m_error = QStringLiteral("cannot open /proc/self/mountinfo: %1")
                      .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    m_known = mountedVolumes();
    // POLLPRI is what the kernel raises on a change: Qt's "exception" condition.
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Exception, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &MountWatcher::tableChanged);
}

MountWatcher::~MountWatcher()
{
    // The notifier goes before the descriptor it watches is closed, so it does not wait on a
    // closed or reused number.
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

// Mount point and device together identify a volume, so a remount that changes just the read-only
// flag emits nothing.
QString MountWatcher::keyOf(const MountedVolume &v) { return v.mountPoint + QLatin1Char('\n') + v.device; }

void MountWatcher::tableChanged()
{
    // Reading the file to its end acknowledges the change.
    char buf[4096];
    ::lseek(m_fd, 0, SEEK_SET);
    while (::read(m_fd, buf, sizeof buf) > 0) {
    }
    const QList<MountedVolume> now = mountedVolumes();
    QSet<QString> before, after;
    for (const MountedVolume &v : std::as_const(m_known))
        before.insert(keyOf(v));
    for (const MountedVolume &v : now)
        after.insert(keyOf(v));
    // The new snapshot is stored before any signal goes out, and unmounts are reported ahead of
    // mounts.
    const QList<MountedVolume> old = std::exchange(m_known, now);
    for (const MountedVolume &v : old)
        if (!after.contains(keyOf(v)))
            emit volumeUnmounted(v);
    for (const MountedVolume &v : now)
        if (!before.contains(keyOf(v)))
            emit volumeMounted(v);
}

} // namespace platform
