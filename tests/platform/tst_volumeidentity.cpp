// The 8-digit serial of a volume as disk detection compares it, from the UUID text libblkid
// gives for each kind of file system.
#include "platform/VolumeIdentity.h"

#include <QTest>

// Compares shortSerialOf with the expected serial, once for each row of the data function. Dashes
// are dropped and letters become upper case, and the file system type decides which digits of a
// long identifier count.
class TestVolumeIdentity : public QObject
{
    Q_OBJECT
private slots:
    void shortSerial_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QString>("fsType");
        QTest::addColumn<QString>("serial");
        QTest::newRow("FAT volume id") << "1a2b-3c4d"
                                       << "vfat"
                                       << "1A2B3C4D";
        QTest::newRow("exFAT volume id") << "64D1-A9F0"
                                         << "exfat"
                                         << "64D1A9F0";
        // The last eight of the 16 digits are the low half. Taking the first eight, as for ext4,
        // would give 3A1C5E0B and fail.
        QTest::newRow("NTFS: low 32 bits") << "3A1C5E0B7D2F4411"
                                           << "ntfs"
                                           << "7D2F4411";
        QTest::newRow("ext4 UUID: first 8 digits") << "0f8c2d1e-5b6a-4c3d-9e8f-7a6b5c4d3e2f"
                                                   << "ext4"
                                                   << "0F8C2D1E";
        // No UUID gives an empty serial, not eight zeros.
        QTest::newRow("none") << ""
                              << "ext4"
                              << "";
    }
    void shortSerial()
    {
        QFETCH(QString, uuid);
        QFETCH(QString, fsType);
        QFETCH(QString, serial);
        QCOMPARE(platform::shortSerialOf(uuid, fsType), serial);
    }
};

QTEST_GUILESS_MAIN(TestVolumeIdentity)
#include "tst_volumeidentity.moc"
