// File-system scans of real FAT, exFAT, NTFS and ext4 images built without mounting: drive records,
// the walk over live and deleted records, paths, and byte-exact recovery of deleted files.
#include "EngineTestKit.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace kit;

namespace {

// One image built for the tests: the path of its file and the manifest makeImage returned for it,
// whose entries are read through their path, deleted and interleaved keys.
struct Volume
{
    QString image;
    QJsonArray manifest;
};

// Deleted FAT 8.3 names lose their first letter to the deletion mark.
bool samePath(const QString &walked, const QString &expected)
{
    if (walked == expected)
        return true;
    const int slash = expected.lastIndexOf('/');
    // Only the first character after the last slash may differ, and only as an underscore:
    // /dir/PHOTO.PNG also accepts /dir/_HOTO.PNG. The folder part must still match exactly.
    QString alt = expected;
    alt[slash + 1] = '_';
    return walked == alt;
}

} // namespace

class EngineVolumes : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Keyed by the lower-case names the data rows use and filled by initTestCase. The images lie
    // in m_dir, which deletes them when the test object goes.
    QMap<QString, Volume> m_volumes;

    // Makes the image the only drive, scans it as drive 0 and hands back copies of the records.
    // The caller owns params and events and must keep both while it goes on using the engine: a
    // change to params after this returns still steers the next search, whose hits arrive in
    // events.found.
    void openVolume(const QString &fs, std::vector<TFoundFileRecord> &records, TScanParams &params,
                    Events &events)
    {
        QCOMPARE(useImage(m_volumes[fs].image), 1);
        defaultParams(params, 0, &events);
        const int n = DriveInitialize(&params);
        QVERIFY2(n > 0, GetLastErrorString());
        // The walk ends at a null pointer. Comparing the number of copies with the count from
        // DriveInitialize catches a walk that stops early or runs on.
        while (const TFoundFileRecord *r = FileGetNext())
            records.push_back(*r);
        QCOMPARE(int(records.size()), n);
    }

