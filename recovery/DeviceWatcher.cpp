#include "recovery/DeviceWatcher.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

TDeviceWatcher::TDeviceWatcher(QObject *parent, int delayMs)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(delayMs);
    connect(&m_timer, &QTimer::timeout, this, &TDeviceWatcher::DevicesChanged);
    // The kernel flags the mount table as exceptional (POLLPRI) after each change; reading it
    // again from the start clears the flag.
    m_fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
        return;
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Exception, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char buf[4096];
        ::lseek(m_fd, 0, SEEK_SET);
        while (::read(m_fd, buf, sizeof buf) > 0) {
        }
        Changed();
    });
}

TDeviceWatcher::~TDeviceWatcher()
{
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

void TDeviceWatcher::Changed() { m_timer.start(); }
