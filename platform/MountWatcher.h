#pragma once
// Volumes mounted and unmounted while the program runs. The kernel marks /proc/self/mountinfo
// readable with POLLPRI whenever the mount table of this process's namespace changes; the
// watcher waits for that on the event loop (no polling) and compares the table with the one it
// saw last.

#include "platform/MountedVolumes.h"

#include <QObject>
#include <QSet>

class QSocketNotifier;

namespace platform {

class MountWatcher : public QObject
{
    Q_OBJECT
public:
    explicit MountWatcher(QObject *parent = nullptr);
    ~MountWatcher() override;

    // False (with errorString) when the mount table cannot be opened.
    bool isActive() const { return m_fd >= 0; }
    QString errorString() const { return m_error; }

signals:
    void volumeMounted(const platform::MountedVolume &volume);
    void volumeUnmounted(const platform::MountedVolume &volume);

private:
    void tableChanged();
    static QString keyOf(const MountedVolume &v);

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QList<MountedVolume> m_known;
    QString m_error;
};

} // namespace platform