private slots:
    // Qt Test calls this before the first test function, so the images are built once and shared
    // by the tests.
    void initTestCase()
    {
        Library_Initialize(L"/Software/Test");
        for (const QString &fs : {QStringLiteral("fat"), QStringLiteral("exfat"), QStringLiteral("ntfs"),
                                  QStringLiteral("ext4")}) {
            Volume v;
            v.manifest = makeImage(m_dir.path(), fs, 12, fs == "ext4" ? 8 : 16, fs != "ext4", &v.image);
            QVERIFY2(!v.manifest.isEmpty(), qPrintable("cannot build the " + fs + " image"));
            m_volumes[fs] = v;
        }
    }

    void driveRecord_data()
    {
        QTest::addColumn<QString>("fs");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("clusterBytes");
        // Bits that must be set in FileSystemFlags; further bits do not fail the test.
        QTest::addColumn<uint>("flag");
        QTest::newRow("fat16") << "fat"
                               << "FAT16" << 2048 << uint(FS_UNICODE_ON_DISK);
        QTest::newRow("exfat") << "exfat"
                               << "exFAT" << 4096 << uint(FS_UNICODE_ON_DISK);
        QTest::newRow("ntfs") << "ntfs"
                              << "NTFS" << 4096 << uint(FS_PERSISTENT_ACLS | FS_NAMED_STREAMS);
        QTest::newRow("ext4") << "ext4"
                              << "Ext4" << 1024 << uint(FS_CASE_SENSITIVE_SEARCH | FS_SUPPORTS_HARD_LINKS);
    }
    void driveRecord()
    {
        QFETCH(QString, fs);
        QFETCH(QString, name);
        QFETCH(int, clusterBytes);
        QFETCH(uint, flag);
        Events events;
        // With this and the emptied image list, the image added next must be the sole drive, so
        // the count is 1 and the rescan examines index 0 alone.
        DriveListDevices(0);
        DriveClearImages();
        QVERIFY(DriveAddImage(wide(m_volumes[fs].image).c_str()));
        QVERIFY(finish(DrivesRescan(&Events::sink, &events)));
        QCOMPARE(DriveGetCount(), 1);
        QCOMPARE(events.examined, std::vector<int>{0});
        const TDriveRecord *d = DriveGetInformation(0);
        QVERIFY(d);
        // Indexes on both sides of the valid range give null; with one drive, 1 is the first past
        // the end.
        QVERIFY(!DriveGetInformation(1) && !DriveGetInformation(-1));
        QCOMPARE(QString(d->FileSystem), name);
        QCOMPARE(QString(d->Label), QString("TESTVOL"));
        QCOMPARE(d->BytesPerCluster, clusterBytes);
        // The two factors must agree with the cluster size: 2048 bytes in 512-byte sectors means 4
        // sectors per cluster.
        QCOMPARE(d->BytesPerSector * d->SectorsPerCluster, clusterBytes);
        QCOMPARE(d->MediaState, int(DRIVE_STATE_READY));
        QCOMPARE(d->Letter, '?');
        QCOMPARE(d->IsImage, 1);
        // The drive reports its path with symbolic links resolved, so a temporary folder reached
        // through a link would not match the plain path.
        QCOMPARE(QString(d->Path), QFileInfo(m_volumes[fs].image).canonicalFilePath());
        QCOMPARE(d->TotalSize, QFileInfo(m_volumes[fs].image).size());
        QVERIFY(d->FreeSize > 0 && d->FreeSize < d->TotalSize);
        QVERIFY(d->SerialNumber != 0 && strlen(d->SerialText) >= 8);
        QCOMPARE(d->FileSystemFlags & flag, flag);
    }

    // Every deleted file whose bytes are still on the volume comes back: by name where the walk
    // lists it (then byte for byte), otherwise through the cluster search.
    void deletedFilesComeBack_data()
    {
        QTest::addColumn<QString>("fs");
        // Share of the files still present that must come back: with 10 present, 0.9 asks for 9
        // and 0.65 for 7.
        QTest::addColumn<double>("minRecovered");
        QTest::addColumn<bool>("namesKept");
        QTest::newRow("fat") << "fat" << 0.9 << true;
        QTest::newRow("exfat") << "exfat" << 0.9 << true;
        QTest::newRow("ntfs") << "ntfs" << 0.9 << true;
        // Without block maps a deleted name no longer leads to its data, so this row expects no
        // recovery by name and relies on the cluster search.
        QTest::newRow("ext4 (no block maps)") << "ext4" << 0.65 << false;
    }
    void deletedFilesComeBack()
    {
        QFETCH(QString, fs);
        QFETCH(double, minRecovered);
        QFETCH(bool, namesKept);
        std::vector<TFoundFileRecord> records;
        static TScanParams params;
        Events events;
        openVolume(fs, records, params, events);
        // Must follow openVolume, which sets up the drive and the events; the hits collected in
        // events.found are the second way back for files the walk cannot restore.
        QVERIFY(finish(DriveSearchSignatures()));
        const QByteArray disk = readFile(m_volumes[fs].image);
        const QString stage = m_dir.path() + "/w" + fs + "/stage";
        int present = 0, recovered = 0, named = 0;
        for (const QJsonValue &v : m_volumes[fs].manifest) {
            const QJsonObject e = v.toObject();
            if (!e["deleted"].toBool())
                continue;
            const QByteArray original = readFile(stage + e["path"].toString());
            // True only for an unbroken copy in the image. A fragmented file gives false although
            // its bytes are there, which is why interleaved entries are named separately below.
            const bool onDisk = disk.contains(original);
            bool back = false;
            for (const TFoundFileRecord &r : records) {
                if (!(r.Flags & FOUND_FLAG_DELETED)
                    || !samePath(QString::fromWCharArray(FileGetPath(&r)), e["path"].toString()))
                    continue;
                const QByteArray got = recover(r, m_dir.path() + "/out.bin");
                // A listed file has to match byte for byte when its data is known to be intact.
                // Otherwise a mismatch is tolerated, since its clusters may have been used again.
                if (namesKept && (onDisk || e["interleaved"].toBool()))
                    QVERIFY2(got == original, qPrintable(fs + e["path"].toString() + " differs"));
                back = got == original;
                named += back;
            }
            // A hit counts only when its size equals the original and the image holds the same
            // bytes at its offset; a right start with a wrong length is no recovery.
            for (const TFoundFileRecord &h : events.found)
                if (!back && h.Size == original.size() && disk.mid(h.Offset, h.Size) == original)
                    back = true;
            // Files that are neither whole on the volume nor recovered stay out of the total, so
            // overwritten data does not lower the share.
            present += onDisk || back;
            recovered += back;
        }
        // Without this, 0 of 0 would satisfy the share below.
        QVERIFY(present > 0);
        QVERIFY2(recovered >= minRecovered * present,
                 qPrintable(QString("%1 of %2").arg(recovered).arg(present)));
        // Works both ways: at least one file must come back by name where names are kept, and none
        // may on ext4.
        QCOMPARE(named > 0, namesKept);
    }

    // A deleted file written into the holes between live files comes back whole: on FAT, which
    // forgets the chain, by reading along the free clusters; on exFAT along the chain it keeps.
    void interleavedFileIsRebuilt_data()
    {
        QTest::addColumn<QString>("fs");
        QTest::newRow("fat") << "fat";
        QTest::newRow("exfat") << "exfat";
    }
    void interleavedFileIsRebuilt()
    {
        QFETCH(QString, fs);
        std::vector<TFoundFileRecord> records;
        static TScanParams params;
        Events events;
        openVolume(fs, records, params, events);
        const QByteArray original = readFile(m_dir.path() + "/w" + fs + "/stage/interleaved.png");
        const QByteArray disk = readFile(m_volumes[fs].image);
        // If the file lay in one piece, plain reading from its first cluster would pass and the
        // test would prove nothing.
        QVERIFY2(!disk.contains(original), "the file must really be fragmented");
        // The full name is compared even on FAT: it is longer than 8 characters, so it is stored
        // as a long name and keeps its first letter.
        for (const TFoundFileRecord &r : records)
            if (QString::fromWCharArray(FileGetPath(&r)) == "/interleaved.png") {
                QVERIFY(r.Flags & FOUND_FLAG_DELETED);
                QCOMPARE(recover(r, m_dir.path() + "/interleaved.png"), original);
                return;
            }
        QFAIL("the deleted file is not listed");
    }

    void pathsIdsAndFlags()
    {
        std::vector<TFoundFileRecord> records;
        static TScanParams params;
        Events events;
        openVolume("ntfs", records, params, events);
        int checked = 0;
        for (const TFoundFileRecord &r : records) {
            const TFoundFileRecord *again = FileGetInfo(r.Id);
            QVERIFY(again && again->Id == r.Id && again->Offset == r.Offset);
            const QString path = QString::fromWCharArray(FileGetPath(&r));
            QVERIFY(path.startsWith('/'));
            QCOMPARE(path.section('/', -1), QString::fromWCharArray(r.Name));
            // The parent checks below apply to deleted records whose path starts with /dir; the
            // checks above hold for the whole list.
            if (!(r.Flags & FOUND_FLAG_DELETED) || !path.startsWith("/dir"))
                continue;
            const TFoundFileRecord *parent = FileGetInfo(r.ParentId);
            QVERIFY(parent);
            QVERIFY(parent->Flags & FOUND_FLAG_FOLDER);
            QVERIFY(parent->Flags & FOUND_FLAG_CONTAINS_DELETED);
            // Cutting the last section turns /dir1/a.png into /dir1, which must be the path of the
            // parent record.
            QCOMPARE(QString::fromWCharArray(FileGetPath(parent)), path.section('/', 0, -2));
            QVERIFY(r.Modified > 116444736000000000ULL); // after 1970 in FILETIME units
            // 4096 is the cluster size driveRecord expects for the NTFS image, so cluster 10 must
            // have offset 40960.
            QCOMPARE(r.Cluster * 4096, r.Offset);
            ++checked;
        }
        QVERIFY(checked > 0);
        // Zero, negative and far too large ids must give null.
        QVERIFY(!FileGetInfo(0) && !FileGetInfo(-5) && !FileGetInfo(1 << 30));
    }

    // A live file's data is found by the cluster search only when the whole drive is searched.
    void freeOnlySkipsLiveFiles_data()
    {
        QTest::addColumn<int>("freeOnly");
        QTest::addColumn<bool>("liveFound");
        QTest::newRow("free clusters only") << 1 << false;
        QTest::newRow("entire drive") << 0 << true;
    }
    void freeOnlySkipsLiveFiles()
    {
        QFETCH(int, freeOnly);
        QFETCH(bool, liveFound);
        std::vector<TFoundFileRecord> records;
        static TScanParams params;
        Events events;
        openVolume("ext4", records, params, events);
        // Set after the scan and before the search, which reads it from the same structure.
        params.FreeOnly = freeOnly;
        QVERIFY(finish(DriveSearchSignatures()));
        // The search must run to the last cluster in both modes, also when it skips those in use.
        QCOMPARE(params.CurrentCluster, params.TotalClusters);
        QVERIFY(params.FreeClusters > 0 && params.FreeClusters < params.TotalClusters);
        int live = 0;
        // Folders, deleted files and records without a data offset are left out. A live file
        // counts as found when a hit has both its offset and its size.
        for (const TFoundFileRecord &r : records)
            if (!(r.Flags & (FOUND_FLAG_DELETED | FOUND_FLAG_FOLDER)) && r.Offset > 0)
                for (const TFoundFileRecord &h : events.found)
                    live += h.Offset == r.Offset && h.Size == r.Size;
        QCOMPARE(live > 0, liveFound);
    }

    // A disk image with a partition table gives one drive per partition, with its offset.
    void partitionedImage()
    {
        const QByteArray fat = readFile(m_volumes["fat"].image), ext = readFile(m_volumes["ext4"].image);
        QByteArray disk(1 << 20, '\0');
        // Writes one 16-byte entry of the MBR partition table, which begins at byte 446: the type
        // at byte 4, then the first sector and the sector count as little-endian 32-bit numbers at
        // bytes 8 and 12.
        auto entry = [&](int i, uint8_t type, uint32_t start, uint32_t sectors) {
            char *e = disk.data() + 446 + 16 * i;
            e[4] = char(type);
            qToLittleEndian<quint32>(start, e + 8);
            qToLittleEndian<quint32>(sectors, e + 12);
        };
        // Sector 2048 times 512 bytes is 1 MiB, the size of the blank area the volumes are
        // appended to.
        entry(0, 0x06, 2048, uint32_t(fat.size() / 512));
        // Starts where the first partition ends. The division relies on image sizes that are
        // multiples of 512.
        entry(1, 0x83, 2048 + uint32_t(fat.size() / 512), uint32_t(ext.size() / 512));
        // The bytes 55 AA close a valid MBR sector.
        disk[510] = char(0x55);
        disk[511] = char(0xAA);
        disk += fat + ext;
        const QString path = m_dir.path() + "/disk.img";
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(disk) == disk.size());
        f.close();
        QCOMPARE(useImage(path), 2);
        QCOMPARE(QString(DriveGetInformation(0)->FileSystem), QString("FAT16"));
        QCOMPARE(DriveGetInformation(0)->Offset, qint64(1 << 20));
        QCOMPARE(QString(DriveGetInformation(1)->FileSystem), QString("Ext4"));
        QCOMPARE(DriveGetInformation(1)->Offset, qint64(1 << 20) + fat.size());
        static TScanParams params;
        Events events;
        // Drive 1 is the ext4 partition, so this scan has to add the partition's offset to what it
        // reads.
        defaultParams(params, 1, &events);
        QVERIFY(DriveInitialize(&params) > 0);
    }

    void cleanupTestCase() { Library_Finalize(); }
};

// Runs on QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(EngineVolumes)
#include "tst_EngineVolumes.moc"
