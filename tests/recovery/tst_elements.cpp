// Found elements (names, parts, conditions), drive captions, and the sorted lists.
#include "recovery/BaseSortedList.h"
#include "recovery/FileFormats.h"

#include <QTest>

namespace {

// Gathers the inputs of one found-file record, so a test sets what it cares about and leaves the
// rest at defaults. Several tests fill it by position, as in element({1, L"x", 0, 30}), which sets
// id, name, flags and size. Changing the order of the fields would therefore silently change what
// those calls mean.
struct Rec
{
    int64_t id = 1;
    const wchar_t *name = nullptr;
    uint16_t flags = 0;
    int64_t size = 0;
    uint16_t signature = 0;
    int64_t offset = 0;
    uint64_t created = 0;
};

// Only the name pointer is taken from Rec here, not the text, so the caller's string has to stay
// alive until the element has been built from the returned record.
TFoundFileRecord record(const Rec &r)
{
    TFoundFileRecord rec{};
    rec.Id = r.id;
    rec.Flags = r.flags;
    rec.Size = r.size;
    rec.SignatureId = r.signature;
    rec.Offset = r.offset;
    rec.Created = r.created;
    rec.Name = r.name;
    return rec;
}

// The database is built once, on the first call, and then shared. Elements are handed its address,
// so it is a static that outlives them, and it is returned const so that one test cannot change
// the formats another one sees.
const TDataStorage &formats()
{
    static TDataStorage db = [] {
        TDataStorage d;
        d.AddBuiltIns(true);
        return d;
    }();
    return db;
}

// The number matters to tests of generated names such as image_0007.JPG; other callers can leave
// it at 1.
std::unique_ptr<TBaseElement> element(const Rec &r, int64_t number = 1)
{
    return std::make_unique<TBaseElement>(record(r), number, &formats());
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data is not a test itself:
// it fills the table for the slot of the same name, which then runs once per row.
class TestElements : public QObject
{
    Q_OBJECT

private slots:
    // The rows separate two kinds of nameless records. With a non-zero id the name becomes noname_
    // plus the id. With id 0 it is built from the format of the signature: prefix, underscore,
    // number padded to four digits, dot and default extension, so signature 83 with number 7 gives
    // image_0007.JPG.
    void displayName_data()
    {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("nullName");
        QTest::addColumn<int>("signature");
        QTest::addColumn<qint64>("number");
        QTest::addColumn<QString>("expected");
        QTest::newRow("named record") << qint64(4) << "report.doc" << false << 0 << qint64(1) << "report.doc";
        QTest::newRow("blank record name") << qint64(5) << "   " << false << 0 << qint64(1) << "noname_5";
        QTest::newRow("null record name") << qint64(9) << "" << true << 0 << qint64(1) << "noname_9";
        QTest::newRow("jpeg hit") << qint64(0) << "" << true << 83 << qint64(7) << "image_0007.JPG";
        // Four digits are a minimum width, so 12345 is printed whole. The name here is empty but
        // not null, which must lead to the same generated name.
        QTest::newRow("jpeg hit wide number")
            << qint64(0) << "" << false << 83 << qint64(12345) << "image_12345.JPG";
        // Signature 0 and a signature that no format has are told apart: the first gives the
        // prefix lost_file, the second, in the next row, unknown. Both end in .unknown.
        QTest::newRow("hit without signature")
            << qint64(0) << "" << true << 0 << qint64(3) << "lost_file_0003.unknown";
        QTest::newRow("hit of unknown signature")
            << qint64(0) << "" << true << 999 << qint64(1) << "unknown_0001.unknown";
        // A real name wins over a generated one even when the id is 0.
        QTest::newRow("named hit") << qint64(0) << "x.png" << false << 88 << qint64(2) << "x.png";
    }

    void displayName()
    {
        QFETCH(qint64, id);
        QFETCH(QString, name);
        QFETCH(bool, nullName);
        QFETCH(int, signature);
        QFETCH(qint64, number);
        // Must be a named variable, because r.name points into its buffer until the element is
        // built.
        const std::wstring w = name.toStdWString();
        Rec r;
        r.id = id;
        r.name = nullName ? nullptr : w.c_str();
        r.signature = uint16_t(signature);
        const auto e = element(r, number);
        QTEST(e->DisplayName(), "expected");
        QCOMPARE(e->Record().Name == w.c_str(), false); // the element keeps its own copy
    }

    // The extension includes its dot and starts at the last dot, so a.b.c splits into a.b and .c.
    // Without a dot the extension is empty; with only a leading dot the base is empty.
    void nameParts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("ext");
        // An extension that occurs twice is removed twice from the base but reported once:
        // a.txt.txt gives a and .txt, not a.txt and .txt.
        QTest::newRow("double extension") << "a.txt.txt"
                                          << "a"
                                          << ".txt";
        QTest::newRow("no extension") << "readme"
                                      << "readme"
                                      << "";
        QTest::newRow("plain") << "report.doc"
                               << "report"
                               << ".doc";
        QTest::newRow("dot file") << ".profile"
                                  << ""
                                  << ".profile";
        QTest::newRow("two dots") << "a.b.c"
                                  << "a.b"
                                  << ".c";
    }

    void nameParts()
    {
        QFETCH(QString, name);
        const std::wstring w = name.toStdWString();
        Rec r;
        r.name = w.c_str();
        const auto e = element(r);
        QTEST(e->BaseName(), "base");
        QTEST(e->Extension(), "ext");
    }

    // Bit 0x01 is decided first: 0x11 has both 0x10 and 0x01 set and still reads as deleted. Bit
    // 0x10 counts only without it, as in 0x12. The trailing blank in "Deleted " is part of the
    // expected text.
    void condition_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("condition");
        QTest::newRow("deleted wins") << 0x11 << "Deleted ";
        QTest::newRow("deleted") << 0x01 << "Deleted ";
        QTest::newRow("contains deleted") << 0x12 << "Contain Deleted";
        QTest::newRow("live") << 0x02 << "Live";
    }

