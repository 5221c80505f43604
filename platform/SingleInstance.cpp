/*
 * Elects one process as the running instance through an exclusive file lock and carries short
 * requests to it over a local socket. The running side calls acquire() and then listen(); a
 * connection then goes through onNewConnection() to onReadyRead(), which gathers one request, acts
 * on it and answers with one line. The other side uses request(), which connects, sends and blocks
 * until that line arrives. Lock file and socket share the base name built in the constructor, so
 * both sides must be given the same store path.
 */
#include "platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

namespace {

QString runtimeFolder()
{
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && QFileInfo(xdg).isDir() && QFileInfo(xdg).isWritable())
        return xdg;
    return QDir::tempPath();
}

} // namespace

SingleInstance::SingleInstance(const QString &storePath, QObject *parent)
    : QObject(parent)
{
    const QByteArray id = QFileInfo(storePath).absoluteFilePath().toUtf8();
    // 16 hex digits keep the name short however long the store path is; a Unix socket path may
    // hold only about a hundred bytes.
    const QByteArray hash = QCryptographicHash::hash(id, QCryptographicHash::Sha256).toHex().left(16);
    m_base =
        runtimeFolder() + QStringLiteral("/brackenhold-%1-%2").arg(::getuid()).arg(QString::fromLatin1(hash));
}

SingleInstance::~SingleInstance()
{
    // The socket file goes before the lock: released first, the lock could be taken by a new
    // instance whose fresh socket would then be removed here.
    if (m_server) {
        m_server->close();
        QLocalServer::removeServer(socketPath());
    }
    if (m_lockFd >= 0)
        ::close(m_lockFd); // releases the lock
}

bool SingleInstance::acquire()
{
    if (m_lockFd >= 0)
        return true;
    const QByteArray path = QFile::encodeName(lockPath());
    // The lock lives as long as this open descriptor, so the kernel drops it even after a crash.
    // O_CLOEXEC keeps started programs from inheriting it and holding it on.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        m_error = QString::fromLocal8Bit(strerror(errno));
        return false; // treated as a second instance, as when the lock is taken
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        m_error = QStringLiteral("Another instance is running");
        return false;
    }
    m_lockFd = fd;
    return true;
}

bool SingleInstance::listen()
{
    if (m_lockFd < 0)
        return false;
    // We hold the lock: a socket file left behind by a crashed instance is stale.
    QLocalServer::removeServer(socketPath());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    if (!m_server->listen(socketPath())) {
        m_error = m_server->errorString();
        return false;
    }
    return true;
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket *s = m_server->nextPendingConnection()) {
        connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        connect(s, &QLocalSocket::readyRead, this, [this, s] { onReadyRead(s); });
        // Data that arrived before readyRead was connected raises no further signal for itself, so
        // it is read here.
        if (s->bytesAvailable() > 0)
            onReadyRead(s);
    }
}

void SingleInstance::onReadyRead(QLocalSocket *socket)
{
    // Slots may run an event loop in which the peer disconnects and the socket is deleted; the
    // guarded pointer turns null then and is tested after each emit.
    QPointer<QLocalSocket> s(socket);
    QByteArray buffer = s->property("buffer").toByteArray() + s->readAll();
    const int nl = int(buffer.indexOf('\n'));
    if (nl < 0) {
        s->setProperty("buffer", buffer);
        return;
    }
    const QByteArray head = buffer.left(nl);
    if (head == "PING") {
        s->write("PONG " + QByteArray::number(kPingAnswer) + '\n');
    } else if (head == "RELOAD") {
        emit reloadRequested();
        if (!s)
            return;
        s->write("OK\n");
    } else if (head == "SHOW") {
        emit showRequested();
        if (s)
            s->write("OK\n");
    } else if (head.startsWith("COMMANDLINE ")) {
        bool ok = false;
        // For "COMMANDLINE 5\nhello" the newline is at 13 and mid(12) gives "5"; 19 - 13 - 1 = 5
        // bytes follow, so the text is complete. With only "hel" there, 3 < 5 and the buffer waits
        // for the next readyRead.
        const qint64 len = head.mid(12).toLongLong(&ok);
        if (!ok || len < 0 || len > (1 << 20)) {
            s->write("ERR\n");
            s->disconnectFromServer();
            return;
        }
        if (buffer.size() - nl - 1 < len) {
            s->setProperty("buffer", buffer);
            return;
        }
        // Cleared before the emit, so that data arriving while the slots run does not process the
        // same command again.
        s->setProperty("buffer", QByteArray());
        const QString text = QString::fromUtf8(buffer.mid(nl + 1, int(len)));
        emit commandLineReceived(text);
        if (!s)
            return;
        s->write("OK\n");
    } else {
        s->write("ERR\n");
    }
    s->flush();
    s->disconnectFromServer();
}

bool SingleInstance::request(const QByteArray &message, QByteArray *answer, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    QLocalSocket socket;
    // The running instance may have taken the lock a moment ago and not be listening yet.
    while (true) {
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(1000))
            break;
        // Connecting gets at most 5 seconds even when the answer may take longer: with 300000 the
        // limit is qMin(5000, 300000) = 5000.
        if (timer.elapsed() > (timeoutMs < 0 ? 5000 : qMin(5000, timeoutMs))) {
            m_error = socket.errorString();
            return false;
        }
        QThread::msleep(100);
    }
    socket.write(message);
    if (!socket.waitForBytesWritten(5000))
        return false;
    QByteArray reply;
    while (!reply.contains('\n')) {
        // Time spent connecting counts too. The floor of 1 matters because a negative value means
        // no limit: 5000 - 5200 would give -200.
        const int left = timeoutMs < 0 ? -1 : int(qMax<qint64>(1, timeoutMs - timer.elapsed()));
        if (!socket.waitForReadyRead(left) && socket.bytesAvailable() == 0) {
            m_error = socket.errorString();
            return false;
        }
        reply += socket.readAll();
    }
    if (answer)
        *answer = reply.left(reply.indexOf('\n'));
    return true;
}

bool SingleInstance::ping(int timeoutMs)
{
    QByteArray answer;
    return request("PING\n", &answer, timeoutMs) && answer == "PONG " + QByteArray::number(kPingAnswer);
}

bool SingleInstance::sendReload(int timeoutMs)
{
    QByteArray answer;
    return request("RELOAD\n", &answer, timeoutMs) && answer == "OK";
}

bool SingleInstance::instanceRunning() const
{
    const int fd = ::open(QFile::encodeName(lockPath()).constData(), O_RDONLY | O_CLOEXEC);
    // Opened without O_CREAT, so that asking leaves no lock file behind.
    if (fd < 0)
        return false; // no lock file: no instance ever ran on this store here
    // A shared lock is refused while the instance holds its exclusive one.
    const bool running = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return running;
}

bool SingleInstance::sendShow(int timeoutMs)
{
    QByteArray answer;
    return request("SHOW\n", &answer, timeoutMs) && answer == "OK";
}

bool SingleInstance::sendCommandLine(const QString &text, int timeoutMs)
{
    // The length counts UTF-8 bytes, as the receiver does: a lone "é" is sent with length 2. Being
    // counted, the text may contain newlines.
    const QByteArray utf8 = text.toUtf8();
    QByteArray answer;
    return request("COMMANDLINE " + QByteArray::number(utf8.size()) + '\n' + utf8, &answer, timeoutMs)
           && answer == "OK";
}

} // namespace platform
