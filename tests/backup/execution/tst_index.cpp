// Index files byte for byte, damaged files, and the hashed record and path lists.
#include "backup/execution/FilesList.h"
#include "backup/execution/IndexFile.h"

#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

// Checks that index files are written and read in an exact byte layout, and that the record and
// path lists still find their entries as they grow and shrink. The helpers record() and file()
// build the expected bytes independently of the code under test, so writer and reader are each
// compared with a fixed layout and not merely with each other. Damaged input is fed from the rows
// of reads_data(). The list tests need no files. Tests that touch the disk share one temporary
// folder and keep apart by file name.
class TestIndex : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString path(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    // Layout of one record: path length in bytes (4, little endian), path, time as the 8 bytes of
    // a double, one separator. For "/a" that is 4 + 2 + 8 + 1 = 15 bytes.
    static QByteArray record(const QByteArray &p, double t, char sep = 'c')
    {
        QByteArray r(4, 0);
        qToLittleEndian<int32_t>(int32_t(p.size()), r.data());
        r += p;
        QByteArray tb(8, 0);
        // The double goes through an integer of the same bits, so that the byte order is fixed
        // whatever the host: 1.0 ends up as six zero bytes, then F0 3F.
        uint64_t bits;
        memcpy(&bits, &t, 8);
        qToLittleEndian<uint64_t>(bits, tb.data());
        return r + tb + sep;
    }
    // The count n is written as given and not derived from the records, which lets a row announce
    // more records than it holds. The fixed parts take 15 + 4 + 12 = 31 bytes.
    static QByteArray file(int n, const QByteArray &records, const QByteArray &tail = "IndexFileEnd")
    {
        QByteArray c(4, 0);
        qToLittleEndian<int32_t>(n, c.data());
        return QByteArray("IndexFileStart\x1b", 15) + c + records + tail;
    }

private slots:
    void writesTheLayout()
    {
        TIndexList list;
        // The ä takes two bytes in UTF-8, so the stored length must be 9 although the path has 8
        // characters; a length counted in characters would fail here.
        list.Append(QStringLiteral("/d/ä.txt"), 45000.5);
        QVERIFY(WriteIndexFile(path("w.idx"), list));
        QFile f(path("w.idx"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), file(1, record(QByteArrayLiteral("/d/\xc3\xa4.txt"), 45000.5)));
    }

    void reads_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("records");
        const QByteArray r1 = record("/a", 1.0), r2 = record("/b", 2.0);
        QTest::newRow("empty index, 31 bytes") << file(0, {}) << int(TIndexReadResult::Loaded) << 0;
        QTest::newRow("two records") << file(2, r1 + r2) << int(TIndexReadResult::Loaded) << 2;
        QTest::newRow("bytes after the end") << file(1, r1) + "junk" << int(TIndexReadResult::Loaded) << 1;
        // The second record ends in "x" instead of the separator. The result is Damaged, yet both
        // records stay in the list: their data was complete before the bad byte.
        QTest::newRow("last separator missing")
            << file(2, r1 + r2.left(r2.size() - 1) + "x") << int(TIndexReadResult::Damaged) << 2;
        // Cut after 15 + 4 + 15 = 34 bytes, exactly behind the first record, while the count
        // announces two. The whole record is kept.
        QTest::newRow("short file") << file(2, r1).left(34) << int(TIndexReadResult::Damaged) << 1;
        QTest::newRow("wrong start") << QByteArray("IndexFileStarX") << int(TIndexReadResult::Damaged) << 0;
        // The length reads as 2147483647 with only 12 bytes behind it, so the reader has to reject
        // it against what the file holds.
        QTest::newRow("huge path length")
            << file(1, QByteArray("\xff\xff\xff\x7f", 4)) << int(TIndexReadResult::Damaged) << 0;
        QTest::newRow("wrong end marker")
            << file(1, r1, "IndexFileEnX") << int(TIndexReadResult::Damaged) << 1;
    }
    void reads()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, result);
        QFETCH(int, records);
        QFile f(path("r.idx"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        // Closing flushes the bytes; the reader opens the file again by its path and would
        // otherwise see it incomplete.
        f.close();
        TIndexList list;
        QCOMPARE(int(ReadIndexFile(path("r.idx"), list)), result);
        QCOMPARE(list.Count(), records);
    }

    // Larger than the reader's blocks, with records cut at every block boundary.
    void roundTripAcrossBlocks()
    {
        TIndexList list;
        // The number i makes each path unique, and 40000 records of about 43 bytes give some 1.7
        // MB.
        for (int i = 0; i < 40000; ++i)
            list.Append(QStringLiteral("/data/folder %1/file-%2.txt").arg(i % 97).arg(i), 40000.0 + i);
        QVERIFY(WriteIndexFile(path("big.idx"), list));
        TIndexList back;
        QCOMPARE(ReadIndexFile(path("big.idx"), back), TIndexReadResult::Loaded);
        QCOMPARE(back.Count(), 40000);
        for (int i : {0, 9361, 25000, 39999}) {
            const TIndexFileItem *item =
                back.Find(QStringLiteral("/data/folder %1/file-%2.txt").arg(i % 97).arg(i));
            QVERIFY(item);
            QCOMPARE(item->Time, 40000.0 + i);
        }
    }

    void missingFile()
    {
        TIndexList list;
        // Missing is a result of its own, apart from Damaged. No other test may create none.idx in
        // the shared folder.
        QCOMPARE(ReadIndexFile(path("none.idx"), list), TIndexReadResult::Missing);
    }

    void firstRecordWinsAndRemovalKeepsOrder()
    {
        TIndexList list;
        // Append accepts a path that is already there. The returned pointers have to stay valid
        // while further records are added, since they are compared and removed through later.
        TIndexFileItem *a1 = list.Append(QStringLiteral("/a"), 1);
        list.Append(QStringLiteral("/b"), 2);
        TIndexFileItem *a2 = list.Append(QStringLiteral("/a"), 3);
        QCOMPARE(list.Find(QStringLiteral("/a")), a1);
        QCOMPARE(list.Find(QStringLiteral("/A")), nullptr); // exact comparison
        list.Remove(a1);
        QCOMPARE(list.Find(QStringLiteral("/a")), a2);
        QStringList order;
        list.ForEach([&](TIndexFileItem *i) { order << i->Path; });
        QCOMPARE(order, QStringList({QStringLiteral("/b"), QStringLiteral("/a")}));
        QCOMPARE(list.Count(), 2);
    }

    // Removing records closes the gaps of the hashed table: every record left is still found,
    // none removed is, and a path removed can be added again.
    void removalKeepsTheOthersFound()
    {
        TIndexList list;
        std::vector<TIndexFileItem *> items;
        const auto name = [](int i) { return QStringLiteral("/r/%1/f%2").arg(i % 13).arg(i); };
        for (int i = 0; i < 5000; ++i)
            items.push_back(list.Append(name(i), i));
        // Removes 0, 3, ... 4998, which is 1667 records. Their pointers are not followed
        // afterwards; the loop below expects nullptr for these numbers.
        for (int i = 0; i < 5000; i += 3)
            list.Remove(items[size_t(i)]);
        for (int i = 0; i < 5000; ++i) {
            const TIndexFileItem *found = list.Find(name(i));
            QCOMPARE(found, i % 3 ? items[size_t(i)] : nullptr);
        }
        QCOMPARE(list.Append(name(3), 7)->Time, 7.0);
        QCOMPARE(list.Find(name(3))->Time, 7.0);
        QCOMPARE(list.Count(), 5000 - 1667 + 1);
    }

    // Paths keep their bytes from file to file; bytes that are not UTF-8 read as text.
    void pathBytesRoundTrip()
    {
        // The lone byte E9 is not valid UTF-8 and is read as U+FFFD. Written back, that becomes
        // the three bytes EF BF BD, so this path grows from 11 to 13 bytes in the second file.
        const QByteArray odd("/d/caf\xe9.txt");
        QFile f(path("odd.idx"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(file(2, record("/d/\xc3\xa4.txt", 1.0) + record(odd, 2.0)));
        f.close();
        TIndexList list;
        QCOMPARE(ReadIndexFile(path("odd.idx"), list), TIndexReadResult::Loaded);
        QVERIFY(list.Find(QStringLiteral("/d/\u00e4.txt")));
        QCOMPARE(QString(list.Find(QStringLiteral("/d/\u00e4.txt"))->Path), QStringLiteral("/d/\u00e4.txt"));
        QVERIFY(list.Find(QString::fromUtf8(odd)));
        QVERIFY(WriteIndexFile(path("odd2.idx"), list));
        QFile back(path("odd2.idx"));
        QVERIFY(back.open(QIODevice::ReadOnly));
        QCOMPARE(back.readAll(),
                 file(2, record("/d/\xc3\xa4.txt", 1.0) + record(QString::fromUtf8(odd).toUtf8(), 2.0)));
    }

    void filesListAddsOnlyAbsentPaths()
    {
        TFilesList l;
        QCOMPARE(l.FileAdd(QStringLiteral("/x/a.txt")), 0);
        QCOMPARE(l.FileAdd(QStringLiteral("/x/b.txt")), 1);
        // A path already present yields its old number and leaves the count alone, so the next new
        // path gets 2.
        QCOMPARE(l.FileAdd(QStringLiteral("/x/a.txt")), 0);
        // Two names that differ in case are two files on this platform.
        QCOMPARE(l.FileAdd(QStringLiteral("/x/A.txt")), 2);
        QCOMPARE(l.Count(), 3);
        // Names of any bytes (the stand-ins of odd bytes among them) come back as they went in,
        // and a list that grows far past its first table keeps every number.
        const QString odd = QStringLiteral("/x/caf\u00e9 ") + QChar(0xF7E9) + QStringLiteral(".txt");
        QCOMPARE(l.FileAdd(odd), 3);
        QString longName = QStringLiteral("/x/") + QString(300000, QLatin1Char('n'));
        QCOMPARE(l.FileAdd(longName), 4);
        for (int i = 0; i < 50000; ++i)
            QCOMPARE(l.FileAdd(QStringLiteral("/d%1/f%2").arg(i % 97).arg(i)), 5 + i);
        QCOMPARE(l.IndexOf(odd), 3);
        QCOMPARE(l.At(3), odd);
        QCOMPARE(l.At(4), longName);
        QCOMPARE(l.At(5 + 49999), QStringLiteral("/d%1/f%2").arg(49999 % 97).arg(49999));
        // Path i of the loop got number 5 + i, hence 8 here. The loop paired f4 with d4, so
        // "/d3/f4" is absent, and asking for it must not add it: the count below stays 50005.
        QCOMPARE(l.FileAdd(QStringLiteral("/d3/f3")), 5 + 3);
        QCOMPARE(l.IndexOf(QStringLiteral("/d3/f4")), -1);
        QCOMPARE(l.Count(), 5 + 50000);
    }
};

QTEST_GUILESS_MAIN(TestIndex)
#include "tst_index.moc"
