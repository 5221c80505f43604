// What every storage kind does alike, run against each: a local destination folder and a
// folder on a real pyftpdlib server. Each test takes the backend from its data row; the runs
// go through the real brackenholdctl, except the stop, which needs a hand on the running
// worker.

#include "backup/config/Settings.h"
#include "backup/execution/TaskLogger.h"
#include "backup/execution/TaskThread.h"
#include "backup/tasks/Task.h"
#include "tst_ctl_run.h"
#include "tst_files.h"
#include "tst_ftpserver.h"
#include "tst_worker_run.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

std::function<void(const QString &)> g_onLine; // sees each line an in-process run logs
bool g_aborted = false;

} // namespace

class TestStorages : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    FtpTestServer m_server; // plain, for the runs through brackenholdctl
    int m_serial = 0;
    QString m_src;
    QString m_destRoot; // where the destination's files are seen on this machine
    const QDateTime m_t0 = QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0));

    static void backends()
    {
        QTest::addColumn<QString>("backend");
        QTest::newRow("local") << QStringLiteral("local");
        QTest::newRow("ftp") << QStringLiteral("ftp");
    }

    void Write(const QString &rel, const QByteArray &data, const QDateTime &time)
    {
        QVERIFY(testfiles::writeStamped(m_src + rel, data, time));
    }

    // A fresh source tree and destination for one test; the task's destination settings for
    // `backend` on the server listening at `port`.
    std::function<void(TTask &)> Fresh(const QString &backend, int port)
    {
        const QString name = QStringLiteral("t%1").arg(++m_serial);
        m_src = m_dir.filePath(name + QStringLiteral("-src/"));
        QDir().mkpath(m_src);
        Write(QStringLiteral("a.txt"), "alpha", m_t0);
        Write(QStringLiteral("sub/b.txt"), "bravo", m_t0);
        Write(QStringLiteral("sub/c.txt"), "charlie", m_t0);
        if (backend == QLatin1String("local")) {
            m_destRoot = m_dir.filePath(name + QStringLiteral("-dest/"));
            const QString dest = m_destRoot;
            return [dest](TTask &t) { t.DestLocal = dest; };
        }
        m_destRoot = m_server.Local(QStringLiteral("/") + name + QStringLiteral("/"));
        const QString folder = QStringLiteral("/") + name;
        return [folder, port](TTask &t) {
            t.DestType = dtFtp;
            t.DestFTP.Address = QStringLiteral("127.0.0.1");
            t.DestFTP.Port = port;
            t.DestFTP.Login = QLatin1String(FtpTestServer::User);
            t.DestFTP.Password = QLatin1String(FtpTestServer::Password);
            t.DestFTP.Folder = folder;
            t.DestFTP.PassiveMode = true;
            t.DestFTP.ReconnectRetries = 1;
            t.DestFTP.PauseBeforeRetry = 0;
        };
    }

    // A task with index files and every kind of log line, the destination set by `dest`,
    // changed by `setup`; its ID.
    QString AddTask(const ctlrun::Session &session, const std::function<void(TTask &)> &dest,
                    const std::function<void(TTask &)> &setup = {}, QString *indexName = nullptr)
    {
        return session.AddTask(m_src, QString(), [&](TTask &t) {
            dest(t);
            t.DisableIndexFiles = false;
            t.LogUseDefault = false;
            t.PauseBeforeRetry = 0;
            if (setup)
                setup(t);
            if (indexName)
                *indexName = t.IndexFileName();
        });
    }

    QStringList RunOk(const ctlrun::Session &session, const QString &id)
    {
        const QStringList lines = session.Run(id);
        if (session.ExitCode() != 0)
            qWarning("%s", qPrintable(lines.join(u'\n')));
        return lines;
    }

    QByteArray Stored(const QString &rel) const
    {
        QFile f(m_destRoot + rel);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }

    // Every file below the destination (relative paths, sorted), temporary ones included.
    QStringList StoredFiles() const
    {
        QStringList files;
        QDirIterator it(m_destRoot, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next().mid(m_destRoot.size());
        files.sort();
        return files;
    }

    int Port(const QString &backend) const { return backend == QLatin1String("ftp") ? m_server.Port() : 0; }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QFileInfo(ctlrun::program()).isExecutable());
        QVERIFY(m_server.Start());
        qputenv("XDG_STATE_HOME", m_dir.filePath(QStringLiteral("state")).toUtf8());
        if (!TTask::CreateLogger)
            TTask::CreateLogger = [](TTask *t) { return std::make_shared<TTaskLogger>(t); };
        TTaskLogger::SetLineObserver([](TTaskLogger *, TLogKind kind, const QString &line) {
            if (kind == lkTaskAborted)
                g_aborted = true;
            if (g_onLine)
                g_onLine(line);
            if (qEnvironmentVariableIsSet("STORAGE_TEST_TRACE"))
                qDebug("%s", qPrintable(line.right(120)));
        });
    }

    // The index file is written to the destination and read by the next run, which takes its
    // records, not the stored files, for what was stored: unchanged files are skipped even
    // when the stored copies look newer (a server never tells their times anyway).
    void unchangedFilesSkippedThroughTheIndex_data() { backends(); }
    void unchangedFilesSkippedThroughTheIndex()
    {
        QFETCH(QString, backend);
        const ctlrun::Session session(m_dir.path());
        QString indexName;
        const QString id = AddTask(session, Fresh(backend, Port(backend)), {}, &indexName);
        QVERIFY(!id.isEmpty());
        const QStringList first = RunOk(session, id);
        QCOMPARE(ctlrun::linesWith(first, QStringLiteral("Copying \"")).size(), 3);
        QStringList expected{QStringLiteral("a.txt"), indexName, QStringLiteral("sub/b.txt"),
                             QStringLiteral("sub/c.txt")};
        expected.sort();
        QCOMPARE(StoredFiles(), expected);
        QCOMPARE(Stored(QStringLiteral("sub/b.txt")), QByteArray("bravo"));
        QFile stored(m_destRoot + QStringLiteral("a.txt"));
        QVERIFY(stored.open(QIODevice::ReadWrite));
        QVERIFY(stored.setFileTime(m_t0.addDays(1), QFileDevice::FileModificationTime));
        stored.close();

        const QStringList second = RunOk(session, id);
        QCOMPARE(ctlrun::linesWith(second, QStringLiteral("Index file loaded (3 records).")).size(), 1);
        QCOMPARE(ctlrun::linesWith(second, QStringLiteral("Skipping unchanged \"")).size(), 3);
        QCOMPARE(ctlrun::linesWith(second, QStringLiteral("Copying \"")), QStringList());
        QCOMPARE(ctlrun::linesWith(second, QStringLiteral("Skipping older")), QStringList());
    }

    // A file gone from the source is deleted, kept, or moved to a dated copy beside where it
    // was, as the task says.
    void obsoleteFiles_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<int>("kind");
        for (const char *backend : {"local", "ftp"}) {
            QTest::addRow("%s, delete", backend) << QString::fromLatin1(backend) << int(adkDelete);
            QTest::addRow("%s, leave", backend) << QString::fromLatin1(backend) << int(adkLeave);
            QTest::addRow("%s, move to a dated copy", backend)
                << QString::fromLatin1(backend) << int(adkMoveSameFolder);
        }
    }
    void obsoleteFiles()
    {
        QFETCH(QString, backend);
        QFETCH(int, kind);
        const ctlrun::Session session(m_dir.path());
        QString indexName;
        const QString id = AddTask(
            session, Fresh(backend, Port(backend)), [kind](TTask &t) { t.DeleteKind = TDeleteKind(kind); },
            &indexName);
        QVERIFY(!id.isEmpty());
        RunOk(session, id);
        QVERIFY(QFile::remove(m_src + QStringLiteral("sub/c.txt")));
        const QStringList second = RunOk(session, id);

        QStringList kept = StoredFiles().filter(QStringLiteral("sub/c"));
        QCOMPARE(Stored(QStringLiteral("sub/b.txt")), QByteArray("bravo"));
        switch (kind) {
        case adkDelete:
            QCOMPARE(kept, QStringList());
            QCOMPARE(ctlrun::linesWith(second, QStringLiteral("Deleting obsolete file \"")).size(), 1);
            break;
        case adkLeave: QCOMPARE(kept, QStringList{QStringLiteral("sub/c.txt")}); break;
        default:
            QCOMPARE(kept.size(), 1);
            QVERIFY2(kept[0].startsWith(QStringLiteral("sub/c (Obsolete "))
                         && kept[0].endsWith(QStringLiteral(").txt")),
                     qPrintable(kept[0]));
            QCOMPARE(Stored(kept[0]), QByteArray("charlie"));
            QCOMPARE(ctlrun::linesWith(second, QStringLiteral("Saving obsolete file \"")).size(), 1);
        }
        // The next run finds nothing more to do with it.
        const QStringList third = RunOk(session, id);
        QCOMPARE(ctlrun::linesWith(third, QStringLiteral("obsolete file")), QStringList());
        QCOMPARE(StoredFiles().filter(QStringLiteral("sub/c")), kept);
    }

    // A replaced file is kept as a dated version beside the new copy; a quota of one keeps
    // only the latest version.
    void versionsOfReplacedFiles_data() { backends(); }
    void versionsOfReplacedFiles()
    {
        QFETCH(QString, backend);
        const ctlrun::Session session(m_dir.path());
        const QString id = AddTask(session, Fresh(backend, Port(backend)), [](TTask &t) {
            t.VersionsKeepType = vkSameFolder;
            t.VersionsKeepFilesNum = 1;
        });
        QVERIFY(!id.isEmpty());
        RunOk(session, id);
        for (int i = 1; i <= 2; ++i) {
            Write(QStringLiteral("sub/b.txt"), "bravo v" + QByteArray::number(i), m_t0.addSecs(60 * i));
            const QStringList run = RunOk(session, id);
            QCOMPARE(ctlrun::linesWith(run, QStringLiteral("file version to")).size(), 1);
            if (i == 1)
                QTest::qWait(1100); // copies are named by the second
        }
        QCOMPARE(Stored(QStringLiteral("sub/b.txt")), QByteArray("bravo v2"));
        const QStringList versions = StoredFiles().filter(QStringLiteral("sub/b (Version "));
        QCOMPARE(versions.size(), 1);
        QVERIFY2(versions[0].endsWith(QStringLiteral(").txt")), qPrintable(versions[0]));
        QCOMPARE(Stored(versions[0]), QByteArray("bravo v1"));
        QCOMPARE(Stored(QStringLiteral("a.txt")), QByteArray("alpha"));
    }

    // A run stopped in the middle of a copy leaves the stored copy as it was and no temporary
    // file, neither at the destination nor in the run's temporary folder.
    void stopLeavesNoTemporaryFiles_data() { backends(); }
    void stopLeavesNoTemporaryFiles()
    {
        QFETCH(QString, backend);
        // Copies slow enough to be stopped halfway: a bandwidth limit for the local folder, a
        // slow server for FTP.
        FtpTestServer slow;
        if (backend == QLatin1String("ftp"))
            QVERIFY(slow.Start({QStringLiteral("--throttle"), QStringLiteral("262144")}));
        const std::function<void(TTask &)> dest = Fresh(backend, slow.Port());
        if (backend == QLatin1String("ftp"))
            m_destRoot = slow.Local(m_destRoot.mid(m_server.Root().size()));
        QTemporaryDir temp;
        Settings().TempDirDefault = false;
        Settings().TempDirCustom.set(temp.path());
        TTask task;
        task.Name = QStringLiteral("stop");
        task.ID = QStringLiteral("0STOP0000000000000001");
        task.SourceFolders = {TSourceFolder{m_src, true, {}}};
        task.Filters = {TTaskFilterItem()};
        task.PauseBeforeRetry = 0;
        task.BandwidthUseDefault = false;
        task.BandwidthUse = backend == QLatin1String("local");
        task.BandwidthValue = 2;
        task.BandwidthMeasureKind = bmkMBits;
        dest(task);
        const auto run = [&task] {
            g_aborted = false;
            return workerrun::runToEnd(task, 120000);
        };
        Write(QStringLiteral("big.bin"), "old", m_t0);
        QVERIFY(run());
        QVERIFY(!g_aborted);
        const QStringList before = StoredFiles();

        Write(QStringLiteral("big.bin"), QByteArray(8 << 20, 'n'), m_t0.addSecs(60));
        // The stop comes from the GUI thread while the copy is under way (its line logged).
        g_onLine = [&task](const QString &line) {
            if (line.contains(QStringLiteral("big.bin")) && line.contains(QStringLiteral("Copying \"")))
                QTimer::singleShot(500, [&task] {
                    if (task.Worker)
                        task.Worker->Terminate();
                });
        };
        QVERIFY(run());
        g_onLine = nullptr;
        Settings().TempDirDefault = true;
        QVERIFY(g_aborted);
        QCOMPARE(Stored(QStringLiteral("big.bin")), QByteArray("old"));
        QCOMPARE(StoredFiles(), before);
        QCOMPARE(QDir(temp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }
};

QTEST_GUILESS_MAIN(TestStorages)
#include "tst_storages.moc"
