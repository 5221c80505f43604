// Every format of the signature table that the search finds: files laid out as on a volume
// (each at a cluster start, zeros after its end) are found with their exact size and come back
// byte for byte; formats without an end stop before the next file.
#include "EngineTestKit.h"
#include "recovery/engine/Engine.h"

#include <QtTest>

using namespace kit;

namespace {

// The same seed gives the same bytes on each run, so a failure can be repeated. Forcing the last
// byte to 0x5A keeps the data's end visible against the zeros that follow it in the image; with n
// = 0 there is no last byte to set and the array comes back empty.
QByteArray noise(int n, quint32 seed)
{
    QByteArray b(n, '\0');
    QRandomGenerator g(seed);
    for (char &c : b)
        c = char(g.generate() & 0xFF);
    if (!b.isEmpty())
        b[b.size() - 1] = '\x5A'; // the last byte of a file is rarely zero in these fixtures
    return b;
}

// Two entries follow a count of 2. An entry stores its body length twice, then folder and name,
// each closed by a zero byte, two more bytes and the body. The lengths differ (700 + 9 * 10 = 790
// for notes.txt, 780 for data.bin), so the step to the next entry has to come from the stored
// length.
QByteArray haArchive()
{
    QByteArray a = "HA" + le16(2);
    for (const QByteArray &name : {QByteArray("notes.txt"), QByteArray("data.bin")}) {
        const QByteArray body = noise(700 + name.size() * 10, quint32(name.size()));
        a += char(0x20) + le32(body.size()) + le32(body.size()) + le32(0x12345678) + le32(0x5A000000) + "docs"
             + '\0' + name + '\0' + char(1) + char(2) + body;
    }
    return a;
}

QByteArray lzhArchive()
{
    // A level-0 header, then a level-2 header, each with stored data; a zero byte ends it.
    const QByteArray body0 = noise(900, 3), body2 = noise(600, 4);
    QByteArray h0 = "-lh0-" + le32(body0.size()) + le32(body0.size()) + le32(0x4F000000) + char(0x20)
                    + char(0) + char(5) + "a.txt" + le16(0);
    h0 = QByteArray(1, char(h0.size())) + char(0) + h0; // header size (counted from byte 2) and checksum
    QByteArray h2 = "-lh0-" + le32(body2.size()) + le32(body2.size()) + le32(0x60000000) + char(0x20)
                    + char(2) + le16(0) + char('U') + le16(0);
    // The level-2 size counts its own two bytes, 24 bytes of fields + 2 = 26, whereas the level-0
    // size byte above holds 27 for 27 bytes of fields. The size is taken before the prefix is
    // added, so the + 2 must stay.
    h2 = le16(quint16(h2.size() + 2)) + h2;
    return h0 + body0 + h2 + body2 + QByteArray(1, '\0');
}

QByteArray aceArchive()
{
    // A block's size word covers what follows it, here 1 + 2 + 7 + 20 = 30 bytes. The file block
    // below counts its 34 header bytes the same way; its 1500 data bytes lie outside that count
    // and are reached through the length stored in the header.
    const QByteArray mainBody = char(0) + le16(0) + "**ACE**" + QByteArray(20, '\x14');
    QByteArray a = le16(0x1111) + le16(mainBody.size()) + mainBody;
    const QByteArray data = noise(1500, 5);
    const QByteArray fileBody = char(1) + le16(1) + le32(data.size()) + le32(data.size())
                                + QByteArray(16, '\x20') + le16(5) + "b.dat";
    return a + le16(0x2222) + le16(fileBody.size()) + fileBody + data;
}

QByteArray omfModule(const QByteArray &name)
{
    auto record = [](char type, const QByteArray &body) {
        // The length covers the body and the closing zero byte but not the three bytes before it.
        // For "hello.c" the name record has a body of 8 bytes, a length of 9 and 12 bytes in
        // total.
        return type + le16(quint16(body.size() + 1)) + body + char(0);
    };
    return record('\x80', char(name.size()) + name) + record('\x88', "\0\0Compiler 1.0")
           + record('\xA0', noise(300, 6)) + record('\x8A', QByteArray(1, '\0'));
}

QByteArray omfLibrary()
{
    // The header record sets the page size: 13 + 3 bytes for type and length = 16. That is why the
    // header, the module and the closing record are each filled up to a multiple of 16; the outer
    // % 16 adds nothing when the size already fits.
    QByteArray lib = '\xF0' + le16(13) + le32(0) + le16(1) + char(1);
    lib += QByteArray(16 - lib.size(), '\0');
    lib += omfModule("one.c");
    lib += QByteArray((16 - lib.size() % 16) % 16, '\0');
    lib += '\xF1' + le16(12) + QByteArray(12, '\0');
    lib += QByteArray((16 - lib.size() % 16) % 16, '\0');
    // The dictionary's position is known only now, when the padded library is complete, so it is
    // patched into the header's placeholder at byte 3. The one 512-byte block appended next ends
    // the file at that position + 512.
    lib.replace(3, 4, le32(quint32(lib.size())));
    return lib + noise(512, 7);
}

QByteArray model3ds()
{
    // A chunk's length includes its own 6 header bytes: 6 + 4 = 10 for the version, 6 + 800 = 806
    // for the editor chunk, and 6 + 816 = 822 for the outer chunk, which is also the file size.
    const QByteArray version = le16(0x0002) + le32(10) + le32(3);
    const QByteArray editor = le16(0x3D3D) + le32(6 + 800) + noise(800, 8);
    const QByteArray body = version + editor;
    return le16(0x4D4D) + le32(quint32(6 + body.size())) + body;
}

QByteArray fujiRaw()
{
    QByteArray f = "FUJIFILMCCD-RAW 0201FF129502" + QByteArray(64 - 28, '\0') + "FinePix S2Pro"
                   + QByteArray(84 - 77, '\0');
    const QByteArray preview = noise(1000, 9), header = noise(64, 10), sensor = noise(3000, 11);
    // The text fields fill 84 bytes and the six numbers 24, so the first part starts at 108. The
    // others follow without a gap at 1108 and 1172, and the file ends at 1172 + 3000 = 4172. These
    // numbers are big-endian.
    const quint32 p = 108, h = p + preview.size(), s = h + header.size();
    f += be32(p) + be32(preview.size()) + be32(h) + be32(header.size()) + be32(s) + be32(sensor.size());
    return f + preview + header + sensor;
}

QByteArray minoltaRaw()
{
    // The tags begin with a zero byte, so their length of 4 is passed explicitly; a plain string
    // literal would end before its first character.
    const QByteArray prd = QByteArray("\0PRD", 4) + be32(24) + "21810002" + be16(20) + be16(30) + be16(20)
                           + be16(30) + char(12) + char(12) + char(0x59) + QByteArray(5, '\0');
    const QByteArray ttw = QByteArray("\0TTW", 4) + be32(16) + noise(16, 12);
    const QByteArray blocks = prd + ttw;
    // No field gives the sensor data's length. It follows from the dimensions and bit depth in the
    // PRD block: 20 * 30 pixels of 12 bits = 900 bytes, after 8 + 56 bytes of header and blocks.
    return QByteArray("\0MRM", 4) + be32(quint32(blocks.size())) + blocks + noise(20 * 30 * 12 / 8, 13);
}

QByteArray pspImage()
{
    QByteArray f =
        QByteArray("Paint Shop Pro Image File\n\x1a", 27) + QByteArray(5, '\0') + le16(5) + le16(0);
    for (int id : {0, 1}) {
        const QByteArray body = noise(200 + 100 * id, quint32(20 + id));
        // Nothing in the file gives its total size or marks its end; it comes from walking the
        // blocks. 36 header bytes, then 14 + 200 and 14 + 300 make 564.
        f += QByteArray("~BK\0", 4) + le16(quint16(id)) + le32(46) + le32(body.size()) + body;
    }
    return f;
}

QByteArray symbianInstaller()
{
    const QByteArray contents = noise(901, 14);
    // The contents are filled up to a multiple of 4, 901 + 3 = 904, so the file of 24 + 904 = 928
    // bytes ends in zeros. Its exact size can't be told from the last non-zero byte, only from the
    // stored length rounded up.
    return le32(0x10201A7A) + le32(0) + le32(0x20001234) + le32(0xABCD) + le32(12) + le32(contents.size())
           + contents + QByteArray(3, '\0');
}

// A 16-bit Windows program: two segments (the first with relocations), one resource and the
// table of non-resident names at its end.
QByteArray newExecutable()
{
    QByteArray f(0x40, '\0');
    f.replace(0, 2, "MZ");
    // The DOS part says it ends at 0x40: one page with 0x40 bytes in use and a header of 4
    // paragraphs. The word at 0x3C leads from there to the NE header.
    f.replace(2, 8, le16(0x40) + le16(1) + le16(0) + le16(4));
    f.replace(0x18, 2, le16(0x40));
    f.replace(0x3C, 4, le32(0x40));
    QByteArray ne(0x40, '\0');
    ne.replace(0, 2, "NE");
    ne.replace(0x1C, 2, le16(2));
    ne.replace(0x22, 2, le16(0x40)); // segment table
    ne.replace(0x24, 2, le16(0x50)); // resource table
    ne.replace(0x32, 2, le16(4));    // 16-byte sectors
    const QByteArray segments = le16(0x10) + le16(0x100) + le16(0x100)
                                + le16(0x100)                                     // 0x100..0x200, relocations
                                + le16(0x30) + le16(0x80) + le16(0) + le16(0x80); // 0x300..0x380
    // The leading 4 is the resource table's own shift, so offset 0x40 and length 0x10 stand for
    // 0x400 and 0x100 bytes. The final zero word ends the list of types.
    const QByteArray resources = le16(4) + le16(0x8003) + le16(1) + le32(0) + le16(0x40) + le16(0x10)
                                 + le16(0x30) + le16(0x8001) + le32(0)
                                 + le16(0); // one resource at 0x400..0x500
    f += ne + segments + resources;
    f += QByteArray(0x100 - f.size(), '\0');
    f += noise(0x100, 30) + le16(1) + noise(8, 31); // segment 1 and its relocation
    f += QByteArray(0x300 - f.size(), '\0');
    f += noise(0x80, 32);
    f += QByteArray(0x400 - f.size(), '\0');
    f += noise(0x100, 33);
    const quint32 nonResident = quint32(f.size());
    f += "\x05HELLO" + QByteArray(3, '\0') + "\x07\0";
    const QByteArray table = f.mid(int(nonResident));
    // This offset counts from the start of the file, while the segment and resource table offsets
    // count from the NE header. Both values are measured after the names are appended, so position
    // and length always match the data.
    f.replace(0x40 + 0x2C, 4, le32(nonResident));
    f.replace(0x40 + 0x20, 2, le16(quint16(table.size())));
    return f;
}

// A mail folder: the header records where the file's last block ends.
QByteArray mailFolder()
{
    QByteArray f = "\xCF\xAD\x12\xFE" + noise(0x24BC - 4, 40) + noise(3000, 41);
    // The total, 0x24BC + 3000 = 12404, overwrites four bytes of noise; replacing four bytes by
    // four leaves the size just stored true.
    f.replace(0x7C, 4, le32(quint32(f.size())));
    return f;
}

// A version 3 database: its header page, two used pages, an unused one and a last used one.
QByteArray database()
{
    QByteArray f = QByteArray("\0\1\0\0Standard Jet DB\0", 20) + QByteArray(1, '\0') + noise(2048 - 21, 42);
    // The zero page lies between used ones, so a search that stops at the first empty page would
    // report 3 pages instead of 5 * 2048 = 10240 bytes. The list's type is spelled out because
    // string literals and nullptr give no common type to deduce.
    for (const char *type : std::initializer_list<const char *>{"\x01\x01", "\x02\x01", nullptr, "\x04\x01"})
        f += type ? QByteArray(type, 2) + noise(2046, quint32(f.size())) : QByteArray(2048, '\0');
    return f;
}

// A camera raw file: its header, a heap of two records and the heap's table at its end.
QByteArray canonRaw()
{
    const QByteArray thumb = noise(2000, 43), info = noise(1000, 44);
    QByteArray f = "II" + le32(26) + "HEAPCCDR" + le32(0x00010002) + QByteArray(8, '\0') + thumb + info;
    // Record offsets count from the heap's start at byte 26, not from the file's: 0 for the first
    // and 2000 for the second. The last four bytes of the file hold the table's own offset, 3000,
    // counted the same way.
    f += le16(2) + le16(0x2007) + le32(thumb.size()) + le32(0) + le16(0x2005) + le32(info.size())
         + le32(thumb.size());
    return f + le32(quint32(thumb.size() + info.size()));
}

// A linear executable: three 512-byte pages (the last one 0x80 bytes long) and the
// non-resident names after them.
QByteArray linearExecutable()
{
    QByteArray f(0x40, '\0');
    f.replace(0, 2, "MZ");
    f.replace(2, 8, le16(0x40) + le16(1) + le16(0) + le16(4));
    f.replace(0x3C, 4, le32(0x40));
    QByteArray le(0xA0, '\0');
    le.replace(0, 2, "LE");
    // These fields must agree with the data below: 3 pages of 0x200 bytes, the last holding 0x80,
    // starting at 0x200, end at 0x200 + 0x400 + 0x80 = 0x680. The 10 bytes of names start there,
    // so the file ends at 0x68A.
    le.replace(0x14, 4, le32(3));
    le.replace(0x28, 4, le32(0x200));
    le.replace(0x2C, 4, le32(0x80));
    le.replace(0x80, 4, le32(0x200));
    le.replace(0x88, 4, le32(0x680));
    le.replace(0x8C, 4, le32(10));
    f += le;
    f += QByteArray(0x200 - f.size(), '\0');
    return f + noise(0x480, 45) + "\x05VXDLD" + QByteArray(3, '\0') + "\x01";
}

QByteArray wordPerfect()
{
    QByteArray f = "\xFFWPC" + le32(0x200) + char(1) + char(0x0A) + char(2) + char(1) + QByteArray(8, '\0');
    f += le32(0) + noise(0x200 - 24, 46) + noise(2500, 47);
    // Bytes 0x14 to 0x17 were left zero for the total size, 0x200 + 2500 = 3012, which can be
    // filled in only once the data is complete.
    f.replace(0x14, 4, le32(quint32(f.size())));
    return f;
}

QByteArray addressBook()
{
    QByteArray f = "!BDN" + le32(0x12345678) + "BA" + le16(14) + noise(3000, 48);
    // The total, 12 + 3000 = 3012, goes over noise at a fixed place, so the noise must reach past
    // byte 172.
    f.replace(168, 4, le32(quint32(f.size())));
    return f;
}

// One file of the image and what the search must report for it. The offset is filled in when the
// image is laid out and is the key by which a hit is matched.
struct Planted
{
    QString name;
    QByteArray data;
    int signature;
    qint64 offset = 0;
};

} // namespace

