// File attributes and creation times as the real brackenholdctl sees them on real file
// systems, mounted in this test's private mount namespace: the archive and system attributes
// of FAT and NTFS (ntfs-3g) volumes, clearing the archive bit after a copy, and the birth time
// of ext4 files as their creation time.
#include "tst_ctl_run.h"
#include "tst_private_mounts.h"

#include "platform/FileAttributes.h"

#include <QMap>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <endian.h>
#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <utime.h>

namespace {

// Checks that the program's attribute and creation-time filters, and its clearing of the archive
// bit, agree with what real file systems store. Each test builds its source files on a loop or
// FUSE volume, runs a task through ctlrun::Session, and then looks at the files that arrived and
// at the source's attributes. The attributes are set and read back through the file system's own
// interface, so a mistake in the program's own reading can't hide itself. initTestCase has to
// enter the private mount namespace before any volume is mounted. Where the namespace, a tool or a
// file system can't be had, the tests skip with the reason.
constexpr uint32_t Archive = platform::AttrArchive, System = platform::AttrSystem;
constexpr uint32_t NtfsNormal = 0x80; // NTFS's "no attributes"

// A line of /proc/filesystems is "nodev", a tab and the name, or just a tab and the name for file
// systems that sit on a block device. Matching the whole line "\tvfat" therefore finds only the
// second kind. A file system whose module is not loaded is not listed and counts as absent.
bool kernelHas(const char *fileSystem)
{
    QFile f(QStringLiteral("/proc/filesystems"));
    return f.open(QIODevice::ReadOnly) && f.readAll().split('\n').contains(QByteArray("\t") + fileSystem);
}

// Looks in PATH first and then in the sbin folders, which PATH often leaves out although the mkfs
// tools live there.
bool haveTools(const QStringList &names)
{
    const QStringList sbin = {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")};
    for (const QString &n : names)
        if (QStandardPaths::findExecutable(n).isEmpty() && QStandardPaths::findExecutable(n, sbin).isEmpty())
            return false;
    return true;
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

} // namespace

// The volumes and the serial number are shared by all slots: a volume mounted for one data row is
// used again by later ones, and each row keeps to a new folder on it.
class TestRunAttributes : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Empty once the namespace is entered; otherwise the reason, which the tests give when they
    // skip.
    QString m_namespaceRefused;
    QMap<QString, QString> m_volumes; // kind -> mount point, made on first use
    // Everything cleanupTestCase has to unmount, including the ext4 volume, which is not in
    // m_volumes.
    QStringList m_mounts;
    // Numbers folders in m_dir as well as on the volumes and only grows, so no name comes up
    // twice.
    int m_serial = 0;

    QString fresh(const QString &what)
    {
        const QString path = m_dir.filePath(what + QString::number(++m_serial));
        QDir().mkpath(path);
        return path;
    }

    // The DOS attributes of a file on a volume of `kind`, through the file system's own
    // interface (not the program's).
    static bool dosAttributes(const QString &kind, const QString &path, uint32_t &value)
    {
        const QByteArray p = QFile::encodeName(path);
        if (kind == QLatin1String("fat")) {
            // The FAT attributes are reached by an ioctl on an open file, and a read-only
            // descriptor will do.
            const int fd = ::open(p.constData(), O_RDONLY | O_CLOEXEC);
            const bool ok = fd >= 0 && ::ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &value) == 0;
            if (fd >= 0)
                ::close(fd);
            return ok;
        }
        uint32_t raw = 0;
        // Anything but exactly four bytes counts as failure, so a short or missing attribute is
        // never taken for a value.
        if (::getxattr(p.constData(), "system.ntfs_attrib_be", &raw, sizeof raw) != ssize_t(sizeof raw))
            return false;
        // This attribute is big-endian whatever the machine: the bytes 00 00 00 80 become 0x80.
        value = be32toh(raw);
        return true;
    }

    static bool setDosAttributes(const QString &kind, const QString &path, uint32_t value)
    {
        const QByteArray p = QFile::encodeName(path);
        if (kind == QLatin1String("fat")) {
            const int fd = ::open(p.constData(), O_RDONLY | O_CLOEXEC);
            const bool ok = fd >= 0 && ::ioctl(fd, FAT_IOCTL_SET_ATTRIBUTES, &value) == 0;
            if (fd >= 0)
                ::close(fd);
            return ok;
        }
        // Zero is stored as 0x80, so a plain file on NTFS may not read back as 0. The tests for
        // this reason look at the archive and system bits through a mask.
        const uint32_t raw = htobe32(value ? value : NtfsNormal);
        return ::setxattr(p.constData(), "system.ntfs_attrib_be", &raw, sizeof raw, 0) == 0;
    }