    void condition()
    {
        QFETCH(int, flags);
        Rec r;
        r.flags = uint16_t(flags);
        QTEST(element(r)->Condition(), "condition");
    }

    // Follows the order of the decisions: the folder flag gives the type name, then the extension
    // picks the format, and the signature is used for the preview when there is no extension.
    void typeAndPreview()
    {
        Rec folder;
        folder.name = L"pics";
        folder.flags = FOUND_FLAG_FOLDER;
        QCOMPARE(element(folder)->TypeName(), QString("Folder"));
        Rec jpg;
        jpg.name = L"x.jpg";
        QVERIFY(!element(jpg)->TypeName().isEmpty());
        QVERIFY(element(jpg)->HasPreview());
        // An extension that no format lists yields an empty type name and no preview.
        Rec odd;
        odd.name = L"x.qqzzyy";
        QCOMPARE(element(odd)->TypeName(), QString());
        QVERIFY(!element(odd)->HasPreview());
        Rec png;
        png.name = L"x.png";
        QVERIFY(!element(png)->HasPreview());
        Rec hit; // no extension: the signature decides
        hit.id = 0;
        hit.signature = 83;
        QVERIFY(element(hit)->HasPreview());
        Rec bare;
        bare.name = L"noext";
        bare.signature = 84;
        QVERIFY(element(bare)->HasPreview());
    }

    // Case is ignored, and JPE is one of the extensions of the JPEG format, so photo.JPE gives its
    // signature 83. Without an extension the result is -1, not 0.
    void signatureFromExtension()
    {
        Rec r;
        r.name = L"photo.JPE";
        QCOMPARE(element(r)->SignatureFromExtension(), 83);
        r.name = L"photo";
        QCOMPARE(element(r)->SignatureFromExtension(), -1);
    }

    void createdAsStored()
    {
        Rec r;
        // The stored value counts 100-nanosecond ticks from 1601, and 864000000000 of them make a
        // day. 109205 days lead to 1899-12-30, day zero of the result, and the extra 432000000000
        // ticks are half a day, hence 0.5.
        r.created = 109205ull * 864000000000ull + 432000000000ull; // 1899-12-30 12:00
        QCOMPARE(element(r)->Created(), 0.5);
    }

