// One instance per store: the lock, and the hand-over of requests to the running instance.
#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

using platform::SingleInstance;

// Checks that a second object on a store cannot take it over and that its requests reach the
// owner. Each test uses file names of its own in the shared temporary folder, so no test meets
// another's lock. The owner calls acquire and then listen before any client starts; the clients
// are short-lived objects on the same path that never acquire.
class TestSingleInstance : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void onlyOneInstancePerStore()
    {
        SingleInstance first(m_dir.filePath("a.db"));
        QVERIFY(first.acquire());
        QVERIFY(first.listen());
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
        // The retry loop runs this thread's event loop, which the running instance needs to
        // answer; going straight to result() would block it.
        QTRY_VERIFY(ping.isFinished());
        QVERIFY(ping.result());
        auto show = QtConcurrent::run([&] { return SingleInstance(m_dir.filePath("c.db")).sendShow(); });
        QTRY_VERIFY(show.isFinished());
        QVERIFY(show.result());
        // This does not wait, so the signal must have arrived by the time the client has its
        // answer. Exactly 1 also shows that the ping raised no show request.
        QCOMPARE(shows, 1);
        auto cmd =
            QtConcurrent::run([&] { return SingleInstance(m_dir.filePath("c.db")).sendCommandLine(text); });
        QTRY_VERIFY(cmd.isFinished());
        QVERIFY(cmd.result());
        QCOMPARE(received, QStringList{text});
    }

    void noRunningInstanceAnswersFalse()
    {
        SingleInstance lonely(m_dir.filePath("d.db"));
        QVERIFY(!lonely.ping(500));
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
