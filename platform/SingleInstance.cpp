#include "platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

// The longest command line handed over, in UTF-8 bytes.
constexpr qint64 kMaxCommandLine = 1 << 20;
// The longest first line of a request ("COMMANDLINE 1048576" and the like).
constexpr qsizetype kMaxHeadLine = 64;
// The longest answer the second instance reads; ours are a few bytes.
constexpr qsizetype kMaxAnswer = 4096;
// A connection whose request stays incomplete this long is dropped.
constexpr int kIdleMs = 30000;
// Connections served at once; further ones wait in the listen queue.
constexpr std::size_t kMaxConnections = 64;
// Second-instance side: one connect attempt, the time to keep trying while the running
// instance starts, and how long the request may stall in the send buffer.
constexpr int kConnectAttemptMs = 1000;
constexpr int kConnectWindowMs = 5000;
constexpr int kWriteStallMs = 5000;

QString runtimeFolder()
{
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && QFileInfo(xdg).isDir() && QFileInfo(xdg).isWritable())
        return xdg;
    return QDir::tempPath();
}

QString errnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

bool makeAddress(const QByteArray &path, sockaddr_un *addr, socklen_t *length)
{
    std::memset(addr, 0, sizeof *addr);
    // The name and its terminating zero must fit.
    if (path.isEmpty() || static_cast<std::size_t>(path.size()) >= sizeof addr->sun_path)
        return false;
    addr->sun_family = AF_UNIX;
    std::memcpy(addr->sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    *length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + static_cast<std::size_t>(path.size()) + 1);
    return true;
}

// The effective user id of the process at the other end of a connected local socket.
bool peerUid(int fd, uid_t *uid)
{
    ucred cred{};
    socklen_t length = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof cred)
        return false;
    *uid = cred.uid;
    return true;
}

void setSendTimeout(int fd, int ms)
{
    timeval tv{};
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// Closes the descriptor it holds when it goes out of scope.
class SocketFd
{
public:
    SocketFd() = default;
    SocketFd(const SocketFd &) = delete;
    SocketFd &operator=(const SocketFd &) = delete;
    ~SocketFd() { reset(); }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd = -1;
};

} // namespace

// One accepted connection of the running instance: what it sent so far, a read notifier and
// the time-out that drops it when its request stays incomplete.
struct SingleInstance::Connection
{
    int fd = -1;
    QSocketNotifier *notifier = nullptr;
    QTimer *idle = nullptr;
    QByteArray buffer;
};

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
    // The notifiers and timers are children of this object and go with it.
    for (const std::unique_ptr<Connection> &c : m_connections) {
        c->notifier->setEnabled(false);
        ::close(c->fd);
    }
    m_connections.clear();
    if (m_listenFd >= 0) {
        m_acceptNotifier->setEnabled(false);
        ::close(m_listenFd);
        // Still under the lock, so the file is ours.
        ::unlink(QFile::encodeName(socketPath()).constData());
    }
    if (m_lockFd >= 0)
        ::close(m_lockFd); // releases the lock
}

