#pragma once
// Turns SIGTERM and SIGHUP into a Qt signal on the main thread (self-pipe), so that the
// program can save and wait for its tasks instead of dying in the middle of a write.

#include <QObject>

class QSocketNotifier;

namespace platform {

class UnixSignalWatcher : public QObject
{
    Q_OBJECT
public:
    explicit UnixSignalWatcher(QObject *parent = nullptr);
    ~UnixSignalWatcher() override;

signals:
    void terminationRequested(int signalNumber);

private:
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace platform