    // A letter of '?' stands for no drive letter, so the path is shown instead, and Unknown if
    // that is empty too. The label is trimmed before it is put in brackets; one made of blanks
    // leaves no brackets behind.
    void driveCaption_data()
    {
        QTest::addColumn<char>("letter");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("caption");
        QTest::newRow("device with label") << '?' << "/dev/sdb1"
                                           << " USB  "
                                           << "/dev/sdb1 (USB)";
        QTest::newRow("image without label") << '?' << "/tmp/card.img"
                                             << "   "
                                             << "/tmp/card.img";
        QTest::newRow("letter with label") << 'E' << ""
                                           << "CARD"
                                           << "E:\\ (CARD)";
        QTest::newRow("letter") << 'C' << ""
                                << ""
                                << "C:\\";
        QTest::newRow("nothing known") << '?' << ""
                                       << ""
                                       << "Unknown";
    }

    void driveCaption()
    {
        QFETCH(char, letter);
        QFETCH(QString, path);
        QFETCH(QString, label);
        TDriveRecord rec{};
        rec.Letter = letter;
        qstrncpy(rec.Path, path.toUtf8().constData(), sizeof rec.Path);
        const QByteArray l = label.toUtf8();
        // Copies no terminator and checks no length. The end of the text comes from rec having
        // been zeroed above, so the labels in the rows have to be shorter than the array.
        memcpy(rec.Label, l.constData(), size_t(l.size()));
        TRecoveryDrive drive(rec);
        QTEST(drive.Caption(), "caption");
    }

    // Covers both sources of the serial text: the number, padded to eight hex digits, and the
    // stored text, which takes precedence once it is filled.
    void driveColumns()
    {
        TDriveRecord rec{};
        rec.Letter = '?';
        qstrncpy(rec.Path, "/dev/sdc1", sizeof rec.Path);
        // Seven digits, so a text longer than seven characters shows that separators were added,
        // without tying the test to a particular separator.
        rec.TotalSize = 1234567;
        rec.SerialNumber = 0xABC;
        rec.MediaState = DRIVE_STATE_READY;
        TRecoveryDrive drive(rec);
        QCOMPARE(drive.SerialText(), QString("00000ABC"));
        QCOMPARE(drive.StatusText(), QString("Ready"));
        QCOMPARE(drive.DriveText(), QString("/dev/sdc1"));
        QVERIFY(drive.TotalSpaceText().size() > 7); // digits with separators
        // qstrncpy cuts what does not fit, so the comparison below also shows that the field holds
        // all 32 characters and the terminator.
        qstrncpy(rec.SerialText, "0123456789ABCDEF0123456789ABCDEF", sizeof rec.SerialText);
        rec.MediaState = DRIVE_STATE_NOT_READY;
        TRecoveryDrive uuid(rec);
        QCOMPARE(uuid.SerialText(), QString("0123456789ABCDEF0123456789ABCDEF"));
        QCOMPARE(uuid.StatusText(), QString("No media"));
    }

