// Folder-change starts in the running program: a task whose source folder gets a new file, a
// renamed file and a new subfolder whose file then changes runs each time and copies what
// changed; its own run does not start it again; the wait delay turns a burst into one start.
#include "HeadlessInstance.h"

#include <QStandardPaths>

class TestFolderStarts : public QObject
{
    Q_OBJECT
    HeadlessInstance h;

    // Waits until every start of the task has ended and `cond` holds.
    template <typename F>
    bool settle(const QString &id, F cond)
    {
        for (int i = 0; i < 600; ++i) {
            if (cond() && h.starts(id) == h.ends(id))
                return true;
            QTest::qWait(100);
        }
        return false;
    }

private slots:
    void changesStartTheTask()
    {
        const QString src = h.dir.filePath(QStringLiteral("src")),
                      dst = h.dir.filePath(QStringLiteral("dst"));
        const QString id = h.newTask(QStringLiteral("Watched"), src, dst,
                                     {QStringLiteral("AutoRun\\FolderMonitor\\Use=1"),
                                      QStringLiteral("AutoRun\\FolderMonitor\\MonitorFileName=1"),
                                      QStringLiteral("AutoRun\\FolderMonitor\\MonitorLastWrite=1"),
                                      QStringLiteral("AutoRun\\FolderMonitor\\DoWait=0")});
        QVERIFY(!id.isEmpty());
        QProcess instance;
        QVERIFY(h.start(instance));

        QVERIFY(HeadlessInstance::write(src + QStringLiteral("/new.txt"), "new"));
        QVERIFY(settle(id, [&] { return QFile::exists(dst + QStringLiteral("/new.txt")); }));

        QVERIFY(QFile::rename(src + QStringLiteral("/new.txt"), src + QStringLiteral("/renamed.txt")));
        QVERIFY(settle(id, [&] { return QFile::exists(dst + QStringLiteral("/renamed.txt")); }));

        QVERIFY(QDir().mkdir(src + QStringLiteral("/sub")));
        QVERIFY(HeadlessInstance::write(src + QStringLiteral("/sub/deep.txt"), "first"));
        QVERIFY(settle(
            id, [&] { return HeadlessInstance::read(dst + QStringLiteral("/sub/deep.txt")) == "first"; }));
        QVERIFY(HeadlessInstance::write(src + QStringLiteral("/sub/deep.txt"), "second version"));
        QVERIFY(settle(id, [&] {
            return HeadlessInstance::read(dst + QStringLiteral("/sub/deep.txt")) == "second version";
        }));

        // The runs wrote their own files (index, log); none of that starts the task again.
        const int runs = h.starts(id);
        QTest::qWait(4000);
        QCOMPARE(h.starts(id), runs);
        QVERIFY(h.stop(instance));
    }

    // A synchronize run writes into both of its folders, which are both watched: a change on
    // either side starts it, and its own copies do not start it again.
    void synchronizeWatchesBothSides()
    {
        const QString a = h.dir.filePath(QStringLiteral("sync-a")),
                      b = h.dir.filePath(QStringLiteral("sync-b"));
        QDir().mkpath(a);
        QDir().mkpath(b);
        QString out;
        QCOMPARE(h.ctl({QStringLiteral("new"), QStringLiteral("Both Ways"), QStringLiteral("--source"), a,
                        QStringLiteral("--dest"), b, QStringLiteral("--action"), QStringLiteral("sync")},
                       &out),
                 0);
        const QString id = out.trimmed();
        QCOMPARE(h.ctl({QStringLiteral("set"), id, QStringLiteral("AutoRun\\FolderMonitor\\Use=1"),
                        QStringLiteral("AutoRun\\FolderMonitor\\MonitorFileName=1"),
                        QStringLiteral("AutoRun\\FolderMonitor\\MonitorLastWrite=1"),
                        QStringLiteral("AutoRun\\FolderMonitor\\DoWait=0")}),
                 0);
        QProcess instance;
        QVERIFY(h.start(instance));
        QVERIFY(HeadlessInstance::write(a + QStringLiteral("/from-a.txt"), "a"));
        QVERIFY(settle(id, [&] { return QFile::exists(b + QStringLiteral("/from-a.txt")); }));
        QVERIFY(HeadlessInstance::write(b + QStringLiteral("/from-b.txt"), "b"));
        QVERIFY(settle(id, [&] { return QFile::exists(a + QStringLiteral("/from-b.txt")); }));
        const int runs = h.starts(id);
        QTest::qWait(4000);
        QCOMPARE(h.starts(id), runs);
        // Its own writes during the run were not even taken as start attempts.
        QVERIFY(!h.log(id).contains(QStringLiteral("Already running.")));
        QVERIFY(h.stop(instance));
    }

