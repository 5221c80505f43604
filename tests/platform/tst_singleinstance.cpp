// One instance per store: the lock, and the hand-over of requests to the running instance.
#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::SingleInstance;

namespace {

// Copies at most one byte less than sun_path holds, so the zeros from the initialisation leave a
// terminating NUL after the name.
sockaddr_un addressOf(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, name.constData(), qMin(sizeof addr.sun_path - 1, std::size_t(name.size())));
    return addr;
}

// A raw client, to send what the program's own client never would.
int connectTo(const QString &path)
{
    const sockaddr_un addr = addressOf(path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A failed socket() also ends here: connect() on descriptor -1 fails too, and callers have
    // only -1 to test for. On success the caller owns the descriptor and closes it.
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// send() may take only part of the data, so the loop goes on from the first unsent byte. Empty
// data returns true without a call. MSG_NOSIGNAL turns a peer that has gone into a false result;
// without it SIGPIPE would end the whole test program.
bool sendAll(int fd, const QByteArray &data)
{
    for (qsizetype sent = 0; sent < data.size();) {
        const ssize_t n = ::send(fd, data.constData() + sent, std::size_t(data.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

// Blocks until the peer closes or an error occurs, so a return also shows that the connection
// ended. Never call it on the thread of an instance that still has to answer.
QByteArray readToEnd(int fd)
{
    QByteArray all;
    char chunk[256];
    ssize_t n;
    while ((n = ::recv(fd, chunk, sizeof chunk, 0)) > 0)
        all.append(chunk, n);
    return all;
}

// Sends the request and reads the answer until the instance closes the connection.
QByteArray exchange(const QString &path, const QByteArray &request)
{
    const int fd = connectTo(path);
    if (fd < 0)
        return "no connection";
    // The result is not checked, since the instance may refuse and close before it has taken
    // everything; the answer read next is what counts.
    sendAll(fd, request);
    const QByteArray answer = readToEnd(fd);
    ::close(fd);
    return answer;
}

} // namespace

// The instances under test answer from the event loop of the main thread, while clients that block
// run on a pool thread or in a forked process. Each test function uses a store name of its own in
// m_dir, so no lock or socket of one test meets another's. serve() ties an instance to the shared
// counters, and pingFromOutside() then shows that it still answers.
class TestSingleInstance : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    int m_shows = 0;
    int m_reloads = 0;
    QStringList m_received;

    // A running instance on a store of this test that counts what reaches it.
    void serve(SingleInstance &running)
    {
        // One test object runs all functions and data rows, so what an earlier one counted has to
        // go first.
        m_shows = m_reloads = 0;
        m_received.clear();
        QVERIFY(running.acquire());
        QVERIFY(running.listen());
        connect(&running, &SingleInstance::commandLineReceived, this,
                [this](const QString &t) { m_received << t; });
        connect(&running, &SingleInstance::showRequested, this, [this] { ++m_shows; });
        connect(&running, &SingleInstance::reloadRequested, this, [this] { ++m_reloads; });
    }

    // Returns false if the ping failed or did not finish within the default wait of qWaitFor().
    // The store is captured by value because the task may outlive this call after such a timeout.
    bool pingFromOutside(const QString &store)
    {
        auto ping = QtConcurrent::run([store] { return SingleInstance(store).ping(); });
        // The instance answers on this thread while the client waits on another.
        if (!QTest::qWaitFor([&] { return ping.isFinished(); }))
            return false;
        return ping.result();
    }

private slots:
    // Qt Test runs this before the other tests, so the variable is set before the first
    // SingleInstance works out its socket path.
    void initTestCase()
    {
        // The sockets and locks of this test go in a folder of its own.
        const QString run = m_dir.filePath("run");
        QVERIFY(QDir().mkpath(run));
        // The XDG rules want the runtime directory to be accessible to its owner alone, mode 0700.
        QVERIFY(QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(run));
    }

    void onlyOneInstancePerStore()
    {
        SingleInstance first(m_dir.filePath("a.db"));
        QVERIFY(first.acquire());
        QVERIFY(first.listen());
        // The lock must hold between two objects of the same process too, not only between
        // processes.
        SingleInstance second(m_dir.filePath("a.db"));
        QVERIFY(!second.acquire());
        // Another store is another instance.
        SingleInstance other(m_dir.filePath("b.db"));
        QVERIFY(other.acquire());
        QVERIFY(first.socketPath() != other.socketPath());
    }

    void requestsReachTheRunningInstance()
    {
        SingleInstance running(m_dir.filePath("c.db"));
        QVERIFY(running.acquire());
        QVERIFY(running.listen());
        QStringList received;
        int shows = 0;
        connect(&running, &SingleInstance::commandLineReceived, this,
                [&](const QString &t) { received << t; });
        connect(&running, &SingleInstance::showRequested, this, [&] { ++shows; });

        // The client blocks, so it runs on another thread while this one serves.
        const QString text = QStringLiteral("/bin/brackenhold \"/RUNTASK=Photos ü\"");
        auto ping = QtConcurrent::run([&] { return SingleInstance(m_dir.filePath("c.db")).ping(); });
        // The macro keeps the event loop running, which lets the instance answer. Calling result()
        // straight away would block this thread, and client and instance would wait for each
        // other.
        QTRY_VERIFY(ping.isFinished());
        QVERIFY(ping.result());
        auto show = QtConcurrent::run([&] { return SingleInstance(m_dir.filePath("c.db")).sendShow(); });
        QTRY_VERIFY(show.isFinished());
        QVERIFY(show.result());
        // Exactly one: the ping before it must not count as a request to show.
        QCOMPARE(shows, 1);
        auto cmd =
            QtConcurrent::run([&] { return SingleInstance(m_dir.filePath("c.db")).sendCommandLine(text); });
        QTRY_VERIFY(cmd.isFinished());
        QVERIFY(cmd.result());
        QCOMPARE(received, QStringList{text});
    }

    void noRunningInstanceAnswersFalse()
    {
        // Neither acquire() nor listen() is called, so nothing stands behind the socket path of
        // this store.
        SingleInstance lonely(m_dir.filePath("d.db"));
        QVERIFY(!lonely.ping(500));
    }

    void badRequestsAreRefusedOrDropped_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<bool>("readsAnswer"); // false: the client sends and goes away at once
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("nothing, then gone") << QByteArray() << false << QByteArray();
        QTest::newRow("part of the first line, then gone") << QByteArray("COMMAN") << false << QByteArray();
        // Ten bytes are announced and three sent, so the request never becomes complete.
        QTest::newRow("command line cut short, then gone")
            << QByteArray("COMMANDLINE 10\nabc") << false << QByteArray();
        // One more than 1048576 (1 << 20). No text follows, so the refusal has to come from the
        // announced length alone.
        QTest::newRow("command line over the cap")
            << QByteArray("COMMANDLINE 1048577\n") << true << QByteArray("ERR\n");
        QTest::newRow("negative length") << QByteArray("COMMANDLINE -1\n") << true << QByteArray("ERR\n");
        QTest::newRow("length not a number")
            << QByteArray("COMMANDLINE ten\nabc") << true << QByteArray("ERR\n");
        QTest::newRow("unknown request") << QByteArray("HELLO\n") << true << QByteArray("ERR\n");
        // The client keeps the connection open while it waits for the answer, so the instance must
        // refuse without ever seeing a line end.
        QTest::newRow("first line without end") << QByteArray(4096, 'A') << true << QByteArray("ERR\n");
    }

    void badRequestsAreRefusedOrDropped()
    {
        QFETCH(QByteArray, request);
        QFETCH(bool, readsAnswer);
        QFETCH(QByteArray, answer);
        const QString store = m_dir.filePath("e.db");
        SingleInstance running(store);
        serve(running);
        if (readsAnswer) {
            const QString path = running.socketPath();
            auto reply = QtConcurrent::run([path, request] { return exchange(path, request); });
            QTRY_VERIFY(reply.isFinished());
            // exchange() reads until the connection closes, so this also checks that the instance
            // hangs up after its refusal.
            QCOMPARE(reply.result(), answer);
        } else {
            // This can run on the instance's own thread: the kernel queues the connection on the
            // listening socket and buffers the few bytes, with no accept needed first.
            const int fd = connectTo(running.socketPath());
            QVERIFY(fd >= 0);
            QVERIFY(sendAll(fd, request));
            ::close(fd);
        }
        // The instance goes on serving and acted on none of it.
        QVERIFY(pingFromOutside(store));
        QCOMPARE(m_received, QStringList());
        QCOMPARE(m_shows + m_reloads, 0);
    }

    void slowClientHoldsUpNobody()
    {
        const QString store = m_dir.filePath("f.db");
        SingleInstance running(store);
        serve(running);
        // A client that sent half its request and waits.
        const int slow = connectTo(running.socketPath());
        QVERIFY(slow >= 0);
        // Five bytes are announced but only two sent; the missing three follow once the other
        // clients have been served.
        QVERIFY(sendAll(slow, "COMMANDLINE 5\nab"));
        // Runs the event loop once, giving the instance the chance to take in the half request
        // before the next client comes.
        QTest::qWait(0);

        QVERIFY(pingFromOutside(store));
        auto cmd = QtConcurrent::run([store] { return SingleInstance(store).sendCommandLine("/SHOW"); });
        QTRY_VERIFY(cmd.isFinished());
        QVERIFY(cmd.result());
        // The half request must not have been delivered as "ab" in the meantime.
        QCOMPARE(m_received, QStringList{"/SHOW"});

        // The rest of the slow request arrives: it is put together from both reads.
        QVERIFY(sendAll(slow, "cde"));
        QTRY_COMPARE(m_received.size(), 2);
        QCOMPARE(m_received.last(), "abcde");
        // Blocks the instance's own thread, so it may come only after the wait above has seen the
        // command line arrive.
        QCOMPARE(readToEnd(slow), "OK\n");
        ::close(slow);
    }

    void commandLineCap_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<bool>("accepted");
        // 1 << 20 is 1048576 bytes and still passes; the next row, 1048577, is the first length
        // refused. Here the requests go through the program's own client.
        QTest::newRow("at the cap") << (1 << 20) << true;
        QTest::newRow("one byte over") << (1 << 20) + 1 << false;
    }

    void commandLineCap()
    {
        QFETCH(int, bytes);
        QFETCH(bool, accepted);
        const QString store = m_dir.filePath("g.db");
        SingleInstance running(store);
        serve(running);
        // The letter takes one byte in UTF-8, so the number of characters equals the number of
        // bytes under test.
        const QString text(bytes, QLatin1Char('x'));
        auto cmd = QtConcurrent::run([store, text] { return SingleInstance(store).sendCommandLine(text); });
        QTRY_VERIFY(cmd.isFinished());
        QCOMPARE(cmd.result(), accepted);
        QCOMPARE(m_received.size(), accepted ? 1 : 0);
        if (accepted)
            QVERIFY(m_received.first() == text);
        QVERIFY(pingFromOutside(store));
    }

    void socketFileIsOwnerOnlyWhateverTheUmask()
    {
        SingleInstance running(m_dir.filePath("h.db"));
        QVERIFY(running.acquire());
        // The mask belongs to the whole process. It is restored before the result of listen() is
        // checked, because a failing QVERIFY leaves the function at once.
        const mode_t old = ::umask(0);
        const bool listening = running.listen();
        ::umask(old);
        QVERIFY(listening);
        struct stat st
        {
        };
        QCOMPARE(::stat(QFile::encodeName(running.socketPath()).constData(), &st), 0);
        QVERIFY(S_ISSOCK(st.st_mode));
        // 0077 covers the group's and others' bits: a mode of 0600 gives 0, while 0755 would leave
        // 0055 and fail.
        QCOMPARE(st.st_mode & 0077, mode_t(0));
        QCOMPARE(st.st_uid, ::geteuid());
    }

    void staleSocketOfADeadInstanceIsReplaced()
    {
        const QString store = m_dir.filePath("i.db");
        const QString path = SingleInstance(store).socketPath();
        // What a crashed instance leaves: a bound socket file nobody listens on.
        const sockaddr_un addr = addressOf(path);
        const int dead = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // Closing a bound Unix socket does not remove its file, and a later bind() to the same
        // path fails while the file exists. The new instance therefore has to clear it away.
        QCOMPARE(::bind(dead, reinterpret_cast<const sockaddr *>(&addr), sizeof addr), 0);
        ::close(dead);
        QVERIFY(QFileInfo::exists(path));
        QVERIFY(!SingleInstance(store).ping(300));

        SingleInstance running(store);
        serve(running);
        QVERIFY(pingFromOutside(store));
    }

    // Peers of another user: the server drops them, and the client hands nothing to an
    // instance of another user. Taking another user's identity needs root.
    void peerOfAnotherUserIsDropped()
    {
        if (::geteuid() != 0)
            QSKIP("connecting as another user needs root");
        const QString store = m_dir.filePath("j.db");
        SingleInstance running(store);
        serve(running);
        // Let the other user reach the socket, so that only the check of its uid stands between.
        const QString run = QFileInfo(running.socketPath()).path();
        // Passing through a directory needs its execute bit, and connecting needs write permission
        // on the socket. Without these modes the child would fail at connect() and never reach the
        // instance's check.
        QCOMPARE(::chmod(QFile::encodeName(m_dir.path()).constData(), 0711), 0);
        QCOMPARE(::chmod(QFile::encodeName(run).constData(), 0711), 0);
        QCOMPARE(::chmod(QFile::encodeName(running.socketPath()).constData(), 0666), 0);
        const sockaddr_un addr = addressOf(running.socketPath());
        const pid_t pid = ::fork();
        // The child leaves through _exit() on every path, so it runs no destructors or exit
        // handlers of the parent's test. Its codes are 3 for no change of identity, 2 for no
        // connection, 1 for an answer or another error, and 0 for dropped.
        if (pid == 0) {
            // The group goes first: once the user is no longer root, the process may not change
            // its group.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(3);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (::connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0)
                ::_exit(2);
            ::send(fd, "PING\n", 5, MSG_NOSIGNAL);
            char answer[64];
            // A close by the server reads as 0, or as ECONNRESET if it closed with the request
            // still unread. Both mean dropped.
            const ssize_t n = ::recv(fd, answer, sizeof answer, 0);
            ::_exit(n == 0 || (n < 0 && errno == ECONNRESET) ? 0 : 1);
        }
        QVERIFY(pid > 0);
        int status = 0;
        bool exited = false; // the macro tests again once it holds: reap only once
        // WNOHANG only polls, so the event loop keeps running between tries and the instance can
        // deal with the child. A blocking waitpid() would stop the very thread the child waits
        // for.
        QTRY_VERIFY(exited || (exited = ::waitpid(pid, &status, WNOHANG) == pid));
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0); // dropped: no answer
        QVERIFY(pingFromOutside(store));
        QCOMPARE(::chmod(QFile::encodeName(m_dir.path()).constData(), 0700), 0);
        QCOMPARE(::chmod(QFile::encodeName(run).constData(), 0700), 0);
    }

    void instanceOfAnotherUserGetsNothing()
    {
        if (::geteuid() != 0)
            QSKIP("listening as another user needs root");
        const QString store = m_dir.filePath("k.db");
        const QString path = SingleInstance(store).socketPath();
        const sockaddr_un addr = addressOf(path);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // Bound while still root, since the other user could not create a file in the owner-only
        // folder. The child inherits the descriptor and needs only to listen on it.
        QCOMPARE(::bind(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr), 0);
        // The listener's credentials are taken at listen(): another user's instance, which
        // answers every request as ours would.
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Identity has to change before listen(), or the socket would carry root's credentials
            // and the client would see its own user.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0 || ::listen(fd, 4) != 0)
                ::_exit(3);
            while (true) {
                const int c = ::accept(fd, nullptr, nullptr);
                char request[256];
                if (::recv(c, request, sizeof request, 0) > 0) {
                    // This is the answer a ping expects, so a false result cannot be put down to a
                    // wrong reply.
                    const QByteArray pong = "PONG " + QByteArray::number(SingleInstance::kPingAnswer) + '\n';
                    ::send(c, pong.constData(), std::size_t(pong.size()), MSG_NOSIGNAL);
                }
                ::close(c);
            }
        }
        QVERIFY(pid > 0);
        ::close(fd);
        SingleInstance client(store);
        // The peer is another process, so the ping may block this thread. Its result is kept until
        // the child, which loops forever, is killed and reaped; an earlier failing check would
        // leave it running.
        const bool answered = client.ping(5000);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        QVERIFY(!answered);
        // The text tells this refusal apart from a timeout or a failed connection, which would
        // also make ping() return false.
        QVERIFY2(client.errorString().contains("another user"), qPrintable(client.errorString()));
    }
};

// Creates a QCoreApplication, which provides the event loop the instances need without asking for
// a display.
QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
