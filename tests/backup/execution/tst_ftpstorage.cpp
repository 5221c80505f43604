// Whole backup runs onto a real pyftpdlib server: the tree, the index on the server,
// versions, obsolete files, refused folders, unreachable and dropped connections, and the
// protocol log.

#include "backup/config/Settings.h"
#include "backup/execution/TaskLogger.h"
#include "backup/execution/TaskThread.h"
#include "backup/execution/TaskThreadStorageFtp.h"
#include "backup/tasks/Task.h"
#include "tst_files.h"
#include "tst_ftpserver.h"
#include "tst_worker_run.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Called with each line as it is logged (the run's own thread is waiting meanwhile).
std::function<void(const QString &)> g_onLine;

// A logged line with its kind, so tests can count errors, skips and protocol lines separately.
struct Line
{
    TLogKind Kind;
    QString Text;
};

// Filled by the line observer and emptied by Run before each run.
QList<Line> g_lines;

} // namespace

// Runs complete backup tasks against a server and judges them by two things: the lines they log
// and the files found in the server's root folder. MakeTree writes the source files, Setup fills a
// task for the given port, and Run takes it to its end and returns that run's lines, which Count
// and Aborted then search. The lines arrive through an observer that initTestCase installs once;
// it stores them in g_lines and passes them to g_onLine if a test has set it. Tests that run a
// task again keep the same task and server, so the later run meets what the earlier one left.
class TestFtpStorage : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_state;
    QTemporaryDir m_src;
    // A fixed time in the past: unchanged files keep the same stamp, and a changed one gets a
    // later stamp by adding seconds.
    const QDateTime m_t0 = QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0));

    void Write(const QString &rel, const QByteArray &data, const QDateTime &time)
    {
        QVERIFY(testfiles::writeStamped(m_src.filePath(rel), data, time));
    }
    // Starts again from the same four files, whatever earlier tests did to them; the counts of 4
    // in the tests rest on this number. removeRecursively deletes the folder itself too, so it has
    // to be made again.
    void MakeTree()
    {
        QDir(m_src.path()).removeRecursively();
        QDir().mkpath(m_src.path());
        Write(QStringLiteral("a.txt"), "alpha", m_t0);
        Write(QStringLiteral("empty.dat"), "", m_t0);
        Write(QStringLiteral("sub/b.txt"), "bravo", m_t0);
        Write(QStringLiteral("sub/deep/c.txt"), "charlie", m_t0);
    }
    void Setup(TTask &task, int port)
    {
        task.Name = QStringLiteral("ftp test");
        task.SourceFolders = {TSourceFolder{m_src.path(), true, {}}};
        task.DestType = dtFtp;
        task.DestFTP.Address = QStringLiteral("127.0.0.1");
        task.DestFTP.Port = port;
        task.DestFTP.Login = QLatin1String(FtpTestServer::User);
        task.DestFTP.Password = QLatin1String(FtpTestServer::Password);
        task.DestFTP.Folder = QStringLiteral("/backup");
        task.DestFTP.PassiveMode = true;
        // A few retries without a pause keep the tests of failures short.
        task.DestFTP.ReconnectRetries = 2;
        task.DestFTP.PauseBeforeRetry = 0;
        task.MaxNumberOfRetries = 2;
        task.PauseBeforeRetry = 0;
        task.Filters.clear();
        task.Filters.push_back(TTaskFilterItem()); // include *.*
    }
    // One run of the task to its end; returns the lines it logged.
    QList<Line> Run(TTask &task)
    {
        g_lines.clear();
        // An unfinished run gives only a warning here. The lines logged so far are still returned,
        // and the caller's checks have to notice.
        if (!workerrun::runToEnd(task, 30000))
            qWarning("run did not finish");
        // Returns a copy, so the lines of a first run stay valid when the next run empties
        // g_lines.
        return g_lines;
    }
    static int Count(const QList<Line> &lines, TLogKind kind, const QString &part)
    {
        int n = 0;
        // Each match adds 1, as the bool counts as a number. The text is searched as a
        // case-sensitive part of the line.
        for (const Line &l : lines)
            n += l.Kind == kind && l.Text.contains(part);
        return n;
    }
    // Every text contains the empty string, so any line of this kind counts, whatever it says.
    static bool Aborted(const QList<Line> &lines) { return Count(lines, lkTaskAborted, QString()) > 0; }
    // Used for failure messages; the protocol lines are left out because they would bury the rest.
    static QString Dump(const QList<Line> &lines)
    {
        QStringList out;
        for (const Line &l : lines)
            if (l.Kind != lkFtp)
                out << QString::number(l.Kind) + u' ' + l.Text;
        return out.join(u'\n');
    }

