// Damaged, truncated and hostile images, and calls out of order or with bad arguments: the
// engine answers with an error or an empty result and never crashes or hangs.
#include "EngineTestKit.h"
#include "recovery/ThumbnailDecoder.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/resource.h>

using namespace kit;

// Builds one intact volume for each of four file systems, then feeds the engine changed copies of
// them. For many rows the test is that the calls return at all; what they return is checked only
// for consistency.
class EngineRobustness : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_fat, m_exfat, m_ntfs, m_ext4;

    // Writes the bytes as an image of their own and returns its path. The name decides the file,
    // so two rows with the same name would share one image.
    QString variant(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.path() + "/" + QString(name).replace(' ', '_') + ".img";
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    // Works on its own copy, so the intact volume can be used for the next row. The range is cut
    // off at the end of the data, and the fixed seed makes the damage the same on each run.
    static QByteArray scribble(QByteArray b, qint64 from, qint64 len, quint32 seed)
    {
        QRandomGenerator g(seed);
        for (qint64 i = from; i < std::min<qint64>(b.size(), from + len); ++i)
            b[i] = char(g.generate() & 0xFF);
        return b;
    }

    // The FAT volume with a web of folders added: `width` root entries lead to one folder, whose
    // `width` entries lead to one folder of the next level, and so on: width^levels paths.
    // Deleted, the entries are marked free and their clusters left out of the table.
    static QByteArray folderWeb(QByteArray fat, bool deleted)
    {
        // The fields are read from the boot sector before anything is changed: writing to fat
        // below may move its buffer and leave b pointing at old memory.
        const auto *b = reinterpret_cast<const uchar *>(fat.constData());
        const int bps = qFromLittleEndian<quint16>(b + 11), reserved = qFromLittleEndian<quint16>(b + 14);
        const int fats = b[16], rootEntries = qFromLittleEndian<quint16>(b + 17),
                  fatSectors = qFromLittleEndian<quint16>(b + 22);
        // The volume's order is reserved sectors, the table's copies, the root folder with 32
        // bytes per entry, then the clusters.
        const int root = (reserved + fats * fatSectors) * bps, data = root + rootEntries * 32,
                  cluster = b[13] * bps;
        // 12 levels of 12 entries give 12^12, about 8.9 trillion, paths through just 12 clusters,
        // 3000 to 3011. Those clusters must exist on the volume, and the 14 entries of a folder
        // (448 bytes) must fit in one.
        constexpr int width = 12, levels = 12, first = 3000;
        auto entry = [&](QByteArray name, int target) {
            // 11 + 1 + 14 + 6 = 32 bytes; 0x10 marks a folder and the cluster number goes to byte
            // 26. A deleted entry loses its first letter to 0xE5, but the two dot entries stay as
            // they are.
            QByteArray e = name.leftJustified(11, ' ') + '\x10' + QByteArray(14, '\0') + QByteArray(6, '\0');
            if (deleted && name != "." && name != "..")
                e[0] = char(0xE5);
            qToLittleEndian<quint16>(quint16(target), e.data() + 26);
            return e;
        };
        auto fill = [&](qint64 at, int target) {
            for (int i = 0; i < width; ++i)
                fat.replace(at + 32 * i, 32, entry("W" + QByteArray::number(i), target));
        };
        int slot = 0;
        // A zero first byte ends a FAT folder, so the new entries must follow directly after the
        // existing ones to be seen.
        while (fat[root + 32 * slot] != '\0')
            ++slot;
        fill(root + 32 * slot, first);
        for (int level = 0; level < levels; ++level) {
            const int c = first + level;
            // Cluster numbers start at 2, so cluster 3000 lies 2998 clusters into the data area.
            const qint64 at = data + qint64(c - 2) * cluster;
            fat.replace(at, cluster, QByteArray(cluster, '\0'));
            // The parent of a first-level folder is the root, which FAT writes as cluster 0. The
            // last level gets no entries beyond these two, which ends the web.
            fat.replace(at, 64, entry(".", c) + entry("..", level ? c - 1 : 0));
            if (level + 1 < levels)
                fill(at + 64, c + 1);
            // Marks the cluster as a chain of one in each copy of the table. Entries take two
            // bytes, so cluster 3000 is at byte 6000 of a copy.
            for (int f = 0; f < fats && !deleted; ++f)
                qToLittleEndian<quint16>(0xFFFF, fat.data() + (reserved + f * fatSectors) * bps + 2 * c);
        }
        return fat;
    }

private slots:
    void initTestCase()
    {
        Library_Initialize(L"x");
        InstallThumbnailDecoder(); // damaged pictures reach the decoder too
        QVERIFY(!makeImage(m_dir.path(), "fat", 8, 16, true, &m_fat).isEmpty());
        QVERIFY(!makeImage(m_dir.path(), "exfat", 8, 8, true, &m_exfat).isEmpty());
        QVERIFY(!makeImage(m_dir.path(), "ntfs", 8, 8, false, &m_ntfs).isEmpty());
        QVERIFY(!makeImage(m_dir.path(), "ext4", 8, 8, false, &m_ext4).isEmpty());
        // The hostile rows come from a folder listing, which would simply be empty if the test
        // data were not there; this check makes that a failure.
        QVERIFY(QFile::exists(QString::fromLocal8Bit(qgetenv("BH_TEST_DATA"))
                              + "/hostile/ext4-inline-data-gigabytes.img"));
    }

    void survivesDamagedImages_data()
    {
        QTest::addColumn<QString>("image");
        const QByteArray fat = readFile(m_fat), exfat = readFile(m_exfat), ntfs = readFile(m_ntfs),
                         ext4 = readFile(m_ext4);
        QTest::newRow("empty file") << variant("empty", {});
        QTest::newRow("one byte") << variant("one", "x");
        QTest::newRow("random bytes") << variant("random", scribble(QByteArray(1 << 20, 0), 0, 1 << 20, 1));
        QTest::newRow("fat cut at a third") << variant("fatcut", fat.left(fat.size() / 3));
        QTest::newRow("fat with a scribbled table") << variant("fattable", scribble(fat, 512, 64 * 1024, 2));
        QTest::newRow("fat with scribbled folders")
            << variant("fatdirs", scribble(fat, 64 * 1024, 256 * 1024, 3));
        QTest::newRow("exfat with a scribbled table")
            << variant("exfattable", scribble(exfat, 1 << 20, 8192, 6));
        QTest::newRow("exfat with scribbled folders")
            << variant("exfatdirs", scribble(exfat, 2 << 20, 64 * 1024, 7));
        QTest::newRow("exfat cut short") << variant("exfatcut", exfat.left((2 << 20) + 12288));
        QTest::newRow("ntfs cut after the boot sector") << variant("ntfscut", ntfs.left(8192));
        QTest::newRow("ntfs with a scribbled record table")
            << variant("ntfsmft", scribble(ntfs, 4 << 20, 256 * 1024, 4));
        QTest::newRow("ext4 with scribbled inodes")
            << variant("extinodes", scribble(ext4, 1024 * 200, 512 * 1024, 5));
        QTest::newRow("ext4 cut short") << variant("extcut", ext4.left(ext4.size() / 5));
        QByteArray mbr(1 << 20, '\0');
        mbr[446 + 4] = char(0x06);
        // Sector 2048 * 512 bytes = 1 MiB, exactly where the piece of the FAT volume is appended
        // below. The partition thus starts with a real boot sector but claims about 1 TiB in an
        // image of 2 MiB.
        qToLittleEndian<quint32>(2048, mbr.data() + 446 + 8);
        qToLittleEndian<quint32>(0x7FFFFFFF, mbr.data() + 446 + 12); // a partition far past the end
        mbr[510] = char(0x55);
        mbr[511] = char(0xAA);
        QTest::newRow("partition past the end") << variant("mbr", mbr + fat.left(1 << 20));
        const QString hostile = QString::fromLocal8Bit(qgetenv("BH_TEST_DATA")) + "/hostile";
        for (const QString &name : QDir(hostile).entryList({"*.img"}, QDir::Files, QDir::Name))
            QTest::newRow(qPrintable(name)) << hostile + "/" + name;
    }
    void survivesDamagedImages()
    {
        QFETCH(QString, image);
        // An image may yield no drive at all; then the loop is skipped and just the memory check
        // remains.
        const int drives = useImage(image);
        static TScanParams params;
        for (int d = 0; d < drives; ++d) {
            Events events;
            defaultParams(params, d, &events);
            params.FreeOnly = d % 2;
            const int n = DriveInitialize(&params);
            if (n < 1)
                QVERIFY(n < 0 || QByteArray(GetLastErrorString()).size() >= 0);
            int walked = 0;
            while (const TFoundFileRecord *r = FileGetNext()) {
                ++walked;
                QVERIFY(FileGetPath(r));
                // Recovers files among the first 39 records, which bounds the time per image. The
                // result is ignored, since damaged data may fail to come back.
                if (walked < 40 && !(r->Flags & FOUND_FLAG_FOLDER))
                    recover(*r, m_dir.path() + "/out.bin");
            }
            // The walk must deliver exactly the number of records DriveInitialize announced; a
            // negative result stands for none.
            QCOMPARE(walked, std::max(n, 0));
            QVERIFY(finish(DriveSearchSignatures(), 30000));
            for (const TFoundFileRecord &h : events.found) {
                QVERIFY(h.Offset >= 0 && h.Offset < DriveGetInformation(d)->TotalSize);
                // A size of -1 is allowed as a hit without a known size; any other must end inside
                // the drive.
                QVERIFY(h.Size == -1 || h.Offset + h.Size <= DriveGetInformation(d)->TotalSize);
                BitmapFree(FileGetThumbnail(&h));
            }
        }
        // No image, however damaged, may make the engine take memory out of proportion to it.
        rusage usage{};
        // On Linux the value is in KiB, so the limit is 512 MiB. It is the peak of the whole
        // process, so a row that exceeds it makes the rows after it fail too.
        getrusage(RUSAGE_SELF, &usage);
        QVERIFY2(usage.ru_maxrss < 512 * 1024, qPrintable(QString("peak %1 KiB").arg(usage.ru_maxrss)));
    }

    // Each folder of a web is listed once, under the first path to it; the walk ends at once.
    void foldersOfAWebAreWalkedOnce_data()
    {
        QTest::addColumn<bool>("deleted");
        QTest::newRow("live folders") << false;
        QTest::newRow("deleted folders") << true;
    }
    void foldersOfAWebAreWalkedOnce()
    {
        QFETCH(bool, deleted);
        QCOMPARE(useImage(variant(deleted ? QStringLiteral("webdeleted") : QStringLiteral("web"),
                                  folderWeb(readFile(m_fat), deleted))),
                 1);
        static TScanParams params;
        Events events;
        defaultParams(params, 0, &events);
        QVERIFY(DriveInitialize(&params) > 0);
        int web = 0, deepest = 0;
        while (const TFoundFileRecord *r = FileGetNext()) {
            const QString path = QString::fromWCharArray(FileGetPath(r));
            // Skips the files that makeImage put on the volume. The underscore stands for the
            // first letter a deleted name has lost, so W3 then reads _3.
            if (!QString::fromWCharArray(r->Name).contains(QRegularExpression("^[W_][0-9]+$")))
                continue;
            ++web;
            QCOMPARE(bool(r->Flags & FOUND_FLAG_DELETED), deleted);
            QVERIFY(r->Flags & FOUND_FLAG_FOLDER);
            deepest = std::max(deepest, int(path.count('/')));
        }
        // The root's 12 entries, plus 12 in each of the 11 folders that have children; the twelfth
        // folder is empty. That makes 144 records, as a folder reached again by another name is
        // listed but not opened.
        QCOMPARE(web, 12 + 11 * 12);
        QCOMPARE(deepest, 12);
    }

    void refusesBadArguments()
    {
        QCOMPARE(DriveAddImage(nullptr), 0);
        QCOMPARE(DriveAddImage(L""), 0);
        QCOMPARE(DriveAddImage(wide(m_dir.path() + "/missing.img").c_str()), 0);
        QVERIFY(QByteArray(GetLastErrorString()).contains("missing.img"));
        QCOMPARE(DriveAddImage(wide(m_dir.path()).c_str()), 0); // a folder is no image
        QCOMPARE(JobWait(nullptr, 0), -1);
        JobClose(nullptr);
        BitmapFree(nullptr);
        EngineFree(nullptr);
        QVERIFY(!FileGetThumbnail(nullptr));
        QCOMPARE(QString::fromWCharArray(FileGetPath(nullptr)), QString("/"));
        QCOMPARE(DriveInitialize(nullptr), -1);
        static TScanParams params;
        Events events;
        defaultParams(params, 9999, &events);
        QCOMPARE(useImage(m_fat), 1);
        // Refused because of the drive number, so no drive is open for the next calls: the walk,
        // the search and the recovery must each return null.
        QCOMPARE(DriveInitialize(&params), -1);
        QVERIFY(QByteArray(GetLastErrorString()).contains("9999"));
        QVERIFY(!FileGetNext());
        QVERIFY(!DriveSearchSignatures());
        TFoundFileRecord r{};
        QVERIFY(!FileRecovery(L"/tmp/x", nullptr, nullptr, &r));
        defaultParams(params, 0, &events);
        // With a drive open, the two refusals below can come only from the null target and the
        // null record.
        QVERIFY(DriveInitialize(&params) > 0);
        QVERIFY(!FileRecovery(nullptr, nullptr, nullptr, &r));
        QVERIFY(!FileRecovery(L"/tmp/x", nullptr, nullptr, nullptr));
        // A target that cannot be created fails inside the job and says so.
        const TFoundFileRecord *first = FileGetNext();
        QVERIFY(first);
        Events log;
        QVERIFY(finish(
            FileRecovery(wide(m_dir.path() + "/no/such/folder/f").c_str(), &Events::sink, &log, first)));
        QVERIFY(!log.log.isEmpty());
        QVERIFY(QByteArray(GetLastErrorString()).contains("no/such/folder"));
    }

    // Closing a running job stops it; the engine stays usable.
    void closingARunningJobStopsIt()
    {
        const QString big = m_dir.path() + "/big.img";
        QFile f(big);
        // Resizing writes no data, so the image costs little to make, yet 4 GiB keeps the search
        // busy well beyond the 10 ms waited below.
        QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(qint64(4) << 30));
        f.close();
        QCOMPARE(useImage(big), 1);
        static TScanParams params;
        Events events;
        defaultParams(params, 0, &events);
        DriveInitialize(&params);
        HENGINEJOB job = DriveSearchSignatures();
        QVERIFY(job);
        // 0 means the job is still running; without this check the test could pass on a search
        // that had already ended.
        QCOMPARE(JobWait(job, 10), 0);
        JobClose(job);
        // The engine reports progress into the struct given to DriveInitialize. A position short
        // of the total shows that JobClose cut the search off instead of waiting for its end.
        QVERIFY(params.CurrentCluster < params.TotalClusters);
        QCOMPARE(useImage(m_fat), 1);
    }

    void cleanupTestCase() { Library_Finalize(); }
};

QTEST_GUILESS_MAIN(EngineRobustness)
#include "tst_EngineRobustness.moc"