    // The keys are given as plain numbers, which lets the last row pass one outside the valid
    // range. Such a key must compare as equal instead of falling back to another order.
    void comparators_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("nameA");
        QTest::addColumn<QString>("nameB");
        QTest::addColumn<int>("flagsA");
        QTest::addColumn<int>("flagsB");
        QTest::addColumn<qint64>("sizeA");
        QTest::addColumn<qint64>("sizeB");
        QTest::addColumn<qint64>("createdA");
        QTest::addColumn<qint64>("createdB");
        QTest::addColumn<int>("expected"); // sign of a vs b
        QTest::newRow("name ignores case") << 0 << "abc"
                                           << "ABC" << 0 << 0 << 0ll << 0ll << 0ll << 0ll << 0;
        QTest::newRow("name orders") << 0 << "apple"
                                     << "Banana" << 0 << 0 << 0ll << 0ll << 0ll << 0ll << -1;
        QTest::newRow("condition") << 1 << "a"
                                   << "b" << 0 << 1 << 0ll << 0ll << 0ll << 0ll << 1;
        QTest::newRow("type folder first") << 2 << "zz"
                                           << "a.zip" << 2 << 0 << 0ll << 0ll << 0ll << 0ll << -1;
        // Unknown sizes are stored as -1 and must sort before 0. Compared as unsigned, -1 would be
        // the largest value.
        QTest::newRow("size signed") << 3 << "a"
                                     << "b" << 0 << 0 << -1ll << 0ll << 0ll << 0ll << -1;
        // The low 32 bits of 1 << 40 are all zero, so a difference or value cut to 32 bits would
        // wrongly place a before 5.
        QTest::newRow("size 64 bit") << 3 << "a"
                                     << "b" << 0 << 0 << (1ll << 40) << 5ll << 0ll << 0ll << 1;
        // Times are compared in whole milliseconds of 10000 ticks. 10000 and 19999 both fall into
        // millisecond 1 and are equal; 20000 in the next row is millisecond 2.
        QTest::newRow("created same millisecond") << 4 << "a"
                                                  << "b" << 0 << 0 << 0ll << 0ll << 10000ll << 19999ll << 0;
        QTest::newRow("created next millisecond") << 4 << "a"
                                                  << "b" << 0 << 0 << 0ll << 0ll << 10000ll << 20000ll << -1;
        QTest::newRow("key out of range") << 6 << "a"
                                          << "b" << 0 << 0 << 0ll << 0ll << 0ll << 0ll << 0;
    }

    void comparators()
    {
        QFETCH(int, key);
        QFETCH(QString, nameA);
        QFETCH(QString, nameB);
        QFETCH(int, flagsA);
        QFETCH(int, flagsB);
        QFETCH(qint64, sizeA);
        QFETCH(qint64, sizeB);
        QFETCH(qint64, createdA);
        QFETCH(qint64, createdB);
        QFETCH(int, expected);
        const std::wstring wa = nameA.toStdWString(), wb = nameB.toStdWString();
        auto a = element({1, wa.c_str(), uint16_t(flagsA), sizeA, 0, 0, uint64_t(createdA)});
        auto b = element({2, wb.c_str(), uint16_t(flagsB), sizeB, 0, 0, uint64_t(createdB)});
        const int c = CompareElements(*a, *b, key);
        // Reduces the result to -1, 0 or 1, because a comparator promises a sign and not a
        // particular magnitude.
        QCOMPARE((c > 0) - (c < 0), expected);
    }

    // Adding is followed by an explicit Resort, while SetOrder takes effect at once: the first
    // size goes from 10 to 30 without another call.
    void sortDirections()
    {
        TBaseSortedList list(skSize, true);
        for (int64_t s : {30, 10, 20})
            list.Add(element({1, L"x", 0, s}));
        list.Resort();
        QCOMPARE(list[0]->Size(), 10);
        list.SetOrder(false);
        QCOMPARE(list[0]->Size(), 30);
        // Had this call been accepted, its ascending flag would have brought another element to
        // the front.
        list.SetSort(skPath + 1, true); // outside the keys: the order stays
        QCOMPARE(list[0]->Size(), 30);
        TBaseSortedList byPath(skPath, true);
        for (const char *p : {"/b/x", "/A/y", "/a/z"}) {
            auto e = element({1, L"x"});
            // The path key sorts by this cached text, so it is set before the element is moved
            // into the list, after which e is empty.
            e->PathCache = QString::fromLatin1(p);
            byPath.Add(std::move(e));
        }
        byPath.Resort();
        QCOMPARE(byPath[2]->PathCache, QString("/b/x"));
    }

    // The two views number their columns differently: column 2 is the creation time in one and the
    // type in the other. A cluster column of 9 falls back to the name key.
    void columnKeys()
    {
        QCOMPARE(int(FileSystemColumnToKey(2)), int(skCreated));
        QCOMPARE(int(FileSystemColumnToKey(4)), int(skType));
        QCOMPARE(int(FileSystemColumnToKey(5)), int(skPath));
        QCOMPARE(int(ClusterColumnToKey(2)), int(skType));
        QCOMPARE(int(ClusterColumnToKey(3)), int(skSize));
        QCOMPARE(int(ClusterColumnToKey(9)), int(skName));
    }

    // An unknown size becomes the distance to the next offset. For 1000, 5000 and 9000 that is
    // 4000 and 4000; the last has no successor and takes its format's default, 3072 KB * 1024 =
    // 3145728 for JPEG. Without a format it stays -1. Known sizes such as 77 are kept although the
    // gap is 4000.
    void estimateSizes_data()
    {
        QTest::addColumn<QList<qint64>>("offsets"); // in insertion order
        QTest::addColumn<QList<qint64>>("sizes");
        QTest::addColumn<int>("lastSignature");
        QTest::addColumn<QList<qint64>>("expected"); // by offset
        QTest::newRow("three unknown, jpeg last")
            << QList<qint64>{9000, 1000, 5000} << QList<qint64>{-1, -1, -1} << 83
            << QList<qint64>{4000, 4000, 3145728};
        QTest::newRow("known sizes kept")
            << QList<qint64>{1000, 5000} << QList<qint64>{77, 88} << 83 << QList<qint64>{77, 88};
        QTest::newRow("last without format")
            << QList<qint64>{1000, 5000} << QList<qint64>{-1, -1} << 0 << QList<qint64>{4000, -1};
        QTest::newRow("single") << QList<qint64>{64} << QList<qint64>{-1} << 90 << QList<qint64>{524288};
        QTest::newRow("empty") << QList<qint64>{} << QList<qint64>{} << 0 << QList<qint64>{};
    }

    void estimateSizes()
    {
        QFETCH(QList<qint64>, offsets);
        QFETCH(QList<qint64>, sizes);
        QFETCH(int, lastSignature);
        QFETCH(QList<qint64>, expected);
        TBaseSortedList list(skName, false);
        // max_element returns the end for an empty list, which must not be dereferenced.
        const qint64 maxOffset = offsets.isEmpty() ? 0 : *std::max_element(offsets.begin(), offsets.end());
        for (int i = 0; i < offsets.size(); ++i) {
            // Only the element with the highest offset gets the signature from the row, since it
            // alone is sized by its format.
            const uint16_t sig = offsets[i] == maxOffset ? uint16_t(lastSignature) : uint16_t(83);
            list.Add(element({0, nullptr, 0, sizes[i], sig, offsets[i]}, i + 1));
        }
        list.EstimateSizes(formats());
        // The estimate leaves the list in its own order, so it is sorted here to line up with the
        // expected sizes.
        list.SortByOffset();
        QList<qint64> got;
        for (const auto &e : list)
            got.append(e->Size());
        QCOMPARE(got, expected);
    }

    // Name order and offset order are opposite here. Sizes need the offset order, giving b.jpg 900
    // - 100 = 800, yet afterwards a.jpg must be first again.
    void estimateSizesRestoresOrder()
    {
        TBaseSortedList list(skName, true);
        list.Add(element({0, L"b.jpg", 0, -1, 83, 100}));
        list.Add(element({0, L"a.jpg", 0, -1, 83, 900}));
        list.Resort();
        list.EstimateSizes(formats());
        QCOMPARE(list[0]->DisplayName(), QString("a.jpg"));
        QCOMPARE(list[1]->Size(), 800);
    }

    void containsOffset_data()
    {
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<bool>("found");
        QTest::newRow("first") << qint64(0) << true;
        QTest::newRow("middle") << qint64(4096) << true;
        QTest::newRow("last") << qint64(1 << 30) << true;
        QTest::newRow("between") << qint64(4095) << false;
        QTest::newRow("before") << qint64(-5) << false;
        // The low 32 bits of this offset are zero, so a look-up that cut it to 32 bits would
        // wrongly find offset 0.
        QTest::newRow("after") << qint64(1ll << 40) << false;
    }

    void containsOffset()
    {
        QFETCH(qint64, offset);
        TBaseSortedList list;
        for (int64_t o : {int64_t(1 << 30), int64_t(0), int64_t(4096), int64_t(8192)})
            list.Add(element({1, L"x", 0, 1, 0, o}));
        // The offsets are added out of order, and the look-up is made on a list sorted by offset.
        list.SortByOffset();
        QTEST(list.ContainsOffset(offset), "found");
        QVERIFY(!TBaseSortedList().ContainsOffset(0));
    }
};

// Creates an application object without a GUI, so the tests run without a display. The moc file is
// included below because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestElements)
#include "tst_elements.moc"
