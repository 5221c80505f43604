#pragma once
// "Test connection" of the advanced FTP dialog: connects with the given settings, lists the
// base folder and tells the outcome in plain words. Runs on a worker thread of its own; the
// result arrives through Finished on the thread that started it. Cancel ends the attempt at
// the client's next poll.

#include "backup/execution/FtpClient.h"
#include "backup/tasks/Task.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class QThread;

class TFtpConnectionTest : public QObject
{
    Q_OBJECT
public:
    explicit TFtpConnectionTest(QObject *parent = nullptr);
    ~TFtpConnectionTest() override; // cancels and waits for the worker

    // False when a test is already running.
    bool Start(const TFtpServerConnection &connection, const QString &folder);
    void Cancel();
    bool Running() const;

    // The whole test, on the calling thread: true when connected and the folder was listed.
    static bool Run(const TFtpClientSettings &settings, const QString &folder, const std::atomic<bool> *stop,
                    QString *report);
    // The client settings of a task's connection (the address may carry user, password,
    // port and path). GUI thread: it builds a task to parse the address.
    static TFtpClientSettings SettingsFor(const TFtpServerConnection &connection);

signals:
    void Finished(bool ok, const QString &report);

private:
    QThread *m_thread = nullptr;
    std::shared_ptr<std::atomic<bool>> m_stop;
};