bool SingleInstance::acquire()
{
    if (m_lockFd >= 0)
        return true;
    const QByteArray path = QFile::encodeName(lockPath());
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        m_error = errnoText(errno);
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

bool SingleInstance::socketAddress(const QByteArray &path, sockaddr_un *addr, socklen_t *length)
{
    if (makeAddress(path, addr, length))
        return true;
    m_error = QStringLiteral("The socket path is too long: %1").arg(socketPath());
    return false;
}

bool SingleInstance::listen()
{
    if (m_lockFd < 0)
        return false;
    if (m_listenFd >= 0)
        return true;
    const QByteArray path = QFile::encodeName(socketPath());
    sockaddr_un addr;
    socklen_t length = 0;
    if (!socketAddress(path, &addr, &length))
        return false;
    // We hold the lock: a socket file left behind by a crashed instance is stale.
    ::unlink(path.constData());
    SocketFd fd;
    fd.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0) {
        m_error = errnoText(errno);
        return false;
    }
    if (::bind(fd.get(), reinterpret_cast<const sockaddr *>(&addr), length) != 0) {
        m_error = errnoText(errno);
        return false;
    }
    // Nobody can connect before listen(), so the file is owner-only, whatever the umask, by the
    // time anyone can reach it.
    if (::chmod(path.constData(), S_IRUSR | S_IWUSR) != 0 || ::listen(fd.get(), SOMAXCONN) != 0) {
        m_error = errnoText(errno);
        ::unlink(path.constData());
        return false;
    }
    m_listenFd = fd.release();
    m_acceptNotifier = new QSocketNotifier(m_listenFd, QSocketNotifier::Read, this);
    connect(m_acceptNotifier, &QSocketNotifier::activated, this, &SingleInstance::onNewConnection);
    return true;
}

void SingleInstance::onNewConnection()
{
    while (m_connections.size() < kMaxConnections) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                // Out of descriptors or memory: the connection stays queued; look again a little
                // later instead of being woken for it over and over.
                m_acceptNotifier->setEnabled(false);
                QTimer::singleShot(100, this, [this] { m_acceptNotifier->setEnabled(true); });
            }
            return;
        }
        // The socket file is owner-only; a peer of another user is dropped all the same.
        uid_t uid = 0;
        if (!peerUid(fd, &uid) || uid != ::geteuid()) {
            ::close(fd);
            continue;
        }
        auto c = std::make_unique<Connection>();
        Connection *raw = c.get();
        c->fd = fd;
        c->notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(c->notifier, &QSocketNotifier::activated, this, [this, raw] { onReadable(raw); });
        c->idle = new QTimer(this);
        c->idle->setSingleShot(true);
        c->idle->setInterval(kIdleMs);
        connect(c->idle, &QTimer::timeout, this, [this, raw] { closeConnection(raw); });
        c->idle->start();
        m_connections.push_back(std::move(c));
    }
    // As many as we serve at once: the rest wait in the listen queue until one is closed.
    m_acceptNotifier->setEnabled(false);
}