class EngineFormatTable : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QList<Planted> m_planted;
    // Hits of the single search in initTestCase, shared by the tests after it. Qt Test runs the
    // slots in the order declared, so the rows recover their files before haAndGzipAreTold selects
    // another image.
    std::vector<TFoundFileRecord> m_hits;
    static inline TScanParams s_params;

private slots:
    void initTestCase()
    {
        Library_Initialize(nullptr);
        const QString d = m_dir.path();
        QByteArray licence = readFile("/usr/share/common-licenses/GPL-3");
        QVERIFY(licence.size() > 10000);
        const QByteArray utf8 =
            QString("Grüße aus Zürich – naïve café, ½ € and 日本語 text.\n").repeated(40).toUtf8();
        QFile arjSource(d + "/notes.txt");
        // This file stays on disk: haAndGzipAreTold packs it again with gzip.
        QVERIFY(arjSource.open(QIODevice::WriteOnly) && arjSource.write(licence.left(20000)) > 0);
        arjSource.close();
        const QByteArray arj = runTool("arj", {"a", "-y", d + "/a.arj", d + "/notes.txt"}, d + "/a.arj");
        QVERIFY(!arj.isEmpty());
        const QByteArray avr = runTool(
            "sox", {"-n", "-r", "8000", "-b", "16", "-c", "2", d + "/a.avr", "synth", "0.2", "sine", "300"},
            d + "/a.avr");
        QVERIFY(!avr.isEmpty());
        QByteArray rw2 =
            runTool("convert", {"-size", "32x24", "plasma:", "-endian", "LSB", d + "/a.tif"}, d + "/a.tif");
        QVERIFY(rw2.startsWith("II*"));
        // Turns the TIFF into the raw variant by its magic alone. Two bytes replace two, so the
        // offsets inside the TIFF still hold.
        rw2.replace(2, 2, QByteArray("U\0", 2));

        // Rows "without an end" carry no length, yet their size is checked exactly; that works
        // because noise() never ends in zero. The vcard row holds two cards that must come back as
        // one file.
        m_planted = {
            {"licence text", licence, SIG_TXT},
            {"utf-8 text", utf8, SIG_TXT},
            {"vcard",
             "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Example\r\nEND:VCARD\r\nBEGIN:VCARD\r\nVERSION:3.0\r\n"
             "FN:Bo Example\r\nEND:VCARD\r\n",
             SIG_VCF},
            {"xml to its root's end",
             "<?xml version=\"1.0\"?>\n<!-- list -->\n<!DOCTYPE list>\n<list a=\"1\">\n"
                 + QByteArray("<item>x</item>\n").repeated(50) + "</list>\n",
             SIG_XML},
            {"arj", arj, SIG_ARJ},
            {"ha", haArchive(), SIG_HA},
            {"lzh", lzhArchive(), SIG_LZH},
            {"ace", aceArchive(), SIG_ACE},
            {"omf object", omfModule("hello.c"), SIG_OBJ},
            {"omf library", omfLibrary(), SIG_LIBMS},
            {"3ds", model3ds(), SIG_3DS},
            {"avr", avr, SIG_AVR},
            {"fuji raw", fujiRaw(), SIG_RAF2},
            {"minolta raw", minoltaRaw(), SIG_MRW},
            {"panasonic raw", rw2, SIG_RAW},
            {"paint shop pro", pspImage(), SIG_PSP},
            {"symbian installer", symbianInstaller(), SIG_SIS},
            {"16-bit windows program", newExecutable(), SIG_EXE_NE},
            {"mail folder", mailFolder(), SIG_DBX},
            {"database", database(), SIG_MDB},
            {"canon raw", canonRaw(), SIG_CRW},
            {"linear executable", linearExecutable(), SIG_EXE_LE},
            {"word processor", wordPerfect(), SIG_WPC},
            {"address book", addressBook(), SIG_OAB},
            {"ain without an end", "\x33\x18" + noise(1500, 49), SIG_AIN},
            {"e-book without an end", "ITOLITLS" + noise(2500, 50), SIG_LIT},
            {"drawing without an end", "AC1015" + noise(3000, 51), SIG_DWG},
            {"uc2 without an end", "UC2\x1a" + noise(1800, 15), SIG_UC2},
            {"dss without an end",
             "\x02"
             "dss"
                 + noise(2300, 16),
             SIG_DSS},
        };
        // A file without an end that another file follows in the next sector stops there.
        const QByteArray png = runTool("convert", {"-size", "8x8", "xc:red", d + "/a.png"}, d + "/a.png");
        QVERIFY(!png.isEmpty());
        QByteArray image(4096, '\0');
        for (Planted &p : m_planted) {
            p.offset = image.size();
            image += p.data;
            // Fills the 4096-byte unit and adds a whole empty one, so zeros follow even a file
            // that ends on a boundary. The 822 bytes of the 3ds file get 3274 + 4096 zeros, and
            // the next file starts 8192 bytes after it.
            image += QByteArray((4096 - image.size() % 4096) % 4096 + 4096, '\0');
        }
        Planted zoo{"zoo before another file",
                    "ZOO 2.10 Archive.\x1a" + QByteArray(2, '\0') + "\xDC\xA7\xC4\xFD" + noise(1000, 17),
                    SIG_ZOO};
        // A non-zero filler leaves no run of zeros before the picture, so only the picture's start
        // can end this file. The 24 header bytes and 1000 of noise already make 1024 = 2 * 512, so
        // nothing is added at present.
        zoo.data += QByteArray((512 - zoo.data.size() % 512) % 512, '\x33');
        zoo.offset = image.size();
        image += zoo.data;
        m_planted.append(zoo);
        // The offset is read from the image's size, so this must come before the picture is
        // appended.
        m_planted.append({"png after it", png, SIG_PNG, image.size()});
        image += png + QByteArray(8192, '\0');

        const QString path = d + "/formats.img";
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(image) == image.size());
        f.close();
        QCOMPARE(useImage(path), 1);
        Events events;
        defaultParams(s_params, 0, &events);
        s_params.FreeOnly = 0;
        // Zero is accepted here: the image holds bare files and no file system, so there may be no
        // records to list.
        QVERIFY(DriveInitialize(&s_params) >= 0);
        QVERIFY(finish(DriveSearchSignatures()));
        m_hits = events.found;
    }

    void eachFormatIsFoundWhole_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < m_planted.size(); ++i)
            QTest::newRow(qPrintable(m_planted[i].name)) << i;
    }
    void eachFormatIsFoundWhole()
    {
        QFETCH(int, index);
        const Planted &p = m_planted[index];
        // Matching by offset alone lets a wrong signature or size fail in its own check below
        // instead of as "not found".
        const auto it = std::find_if(m_hits.begin(), m_hits.end(),
                                     [&](const TFoundFileRecord &h) { return h.Offset == p.offset; });
        QVERIFY2(it != m_hits.end(), "not found");
        QCOMPARE(int(it->SignatureId), p.signature);
        QCOMPARE(it->Size, qint64(p.data.size()));
        QCOMPARE(recover(*it, m_dir.path() + "/out.bin"), p.data);
    }

    void nothingElseIsReported()
    {
        // The reverse of eachFormatIsFoundWhole: noise or inner parts of a file must not be taken
        // for a file of their own. Only offsets are compared here.
        for (const TFoundFileRecord &h : m_hits)
            QVERIFY2(std::any_of(m_planted.begin(), m_planted.end(),
                                 [&](const Planted &p) { return p.offset == h.Offset; }),
                     qPrintable(QString("stray hit at %1 (signature %2)").arg(h.Offset).arg(h.SignatureId)));
    }

    // HA has an id of its own: searching HA finds no gzip file, and searching GZ no HA archive.
    void haAndGzipAreTold()
    {
        const QString d = m_dir.path();
        QByteArray image(4096, '\0');
        const QByteArray gz = runTool("gzip", {"-k", "-f", d + "/notes.txt"}, d + "/notes.txt.gz");
        QVERIFY(!gz.isEmpty());
        // The padding puts the HA archive at a 4096-byte boundary, like the gzip file at 4096, so
        // both can be found at a cluster start.
        image += gz + QByteArray((4096 - gz.size() % 4096) % 4096, '\0');
        const qint64 haAt = image.size();
        image += haArchive() + QByteArray(8192, '\0');
        const QString path = d + "/ha.img";
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(image) == image.size());
        f.close();
        QCOMPARE(useImage(path), 1);
        // Both files are present in both rounds, so the single hit shows that the selection, not
        // the image, decides what is reported.
        for (int wanted : {int(SIG_HA), int(SIG_GZ)}) {
            Events events;
            defaultParams(s_params, 0, &events);
            s_params.FreeOnly = 0;
            std::memset(s_params.Selection, 0, sizeof s_params.Selection);
            s_params.Selection[wanted] = 1;
            QVERIFY(DriveInitialize(&s_params) >= 0);
            QVERIFY(finish(DriveSearchSignatures()));
            QCOMPARE(int(events.found.size()), 1);
            QCOMPARE(int(events.found[0].SignatureId), wanted);
            QCOMPARE(events.found[0].Offset, wanted == SIG_HA ? haAt : qint64(4096));
        }
    }

    void cleanupTestCase() { Library_Finalize(); }
};

QTEST_GUILESS_MAIN(EngineFormatTable)
#include "tst_EngineFormatTable.moc"
