#pragma once
// One running instance per user and per settings store. The first process takes a lock file
// and listens on a local socket; a later start finds the lock taken and hands its request to
// the running instance over the socket:
//   PING         -> the running instance answers with its fixed identification value
//   SHOW         -> show the main window
//   COMMANDLINE  -> process a command line; the answer comes only after it was processed
//   RELOAD       -> another process changed the settings store: read it again; the answer
//                   comes once the running instance has read it
// The names derive from the user and the store's path, so isolated stores never meet.
// The socket is a plain AF_UNIX stream socket: its file is owner-only, and the running
// instance serves only processes of its own user, as the second instance talks only to one.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <vector>

class QSocketNotifier;

namespace platform {

class SingleInstance : public QObject
{
    Q_OBJECT
public:
    static constexpr quint32 kPingAnswer = 0x42484F4Cu;

    explicit SingleInstance(const QString &storePath, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock; true when this process is now the running instance. Then call listen().
    bool acquire();
    bool listen();
    QString errorString() const { return m_error; }

    // Second-instance side: each returns false when no running instance answered.
    bool ping(int timeoutMs = 5000);
    bool sendShow(int timeoutMs = 5000);
    // Waits until the running instance has processed the whole command line.
    bool sendCommandLine(const QString &text, int timeoutMs = 300000);
    bool sendReload(int timeoutMs = 30000);
    // Whether a running instance holds the lock, without taking it.
    bool instanceRunning() const;

    QString lockPath() const { return m_base + QLatin1String(".lock"); }
    QString socketPath() const { return m_base + QLatin1String(".sock"); }

signals:
    void showRequested();
    // Emitted on the main thread; the sender gets its answer when the slots have returned.
    void commandLineReceived(const QString &text);
    // Emitted on the main thread; the sender gets its answer when the slots have returned.
    void reloadRequested();

private:
    struct Connection;

    bool request(const QByteArray &message, QByteArray *answer, int timeoutMs);
    // The socket's address for `path`; false (with the reason kept) when the path is too long.
    bool socketAddress(const QByteArray &path, sockaddr_un *addr, socklen_t *length);
    void onNewConnection();
    void onReadable(Connection *c);
    // Answers one complete request; false while it is still incomplete.
    bool serve(Connection *c);
    void answerAndClose(Connection *c, const QByteArray &answer);
    void closeConnection(Connection *c);

    QString m_base;
    int m_lockFd = -1;
    // The listening socket, a plain AF_UNIX stream socket watched on this object's thread.
    int m_listenFd = -1;
    QSocketNotifier *m_acceptNotifier = nullptr;
    std::vector<std::unique_ptr<Connection>> m_connections;
    QString m_error;
};

} // namespace platform
