// Where a disk is expected to be mounted, and whether it is, from given fstab text and mounted
// volumes.
#include "platform/ExpectedMounts.h"

#include <QTest>

using platform::ExpectedMounts;
using platform::MountedVolume;

namespace {

// Fills in the mount point alone; the other fields keep their defaults, since the cases differ
// only in where something is mounted.
MountedVolume volume(const QString &mountPoint)
{
    MountedVolume v;
    v.mountPoint = mountPoint;
    return v;
}

} // namespace

class TestExpectedMounts : public QObject
{
    Q_OBJECT

private slots:
    void fstabMountPoints()
    {
        // Each line tests one rule: the comment, the root entry, the swap line without a path and
        // the line without a second field give nothing. A noauto entry still counts, leading tabs
        // and runs of blanks separate fields, a trailing slash goes, and \040 is the octal escape
        // for a space.
        const QByteArray text = "# comment\n"
                                "UUID=1 / ext4 defaults 0 1\n"
                                "UUID=2 none swap sw 0 0\n"
                                "\tLABEL=data   /srv/data/  ext4 noauto 0 2\n"
                                "//server/share /mnt/my\\040share cifs user 0 0\n"
                                "broken-line\n";
        QCOMPARE(ExpectedMounts::parseFstab(text),
                 (QStringList{QStringLiteral("/srv/data"), QStringLiteral("/mnt/my share")}));
    }

    void present_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("mounted");
        QTest::addColumn<bool>("present");
        const QStringList root = {QStringLiteral("/")};
        QTest::newRow("nowhere special") << "/home/u/Backup" << root << true;
        QTest::newRow("fstab point, nothing mounted") << "/srv/data/Backup" << root << false;
        QTest::newRow("fstab point itself, nothing mounted") << "/srv/data" << root << false;
        QTest::newRow("fstab point, mounted") << "/srv/data/Backup" << QStringList{"/", "/srv/data"} << true;
        // The fstab point is not mounted, yet /srv/data/x is and lies below it while holding the
        // path, so the path is on a real disk.
        QTest::newRow("fstab point, a disk mounted deeper that holds the path")
            << "/srv/data/x/Backup" << QStringList{"/", "/srv/data/x"} << true;
        QTest::newRow("fstab point, a disk mounted deeper beside the path")
            << "/srv/data/Backup" << QStringList{"/", "/srv/data/x"} << false;
        // Prefixes must end at a path separator: /srv/database starts with the text /srv/data but
        // is not inside it.
        QTest::newRow("name that only begins like the fstab point") << "/srv/database" << root << true;
        // The innermost expected point decides: /srv/data is mounted, but /srv/data/inner is
        // expected as well and missing.
        QTest::newRow("nested fstab point, only the outer one mounted")
            << "/srv/data/inner/f" << QStringList{"/", "/srv/data"} << false;
        QTest::newRow("nested fstab point mounted")
            << "/srv/data/inner/f" << QStringList{"/", "/srv/data", "/srv/data/inner"} << true;
        QTest::newRow("media disk, nothing mounted") << "/media/u/DISK/Backup" << root << false;
        QTest::newRow("media disk mounted")
            << "/media/u/DISK/Backup" << QStringList{"/", "/media/u/DISK"} << true;
        QTest::newRow("media disk, another disk mounted")
            << "/media/u/DISK/Backup" << QStringList{"/", "/media/u/OTHER"} << false;
        // A mount at /media itself says nothing about the disk expected at /media/u/DISK, so the
        // path counts as absent.
        QTest::newRow("media root itself mounted (not a disk)")
            << "/media/u/DISK" << QStringList{"/", "/media"} << false;
        QTest::newRow("media root itself") << "/media" << root << true;
        QTest::newRow("second media root") << "/run/media/u/DISK/x" << root << false;
    }

    void present()
    {
        QFETCH(QString, path);
        QFETCH(QStringList, mounted);
        QFETCH(bool, present);
        // Fstab points first, then media roots. Each list has one entry with a trailing slash and
        // one without, so both spellings must work.
        const ExpectedMounts places({QStringLiteral("/srv/data/"), QStringLiteral("/srv/data/inner")},
                                    {QStringLiteral("/media"), QStringLiteral("/run/media/")});
        QList<MountedVolume> volumes;
        for (const QString &m : mounted)
            volumes << volume(m);
        QCOMPARE(places.present(path, volumes), present);
    }
};

QTEST_GUILESS_MAIN(TestExpectedMounts)
#include "tst_expectedmounts.moc"
