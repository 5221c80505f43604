// The headless program as users run it: a real instance, a second start handing over a task
// name with a blank, "/EXIT", and SIGTERM saving what the run changed.
#include "backup/tasks/MainData.h"
#include "platform/RegistryStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

class TestHeadless : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_store;
    QString m_src, m_dst;

    QString program() const { return QCoreApplication::applicationDirPath() + QStringLiteral("/brackenhold"); }

    QProcessEnvironment env() const
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("XDG_STATE_HOME"), m_dir.filePath(QStringLiteral("state")));
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        e.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        return e;
    }

    QString taskId()
    {
        platform::RegistryStore::setDefaultPath(m_store);
        TMainData data;
        data.LoadAll();
        return data.Count() ? data.Task(0)->ID : QString();
    }

    double lastRun()
    {
        platform::RegistryStore::setDefaultPath(m_store);
        TMainData data;
        data.LoadAll();
        return data.Count() ? data.Task(0)->LastRun : -1;
    }

    void startInstance(QProcess &p)
    {
        p.setProcessEnvironment(env());
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(program(), {QStringLiteral("--headless"), QStringLiteral("--registry"), m_store});
        QVERIFY(p.waitForStarted());
        // Ready once it answers on its socket: a second start would otherwise become the first.
        QTRY_VERIFY_WITH_TIMEOUT(QDir(m_dir.path()).entryList({QStringLiteral("brackenhold-*.sock")}, QDir::System)
                                     .size() == 1,
                                 10000);
    }

    int secondStart(const QStringList &args, qint64 *ms = nullptr)
    {
        QProcess p;
        p.setProcessEnvironment(env());
        QElapsedTimer t;
        t.start();
        p.start(program(), QStringList{QStringLiteral("--registry"), m_store} + args);
        if (!p.waitForFinished(20000))
            return -1;
        if (ms)
            *ms = t.elapsed();
        return p.exitCode();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(QFile::exists(program()));
        m_store = m_dir.filePath(QStringLiteral("registry.db"));
        m_src = m_dir.filePath(QStringLiteral("src/"));
        m_dst = m_dir.filePath(QStringLiteral("dst/"));
        QDir().mkpath(m_src);
        QDir().mkpath(m_dst);
        QFile f(m_src + QStringLiteral("note.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("keep me");
        f.close();
        platform::RegistryStore::setDefaultPath(m_store);
        TMainData data;
        TTask *t = data.CreateTask(QString());
        t->Name = QStringLiteral("My Documents");
        TSourceFolder sf;
        sf.Folder = m_src;
        t->SourceFolders.push_back(sf);
        t->DestLocal = m_dst;
        t->Schedules.clear();
        QVERIFY(data.SaveAll());
    }

    void secondStartHandsOverAndEnds()
    {
        QProcess instance;
        startInstance(instance);
        qint64 ms = 0;
        QCOMPARE(secondStart({QStringLiteral("/RUNTASK=My Documents")}, &ms), 0);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_dst + QStringLiteral("note.txt")), 20000);
        QVERIFY2(ms < 10000, qPrintable(QString::number(ms)));
        // SIGTERM follows the log-off rule: everything is saved, including the new LastRun.
        QVERIFY(instance.state() == QProcess::Running);
        ::kill(pid_t(instance.processId()), SIGTERM);
        QVERIFY(instance.waitForFinished(20000));
        QCOMPARE(instance.exitStatus(), QProcess::NormalExit);
        QVERIFY(lastRun() > 0);
    }

    void exitSwitchEndsTheHeadlessInstance()
    {
        QProcess instance;
        startInstance(instance);
        QCOMPARE(secondStart({QStringLiteral("/exit")}), 0);
        QVERIFY(instance.waitForFinished(20000));
        QCOMPARE(instance.exitCode(), 0);
    }

    void runTaskByIdFromTheProcessItself()
    {
        QFile::remove(m_dst + QStringLiteral("note.txt"));
        const QString id = taskId();
        QVERIFY(!id.isEmpty());
        QProcess p;
        p.setProcessEnvironment(env());
        p.start(program(), {QStringLiteral("--headless"), QStringLiteral("--registry"), m_store,
                            QStringLiteral("/RunTaskById=") + id, QStringLiteral("/EXITWHENIDLE")});
        QVERIFY(p.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_dst + QStringLiteral("note.txt")), 20000);
        ::kill(pid_t(p.processId()), SIGTERM);
        QVERIFY(p.waitForFinished(20000));
    }
};

QTEST_GUILESS_MAIN(TestHeadless)
#include "tst_headless.moc"