    // Files with the given DOS attributes in a new folder of a volume of `kind`; the folder,
    // or empty with `why` set.
    QString dosFolder(const QString &kind, const QMap<QString, uint32_t> &files, QString *why)
    {
        if (!m_namespaceRefused.isEmpty()) {
            *why = m_namespaceRefused;
            return QString();
        }
        // The first call for a kind makes and mounts the image; later calls go straight to making
        // a folder. A kind is entered in the map only after its mount succeeded, so a failed
        // attempt never leaves a mount point that is really an ordinary folder.
        if (!m_volumes.contains(kind)) {
            const QString image = m_dir.filePath(kind + QStringLiteral(".img"));
            const QString mount = fresh(kind + QStringLiteral("-volume"));
            QString error;
            if (kind == QLatin1String("fat")) {
                if (!kernelHas("vfat") || !haveTools({QStringLiteral("mkfs.vfat")})) {
                    *why = QStringLiteral("this kernel has no vfat file system (or mkfs.vfat is missing)");
                    return QString();
                }
                // With -C mkfs.vfat creates the image file itself; the size is in KiB, so 8192
                // gives 8 MiB.
                error = ctlrun::tool(QStringLiteral("mkfs.vfat"),
                                     {QStringLiteral("-C"), image, QStringLiteral("8192")});
                if (error.isEmpty())
                    error = ctlrun::tool(QStringLiteral("mount"),
                                         {QStringLiteral("-o"), QStringLiteral("loop"), image, mount});
            } else {
                if (!QFileInfo::exists(QStringLiteral("/dev/fuse")) || !kernelHas("fuseblk")
                    || !haveTools({QStringLiteral("mkntfs"), QStringLiteral("ntfs-3g")})) {
                    *why = QStringLiteral("ntfs-3g needs /dev/fuse, FUSE in the kernel, mkntfs and ntfs-3g");
                    return QString();
                }
                QFile img(image);
                // 16 << 20 is 16 MiB. mkntfs, unlike mkfs.vfat above, is given a file that already
                // exists.
                if (!img.open(QIODevice::WriteOnly) || !img.resize(16 << 20))
                    error = QStringLiteral("cannot make the image");
                img.close();
                // An empty error means that all steps so far worked. Each step runs only then, so
                // the message reported is that of the first failure.
                if (error.isEmpty())
                    error =
                        ctlrun::tool(QStringLiteral("mkntfs"), {QStringLiteral("-F"), QStringLiteral("-f"),
                                                                QStringLiteral("-q"), image});
                if (error.isEmpty())
                    error = ctlrun::tool(QStringLiteral("ntfs-3g"), {image, mount});
            }
            if (!error.isEmpty()) {
                *why = QStringLiteral("cannot mount a %1 volume: %2").arg(kind, error);
                return QString();
            }
            m_mounts << mount;
            m_volumes.insert(kind, mount);
        }
        // The serial number gives each call an empty folder, such as "/f7/", on a volume that
        // still holds the files of earlier rows. The closing slash lets callers append file names
        // directly.
        const QString folder =
            m_volumes.value(kind) + QStringLiteral("/f") + QString::number(++m_serial) + QLatin1Char('/');
        if (!QDir().mkpath(folder)) {
            *why = QStringLiteral("cannot make a folder on the volume");
            return QString();
        }
        for (auto it = files.begin(); it != files.end(); ++it) {
            // The order matters: writing to a file sets its archive bit on these file systems, so
            // the attributes must be set after the data. The other way round, "plain.txt" would
            // end up with the archive bit that it must not have.
            if (!writeFile(folder + it.key(), it.key().toUtf8())
                || !setDosAttributes(kind, folder + it.key(), it.value())) {
                *why = QStringLiteral("cannot set the attributes of a file: %1")
                           .arg(QString::fromLocal8Bit(std::strerror(errno)));
                return QString();
            }
        }
        return folder;
    }

    // Sets only the kind and two boxes; the other fields keep the defaults of TTaskFilterItem.
    static TTaskFilterItem attributeFilter(bool archive, bool system)
    {
        TTaskFilterItem f;
        f.FilterKind = fikAttributes;
        f.atArchive = archive;
        f.atSystem = system;
        return f;
    }

private slots:
    // A skip here makes Qt Test skip all the tests of the class. A refused namespace is only
    // noted, and each test decides with it later.
    void initTestCase()
    {
        if (!QFileInfo::exists(ctlrun::program()))
            QSKIP("brackenholdctl is not built in this build folder");
        privatemounts::enter(&m_namespaceRefused);
    }

