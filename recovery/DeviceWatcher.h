#pragma once
// Tells when volumes come and go: a change of the mount table (/proc/self/mountinfo) starts a
// one-shot timer (1500 ms), and DevicesChanged follows when it fires, so that a burst of
// changes gives one drive rescan.

#include <QObject>
#include <QTimer>

class QSocketNotifier;

class TDeviceWatcher : public QObject
{
    Q_OBJECT
public:
    explicit TDeviceWatcher(QObject *parent = nullptr, int delayMs = 1500);
    ~TDeviceWatcher() override;

    bool IsWatching() const { return m_fd >= 0; }
    // A change was seen (what the mount-table notification calls).
    void Changed();

signals:
    void DevicesChanged();

private:
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QTimer m_timer;
};