private slots:
    void initTestCase()
    {
        // Points the program's state and registry into a temporary folder before the first task is
        // made, so the runs don't touch the user's own.
        qputenv("XDG_STATE_HOME", m_state.path().toUtf8());
        qputenv("ZELVANTO_REGISTRY", (m_state.path() + QStringLiteral("/registry.db")).toUtf8());
        // Without this the tasks would have no logger from here, and the tests live on logged
        // lines. A factory that is already set is kept.
        if (!TTask::CreateLogger)
            TTask::CreateLogger = [](TTask *t) { return std::make_shared<TTaskLogger>(t); };
        TTaskLogger::SetLineObserver([](TTaskLogger *, TLogKind kind, const QString &line) {
            g_lines.append({kind, line});
            if (g_onLine)
                g_onLine(line);
            // With FTP_TEST_TRACE set, each line is also printed with the milliseconds since the
            // first traced one, cut to its last 100 characters.
            if (qEnvironmentVariableIsSet("FTP_TEST_TRACE")) {
                static QElapsedTimer clock;
                if (!clock.isValid())
                    clock.start();
                qDebug("%6lld %s", clock.elapsed(), qPrintable(line.right(100)));
            }
        });
    }

    void backupTreeThenIndexSkip_data()
    {
        QTest::addColumn<bool>("useIndex");
        QTest::newRow("index on server") << true;
        QTest::newRow("no index: same size uploaded again") << false;
    }
    void backupTreeThenIndexSkip()
    {
        QFETCH(bool, useIndex);
        FtpTestServer server;
        QVERIFY(server.Start());
        MakeTree();
        TTask task;
        Setup(task, server.Port());
        task.DisableIndexFiles = !useIndex;

        const auto first = Run(task);
        QVERIFY2(!Aborted(first), qPrintable(Dump(first)));
        QCOMPARE(server.Read(QStringLiteral("/backup/a.txt")), QByteArray("alpha"));
        QCOMPARE(server.Read(QStringLiteral("/backup/sub/b.txt")), QByteArray("bravo"));
        QCOMPARE(server.Read(QStringLiteral("/backup/sub/deep/c.txt")), QByteArray("charlie"));
        // Checked by existence, because Read gives an empty array for a missing file as well.
        QVERIFY(QFile::exists(server.Local(QStringLiteral("/backup/empty.dat"))));
        // The index must be on the server exactly when the task uses one.
        QCOMPARE(QFile::exists(server.Local(QStringLiteral("/backup/") + task.IndexFileName())), useIndex);
        QCOMPARE(Count(first, lkFile, QStringLiteral("Copying \"")), 4);
        // No temporary upload names stay behind.
        QCOMPARE(server.Entries(QStringLiteral("/backup")).filter(QStringLiteral(".bh~")).size(), 0);

        // The protocol log: both directions, and never the password.
        QVERIFY(Count(first, lkFtp, QStringLiteral("\u00BB PASS ************; ")) >= 1);
        QVERIFY(Count(first, lkFtp, QStringLiteral("\u00AB 230")) >= 1);
        // The masked PASS line has been found above, so the login was logged; the password must be
        // in neither the protocol lines nor, as the loop below checks, lines of any other kind.
        QCOMPARE(Count(first, lkFtp, QLatin1String(FtpTestServer::Password)), 0);
        for (const Line &l : first)
            QVERIFY(!l.Text.contains(QLatin1String(FtpTestServer::Password)));

        // Nothing has changed since the first run. With the index its 4 records lead to 4 skips
        // and no copy; without it all 4 files are uploaded again, although the server already has
        // them.
        const auto second = Run(task);
        QVERIFY2(!Aborted(second), qPrintable(Dump(second)));
        if (useIndex) {
            QCOMPARE(Count(second, lkInfo, QStringLiteral("Index file loaded (4 records).")), 1);
            QCOMPARE(Count(second, lkSkipped, QStringLiteral("Skipping unchanged")), 4);
            QCOMPARE(Count(second, lkFile, QStringLiteral("Copying \"")), 0);
        } else {
            QCOMPARE(Count(second, lkFile, QStringLiteral("Copying \"")), 4);
        }
    }

    // Each file in its own archive: a second run finds the archives on the server through the
    // index and uploads none again; a removed archive is uploaded anew.
    void separateArchivesSkippedWhenUnchanged()
    {
        FtpTestServer server;
        QVERIFY(server.Start());
        MakeTree();
        TTask task;
        Setup(task, server.Port());
        // Each source file gets a zip of its own that keeps the full name, so sub/b.txt becomes
        // sub/b.txt.zip.
        task.CompressUse = true;
        task.CompressSeparate = true;

        const auto first = Run(task);
        QVERIFY2(!Aborted(first), qPrintable(Dump(first)));
        QVERIFY(QFile::exists(server.Local(QStringLiteral("/backup/sub/b.txt.zip"))));

        const auto second = Run(task);
        QVERIFY2(!Aborted(second), qPrintable(Dump(second)));
        QCOMPARE(Count(second, lkSkipped, QStringLiteral("Skipping unchanged")), 4);

        // The source file itself stays unchanged, so 3 skips instead of 4 show that the run
        // noticed the missing archive and did not go by the source alone.
        QVERIFY(QFile::remove(server.Local(QStringLiteral("/backup/sub/b.txt.zip"))));
        const auto third = Run(task);
        QVERIFY2(!Aborted(third), qPrintable(Dump(third)));
        QCOMPARE(Count(third, lkSkipped, QStringLiteral("Skipping unchanged")), 3);
        QVERIFY(QFile::exists(server.Local(QStringLiteral("/backup/sub/b.txt.zip"))));
    }

    // The index fetched from the server into the run's temporary folder does not outlive a
    // run stopped before the index is saved again.
    void stoppedRunLeavesNoTemporaryFiles()
    {
        FtpTestServer server;
        QVERIFY(server.Start());
        MakeTree();
        TTask task;
        Setup(task, server.Port());
        QTemporaryDir temp;
        // These settings are shared by the whole process, so the default is put back below before
        // the first check that could leave the test.
        Settings().TempDirDefault = false;
        Settings().TempDirCustom.set(temp.path());
        const auto first = Run(task);
        QVERIFY2(!Aborted(first), qPrintable(Dump(first)));
        // Set only after the first run has put an index on the server. It stops the second run as
        // soon as that index has been fetched and read, when the temporary copy exists and nothing
        // has been saved back yet.
        g_onLine = [&task](const QString &line) {
            if (line.contains(QStringLiteral("Index file loaded")) && task.Worker)
                task.Worker->Terminate();
        };
        const auto second = Run(task);
        // The function refers to the local task, so it must not stay set after this test.
        g_onLine = nullptr;
        Settings().TempDirDefault = true;
        QVERIFY2(Aborted(second), qPrintable(Dump(second)));
        // Hidden entries count too; the folder has to be completely empty.
        QCOMPARE(QDir(temp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    void versionsOnServer()
    {
        FtpTestServer server;
        QVERIFY(server.Start());
        MakeTree();
        TTask task;
        Setup(task, server.Port());
        task.VersionsKeepType = vkSameFolder;
        task.VersionsKeepFilesNum = 1;
        QVERIFY(!Aborted(Run(task)));
        // The first round keeps "bravo" as a version and uploads "bravo v1"; the second keeps
        // "bravo v1" and uploads "bravo v2". Both new texts have 8 bytes, so in the second round
        // only the time, 60 seconds later, shows the change.
        for (int i = 1; i <= 2; ++i) {
            Write(QStringLiteral("sub/b.txt"), "bravo v" + QByteArray::number(i), m_t0.addSecs(60 * i));
            const auto run = Run(task);
            QVERIFY2(!Aborted(run), qPrintable(Dump(run)));
            QCOMPARE(Count(run, lkFile, QStringLiteral("file version to")), 1);
            QThread::msleep(i == 1 ? 1000 : 0); // copies are named by the second
        }
        QCOMPARE(server.Read(QStringLiteral("/backup/sub/b.txt")), QByteArray("bravo v2"));
        const QStringList versions =
            server.Entries(QStringLiteral("/backup/sub")).filter(QStringLiteral("b (Version "));
        QCOMPARE(versions.size(), 1); // the quota of one removed the older copy
        // The version that stays holds the content replaced last, not the oldest one.
        QCOMPARE(server.Read(QStringLiteral("/backup/sub/") + versions[0]), QByteArray("bravo v1"));
        QVERIFY(versions[0].endsWith(QStringLiteral(").txt")));
    }

    void obsoleteFiles_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("gone");   // server path that must be gone
        QTest::addColumn<QString>("stays");  // server folder that must stay
        QTest::addColumn<QString>("copyIn"); // folder holding the obsolete copy, or empty
        // c.txt is the only file in sub/deep, so that folder is removed as well, while sub still
        // holds b.txt and has to stay.
        QTest::newRow("delete, empty folders removed upwards") << int(adkDelete) << "/backup/sub/deep"
                                                               << "/backup/sub"
                                                               << "";
        QTest::newRow("move to same folder") << int(adkMoveSameFolder) << "/backup/sub/deep/c.txt"
                                             << "/backup/sub/deep"
                                             << "/backup/sub/deep";
        // The archive folder lies outside /backup. Although c.txt has left it, sub/deep is
        // expected to stay here: unlike deleting, moving doesn't take the emptied folder away.
        QTest::newRow("move to archive folder") << int(adkMoveArcFolder) << "/backup/sub/deep/c.txt"
                                                << "/backup/sub/deep"
                                                << "/attic";
    }
    void obsoleteFiles()
    {
        QFETCH(int, kind);
        QFETCH(QString, gone);
        QFETCH(QString, stays);
        QFETCH(QString, copyIn);
        FtpTestServer server;
        QVERIFY(server.Start());
        MakeTree();
        TTask task;
        Setup(task, server.Port());
        task.DeleteKind = TDeleteKind(kind);
        task.DeleteEmptyFolders = true;
        task.ArchiveFolder = QStringLiteral("/attic");
        QVERIFY(!Aborted(Run(task)));
        // The file becomes obsolete by vanishing from the source between two runs; the first run
        // has recorded it and uploaded it.
        QVERIFY(QFile::remove(m_src.filePath(QStringLiteral("sub/deep/c.txt"))));
        const auto run = Run(task);
        QVERIFY2(!Aborted(run), qPrintable(Dump(run)));
        QVERIFY(!QFileInfo::exists(server.Local(gone)));
        QVERIFY(QFileInfo(server.Local(stays)).isDir());
        QVERIFY(QFile::exists(server.Local(QStringLiteral("/backup/sub/b.txt"))));
        if (!copyIn.isEmpty()) {
            // The copy gets a note in its name, so it is found by the start of the name and its
            // content is compared afterwards.
            const QStringList copies = server.Entries(copyIn).filter(QStringLiteral("c (Obsolete "));
            QCOMPARE(copies.size(), 1);
            QCOMPARE(server.Read(copyIn + u'/' + copies[0]), QByteArray("charlie"));
        } else {
            QCOMPARE(Count(run, lkFile, QStringLiteral("Deleting empty obsolete folder: /backup/sub/deep")),
                     1);
        }
        // A third run has nothing obsolete left: the index forgot the record.
        const auto third = Run(task);
        QCOMPARE(Count(third, lkWarning, QStringLiteral("obsolete")), 0);
    }

    void folderCreationRefused()
    {
        FtpTestServer server;
        // In pyftpdlib "m" is the right to create folders. The others remain, so login and listing
        // work and only the creation of /backup is refused.
        QVERIFY(server.Start({QStringLiteral("--perm"), QStringLiteral("elradfwMT")})); // no "m"
        MakeTree();
        TTask task;
        Setup(task, server.Port());
        const auto run = Run(task);
        QVERIFY(Aborted(run));
        // The message for one attempt may come more than once because of the retries, but the
        // final error below has to appear exactly once.
        QVERIFY(Count(run, lkError, QStringLiteral("Can't create directory /backup/")) >= 1);
        QCOMPARE(Count(run, lkError, QStringLiteral("Error creating directory '/backup/'")), 1);
        QVERIFY(Count(run, lkFtp, QStringLiteral("\u00AB 550")) >= 1);
        QVERIFY(server.Entries(QStringLiteral("/")).isEmpty());
    }

    void unreachableServer_data()
    {
        QTest::addColumn<int>("retries");
        QTest::addColumn<QStringList>("remained");
        // The number counts down to 0 and sets the attempts: 3 gives three, with 2, 1 and 0
        // remaining. 0 still gives one attempt, so the number is not added to a first try.
        QTest::newRow("3 retries") << 3 << QStringList{"2", "1", "0"};
        QTest::newRow("0 retries: one attempt") << 0 << QStringList{"0"};
    }
    void unreachableServer()
    {
        QFETCH(int, retries);
        QFETCH(QStringList, remained);
        QTcpServer probe; // a port that was free a moment ago and that nobody listens on now
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const int port = probe.serverPort();
        probe.close();
        MakeTree();
        TTask task;
        Setup(task, port);
        task.DestFTP.ReconnectRetries = retries;
        task.DestFTP.PauseBeforeRetry = 0;
        const auto run = Run(task);
        QVERIFY(Aborted(run));
        QStringList seen;
        // Takes the text after "remained: " and cuts the one character that follows the number, so
        // the list holds plain numbers in the order they were logged.
        for (const Line &l : run)
            if (l.Kind == lkError
                && l.Text.contains(QStringLiteral("Can't connect to 127.0.0.1. Retry attempts remained: ")))
                seen << l.Text.section(QStringLiteral("remained: "), 1).chopped(1);
        QCOMPARE(seen, remained);
        // Every attempt announces itself once, so there are as many of these lines as failures.
        QCOMPARE(Count(run, lkInfo, QStringLiteral("Connecting to FTP server at '127.0.0.1:")),
                 remained.size());
        // A pause of 0 seconds is not announced at all.
        QCOMPARE(Count(run, lkWarning, QStringLiteral("Pause before next retry")), 0);
    }

    void connectionDroppedAndReestablished()
    {
        FtpTestServer server;
        QVERIFY(server.Start({QStringLiteral("--drop-on"), QStringLiteral("c.txt")}));
        MakeTree();
        TTask task;
        Setup(task, server.Port());
        const auto run = Run(task);
        QVERIFY2(!Aborted(run), qPrintable(Dump(run)));
        QCOMPARE(Count(run, lkError, QStringLiteral("Connection to 127.0.0.1 failed!")), 1);
        // The greeting is logged once for the first login and once for the login after the drop.
        QCOMPARE(Count(run, lkInfo, QStringLiteral("Login message: test server ready")), 2);
        // The broken upload left neither a truncated c.txt nor a lost run: the rest arrived.
        QVERIFY(!QFile::exists(server.Local(QStringLiteral("/backup/sub/deep/c.txt"))));
        QCOMPARE(server.Read(QStringLiteral("/backup/a.txt")), QByteArray("alpha"));
        // The server still runs with the same option, so this expects it to drop the connection
        // only once. The file that was lost must be picked up by the next run.
        const auto again = Run(task);
        QVERIFY(!Aborted(again));
        QCOMPARE(server.Read(QStringLiteral("/backup/sub/deep/c.txt")), QByteArray("charlie"));
    }
};

QTEST_GUILESS_MAIN(TestFtpStorage)
#include "tst_ftpstorage.moc"
