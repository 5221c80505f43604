// The copying thread of runs: every job handed in is copied, in order, whether the runner
// waits for each one at once or only after the queue has filled up many times over.
#include "backup/execution/CopyQueue.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>

class TestCopyQueue : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Hands `count` files to a queue, waiting for each job once `lag` more were handed in
    // (as the runner does with its deferred outcomes), and checks every copy.
    void copyMany(int count, int lag)
    {
        const QString from = path(QStringLiteral("from%1").arg(lag));
        const QString to = path(QStringLiteral("to%1").arg(lag));
        QVERIFY(QDir().mkpath(from) && QDir().mkpath(to));
        TCopyQueue queue;
        std::deque<std::shared_ptr<TCopyQueue::Job>> pending;
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("/f%1").arg(i);
            QFile f(from + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray::number(i).repeated(i % 7 + 1));
            f.close();
            const int fd = ::open(QFile::encodeName(from + name).constData(), O_RDONLY | O_CLOEXEC);
            QVERIFY(fd >= 0);
            pending.push_back(queue.Submit(from + name, to + name, fd, true));
            while (int(pending.size()) > lag) {
                queue.Wait(*pending.front());
                QVERIFY(pending.front()->ok);
                pending.pop_front();
            }
        }
        for (const auto &job : pending) {
            queue.Wait(*job);
            QVERIFY(job->ok);
        }
        for (int i = 0; i < count; ++i) {
            QFile f(to + QStringLiteral("/f%1").arg(i));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray::number(i).repeated(i % 7 + 1));
        }
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void copiesEveryJob_data()
    {
        QTest::addColumn<int>("lag");
        QTest::newRow("each at once") << 0;
        QTest::newRow("a few behind") << 5;
        QTest::newRow("far behind: the queue fills") << 1000;
    }
    void copiesEveryJob()
    {
        QFETCH(int, lag);
        copyMany(300, lag);
    }
};

QTEST_GUILESS_MAIN(TestCopyQueue)
#include "tst_copyqueue.moc"