    void cleanupTestCase()
    {
        // Tries an ordinary unmount first and detaches the volume lazily only if that fails, for
        // instance because it is busy. This has to happen before m_dir is destroyed, since the
        // mount points lie inside it.
        for (const QString &m : std::as_const(m_mounts))
            ::umount2(QFile::encodeName(m).constData(), 0) == 0 || privatemounts::unmount(m);
    }

    void attributeFilterTakesExactlyTheMatchingFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("archive");
        QTest::addColumn<bool>("system");
        QTest::addColumn<QStringList>("copied");
        for (const char *kind : {"fat", "ntfs-3g"}) {
            // A ticked box asks for its bit and the unticked one does not forbid the other:
            // "both.txt" is expected here although the system box is off.
            QTest::addRow("%s, archive box", kind)
                << kind << true << false << QStringList{"archived.txt", "both.txt"};
            QTest::addRow("%s, system box", kind)
                << kind << false << true << QStringList{"both.txt", "system.txt"};
            // With no box ticked the filter does not let everything through; it takes only files
            // that have neither bit.
            QTest::addRow("%s, no box", kind) << kind << false << false << QStringList{"plain.txt"};
        }
    }

    void attributeFilterTakesExactlyTheMatchingFiles()
    {
        QFETCH(QString, kind);
        QFETCH(bool, archive);
        QFETCH(bool, system);
        QFETCH(QStringList, copied);
        QString why;
        const QString src = dosFolder(kind,
                                      {{"archived.txt", Archive},
                                       {"plain.txt", 0},
                                       {"system.txt", System},
                                       {"both.txt", Archive | System}},
                                      &why);
        // An empty folder name means that the volume could not be prepared, which is a matter of
        // the machine and so a skip, not a failure.
        if (src.isEmpty())
            QSKIP(qPrintable(why));
        const QString dst = fresh(QStringLiteral("dst")) + QLatin1Char('/');
        const ctlrun::Session session(fresh(QStringLiteral("home")));
        const QString id =
            session.AddTask(src, dst, [&](TTask &t) { t.Filters = {attributeFilter(archive, system)}; });
        const QStringList lines = session.Run(id);
        QVERIFY2(ctlrun::filesIn(dst) == copied, qPrintable(lines.join(QLatin1Char('\n'))));
        // Copying alone leaves the source's archive bit alone.
        uint32_t value = 0;
        // Shows that the bit is still set after a run that did not ask for clearing, so the
        // clearing test below measures the option and not a side effect of reading.
        QVERIFY(dosAttributes(kind, src + QStringLiteral("archived.txt"), value));
        QVERIFY(value & Archive);
    }

    void clearSourceArchiveBitAfterCopy_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("fat") << "fat";
        QTest::newRow("ntfs-3g") << "ntfs-3g";
    }

    void clearSourceArchiveBitAfterCopy()
    {
        QFETCH(QString, kind);
        QString why;
        // "system.txt" carries both bits, to show that clearing one keeps the other; "saved.txt"
        // has neither and must be left out by the filter.
        const QString src = dosFolder(
            kind, {{"changed.txt", Archive}, {"saved.txt", 0}, {"system.txt", System | Archive}}, &why);
        if (src.isEmpty())
            QSKIP(qPrintable(why));
        const ctlrun::Session session(fresh(QStringLiteral("home")));
        // Both tasks get the same settings, so the only things that differ between the two runs
        // are the destination and the bits the first run cleared.
        auto archiveOnly = [&](TTask &t) {
            t.Filters = {attributeFilter(true, false)};
            t.ClearSourceArchiveBit = true;
        };
        const QString first = fresh(QStringLiteral("dst")) + QLatin1Char('/');
        const QStringList lines = session.Run(session.AddTask(src, first, archiveOnly));
        QVERIFY2(ctlrun::filesIn(first) == (QStringList{"changed.txt", "system.txt"}),
                 qPrintable(lines.join(QLatin1Char('\n'))));
        uint32_t changed = 0, system = 0;
        QVERIFY(dosAttributes(kind, src + QStringLiteral("changed.txt"), changed));
        QVERIFY(dosAttributes(kind, src + QStringLiteral("system.txt"), system));
        QCOMPARE(changed & (Archive | System), 0u);
        QCOMPARE(system & (Archive | System), uint32_t(System)); // only the archive bit goes

        // The next backup of archive-bit files finds nothing new.
        const QString second = fresh(QStringLiteral("dst")) + QLatin1Char('/');
        // The second destination is new and empty, so a file can't be passed over for being there
        // already. Only a cleared archive bit explains that nothing is copied.
        const QStringList again = session.Run(session.AddTask(src, second, archiveOnly));
        QVERIFY2(ctlrun::filesIn(second).isEmpty(), qPrintable(again.join(QLatin1Char('\n'))));
        // An empty destination could also come from copies that failed; this rules that out.
        QVERIFY(ctlrun::linesWith(again, QStringLiteral("Can't copy")).isEmpty());
    }

    void creationTimeIsTheBirthTime()
    {
        if (!m_namespaceRefused.isEmpty())
            QSKIP(qPrintable(m_namespaceRefused));
        if (!kernelHas("ext4") || !haveTools({QStringLiteral("mkfs.ext4"), QStringLiteral("debugfs")}))
            QSKIP("needs ext4 in the kernel, mkfs.ext4 and debugfs");
        // Three files written now: one made long ago (its birth time put back by debugfs, its
        // inode changed now by chmod), one made now but last written long ago, one new.
        const QString staging = fresh(QStringLiteral("staging")) + QLatin1Char('/');
        for (const char *name : {"made-long-ago.txt", "written-long-ago.txt", "new.txt"})
            QVERIFY(writeFile(staging + QLatin1String(name), name));
        // utime sets the access and modification times but not the birth time, which is why
        // debugfs is needed further down.
        const struct utimbuf longAgo = {946684800, 946684800}; // 2000-01-01
        QVERIFY(
            ::utime(QFile::encodeName(staging + QStringLiteral("made-long-ago.txt")).constData(), &longAgo)
            == 0);
        QVERIFY(
            ::utime(QFile::encodeName(staging + QStringLiteral("written-long-ago.txt")).constData(), &longAgo)
            == 0);
        const QString image = m_dir.filePath(QStringLiteral("ext4.img"));
        // Inodes of 256 bytes have room for the birth time, which 128-byte ones lack. -d fills the
        // new file system from the staging folder without mounting it.
        QCOMPARE(
            ctlrun::tool(QStringLiteral("mkfs.ext4"),
                         {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-I"),
                          QStringLiteral("256"), QStringLiteral("-d"), staging, image, QStringLiteral("8M")}),
            QString());
        // Linux has no call that sets a birth time, so it is written straight into the image. This
        // must come before the mount, as the kernel would not expect the image to change under it.
        QCOMPARE(
            ctlrun::tool(QStringLiteral("debugfs"),
                         {QStringLiteral("-w"), QStringLiteral("-R"),
                          QStringLiteral("set_inode_field /made-long-ago.txt crtime 20000101000000"), image}),
            QString());
        const QString src = fresh(QStringLiteral("ext4-volume")) + QLatin1Char('/');
        const QString mounted =
            ctlrun::tool(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"), image, src});
        if (!mounted.isEmpty())
            QSKIP(qPrintable(QStringLiteral("cannot mount an ext4 image: ") + mounted));
        m_mounts << src;
        // Moves the inode change time to now. A program that took that time for the creation time
        // would copy this file and fail the check at the end.
        QVERIFY(::chmod(QFile::encodeName(src + QStringLiteral("made-long-ago.txt")).constData(), 0640) == 0);
        platform::FileStatus status;
        QVERIFY(platform::fileStatusAt(
            AT_FDCWD, QFile::encodeName(src + QStringLiteral("made-long-ago.txt")).constData(), status));
        // 1000000000 falls in September 2001, well after the date set and long before today, so
        // the check holds in any time zone. Without it, a debugfs that did nothing would look like
        // a mistake of the filter.
        QVERIFY2(status.hasBirth && status.birth.tv_sec < 1000000000,
                 "debugfs did not put the birth time back");

        const QString dst = fresh(QStringLiteral("dst")) + QLatin1Char('/');
        const ctlrun::Session session(fresh(QStringLiteral("home")));
        // Asks for files created within the last day. "made-long-ago.txt" was born in 2000 and
        // drops out. "written-long-ago.txt" was born just now and stays, although its modification
        // time is also from 2000; a filter that used that time would lose it.
        const QString id = session.AddTask(src, dst, [](TTask &t) {
            TTaskFilterItem f;
            f.FilterKind = fikDateTime;
            f.dtKind = fidtkCreated;
            f.dtSelector = fidtsDays;
            f.dtDays = 1;
            t.Filters = {f};
        });
        const QStringList lines = session.Run(id);
        QVERIFY2(ctlrun::filesIn(dst) == (QStringList{"new.txt", "written-long-ago.txt"}),
                 qPrintable(lines.join(QLatin1Char('\n'))));
    }
};

QTEST_GUILESS_MAIN(TestRunAttributes)
#include "tst_runattributes.moc"
