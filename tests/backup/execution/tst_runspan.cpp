// End-to-end runs whose destination runs out of room: the removable-disk prompt and its
// answers (on a small disk mounted under /media in a mount namespace of the test's own), the
// retry limits on a fixed disk (a sparse source file larger than the free space), and a write
// that fails in the middle of a copy (a file-size limit on the test process).
#include "tst_private_mounts.h"
#include "tst_runner_fixture.h"

#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// Answers as a test scripts it, case by case; a negative answer falls back to the table.
class TScriptedAlerts : public TRecordingAlerts
{
public:
    int ShowAlert(TTask *task, TAlertKind kind, TAlertButtons buttons, const QString &text) override
    {
        const int fromTable = TRecordingAlerts::ShowAlert(task, kind, buttons, text);
        const int scripted = handler ? handler(kind) : -1;
        return scripted < 0 ? fromTable : scripted;
    }
    std::function<int(TAlertKind)> handler;
};

bool makeSparse(const QString &path, qint64 size)
{
    writeFile(path, QByteArray(), 3600);
    const bool ok = ::truncate(QFile::encodeName(path).constData(), off_t(size)) == 0;
    setAge(path, 3600);
    return ok;
}

} // namespace

class TestRunSpan : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_home;
    TScriptedAlerts m_alerts;
    QString m_root;
    int m_case = 0;
    QString m_disk; // mount point of the small removable disk; empty when none can be had
    QString m_noDisk;
    QString m_backing; // the disk's writable layer: a tmpfs whose size sets the disk's room

    QString fresh()
    {
        m_root = m_home.path() + QStringLiteral("/case%1").arg(++m_case);
        QDir().mkpath(src());
        return m_root;
    }
    QString src() const { return m_root + QStringLiteral("/src/"); }
    QString dst() const { return m_root + QStringLiteral("/dst/"); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_home.path() + QStringLiteral("/state")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.path() + QStringLiteral("/data")));
        SetAlertSink(&m_alerts);
        // Mounts under /media count as removable disks. /media itself gets a private tmpfs so
        // that the disk's mount point can be made without touching the machine's /media.
        if (!QFileInfo(QStringLiteral("/media")).isDir())
            m_noDisk = QStringLiteral("no /media folder to mount a disk under");
        else if (privatemounts::enter(&m_noDisk)
                 && privatemounts::mountTmpfs(QStringLiteral("/media"), 64, &m_noDisk)
                 && QDir().mkpath(QStringLiteral("/media/bhdisk")))
            m_disk = QStringLiteral("/media/bhdisk");
        m_backing = m_home.path() + QStringLiteral("/backing");
        QDir().mkpath(m_backing);
    }
    void init()
    {
        m_alerts.answers.clear();
        m_alerts.asked.clear();
        m_alerts.handler = {};
    }
    void cleanup()
    {
        if (!m_disk.isEmpty()) {
            privatemounts::unmount(m_disk);
            privatemounts::unmount(m_backing);
        }
    }
    void cleanupTestCase() { SetAlertSink(nullptr); }

    void removableDisk_data()
    {
        // Answers to the out-of-room prompts in turn: R Retry after room was made, r Retry
        // without, S Stop, N no dialog shown; prompts beyond the list get no dialog.
        QTest::addColumn<int>("bigKiB");
        QTest::addColumn<QString>("answers");
        QTest::addColumn<bool>("diskPrompt");
        QTest::addColumn<int>("prompts");
        QTest::addColumn<bool>("finished");
        QTest::addColumn<bool>("obsoleteKept");
        QTest::newRow("room enough") << 100 << QString() << true << 0 << true << false;
        QTest::newRow("retry with a new disk") << 700 << QStringLiteral("R") << true << 1 << true << true;
        QTest::newRow("retry before the disk was changed")
            << 700 << QStringLiteral("rR") << true << 2 << true << true;
        QTest::newRow("stop") << 700 << QStringLiteral("S") << true << 1 << false << true;
        QTest::newRow("no dialog shown") << 700 << QStringLiteral("N") << true << 1 << false << true;
        // Without the disk prompt the disk counts as a full fixed disk.
        QTest::newRow("disk prompt off, no retries") << 700 << QString() << false << 1 << false << true;
        QTest::newRow("disk prompt off, retry after room was made")
            << 700 << QStringLiteral("R") << false << 1 << true << false;
    }
    void removableDisk()
    {
        QFETCH(int, bigKiB);
        QFETCH(QString, answers);
        QFETCH(bool, diskPrompt);
        QFETCH(int, prompts);
        QFETCH(bool, finished);
        QFETCH(bool, obsoleteKept);
        if (m_disk.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no removable disk can be made: ") + m_noDisk));
        QString why;
        QVERIFY2(privatemounts::mountSmallDisk(m_disk, m_backing, 512, &why), qPrintable(why));
        fresh();
        // A first run puts old.txt on the disk and in its index; its source then goes away.
        writeFile(src() + QStringLiteral("old.txt"), "obsolete");
        auto task = makeTask({src()}, m_disk + QLatin1Char('/'));
        task->DeleteKind = adkDelete;
        QVERIFY(runTask(*task).finished);
        QFile::remove(src() + QStringLiteral("old.txt"));
        writeFile(src() + QStringLiteral("big.bin"), QByteArray(bigKiB * 1024, 'B'));
        m_alerts.asked.clear();
        task->EventAlertsUseDefault = false;
        task->Alerts(task->AlertModeFor()).DiskSpanDialog = diskPrompt;
        const TAlertKind promptKind = diskPrompt ? akDiskSpan : akError;
        int asked = 0;
        m_alerts.handler = [&](TAlertKind kind) {
            if (kind != promptKind || asked >= answers.size()) {
                asked += kind == promptKind;
                return -1;
            }
            const QChar answer = answers.at(asked++);
            if (answer == u'R') // the user put in a disk with room, or made room
                privatemounts::resizeTmpfs(m_backing, 4096);
            return answer == u'S' ? int(arStop) : answer == u'N' ? int(arNone) : int(arRetry);
        };
        const TRunOutcome r = runTask(*task);
        const QString log = r.lines.join(QLatin1Char('\n')) + QStringLiteral("\n--- alerts ---\n")
                            + m_alerts.asked.join(u'\n');

        QCOMPARE(asked, prompts);
        QVERIFY2(finished ? r.finished : r.aborted && !r.finished, qPrintable(log));
        const QString outOfRoom =
            diskPrompt
                ? QStringLiteral("WARNING: Destination removable disk \"%1\" out of free space (free ")
                      .arg(m_disk)
                : QStringLiteral("ERROR: Destination location \"%1/\" out of free space (free ").arg(m_disk);
        QCOMPARE(r.count(outOfRoom), prompts);
        const QString prompt = diskPrompt
                                   ? QStringLiteral("%1|RS|Destination removable disk").arg(int(akDiskSpan))
                                   : QStringLiteral("%1|RS|Destination location").arg(int(akError));
        const QString needed =
            diskPrompt ? QStringLiteral("but needed %1 bytes)! Please, insert new disk!").arg(bigKiB * 1024)
                       : QStringLiteral("but needed %1 bytes)!").arg(bigKiB * 1024);
        const QStringList shown = m_alerts.asked.filter(prompt);
        QCOMPARE(shown.size(), prompts);
        for (const QString &a : shown)
            QVERIFY2(a.endsWith(needed), qPrintable(a));
        if (finished)
            QCOMPARE(QFileInfo(m_disk + QStringLiteral("/big.bin")).size(), qint64(bigKiB) * 1024);
        else // nothing half-written
            QCOMPARE(treeOf(m_disk), (QStringList{task->IndexFileName(), QStringLiteral("old.txt")}));
        // After a disk change the destination no longer shows everything the run wrote, so
        // obsolete files are left alone; without a change they are treated as usual.
        QCOMPARE(QFileInfo::exists(m_disk + QStringLiteral("/old.txt")), obsoleteKept);
        if (finished && obsoleteKept)
            QVERIFY(
                r.has(QStringLiteral("WARNING: Obsolete files deletion is skipped due to Disk Spanning!")));
    }

    // The user answers the disk prompt with a new, empty disk: the run goes on on that disk,
    // in the same folder, which the new disk does not have yet.
    void freshDiskAfterRetry()
    {
        if (m_disk.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no removable disk can be made: ") + m_noDisk));
        QString why;
        QVERIFY2(privatemounts::mountSmallDisk(m_disk, m_backing, 512, &why), qPrintable(why));
        fresh();
        writeFile(src() + QStringLiteral("big.bin"), QByteArray(700 * 1024, 'B'));
        auto task = makeTask({src()}, m_disk + QStringLiteral("/backup/"));
        task->EventAlertsUseDefault = false;
        task->Alerts(task->AlertModeFor()).DiskSpanDialog = true;
        bool swapped = false;
        m_alerts.handler = [&](TAlertKind kind) {
            if (kind != akDiskSpan || swapped)
                return -1;
            swapped = privatemounts::unmount(m_disk) && privatemounts::unmount(m_backing)
                      && privatemounts::mountSmallDisk(m_disk, m_backing, 4096, nullptr);
            return int(arRetry);
        };
        const TRunOutcome r = runTask(*task);
        const QString log = r.lines.join(QLatin1Char('\n'));
        QVERIFY(swapped);
        QVERIFY2(r.finished, qPrintable(log));
        QCOMPARE(QFileInfo(m_disk + QStringLiteral("/backup/big.bin")).size(), qint64(700 * 1024));
    }

    void fixedDisk_data()
    {
        QTest::addColumn<int>("retries");
        QTest::addColumn<int>("beforeStop");
        QTest::addColumn<int>("pause");
        QTest::addColumn<int>("prompts");
        QTest::newRow("no retries") << 0 << 99 << 0 << 1;
        // The first try is not a retry: n retries make n + 1 tries.
        QTest::newRow("retries used up") << 3 << 99 << 0 << 4;
        QTest::newRow("error limit reached first") << 5 << 1 << 0 << 1;
        QTest::newRow("pause before the retry") << 2 << 99 << 1 << 3;
    }
    void fixedDisk()
    {
        QFETCH(int, retries);
        QFETCH(int, beforeStop);
        QFETCH(int, pause);
        QFETCH(int, prompts);
        fresh();
        QDir().mkpath(dst());
        // A sparse source larger than the destination's whole file system takes no room
        // itself, and no amount of space freed meanwhile by others lets its copy start.
        struct statvfs vfs;
        QVERIFY(::statvfs(QFile::encodeName(dst()).constData(), &vfs) == 0);
        const qint64 size = qint64(vfs.f_blocks) * qint64(vfs.f_frsize) + (qint64(1) << 30);
        const QString big = src() + QStringLiteral("big.bin");
        QVERIFY(makeSparse(big, size));
        writeFile(dst() + QStringLiteral("old.txt"), "obsolete");
        auto task = makeTask({src()}, dst());
        task->DeleteKind = adkDelete;
        task->MaxNumberOfRetries = retries;
        task->MaxNumberBeforeStop = beforeStop;
        task->PauseBeforeRetry = pause;
        const TRunOutcome r = runTask(*task);
        const QString log = r.lines.join(QLatin1Char('\n'));

        const QString outOfRoom =
            QStringLiteral("ERROR: Destination location \"%1\" out of free space (free ").arg(dst());
        QCOMPARE(r.count(outOfRoom), prompts);
        QCOMPARE(r.count(QStringLiteral("but needed %1 bytes)!").arg(size)), prompts);
        QCOMPARE(m_alerts.asked.filter(QStringLiteral("%1|RS|Destination location").arg(int(akError))).size(),
                 prompts);
        if (pause > 0)
            QVERIFY2(r.has(QStringLiteral(
                         "WARNING: Retry attempts left: 1; pause before next retry: 1 second(s).")),
                     qPrintable(log));
        QVERIFY2(r.aborted && !r.finished, qPrintable(log));
        QCOMPARE(treeOf(dst()), QStringList{QStringLiteral("old.txt")});
    }

    // A write that fails part-way (here the process's file-size limit; a full disk fails the
    // same way) keeps the previous copy and leaves no partial file; the next run copies again.
    void writeFailsMidCopy()
    {
        fresh();
        const QByteArray fresh(1 << 20, 'N');
        writeFile(src() + QStringLiteral("big.bin"), fresh, 60);
        writeFile(dst() + QStringLiteral("big.bin"), QByteArray(3 << 19, 'O'), 7200);
        auto task = makeTask({src()}, dst());

        struct rlimit saved;
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &saved) == 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limited = saved;
        limited.rlim_cur = 256 * 1024;
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &limited) == 0);
        TRunOutcome r = runTask(*task);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
        QString log = r.lines.join(QLatin1Char('\n'));

        QVERIFY2(r.finished, qPrintable(log)); // a failed file does not end the run
        QVERIFY2(
            r.has(QStringLiteral(
                      "ERROR: Can't copy file \"%1big.bin\" to \"%2big.bin\"! (Description: File too large; "
                      "System error code: %3).")
                      .arg(src(), dst())
                      .arg(EFBIG)),
            qPrintable(log));
        QVERIFY(r.has(QStringLiteral("1 errors")));
        QCOMPARE(readFile(dst() + QStringLiteral("big.bin")), QByteArray(3 << 19, 'O'));
        QStringList tree{QStringLiteral("big.bin"), task->IndexFileName()};
        tree.sort();
        QCOMPARE(treeOf(dst()), tree);

        // The failed file has not been backed up, so the next run must try it again rather
        // than take the index's record for a finished copy.
        r = runTask(*task);
        log = r.lines.join(QLatin1Char('\n'));
        QVERIFY(r.finished);
        QCOMPARE(readFile(dst() + QStringLiteral("big.bin")), fresh);
    }
};

QTEST_GUILESS_MAIN(TestRunSpan)
#include "tst_runspan.moc"
