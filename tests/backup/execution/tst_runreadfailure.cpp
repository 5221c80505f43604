// A source file that cannot be read and one that another process holds locked, run by the
// real brackenholdctl under an unprivileged user into a local folder and onto an FTP server:
// the first is a copy error with the system's reason, the others stay "in use" warnings.
#include "tst_ctl_run.h"
#include "tst_ftpserver.h"

#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Must stay equal to the number in the setpriv arguments below, or the program runs as a user who
// does not own its home and destination.
constexpr uid_t Nobody = 65534;

// The mode is set by chmod after writing, so the umask cannot narrow it. The flush comes first so
// that a write error still held in the buffer makes the function return false.
bool writeFile(const QString &path, const QByteArray &data, mode_t mode)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size() && f.flush()
           && ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// Changes the folder itself, then its entries, calling itself for subfolders and stopping at the
// first failure. Hidden entries are asked for explicitly, since the listing would otherwise leave
// them out with their old owner.
bool chownTree(const QString &path)
{
    if (::chown(QFile::encodeName(path).constData(), Nobody, Nobody) != 0)
        return false;
    for (const QFileInfo &e :
         QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        if (!(e.isDir() ? chownTree(e.filePath())
                        : ::chown(QFile::encodeName(e.filePath()).constData(), Nobody, Nobody) == 0))
            return false;
    return true;
}

} // namespace

class TestRunReadFailure : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    // Both rows share the same expectations about the log and the copied files; only the
    // destination differs.
    void unreadableIsAnErrorLockedIsInUse_data()
    {
        QTest::addColumn<bool>("ftp");
        QTest::newRow("local folder") << false;
        QTest::newRow("FTP server") << true;
    }

    void unreadableIsAnErrorLockedIsInUse()
    {
        QFETCH(bool, ftp);
        if (!QFileInfo::exists(ctlrun::program()))
            QSKIP("brackenholdctl is not built in this build folder");
        // Root is needed twice: to give files to another user and to let setpriv switch to that
        // user.
        if (::geteuid() != 0)
            QSKIP("needs root to run the program as another user who cannot read one file");
        if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
            QSKIP("setpriv (util-linux) is not installed");
        FtpTestServer server;
        // The server object exists in both rows but is started only for the FTP one.
        if (ftp && !server.Start())
            QSKIP("the test FTP server (python3-pyftpdlib) does not start");
        const QString root = m_dir.path() + (ftp ? QStringLiteral("/ftp") : QStringLiteral("/local"));
        QVERIFY(QDir().mkpath(root));
        // QTemporaryDir creates its folder with access for the owner alone, so the other user
        // could not even reach the files below it.
        QVERIFY(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(root).constData(), 0755) == 0);
        const QString src = root + QStringLiteral("/src/"), dst = root + QStringLiteral("/dst/"),
                      home = root + QStringLiteral("/home");
        QVERIFY(QDir().mkpath(src) && QDir().mkpath(dst) && QDir().mkpath(home));
        QVERIFY(writeFile(src + QStringLiteral("plain.txt"), "plain", 0644));
        // The source folder is readable, so this file is still listed; only opening it fails, with
        // EACCES.
        QVERIFY(writeFile(src + QStringLiteral("secret.txt"), "secret", 0600)); // root's own
        QVERIFY(writeFile(src + QStringLiteral("flocked.txt"), "flocked", 0644));
        QVERIFY(writeFile(src + QStringLiteral("fcntl-locked.txt"), "fcntl", 0644));

        // The locks of another process (this one) on two readable files.
        const int flocked =
            ::open(QFile::encodeName(src + QStringLiteral("flocked.txt")).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(flocked >= 0);
        // The lock belongs to this open descriptor and ends when it is closed, so it has to stay
        // open until the run is over.
        QVERIFY(::flock(flocked, LOCK_EX) == 0);
        const int recordLocked = ::open(
            QFile::encodeName(src + QStringLiteral("fcntl-locked.txt")).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(recordLocked >= 0);
        struct flock fl = {};
        // A read lock, because the descriptor is open for reading only and a write lock would be
        // refused. The zeroed start and length cover the whole file. Such a lock is dropped as
        // soon as this process closes any descriptor of the file, so nothing here may open and
        // close it before the run ends.
        fl.l_type = F_RDLCK;
        fl.l_whence = SEEK_SET;
        QVERIFY(::fcntl(recordLocked, F_SETLK, &fl) == 0);

        const ctlrun::Session session(home);
        // The local row keeps the task as AddTask() set it up with the dst path.
        const QString id = session.AddTask(src, dst, [&](TTask &t) {
            if (!ftp)
                return;
            t.DestType = dtFtp;
            t.DestFTP.Address = QStringLiteral("127.0.0.1");
            t.DestFTP.Port = server.Port();
            t.DestFTP.Login = QLatin1String(FtpTestServer::User);
            t.DestFTP.Password = QLatin1String(FtpTestServer::Password);
            t.DestFTP.Folder = QStringLiteral("/dst");
            t.DestFTP.PassiveMode = true;
        });
        QVERIFY(!id.isEmpty());
        // This has to follow AddTask(), so that what was written to home as root also changes
        // owner. The source is left out on purpose of the case: secret.txt must remain root's.
        QVERIFY(chownTree(home) && chownTree(dst));
        const QStringList lines =
            session.Run(id, {QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"),
                             QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups")});
        ::close(flocked);
        ::close(recordLocked);

        // The text comes from the system instead of being spelled out here; on Linux the code
        // beside it is 13.
        const QString reason = QString::fromLocal8Bit(std::strerror(EACCES));
        // The search stops at the opening quote of the target, because the part that follows
        // depends on the kind of destination. The end of the line is checked separately.
        const QStringList failed =
            ctlrun::linesWith(lines, QStringLiteral("Can't copy file \"%1secret.txt\" to \"").arg(src));
        // A mismatch leaves the test function here, so failed[0] below is reached only when it
        // exists.
        QCOMPARE(failed.size(), 1);
        QVERIFY2(failed[0].endsWith(QStringLiteral("secret.txt\"! (Description: %1; System error code: %2).")
                                        .arg(reason)
                                        .arg(EACCES)),
                 qPrintable(failed[0]));
        QVERIFY2(ctlrun::linesWith(lines, QStringLiteral("Skipping in use file \"%1secret.txt\"").arg(src))
                     .isEmpty(),
                 qPrintable(lines.join(QLatin1Char('\n'))));
        for (const char *locked : {"flocked.txt", "fcntl-locked.txt"})
            QCOMPARE(
                ctlrun::linesWith(
                    lines, QStringLiteral("Skipping in use file \"%1%2\".").arg(src, QLatin1String(locked)))
                    .size(),
                1);
        // One error for secret.txt and one warning for each of the two locked files; any further
        // problem would change these totals.
        QCOMPARE(ctlrun::linesWith(lines, QStringLiteral("1 errors, 2 warnings.")).size(), 1);
        // Neither the unreadable nor the locked files may leave anything behind. For FTP the
        // server's folder is looked at directly on disk.
        QCOMPARE(ctlrun::filesIn(ftp ? server.Local(QStringLiteral("/dst")) : dst),
                 QStringList{QStringLiteral("plain.txt")});
    }
};

QTEST_GUILESS_MAIN(TestRunReadFailure)
#include "tst_runreadfailure.moc"
