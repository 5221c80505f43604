// The real brackenholdctl replacing files: a replacement that does not fit on a full disk
// leaves the old file under its name (also when versions are kept), and a file written to
// while it is copied is copied again, never kept as a stale part of itself.
#include "tst_ctl_run.h"
#include "tst_private_mounts.h"

#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <utime.h>

namespace {

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Sets the file's modification time `secondsAgo` in the past.
bool age(const QString &path, int secondsAgo)
{
    const time_t t = time(nullptr) - secondsAgo;
    struct utimbuf times = {t, t};
    return ::utime(QFile::encodeName(path).constData(), &times) == 0;
}

} // namespace

class TestRunCopyChanges : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_namespaceRefused;
    int m_serial = 0;

    QString fresh(const QString &what)
    {
        const QString path = m_dir.filePath(what + QString::number(++m_serial));
        QDir().mkpath(path);
        return path;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        if (!QFileInfo::exists(ctlrun::program()))
            QSKIP("brackenholdctl is not built in this build folder");
        privatemounts::enter(&m_namespaceRefused);
    }

    // A destination disk too small for the new content of a file: the run fails, and the old
    // content is still there under the file's own name, with no version made of it.
    void fullDiskKeepsTheFileInPlace_data()
    {
        QTest::addColumn<int>("versions");
        QTest::newRow("no versions") << int(vkNone);
        QTest::newRow("versions in the same folder") << int(vkSameFolder);
        QTest::newRow("versions in an archive folder") << int(vkArcFolder);
    }

    void fullDiskKeepsTheFileInPlace()
    {
        QFETCH(int, versions);
        if (!m_namespaceRefused.isEmpty())
            QSKIP(qPrintable(m_namespaceRefused));
        const QString source = fresh(QStringLiteral("src")) + QLatin1Char('/');
        const QString disk = fresh(QStringLiteral("small-disk"));
        QString why;
        if (!privatemounts::mountTmpfs(disk, 512, &why))
            QSKIP(qPrintable(why));
        const QString dest = disk + QStringLiteral("/Backup/");
        const QByteArray oldContent(100 * 1024, 'o');
        QVERIFY(writeFile(source + QStringLiteral("report.doc"), oldContent));
        QVERIFY(age(source + QStringLiteral("report.doc"), 3600));

        ctlrun::Session s(fresh(QStringLiteral("session")));
        const QString id = s.AddTask(source, dest, [&](TTask &t) {
            t.VersionsKeepType = TVersionsKeepType(versions);
            t.VersionsKeepArcFolder = disk + QStringLiteral("/Versions/");
            t.MaxNumberOfRetries = 0;
            t.PauseBeforeRetry = 0;
        });
        QStringList out = s.Run(id);
        QVERIFY2(s.ExitCode() == 0, qPrintable(out.join(QLatin1Char('\n'))));

        // Newer and larger than the room left.
        QVERIFY(writeFile(source + QStringLiteral("report.doc"), QByteArray(700 * 1024, 'n')));
        out = s.Run(id);
        const int code = s.ExitCode();
        const QByteArray kept = readFile(dest + QStringLiteral("report.doc"));
        const QStringList inDest = ctlrun::filesIn(dest);
        const QStringList inVersions = ctlrun::filesIn(disk + QStringLiteral("/Versions/"));
        privatemounts::unmount(disk);
        QVERIFY2(code == 1, qPrintable(out.join(QLatin1Char('\n'))));
        QVERIFY(kept == oldContent);
        QCOMPARE(inDest, QStringList{QStringLiteral("report.doc")});
        QCOMPARE(inVersions, QStringList());
    }

    // With room, the old copy becomes the version and the new one takes the name.
    void replacementWithRoomKeepsTheVersion()
    {
        const QString source = fresh(QStringLiteral("src")) + QLatin1Char('/');
        const QString dest = fresh(QStringLiteral("dest")) + QLatin1Char('/');
        QVERIFY(writeFile(source + QStringLiteral("note.txt"), "first"));
        QVERIFY(age(source + QStringLiteral("note.txt"), 3600));
        ctlrun::Session s(fresh(QStringLiteral("session")));
        const QString id = s.AddTask(source, dest, [](TTask &t) { t.VersionsKeepType = vkSameFolder; });
        s.Run(id);
        QVERIFY(writeFile(source + QStringLiteral("note.txt"), "second"));
        const QStringList out = s.Run(id);
        QVERIFY2(s.ExitCode() == 0, qPrintable(out.join(QLatin1Char('\n'))));
        const QStringList files = ctlrun::filesIn(dest);
        QCOMPARE(files.size(), 2);
        QCOMPARE(readFile(dest + QStringLiteral("note.txt")), QByteArray("second"));
        const QStringList versions = files.filter(QStringLiteral("(Version "));
        QCOMPARE(versions.size(), 1);
        QCOMPARE(readFile(dest + versions.first()), QByteArray("first"));
    }

    // A log written to during the whole run: the run warns about it and the next run, with the
    // writer stopped, copies it whole.
    void fileGrowingDuringItsCopy_data()
    {
        QTest::addColumn<bool>("index");
        QTest::newRow("with index files") << true;
        QTest::newRow("without index files") << false;
    }

    void fileGrowingDuringItsCopy()
    {
        QFETCH(bool, index);
        const QString source = fresh(QStringLiteral("src")) + QLatin1Char('/');
        const QString dest = fresh(QStringLiteral("dest")) + QLatin1Char('/');
        const QString log = source + QStringLiteral("app.log");
        QVERIFY(writeFile(log, QByteArray(24 << 20, 'l')));
        QVERIFY(writeFile(source + QStringLiteral("quiet.txt"), "quiet"));

        // The writer appends without pause until it is stopped.
        QProcess writer;
        writer.start(
            QStringLiteral("python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sys, time\nf = open(sys.argv[1], 'ab', 0)\nprint('ready', flush=True)\n"
                            "while True:\n    f.write(b'x' * 4096)\n    time.sleep(0.001)\n"),
             log});
        if (!writer.waitForStarted() || !writer.waitForReadyRead(30000))
            QSKIP("python3 cannot be started to write the log");

        ctlrun::Session s(fresh(QStringLiteral("session")));
        const QString id = s.AddTask(source, dest, [&](TTask &t) { t.DisableIndexFiles = !index; });
        QStringList out = s.Run(id);
        writer.kill();
        writer.waitForFinished();
        const QStringList warned =
            ctlrun::linesWith(out, QStringLiteral("kept changing while it was copied"));
        QVERIFY2(warned.size() == 1 && warned.first().contains(log), qPrintable(out.join(QLatin1Char('\n'))));
        QCOMPARE(readFile(dest + QStringLiteral("quiet.txt")), QByteArray("quiet"));

        out = s.Run(id);
        QVERIFY2(s.ExitCode() == 0, qPrintable(out.join(QLatin1Char('\n'))));
        QVERIFY2(!ctlrun::linesWith(out, QStringLiteral("Copying \"") + log).isEmpty(),
                 qPrintable(out.join(QLatin1Char('\n'))));
        QVERIFY(ctlrun::linesWith(out, QStringLiteral("kept changing")).isEmpty());
        QVERIFY(readFile(dest + QStringLiteral("app.log")) == readFile(log));

        // Settled now: the run after it leaves the copy alone.
        out = s.Run(id);
        QVERIFY(ctlrun::linesWith(out, QStringLiteral("Copying \"") + log).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestRunCopyChanges)
#include "tst_runcopychanges.moc"