void SingleInstance::onReadable(Connection *c)
{
    char chunk[16384];
    while (true) {
        const ssize_t n = ::recv(c->fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0) {
            c->buffer.append(chunk, n);
            c->idle->start();
            if (serve(c))
                return; // answered and closed
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return; // the rest of the request comes later
        // The peer went away, or the connection failed, before the request was complete.
        closeConnection(c);
        return;
    }
}

bool SingleInstance::serve(Connection *c)
{
    // Only the first line's worth is searched, so a long body is not scanned again per read.
    const QByteArrayView received(c->buffer);
    const qsizetype nl = received.first(qMin(received.size(), kMaxHeadLine + 1)).indexOf('\n');
    if (nl < 0) {
        if (received.size() <= kMaxHeadLine)
            return false;
        answerAndClose(c, "ERR\n");
        return true;
    }
    const QByteArray head = c->buffer.left(nl);
    if (head == "PING") {
        answerAndClose(c, "PONG " + QByteArray::number(kPingAnswer) + '\n');
        return true;
    }
    QString text;
    if (head.startsWith("COMMANDLINE ")) {
        bool ok = false;
        const qint64 len = head.mid(12).toLongLong(&ok);
        if (!ok || len < 0 || len > kMaxCommandLine) {
            answerAndClose(c, "ERR\n");
            return true;
        }
        if (received.size() - nl - 1 < len)
            return false;
        text = QString::fromUtf8(received.sliced(nl + 1, len));
    } else if (head != "SHOW" && head != "RELOAD") {
        answerAndClose(c, "ERR\n");
        return true;
    }

    // The slots may take long and run event loops of their own. Meanwhile this connection is
    // neither read nor timed out; the others are served as usual.
    c->notifier->setEnabled(false);
    c->idle->stop();
    QPointer<SingleInstance> alive(this);
    if (head == "SHOW")
        emit showRequested();
    else if (head == "RELOAD")
        emit reloadRequested();
    else
        emit commandLineReceived(text);
    if (!alive)
        return true;
    answerAndClose(c, "OK\n");
    return true;
}

void SingleInstance::answerAndClose(Connection *c, const QByteArray &answer)
{
    // A few bytes into an empty send buffer; a peer that has gone gets nothing, and no SIGPIPE.
    qsizetype sent = 0;
    while (sent < answer.size()) {
        const ssize_t n = ::send(c->fd, answer.constData() + sent,
                                 static_cast<std::size_t>(answer.size() - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
            sent += n;
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    closeConnection(c);
}

void SingleInstance::closeConnection(Connection *c)
{
    // This may run inside the notifier's or the timer's own signal: both are deleted later.
    c->notifier->setEnabled(false);
    c->notifier->deleteLater();
    c->idle->stop();
    c->idle->deleteLater();
    ::close(c->fd);
    const auto it = std::find_if(m_connections.begin(), m_connections.end(),
                                 [c](const std::unique_ptr<Connection> &p) { return p.get() == c; });
    if (it != m_connections.end())
        m_connections.erase(it);
    if (m_acceptNotifier)
        m_acceptNotifier->setEnabled(true);
}

bool SingleInstance::request(const QByteArray &message, QByteArray *answer, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    const QByteArray path = QFile::encodeName(socketPath());
    sockaddr_un addr;
    socklen_t length = 0;
    if (!socketAddress(path, &addr, &length))
        return false;
    SocketFd fd;
    // The running instance may have taken the lock a moment ago and not be listening yet.
    const qint64 window = timeoutMs < 0 ? kConnectWindowMs : qMin(kConnectWindowMs, timeoutMs);
    while (true) {
        fd.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (fd.get() < 0) {
            m_error = errnoText(errno);
            return false;
        }
        // With the listen queue full connect() waits; the send time-out bounds that wait.
        setSendTimeout(fd.get(), kConnectAttemptMs);
        if (::connect(fd.get(), reinterpret_cast<const sockaddr *>(&addr), length) == 0)
            break;
        const int error = errno;
        if (error == EINTR)
            continue; // a fresh socket: an interrupted connect may still be under way
        if (timer.elapsed() > window) {
            m_error = errnoText(error);
            return false;
        }
        QThread::msleep(100);
    }
    // Only an instance of this user gets the request.
    uid_t uid = 0;
    if (!peerUid(fd.get(), &uid) || uid != ::geteuid()) {
        m_error = QStringLiteral("%1 belongs to another user").arg(socketPath());
        return false;
    }

    setSendTimeout(fd.get(), kWriteStallMs);
    qsizetype sent = 0;
    while (sent < message.size()) {
        const ssize_t n = ::send(fd.get(), message.constData() + sent,
                                 static_cast<std::size_t>(message.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // Stalled past the time-out, or the instance refused the request and closed.
            m_error = errnoText(n < 0 ? errno : EPIPE);
            return false;
        }
    }

    QByteArray reply;
    char chunk[256];
    while (!reply.contains('\n')) {
        const int left = timeoutMs < 0 ? -1 : int(qMax<qint64>(0, timeoutMs - timer.elapsed()));
        pollfd p{fd.get(), POLLIN, 0};
        const int ready = ::poll(&p, 1, left);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            m_error = ready == 0 ? QStringLiteral("No answer in time") : errnoText(errno);
            return false;
        }
        const ssize_t n = ::recv(fd.get(), chunk, sizeof chunk, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0) {
            m_error = n == 0 ? QStringLiteral("The running instance closed the connection without an answer")
                             : errnoText(errno);
            return false;
        }
        reply.append(chunk, n);
        if (reply.size() > kMaxAnswer) {
            m_error = QStringLiteral("The running instance gave an over-long answer");
            return false;
        }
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
