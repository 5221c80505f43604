// File utilities on real files: the atomic copy, cancel, rate, times, folders, in-use, Trash.
#include "backup/execution/FileUtils.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <sys/stat.h>
#include <thread>

// Runs each file helper against real files in one temporary folder and checks what is then on
// disk: contents, mode, times and leftover files. Qt Test calls the private slots in the order
// they are declared, and a slot whose name ends in _data fills the table that its namesake reads
// row by row with QFETCH. The folder lives as long as the test object, so files from one test or
// row are still there for the next, and tests keep apart by using their own names.
class TestFileUtils : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString p(const QString &name) const { return m_dir.filePath(name); }
    // QVERIFY returns only from this helper, so after a failed open the test is marked failed but
    // its caller carries on. The data reaches the disk when f is destroyed at the end, before the
    // caller goes on.
    static void put(const QString &path, const QByteArray &data)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(data);
    }
    static QByteArray get(const QString &path)
    {
        QFile f(path);
        // The marker text lets a comparison tell a file that cannot be opened from an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

private slots:
    void copy_data()
    {
        QTest::addColumn<qint64>("rate");
        QTest::addColumn<bool>("readOnlyTarget");
        QTest::newRow("kernel copy") << qint64(-1) << false;
        // The rate is in bytes per second; at 1 GiB per second, 700000 bytes are less than a
        // millisecond's worth, so this row has a limit without being slowed by it.
        QTest::newRow("buffered copy") << qint64(1 << 30) << false;
        QTest::newRow("read-only target replaced") << qint64(-1) << true;
    }
    void copy()
    {
        QFETCH(qint64, rate);
        QFETCH(bool, readOnlyTarget);
        const QByteArray data(700000, 'x');
        put(p("c/src.bin"), data);
        ::chmod(QFile::encodeName(p("c/src.bin")).constData(), 0640);
        put(p("c/dst.bin"), "old");
        if (readOnlyTarget)
            ::chmod(QFile::encodeName(p("c/dst.bin")).constData(), 0444);
        int code = 0;
        QVERIFY(CopyFileLimited(p("c/src.bin"), p("c/dst.bin"), rate, false, nullptr, code));
        QCOMPARE(code, 0);
        QCOMPARE(get(p("c/dst.bin")), data);
        // The copy must carry the source's modification time, not the moment at which it was
        // written.
        QCOMPARE(QFileInfo(p("c/dst.bin")).lastModified(), QFileInfo(p("c/src.bin")).lastModified());
        struct stat st;
        ::stat(QFile::encodeName(p("c/dst.bin")).constData(), &st);
        // In the read-only row the old target had 0444, so 0640 here shows that the mode comes
        // from the source and not from the file replaced.
        QCOMPARE(int(st.st_mode & 0777), 0640);
        // Just the source and the target may remain. The Hidden filter is needed to count a
        // leftover whose name starts with a dot.
        QCOMPARE(QDir(p("c")).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    // Permissions the creation mask would cut, or a read-only source, are set in full.
    void copyKeepsPermissions_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("kept by creation") << 0640;
        QTest::newRow("read-only") << 0400;
        QTest::newRow("cut by the mask") << 0777;
    }
    void copyKeepsPermissions()
    {
        QFETCH(int, mode);
        put(p("m/src.bin"), "m");
        ::chmod(QFile::encodeName(p("m/src.bin")).constData(), mode_t(mode));
        // With this mask a file created with 0777 ends up as 0755, so the last row passes only if
        // the mode is set again after creation.
        const mode_t old = ::umask(022);
        int code = 0;
        // The result is kept instead of checked at once: a failing QVERIFY would return before the
        // mask is restored, and the mask belongs to the whole process.
        const bool ok = CopyFileLimited(p("m/src.bin"), p("m/dst.bin"), -1, false, nullptr, code);
        ::umask(old);
        QVERIFY(ok);
        struct stat st;
        ::stat(QFile::encodeName(p("m/dst.bin")).constData(), &st);
        QCOMPARE(int(st.st_mode & 07777), mode);
        QFile::remove(p("m/dst.bin"));
    }

    void copyOntoItselfFails()
    {
        put(p("self.txt"), "keep");
        int code = 0;
        QVERIFY(!CopyFileLimited(p("self.txt"), p("self.txt"), -1, false, nullptr, code));
        QCOMPARE(code, EINVAL);
        QCOMPARE(get(p("self.txt")), QByteArray("keep"));
    }

    void cancelKeepsPreviousTarget()
    {
        put(p("k/src.bin"), QByteArray(1 << 20, 's'));
        put(p("k/dst.bin"), "previous");
        std::atomic<bool> cancel{false};
        int code = 0;
        TCopyHooks hooks;
        // The cancel comes from inside the copy, once more than 100000 of the 1048576 bytes are
        // reported, so it does not depend on timing.
        hooks.progress = [&cancel](uint64_t done) {
            if (done > 100000)
                cancel = true;
        };
        QVERIFY(!CopyFileLimited(p("k/src.bin"), p("k/dst.bin"), 1 << 18, false, &cancel, code, hooks));
        // A cancel gives -1, which sets it apart from system error numbers such as EINVAL.
        QCOMPARE(code, -1);
        QCOMPARE(get(p("k/dst.bin")), QByteArray("previous"));
        QCOMPARE(QDir(p("k")).entryList(QDir::Files | QDir::Hidden).size(), 2); // no partial file left
    }

    void rateLimitHolds()
    {
        put(p("r/src.bin"), QByteArray(3 * 65536, 'r'));
        QElapsedTimer t;
        t.start();
        int code = 0;
        QVERIFY(CopyFileLimited(p("r/src.bin"), p("r/dst.bin"), 65536, false, nullptr, code));
        QVERIFY2(t.elapsed() >= 1900, qPrintable(QString::number(t.elapsed()))); // 3 s worth, whole seconds
    }

    void moveFallsBackOverExistingTarget()
    {
        put(p("m/a.txt"), "A");
        put(p("m/b.txt"), "B");
        int code = 0;
        QVERIFY(MoveFileWithFallback(p("m/a.txt"), p("m/b.txt"), -1, nullptr, code));
        QCOMPARE(get(p("m/b.txt")), QByteArray("A"));
        QVERIFY(!QFileInfo::exists(p("m/a.txt")));
    }

    void fileTimeHasTwoSecondPrecision()
    {
        put(p("t.txt"), "t");
        QDateTime odd = QDateTime::currentDateTime().addSecs(-100);
        odd.setTime(QTime(odd.time().hour(), odd.time().minute(), 7, 500));
        QFile f(p("t.txt"));
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(odd, QFileDevice::FileModificationTime));
        f.close();
        const double t = FileTime(p("t.txt"));
        // FileTime counts in days, so the fraction times 86400000 gives the milliseconds of the
        // day. The file was stamped at 7.5 seconds past the minute, which must come back as 6, the
        // even second below.
        QCOMPARE(QTime::fromMSecsSinceStartOfDay(qRound((t - int(t)) * 86400000.0)).second(), 6);
        QCOMPARE(FileTime(p("none")), 0.0);
        QCOMPARE(FileTime(m_dir.path()), 0.0);
    }

    void checkFolder_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("create");
        QTest::addColumn<bool>("ok");
        QTest::newRow("existing") << m_dir.path() << false << true;
        QTest::newRow("missing") << m_dir.path() + QStringLiteral("/no/such") << false << false;
        QTest::newRow("created with parents") << m_dir.path() + QStringLiteral("/new/a/b/") << true << true;
        // This row and those below allow creation, so a false result means the path itself is
        // refused, not that the folder is missing.
        QTest::newRow("double slash") << m_dir.path() + QStringLiteral("//x") << true << false;
        QTest::newRow("empty") << QString() << true << false;
        QTest::newRow("relative") << QStringLiteral("rel/x") << true << false;
        QTest::newRow("parent step") << m_dir.path() + QStringLiteral("/a/../b") << true << false;
    }
    void checkFolder()
    {
        QFETCH(QString, path);
        QFETCH(bool, create);
        QFETCH(bool, ok);
        QCOMPARE(CheckFolder(path, create), ok);
    }

    void inUseMeansLockedByAnother_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        // A shared lock is enough to count as in use. With -o the sleep command does not inherit
        // the locked descriptor; otherwise killing flock would leave the lock held until sleep
        // ends.
        QTest::newRow("whole-file lock") << "flock" << QStringList{"-s", "-o", "FILE", "sleep", "20"};
        QTest::newRow("record lock") << "python3"
                                     << QStringList{"-c",
                                                    "import fcntl,sys,time\nf=open(sys.argv[1],'r+')\n"
                                                    "fcntl.lockf(f,fcntl.LOCK_EX)\ntime.sleep(20)",
                                                    "FILE"};
    }
    void inUseMeansLockedByAnother()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        put(p("u.txt"), "u");
        QVERIFY(!FileInUse(p("u.txt")));
        args.replaceInStrings(QStringLiteral("FILE"), p("u.txt"));
        QProcess holder;
        holder.start(program, args);
        QVERIFY(holder.waitForStarted());
        // The program has started but may not hold its lock yet, so the check is repeated until it
        // does.
        QTRY_VERIFY(FileInUse(p("u.txt")));
        holder.kill();
        holder.waitForFinished();
        QTRY_VERIFY(!FileInUse(p("u.txt")));
        // A file that does not exist is reported as in use.
        QVERIFY(FileInUse(p("missing.txt")));
    }

    void ownProbesNeverSeeEachOther()
    {
        // Two runs that test the same file at the same moment (two tasks of one source started
        // by one disk arrival) must not take each other's test for a lock.
        put(p("shared.txt"), "s");
        std::atomic<int> seen{0};
        const auto probe = [&] {
            // Both threads stop at the first false hit; otherwise each makes 20000 probes.
            for (int i = 0; i < 20000 && seen == 0; ++i)
                if (FileInUse(p("shared.txt")))
                    ++seen;
        };
        std::thread other(probe);
        probe();
        other.join();
        QCOMPARE(seen.load(), 0);
    }

    void recycleBinKeepsOriginPath()
    {
        // Must be set before the call, so that the file goes to a Trash inside the test folder and
        // not to the user's own.
        qputenv("XDG_DATA_HOME", QFile::encodeName(p("xdg")));
        put(p("trash me.txt"), "T");
        QVERIFY(SendToRecycleBin(p("trash me.txt")));
        QVERIFY(!QFileInfo::exists(p("trash me.txt")));
        QCOMPARE(get(p("xdg/Trash/files/trash me.txt")), QByteArray("T"));
        const QByteArray info = get(p("xdg/Trash/info/trash me.txt.trashinfo"));
        QVERIFY(info.startsWith("[Trash Info]\nPath="));
        QVERIFY(info.contains("trash%20me.txt"));
        QVERIFY(info.contains("DeletionDate="));
    }

    void crcAndNames()
    {
        put(p("c1"), "123456789");
        QCOMPARE(FileCrc32(p("c1")), 0xCBF43926u); // the standard check value
        // Only the last extension is cut, and the dot in the folder name b.c must not be taken for
        // one.
        QCOMPARE(NameWithoutExt(QStringLiteral("/a/b.c/file.tar.gz")), QStringLiteral("file.tar"));
        QCOMPARE(NameWithoutExt(QStringLiteral("/a/b.c/README")), QStringLiteral("README"));
        QCOMPARE(FileExtWithDot(QStringLiteral("/a/README")), QString());
    }
};

QTEST_GUILESS_MAIN(TestFileUtils)
#include "tst_fileutils.moc"