    // Monitoring switched on by brackenholdctl while the instance runs takes effect at once:
    // the instance reads the store again and arms the task's watchers.
    void settingsChangedElsewhereAreArmed()
    {
        const QString src = h.dir.filePath(QStringLiteral("late-src")),
                      dst = h.dir.filePath(QStringLiteral("late-dst"));
        const QString id = h.newTask(QStringLiteral("Late"), src, dst);
        QVERIFY(!id.isEmpty());
        QProcess instance;
        QVERIFY(h.start(instance));
        QCOMPARE(h.ctl({QStringLiteral("set"), id, QStringLiteral("AutoRun\\FolderMonitor\\Use=1"),
                        QStringLiteral("AutoRun\\FolderMonitor\\MonitorFileName=1"),
                        QStringLiteral("AutoRun\\FolderMonitor\\DoWait=0")}),
                 0);
        QCOMPARE(h.handOver({}), 0); // answered after the reload it was told of
        QVERIFY(HeadlessInstance::write(src + QStringLiteral("/late.txt"), "l"));
        QVERIFY(settle(id, [&] { return QFile::exists(dst + QStringLiteral("/late.txt")); }));
        QVERIFY(h.stop(instance));
    }

    // The kernel's limit of watches, lowered to 4 in a user namespace of the instance's own:
    // one warning line in the task's log, and the folders that were watched still start it.
    void watchLimitIsReportedOnce()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
            QSKIP("unshare is not installed");
        HeadlessInstance own; // a store of its own: the other tests' watchers would share the limit
        const QString src = own.dir.filePath(QStringLiteral("many")),
                      dst = own.dir.filePath(QStringLiteral("many-dst"));
        for (int i = 0; i < 10; ++i)
            QVERIFY(QDir().mkpath(src + QStringLiteral("/sub%1").arg(i)));
        const QString id = own.newTask(QStringLiteral("Many Folders"), src, dst,
                                       {QStringLiteral("AutoRun\\FolderMonitor\\Use=1"),
                                        QStringLiteral("AutoRun\\FolderMonitor\\MonitorFileName=1"),
                                        QStringLiteral("AutoRun\\FolderMonitor\\DoWait=0")});
        QVERIFY(!id.isEmpty());
        QProcess instance;
        instance.setProcessEnvironment(own.env);
        instance.setProcessChannelMode(QProcess::ForwardedChannels);
        instance.start(
            QStringLiteral("unshare"),
            {QStringLiteral("-U"), QStringLiteral("-r"), QStringLiteral("sh"), QStringLiteral("-c"),
             QStringLiteral("echo 4 > /proc/sys/user/max_inotify_watches || exit 3; exec \"$0\" --headless "
                            "--registry \"$1\""),
             HeadlessInstance::bin(QStringLiteral("brackenhold")), own.store});
        QVERIFY(instance.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(
            instance.state() != QProcess::Running
                || QDir(own.dir.path()).entryList({QStringLiteral("brackenhold-*.sock")}, QDir::System).size()
                       == 1,
            20000);
        if (instance.state() != QProcess::Running)
            QSKIP("no user namespaces with their own inotify limits here");
        QCOMPARE(own.handOver({}), 0);
        const QString log = own.log(id);
        QCOMPARE(log.count(QStringLiteral("fs.inotify.max_user_watches")), 1);
        QVERIFY(HeadlessInstance::write(src + QStringLiteral("/top.txt"), "t"));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dst + QStringLiteral("/top.txt")), 60000);
        QVERIFY(own.stop(instance));
    }

    void waitDelayCollapsesABurst()
    {
        const QString src = h.dir.filePath(QStringLiteral("burst-src")),
                      dst = h.dir.filePath(QStringLiteral("burst-dst"));
        const QString id = h.newTask(QStringLiteral("Burst"), src, dst,
                                     {QStringLiteral("AutoRun\\FolderMonitor\\Use=1"),
                                      QStringLiteral("AutoRun\\FolderMonitor\\MonitorFileName=1"),
                                      QStringLiteral("AutoRun\\FolderMonitor\\DoWait=1"),
                                      QStringLiteral("AutoRun\\FolderMonitor\\WaitSeconds=3")});
        QVERIFY(!id.isEmpty());
        QProcess instance;
        QVERIFY(h.start(instance));
        // Twenty files, one every 100 ms: each re-arms the wait, so one start follows the last.
        for (int i = 0; i < 20; ++i) {
            QVERIFY(HeadlessInstance::write(src + QStringLiteral("/f%1.txt").arg(i), "x"));
            QTest::qWait(100);
        }
        QVERIFY(settle(id, [&] { return QFile::exists(dst + QStringLiteral("/f19.txt")); }));
        QTest::qWait(5000);
        QCOMPARE(h.starts(id), 1);
        QCOMPARE(QDir(dst).entryList({QStringLiteral("f*.txt")}).size(), 20);
        QVERIFY(h.stop(instance));
    }
};

QTEST_GUILESS_MAIN(TestFolderStarts)
#include "tst_folderstarts.moc"
