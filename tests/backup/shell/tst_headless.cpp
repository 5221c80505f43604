// The headless program as users run it: a real instance, a second start handing over a task
// name with a blank, "/EXIT", and SIGTERM saving what the run changed.
#include "backup/config/SafeRegistry.h"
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
#include <cstring>
#include <fcntl.h>
#include <tuple>
#include <unistd.h>

// Runs the built programs as separate processes against one registry file in a temporary directory
// and checks what they leave behind: copied files, log lines, exit codes and the saved store. The
// helpers start an instance, a second start or the control tool with the same private environment,
// and read the store back through TMainData. The slots share that store and run in declaration
// order, so a task added or renamed by one is seen by the next. Results the instance writes at
// exit are read only once its process has ended.
class TestHeadless : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_store;
    // Both paths end in a slash, because the tests append file names to them directly.
    QString m_src, m_dst;

    QString program() const
    {
        return QCoreApplication::applicationDirPath() + QStringLiteral("/brackenhold");
    }

    // A copy of the caller's environment with three XDG directories moved into the temporary
    // directory. The helpers rely on the places chosen here: startInstance() looks for the socket
    // directly in m_dir, and runLines() reads the log below "state".
    QProcessEnvironment env() const
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("XDG_STATE_HOME"), m_dir.filePath(QStringLiteral("state")));
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        e.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        return e;
    }

    // Gives an empty string when the store holds no task, which a caller can tell from a real ID.
    QString taskId()
    {
        platform::RegistryStore::setDefaultPath(m_store);
        TMainData data;
        data.LoadAll();
        return data.Count() ? data.Task(0)->ID : QString();
    }

    // The -1 for a store without tasks makes the "greater than 0" check fail instead of reading a
    // task that is not there.
    double lastRun()
    {
        platform::RegistryStore::setDefaultPath(m_store);
        TMainData data;
        data.LoadAll();
        return data.Count() ? data.Task(0)->LastRun : -1;
    }

    // Waits until exactly one socket is listed, so an instance from an earlier test must have
    // ended first. QDir::System is needed in the filter because Qt counts sockets as system files
    // and leaves them out otherwise.
    void startInstance(QProcess &p)
    {
        p.setProcessEnvironment(env());
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(program(), {QStringLiteral("--headless"), QStringLiteral("--registry"), m_store});
        QVERIFY(p.waitForStarted());
        // Ready once it answers on its socket: a second start would otherwise become the first.
        QTRY_VERIFY_WITH_TIMEOUT(
            QDir(m_dir.path()).entryList({QStringLiteral("brackenhold-*.sock")}, QDir::System).size() == 1,
            10000);
    }

    // A run that is not over within 30 seconds gives -1, so a comparison with 0 fails for it as
    // for an error status.
    int ctl(const QStringList &args)
    {
        QProcess p;
        p.setProcessEnvironment(env());
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/brackenholdctl"), args);
        return p.waitForFinished(30000) ? p.exitCode() : -1;
    }

    // The time covers the whole life of the second process, from before its launch to its end. On
    // a timeout the result is -1 and *ms keeps the caller's value.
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
    // Qt Test calls this before the first test. It makes one source file and one task that copies
    // it.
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
        // With no schedules, the runs seen by the tests are the ones they ask for.
        t->Schedules.clear();
        QVERIFY(data.SaveAll());
    }

    void secondStartHandsOverAndEnds()
    {
        QProcess instance;
        startInstance(instance);
        qint64 ms = 0;
        // QProcess passes each list entry as one argument without a shell, so the blank in the
        // name needs no quotes here.
        QCOMPARE(secondStart({QStringLiteral("/RUNTASK=My Documents")}, &ms), 0);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_dst + QStringLiteral("note.txt")), 20000);
        QVERIFY2(ms < 10000, qPrintable(QString::number(ms)));
        // SIGTERM follows the log-off rule: everything is saved, including the new LastRun.
        QVERIFY(instance.state() == QProcess::Running);
        ::kill(pid_t(instance.processId()), SIGTERM);
        QVERIFY(instance.waitForFinished(20000));
        // A process ended by the signal's default action would be reported as CrashExit, so
        // NormalExit shows that SIGTERM was handled.
        QCOMPARE(instance.exitStatus(), QProcess::NormalExit);
        QVERIFY(lastRun() > 0);
    }

    void exitSwitchEndsTheHeadlessInstance()
    {
        QProcess instance;
        startInstance(instance);
        // The switch is given in lower case here, so this also covers its spelling.
        QCOMPARE(secondStart({QStringLiteral("/exit")}), 0);
        QVERIFY(instance.waitForFinished(20000));
        QCOMPARE(instance.exitCode(), 0);
    }

    // brackenholdctl import beside a running instance: the instance takes in the new task and
    // the changed name at once (it runs the new task when asked by name), and its save at exit
    // keeps both. The task's name is handed over as one argument with its own quotes.
    void importReachesTheRunningInstance()
    {
        const QString firstId = taskId();
        const QString src2 = m_dir.filePath(QStringLiteral("src2/"));
        const QString dst2 = m_dir.filePath(QStringLiteral("dst2/"));
        QDir().mkpath(src2);
        QFile f(src2 + QStringLiteral("second.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("second");
        f.close();
        // The new task comes from another store, exported by the real tool.
        const QString scratch = m_dir.filePath(QStringLiteral("scratch.db"));
        QString newId;
        {
            // The scratch store is passed in explicitly and the default path stays as it is. The
            // block ends the lifetime of data, registry and store, in that order, before the tool
            // opens the same file.
            platform::RegistryStore store(scratch);
            TSafeRegistry reg(&store);
            TMainData data(&reg);
            TTask *t = data.CreateTask(QString());
            t->Name = QStringLiteral("Hand Over");
            t->SourceFolders.push_back({src2, true, {}});
            t->DestLocal = dst2;
            t->Schedules.clear();
            newId = t->ID;
            QVERIFY(data.SaveAll());
        }
        const QString script = m_dir.filePath(QStringLiteral("new-task.reg"));
        QCOMPARE(ctl({QStringLiteral("--registry"), scratch, QStringLiteral("export"), script}), 0);
        QFile s(script);
        QVERIFY(s.open(QIODevice::Append));
        // This extra section names the first task by its ID and carries only "Name". The later
        // check of DestLocal shows that values absent from the script survive the import.
        s.write(QStringLiteral("\r\n[HKEY_CURRENT_USER\\Software\\Zelvanto\\Brackenhold\\1.0\\Tasks\\%1]\r\n"
                               "\"Name\"=\"Renamed Documents\"\r\n")
                    .arg(firstId)
                    .toUtf8());
        // Closing flushes the appended text, which the import would otherwise miss.
        s.close();

        QProcess instance;
        startInstance(instance);
        QCOMPARE(ctl({QStringLiteral("--registry"), m_store, QStringLiteral("import"), script}), 0);
        QCOMPARE(secondStart({QStringLiteral("/RUNTASK=\"Hand Over\"")}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dst2 + QStringLiteral("second.txt")), 20000);
        ::kill(pid_t(instance.processId()), SIGTERM);
        QVERIFY(instance.waitForFinished(20000));

        platform::RegistryStore::setDefaultPath(m_store);
        TMainData data;
        data.LoadAll();
        QVERIFY(data.FindById(newId));
        QVERIFY(data.FindById(newId)->LastRun > 0);
        QCOMPARE(data.FindById(firstId)->Name, QStringLiteral("Renamed Documents"));
        QCOMPARE(data.FindById(firstId)->DestLocal, m_dst);

        // The same quoted argument at the first start.
        QFile::remove(dst2 + QStringLiteral("second.txt"));
        // No instance is running now, so this process has to take the quoted name from its own
        // command line.
        QProcess p;
        p.setProcessEnvironment(env());
        p.start(program(), {QStringLiteral("--headless"), QStringLiteral("--registry"), m_store,
                            QStringLiteral("/RUNTASK=\"Hand Over\"")});
        QVERIFY(p.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dst2 + QStringLiteral("second.txt")), 20000);
        ::kill(pid_t(p.processId()), SIGTERM);
        QVERIFY(p.waitForFinished(20000));
    }

    // The lines a task leaves in the log file, without the task name and time, with its
    // destination folder written as DEST: what a run says, whichever program ran it.
    QStringList runLines(const QString &name, const QString &dest) const
    {
        // A log that cannot be opened gives an empty list, so a caller that polls simply counts 0
        // and tries again.
        QFile log(m_dir.filePath(QStringLiteral("state/brackenhold/Brackenhold.log")));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        const QByteArray prefix = (name + QStringLiteral(" - ")).toUtf8();
        QStringList lines;
        for (const QByteArray &raw : log.readAll().split('\n')) {
            if (!raw.startsWith(prefix))
                continue;
            QString line = QString::fromUtf8(raw.mid(prefix.size())).trimmed();
            // Cuts after the first colon followed by a blank. Colons inside a time have no blank
            // after them: "12:30:05: Task finished." becomes "Task finished."
            line = line.mid(line.indexOf(QStringLiteral(": ")) + 2);
            lines << line.replace(dest, QStringLiteral("DEST/"));
        }
        return lines;
    }

    // A first copy and a re-run in the running instance leave the same log lines as the same
    // runs of brackenholdctl: names with odd bytes and per cent signs, copies and skips.
    void instanceLogsAsTheToolDoes()
    {
        const QString src = m_dir.filePath(QStringLiteral("same/"));
        QDir().mkpath(src + QStringLiteral("sub"));
        for (const char *name : {"a.txt", "50% off.txt", "sub/b.txt", "caf\xe9.txt"}) {
            // The byte 0xE9 before a dot is not valid UTF-8, so the path is built as raw bytes and
            // opened with the POSIX call instead of passing through QString.
            const QByteArray raw = QFile::encodeName(src) + name;
            const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            QVERIFY(fd >= 0);
            QCOMPARE(::write(fd, name, strlen(name)), ssize_t(strlen(name)));
            ::close(fd);
        }
        const QString toolDest = m_dir.filePath(QStringLiteral("same-tool/"));
        const QString instanceDest = m_dir.filePath(QStringLiteral("same-instance/"));
        QString toolId, instanceId;
        {
            platform::RegistryStore::setDefaultPath(m_store);
            TMainData data;
            data.LoadAll();
            // The third element points at toolId or instanceId, which lets the loop hand each new
            // ID out of the block.
            for (auto [name, dest, id] :
                 {std::tuple{QStringLiteral("Tool Copy"), toolDest, &toolId},
                  std::tuple{QStringLiteral("Instance Copy"), instanceDest, &instanceId}}) {
                TTask *t = data.CreateTask(QString());
                t->Name = name;
                t->SourceFolders.push_back({src, true, {}});
                t->DestLocal = dest;
                t->Schedules.clear();
                *id = t->ID;
            }
            QVERIFY(data.SaveAll());
        }
        QCOMPARE(ctl({QStringLiteral("--registry"), m_store, QStringLiteral("run"), toolId}), 0);
        // The first run copies the files, and this one finds them unchanged.
        QCOMPARE(ctl({QStringLiteral("--registry"), m_store, QStringLiteral("run"), toolId}), 0);
        // Read now: the instance's start empties a log file kept without a size limit.
        const QStringList tool = runLines(QStringLiteral("Tool Copy"), toolDest);

        QProcess instance;
        startInstance(instance);
        const auto finished = [&] {
            return runLines(QStringLiteral("Instance Copy"), instanceDest)
                .count(QStringLiteral("Task finished."));
        };
        // The second request waits for the first run's closing line, so the two runs cannot mix
        // their log lines.
        for (int run = 1; run <= 2; ++run) {
            QCOMPARE(secondStart({QStringLiteral("/RUNTASKBYID=") + instanceId}), 0);
            QTRY_COMPARE_WITH_TIMEOUT(finished(), run, 60000);
        }
        ::kill(pid_t(instance.processId()), SIGTERM);
        QVERIFY(instance.waitForFinished(20000));

        QCOMPARE(runLines(QStringLiteral("Instance Copy"), instanceDest), tool);
        // Four files, each skipped once in the second run, make 4.
        QCOMPARE(tool.filter(QStringLiteral("Skipping unchanged")).size(), 4);
        QVERIFY(tool.filter(QStringLiteral(" off.txt")).size() >= 2);
        // The log shows the odd byte as the four characters \xE9, once for the copy and once for
        // the skip at least.
        QVERIFY(tool.filter(QStringLiteral("caf\\xE9.txt")).size() >= 2);
    }

    void runTaskByIdFromTheProcessItself()
    {
        // An earlier test has already copied this file, so it must go before its presence can
        // prove a new run.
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

// Provides a QCoreApplication, needed for applicationDirPath(), without requiring a display.
QTEST_GUILESS_MAIN(TestHeadless)
#include "tst_headless.moc"
