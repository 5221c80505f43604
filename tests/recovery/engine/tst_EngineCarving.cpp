// The cluster search on an image without a file system: every format found at its offset with
// the size its structure gives, damaged files rejected, selection, stop, read errors, recovery of
// hits and thumbnails.
#include "EngineTestKit.h"
#include "recovery/ThumbnailDecoder.h"
#include "recovery/engine/Engine.h"

#include <QElapsedTimer>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <zlib.h>

using namespace kit;

namespace {

// Plants intact and damaged files at known offsets in an image without a file system and checks
// what the engine's signature search reports. The builder functions write formats byte by byte,
// while other samples come from command line tools. initTestCase joins them into one image and
// records each sample in a list, which the later tests use as the expected result. Those tests
// share one parameter block and one selected image, so a test that switches images has to switch
// back.
struct Planted
{
    QString name;
    // Extra samples carry 0 here until initTestCase appends them to the image and sets the real
    // position.
    qint64 offset;
    QByteArray data;
    int signature;    // 0 = must not be reported
    int trailing = 0; // bytes after the file that are not part of it
};

// The same seed gives the same bytes on each run, so samples and gaps built from it are
// repeatable.
QByteArray noise(int n, quint32 seed)
{
    QByteArray b(n, '\0');
    QRandomGenerator g(seed);
    for (char &c : b)
        c = char(g.generate() & 0xFF);
    return b;
}

// The big-endian length counts its own four bytes and the four-letter type: a body of 100 bytes
// gives 108.
QByteArray atom(const char *type, const QByteArray &body)
{
    QByteArray a(4, '\0');
    qToBigEndian<quint32>(quint32(8 + body.size()), a.data());
    return a + type + body;
}

// A compound document (version 3, 512-byte sectors) with one stream of the given name.
QByteArray compoundDocument(const QString &stream, int dataSectors, quint32 seed)
{
    // Both helpers overwrite bytes in place, so the array must already reach past the offset.
    auto put32 = [](QByteArray &b, int at, quint32 v) { qToLittleEndian<quint32>(v, b.data() + at); };
    auto put16 = [](QByteArray &b, int at, quint16 v) { qToLittleEndian<quint16>(v, b.data() + at); };
    QByteArray h(512, '\0');
    h.replace(0, 8, QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
    put16(h, 24, 0x3E);
    put16(h, 26, 3);
    put16(h, 28, 0xFFFE);
    put16(h, 30, 9);
    put16(h, 32, 6);
    put32(h, 44, 1);    // FAT sectors
    put32(h, 48, 1);    // first directory sector
    // Streams below 4096 bytes belong in the mini stream, which is not built here. dataSectors
    // must therefore be at least 8; the callers' 9 and 12 give 4608 and 6144 bytes.
    put32(h, 56, 4096); // mini stream cutoff
    put32(h, 60, 0xFFFFFFFE);
    put32(h, 68, 0xFFFFFFFE);
    // The 109 slots fill the header from byte 76 to 512. The first names sector 0 as the table's
    // own sector and the others are marked free.
    for (int i = 0; i < 109; ++i)
        put32(h, 76 + 4 * i, i == 0 ? 0 : 0xFFFFFFFF);
    // Sector 0 is this table, sector 1 the directory, and the stream starts at sector 2. One table
    // has 128 entries, so at most 126 data sectors fit.
    QByteArray fat(512, '\xFF');
    put32(fat, 0, 0xFFFFFFFD);
    put32(fat, 4, 0xFFFFFFFE);
    // Each entry holds the number of the next sector. With 9 data sectors, entry 2 holds 3, entry
    // 9 holds 10, and entry 10 ends the chain.
    for (int i = 0; i < dataSectors; ++i)
        put32(fat, 4 * (2 + i), i + 1 < dataSectors ? quint32(3 + i) : 0xFFFFFFFE);
    QByteArray dir(512, '\0');
    auto entry = [&](int i, const QString &name, int type, quint32 child, quint32 start, quint32 size) {
        const int e = 128 * i;
        for (int k = 0; k < name.size(); ++k)
            put16(dir, e + 2 * k, name[k].unicode());
        // The name length is in bytes and includes the terminator: "Workbook" has 8 letters and
        // gives 18. An unused entry has 0.
        put16(dir, e + 64, quint16(name.isEmpty() ? 0 : 2 * (name.size() + 1)));
        dir[e + 66] = char(type);
        dir[e + 67] = 1;
        put32(dir, e + 68, 0xFFFFFFFF);
        put32(dir, e + 72, 0xFFFFFFFF);
        put32(dir, e + 76, child);
        put32(dir, e + 116, start);
        put32(dir, e + 120, size);
    };
    // The root names entry 1 as its child; that is how a reader gets to the stream.
    entry(0, "Root Entry", 5, 1, 0xFFFFFFFE, 0);
    entry(1, stream, 2, 0xFFFFFFFF, 2, quint32(512 * dataSectors));
    entry(2, "", 0, 0xFFFFFFFF, 0, 0);
    entry(3, "", 0, 0xFFFFFFFF, 0, 0);
    // The parts must follow in sector order after the 512-byte header. With 9 data sectors the
    // whole document is 512 * 12 = 6144 bytes.
    return h + fat + dir + noise(512 * dataSectors, seed);
}

// Wraps the zlib function of the same name, which needs the leading colons to be reached from
// here. The inner call with a null buffer yields the starting value.
quint32 crc32(const QByteArray &b)
{
    return quint32(
        ::crc32(::crc32(0, nullptr, 0), reinterpret_cast<const Bytef *>(b.data()), uInt(b.size())));
}

// A RAR archive holding one stored file, in the format of version 4 or 5 (`7z t` accepts both).
QByteArray rarArchive(int version, const QByteArray &name, const QByteArray &data)
{
    if (version == 4) {
        // Version 4 keeps just the low 16 bits of the checksum, and they stand in front of the
        // bytes they cover.
        auto block = [](const QByteArray &body) { return le16(quint16(crc32(body))) + body; };
        const QByteArray main = block("\x73" + le16(0) + le16(13) + QByteArray(6, '\0'));
        // The header length of 32 plus the name counts the two checksum bytes that block adds.
        // Packed and unpacked size are equal because the data is stored without compression.
        const QByteArray file =
            block("\x74" + le16(0x8000) + le16(quint16(32 + name.size())) + le32(data.size())
                  + le32(data.size()) + "\3" + le32(crc32(data)) + le32(0x58A16000) + "\x1d\x30"
                  + le16(quint16(name.size())) + le32(0x81A4) + name);
        const QByteArray end = block("\x7B" + le16(0x4000) + le16(7));
        return QByteArray("Rar!\x1a\x07\0", 7) + main + file + data + end;
    }
    // Writes seven bits per byte, lowest first, with the top bit set while more follow: 4000
    // becomes A0 1F. The loop tests at its end so that zero still produces one byte.
    auto vint = [](quint64 v) {
        QByteArray out;
        do {
            out += char((v & 0x7F) | (v > 0x7F ? 0x80 : 0));
            v >>= 7;
        } while (v);
        return out;
    };
    auto block = [&](const QByteArray &body) {
        // The length counts the body alone, but the checksum also covers the length field, so the
        // length has to be added first.
        const QByteArray sized = vint(quint64(body.size())) + body;
        return le32(crc32(sized)) + sized;
    };
    const QByteArray main = block(vint(1) + vint(0) + vint(0));
    const QByteArray file =
        block(vint(2) + vint(2) + vint(quint64(data.size())) + vint(4) + vint(quint64(data.size()))
              + vint(0x1A4) + le32(crc32(data)) + vint(0) + vint(1) + vint(quint64(name.size())) + name);
    const QByteArray end = block(vint(5) + vint(0) + vint(0));
    return QByteArray("Rar!\x1a\x07\x01\0", 8) + main + file + data + end;
}

// A 64-bit Windows executable with two sections and, when asked, a certificate table after them.
QByteArray peExecutable(bool certificate)
{
    // The replacements below are as long as the ranges they replace, so offsets do not shift and
    // the file stays at 0x800 bytes.
    QByteArray f(0x800, '\0');
    f.replace(0, 2, "MZ");
    f.replace(2, 6, le16(0x90) + le16(3) + le16(0));
    f.replace(8, 2, le16(4));
    f.replace(0x18, 2, le16(0x40));
    f.replace(0x3C, 4, le32(0x80));
    // The optional header follows the 4-byte signature and the 20-byte file header, which puts it
    // at 0x98.
    const int opt = 0x80 + 24;
    f.replace(0x80, 24,
              QByteArray("PE\0\0", 4) + le16(0x8664) + le16(2) + le32(0) + le32(0) + le32(0) + le16(0xF0)
                  + le16(0x22));
    f.replace(opt, 2, le16(0x20B));
    f.replace(opt + 108, 4, le32(16));
    auto section = [&](int i, const char *name, quint32 rva, quint32 raw, quint32 size) {
        // Section headers start after the 0xF0 bytes of the optional header, at 0x188. Two of 40
        // bytes end at 0x1D8, below the first section's data at 0x200.
        const int at = opt + 0xF0 + 40 * i;
        f.replace(at, 8, QByteArray(name).leftJustified(8, '\0'));
        f.replace(at + 8, 16, le32(size) + le32(rva) + le32(size) + le32(raw));
        f.replace(int(raw), int(size), noise(int(size), raw));
    };
    section(0, ".text", 0x1000, 0x200, 0x200);
    section(1, ".data", 0x2000, 0x400, 0x400);
    if (certificate) {
        // Directory entry 4 describes the certificate table, and its first field is a file offset,
        // not a memory address. The table lies past the last section, so the size grows from 0x800
        // to 0x908; a size taken from the sections alone would be too small.
        f.replace(opt + 112 + 32, 8, le32(0x800) + le32(0x108));
        f += le32(0x108) + le16(0x200) + le16(2) + noise(0x100, 77);
    }
    return f;
}

// An ASF file: header (with a video stream when video), data packets and a simple index.
QByteArray asfFile(bool video)
{
    const QByteArray header("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16);
    const QByteArray streamProps("\x91\x07\xDC\xB7\xB7\xA9\xCF\x11\x8E\xE6\x00\xC0\x0C\x20\x53\x65", 16);
    const QByteArray media =
        video ? QByteArray("\xC0\xEF\x19\xBC\x4D\x5B\xCF\x11\xA8\xFD\x00\x80\x5F\x5C\x44\x2B", 16)
              : QByteArray("\x40\x9E\x69\xF8\x4D\x5B\xCF\x11\xA8\xFD\x00\x80\x5F\x5C\x44\x2B", 16);
    const QByteArray data("\x36\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16);
    const QByteArray simpleIndex("\x90\x08\x00\x33\xB1\xE5\xCF\x11\x89\xF4\x00\xA0\xC9\x03\x49\xCB", 16);
    // The data object and the index carry the same file id.
    const QByteArray fileId = noise(16, 31);
    const QByteArray props = streamProps + le64(78) + media + QByteArray(16, '\0') + le64(0) + le32(0)
                             + le32(0) + le16(1) + le32(0);
    // Object lengths include their own headers: 30 bytes here, 50 for the data object, and 56 for
    // the index plus 6 for each of its two entries.
    const QByteArray head = header + le64(30 + quint64(props.size())) + le32(1) + "\x01\x02" + props;
    const QByteArray packets = noise(4 * 512, 32);
    const QByteArray body =
        data + le64(50 + quint64(packets.size())) + fileId + le64(4) + le16(0x0101) + packets;
    const QByteArray index = simpleIndex + le64(56 + 2 * 6) + fileId + le64(10000000) + le32(1) + le32(2)
                             + le32(0) + le16(1) + le32(2) + le16(1);
    return head + body + index;
}

// A RealMedia file: file header, properties, one data chunk of packets and an index.
QByteArray realMedia()
{
    QByteArray packets;
    for (int i = 0; i < 6; ++i)
        packets +=
            be16(0) + be16(12 + 100) + be16(0) + be32(quint32(i * 40)) + "\0\2" + noise(100, quint32(i));
    const QByteArray rmf = ".RMF" + be32(18) + be16(0) + be32(0) + be32(2);
    const QByteArray prop = "PROP" + be32(50) + be16(0) + QByteArray(40, '\1');
    const QByteArray data =
        "DATA" + be32(18 + quint32(packets.size())) + be16(0) + be32(6) + be32(0) + packets;
    // The chunk length is a 20-byte header plus one 14-byte record. The record's offset, 18 + 50,
    // is where the DATA chunk begins.
    const QByteArray indx = "INDX" + be32(20 + 14) + be16(0) + be32(1) + be16(0) + be32(0) + be16(0) + be32(0)
                            + be32(18 + 50) + be32(0);
    return rmf + prop + data + indx;
}

// An MPEG program stream of the given version: packs of one video packet each, then the end code.
QByteArray mpegProgramStream(int version, int packs)
{
    const QByteArray pack = version == 2 ? QByteArray("\0\0\1\xBA\x44\0\4\0\4\1\1\x89\xC3\xF8", 14)
                                         : QByteArray("\0\0\1\xBA\x21\0\1\0\1\x80\0\1", 12);
    QByteArray s;
    for (int i = 0; i < packs; ++i) {
        s += pack;
        // The system header goes into the first pack alone. Its length field of 6 leaves out the
        // start code and itself, so it adds 12 bytes.
        if (i == 0)
            s += QByteArray("\0\0\1\xBB", 4) + be16(6) + QByteArray("\x80\0\1\x04\xE1\xFF", 6);
        // The packet length counts just the 300 bytes after it, so a packet takes 306. Three
        // version 1 packs give 3 * 12 + 12 + 3 * 306 + 4 = 970 bytes in all.
        s += QByteArray("\0\0\1\xE0", 4) + be16(300)
             + noise(300, quint32(40 + i)).replace(0, 4, QByteArray(4, '\x55'));
    }
    return s + QByteArray("\0\0\1\xB9", 4);
}

} // namespace

// Qt Test calls initTestCase before the tests and cleanupTestCase after them, and runs the slots
// in the order they are declared.
class EngineCarving : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_image;
    // Holds damaged samples too, marked with signature 0, so tests that look for real files have
    // to check that field.
    QList<Planted> m_planted;
    // Shared by the tests because the engine updates it during a search: CurrentCluster and
    // TotalClusters are read from it afterwards.
    static inline TScanParams s_params;

    // Runs one complete search and returns a copy of the hits; events also keeps progress and read
    // errors. The results of DriveInitialize and finish are not checked here, so callers judge by
    // the hits and counters.
    std::vector<TFoundFileRecord> search(Events &events, const std::function<void(TScanParams &)> &tune = {})
    {
        defaultParams(s_params, 0, &events);
        s_params.FreeOnly = 0;
        // The changes have to come after the defaults and before DriveInitialize receives the
        // parameters.
        if (tune)
            tune(s_params);
        DriveInitialize(&s_params);
        finish(DriveSearchSignatures());
        return events.found;
    }

private slots:
    void initTestCase()
    {
        Library_Initialize(nullptr);
        InstallThumbnailDecoder();
        QString raw;
        const QJsonArray manifest = makeImage(m_dir.path(), "raw", 10, 1, false, &raw);
        QVERIFY(!manifest.isEmpty());
        const QByteArray rawBytes = readFile(raw);
        // An extension absent from this map gets 0 from value() below, and its file is then
        // expected not to be found.
        static const QMap<QString, int> sigs{
            {"jpg", SIG_JPEG}, {"png", SIG_PNG}, {"bmp", SIG_BMP}, {"gif", SIG_GIF},  {"wav", SIG_WAV},
            {"pdf", SIG_PDF},  {"zip", SIG_ZIP}, {"gz", SIG_GZIP}, {"bz2", SIG_BZIP}, {"tar", SIG_TAR}};
        for (const QJsonValue &v : manifest) {
            const QJsonObject e = v.toObject();
            const qint64 off = e["offset"].toInteger();
            // The expected bytes are cut from the image itself, so they are exactly what the
            // engine will read at that offset.
            m_planted.append({e["ext"].toString(), off, rawBytes.mid(off, e["size"].toInt()),
                              sigs.value(e["ext"].toString())});
        }
        // More formats, made here by real tools or written by their structure.
        const QString txt = m_dir.path() + "/t.txt";
        QFile t(txt);
        t.open(QIODevice::WriteOnly);
        // Base64 turns the 5000 bytes into 6668 characters of plain text as input for the
        // archivers.
        t.write(noise(5000, 7).toBase64());
        t.close();
        QList<Planted> extra;
        extra.append({"7z", 0,
                      runTool("7z", {"a", "-bd", m_dir.path() + "/a.7z", txt}, m_dir.path() + "/a.7z"),
                      SIG_7Z});
        // Taken from the machine that runs the test, so its size can differ between systems.
        extra.append({"elf", 0, readFile("/usr/bin/true"), SIG_ELF});
        const QByteArray mdat = atom("mdat", noise(3000, 3));
        extra.append(
            {"mp4", 0,
             atom("ftyp", "isom\0\0\2\0isomiso2") + atom("moov", atom("mvhd", QByteArray(100, '\1'))) + mdat,
             SIG_MP4});
        // Here moov comes after mdat, the reverse of the mp4 sample, so the two files end with
        // different atoms.
        extra.append({"mov", 0,
                      atom("ftyp", QByteArray("qt  \0\0\0\0qt  ", 12)) + mdat
                          + atom("moov", atom("mvhd", QByteArray(100, '\2'))),
                      SIG_MOV});
        const QString d = m_dir.path();
        extra.append(
            {"ogg", 0,
             runTool("sox", {"-n", "-r", "8000", "-c", "1", d + "/a.ogg", "synth", "0.5", "sine", "440"},
                     d + "/a.ogg"),
             SIG_OGG});
        extra.append({"aiff", 0,
                      runTool("sox", {"-n", "-r", "8000", d + "/a.aiff", "synth", "0.3", "sine", "300"},
                              d + "/a.aiff"),
                      SIG_AIF});
        extra.append(
            {"au", 0,
             runTool("sox", {"-n", "-r", "8000", d + "/a.au", "synth", "0.3", "sine", "200"}, d + "/a.au"),
             SIG_AU});
        extra.append({"tiff", 0,
                      runTool("convert", {"-size", "40x30", "plasma:", d + "/a.tif"}, d + "/a.tif"),
                      SIG_TIFF});
        extra.append({"psd", 0, runTool("convert", {"-size", "40x30", "plasma:", d + "/a.psd"}, d + "/a.psd"),
                      SIG_PSD});
        extra.append({"ico", 0, runTool("convert", {"-size", "32x32", "plasma:", d + "/a.ico"}, d + "/a.ico"),
                      SIG_ICO});
        // The length is given because the text contains zero bytes: 14 for the header chunk, 8 for
        // the track header and 4 for the end-of-track event.
        extra.append(
            {"midi", 0, QByteArray("MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0\4\0\xFF\x2F\0", 26), SIG_MIDI});
        extra.append({"doc", 0, compoundDocument("WordDocument", 9, 11), SIG_DOC});
        extra.append({"xls", 0, compoundDocument("Workbook", 12, 12), SIG_XLS});
        // The groups are nested and the text has escaped braces. The line break after the last
        // brace belongs to the expected size.
        QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Hello \\{braces\\} {\\b bold} world}\r\n";
        extra.append({"rtf", 0, rtf, SIG_RTF});
        // Hex digits keep the filler free of angle brackets, so it cannot form a tag by chance.
        // The final newline counts towards the size.
        QByteArray html = "<!DOCTYPE html>\n<html><body><p>" + noise(900, 4).toHex() + "</p></body></html>\n";
        extra.append({"html", 0, html, SIG_HTML});
        const QString wav = d + "/s.wav";
        runTool("sox", {"-n", "-r", "22050", "-c", "1", wav, "synth", "0.6", "sine", "440"}, wav);
        const QByteArray mp3 = runTool("lame", {"--quiet", "-b", "32", wav, d + "/a.mp3"}, d + "/a.mp3");
        extra.append({"mp3", 0, mp3, SIG_MP3});
        // The file begins with its ID3 tag, so the hit must start at the tag and its size must
        // include it.
        extra.append(
            {"mp3 with a tag", 0,
             runTool("lame", {"--quiet", "-b", "48", "--id3v2-only", "--tt", "Title", wav, d + "/t.mp3"},
                     d + "/t.mp3"),
             SIG_MP3});
        extra.append(
            {"cab", 0, runTool("gcab", {"-c", "-z", d + "/a.cab", txt, wav}, d + "/a.cab"), SIG_CAB});
        for (int version : {4, 5}) {
            const QByteArray rar = rarArchive(version, "notes.txt", noise(3000, 21).toBase64());
            const QString path = d + "/a" + QString::number(version) + ".rar";
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly) && out.write(rar) == rar.size());
            // Closing flushes the data, so 7z reads the complete archive.
            out.close();
            QProcess check;
            check.start("7z", {"t", path});
            QVERIFY(check.waitForFinished(30000) && check.exitCode() == 0); // a real archiver accepts it
            extra.append({"rar " + QString::number(version), 0, rar, SIG_RAR});
        }
        extra.append({"pe", 0, peExecutable(false), SIG_EXE_PE});
        extra.append({"pe with a certificate", 0, peExecutable(true), SIG_EXE_PE});
        extra.append({"asf audio", 0, asfFile(false), SIG_WMA});
        extra.append({"asf video", 0, asfFile(true), SIG_WM});
        extra.append({"real media", 0, realMedia(), SIG_RM});
        extra.append({"mpeg-1 program stream", 0, mpegProgramStream(1, 3), SIG_MPEG});
        extra.append({"mpeg-2 program stream", 0, mpegProgramStream(2, 4), SIG_MPEG});
        // Damaged files: their structure does not end where it should.
        extra.append({"rar without its end", 0, rarArchive(4, "a.txt", noise(900, 22)).chopped(7), 0});
        // At 22050 Hz and 32 kbit/s a frame takes 72 * 32000 / 22050, about 104 bytes, so 330
        // bytes hold three whole frames and part of a fourth.
        extra.append({"mp3 of three frames", 0, mp3.left(330), 0});
        // Byte 4 of the first pack changes from 0x44 to 0x04, which clears the leading bits that
        // mark an MPEG-2 pack.
        extra.append({"mpeg with a broken pack header", 0, mpegProgramStream(2, 3).replace(4, 1, "\x04"), 0});
        // The added text is 33 bytes long. The file must still be found, with a size that leaves
        // the text out.
        extra.append({"real media followed by text", 0, realMedia() + "TEXT and more text after the file",
                      SIG_RM, 33});
        // These references point into m_planted and stay valid because nothing is appended to it
        // before the loop below. The manifest must contain a png, a jpg and a zip, since the
        // search results are used unchecked.
        const Planted &png = *std::find_if(m_planted.begin(), m_planted.end(),
                                           [](const Planted &p) { return p.name == "png"; });
        const Planted &jpg = *std::find_if(m_planted.begin(), m_planted.end(),
                                           [](const Planted &p) { return p.name == "jpg"; });
        const Planted &zip = *std::find_if(m_planted.begin(), m_planted.end(),
                                           [](const Planted &p) { return p.name == "zip"; });
        extra.append({"png cut short", 0, png.data.left(png.data.size() / 2), 0});
        extra.append({"jpeg without its end", 0, jpg.data.left(jpg.data.size() - 600) + noise(4000, 9), 0});
        // The end record of a zip without a comment takes 22 bytes, so cutting 30 removes it and
        // the last bytes of the directory.
        extra.append({"zip without its directory", 0, zip.data.left(zip.data.size() - 30), 0});
        extra.append(
            {"pdf without its end", 0, QByteArray("%PDF-1.4\n1 0 obj\n<< >>\nendobj\n") + noise(2000, 5), 0});
        // The size field reads 0x7FFFFFFF, about 2 GiB, far more than the bytes that follow.
        extra.append({"bitmap with a wrong size", 0,
                      QByteArray("BM\xff\xff\xff\x7f\0\0\0\0\x36\0\0\0\x28\0\0\0", 18) + noise(400, 6), 0});

        QByteArray image = rawBytes;
        // Works on a copy, because the offset is known just when the sample's turn comes.
        for (Planted p : extra) {
            image += noise(512 * 3, quint32(image.size()));
            // Samples must start on a 512-byte boundary. A size of 1300 gets 236 zeros and becomes
            // 1536; the outer remainder gives 0 when the size already fits.
            image.append(QByteArray((512 - image.size() % 512) % 512, '\0'));
            p.offset = image.size();
            image += p.data;
            m_planted.append(p);
        }
        // Leaves at least 8192 zeros after the last sample and makes the image a whole number of
        // sectors.
        image.append(QByteArray(8192 + (512 - image.size() % 512) % 512, '\0'));
        m_image = m_dir.path() + "/carve.img";
        QFile f(m_image);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(image) == image.size());
        f.close();
        QCOMPARE(useImage(m_image), 1);
        // Confirms that no file system was recognised, so the samples can be found by their
        // content alone.
        QCOMPARE(QString(DriveGetInformation(0)->FileSystem), QString("RAW"));
    }

    void findsEachFormatWithItsSize_data()
    {
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("signature");
        // The offset in the row name keeps rows apart when samples share a name. Trailing bytes
        // are taken off the expected size.
        for (const Planted &p : m_planted)
            QTest::newRow(qPrintable(p.name + "@" + QString::number(p.offset)))
                << p.offset << qint64(p.data.size() - p.trailing) << p.signature;
    }
    void findsEachFormatWithItsSize()
    {
        QFETCH(qint64, offset);
        QFETCH(qint64, size);
        QFETCH(int, signature);
        Events events;
        const auto hits = search(events);
        const auto it = std::find_if(hits.begin(), hits.end(),
                                     [&](const TFoundFileRecord &h) { return h.Offset == offset; });
        // Looks at this exact offset alone; a hit elsewhere inside a damaged sample is caught by
        // noHitsOutsideThePlantedFiles.
        if (signature == 0) {
            QVERIFY2(it == hits.end(), "a damaged file was reported");
            return;
        }
        QVERIFY2(it != hits.end(), "not found");
        QCOMPARE(int(it->SignatureId), signature);
        QCOMPARE(it->Size, size);
        QCOMPARE(it->Id, qint64(0));
        // Clusters are 512 bytes on this image, so offset 1536 is cluster 3.
        QCOMPARE(it->Cluster, offset / 512);
        QVERIFY(it->Name == nullptr);
    }

    void noHitsOutsideThePlantedFiles()
    {
        Events events;
        const auto hits = search(events);
        // A hit on a damaged sample fails as well, because its signature is 0. So does a hit
        // inside an intact sample, since just the start offsets are accepted.
        for (const TFoundFileRecord &h : hits)
            QVERIFY2(std::any_of(m_planted.begin(), m_planted.end(),
                                 [&](const Planted &p) { return p.signature && p.offset == h.Offset; }),
                     qPrintable(QString("stray hit at %1 (signature %2)").arg(h.Offset).arg(h.SignatureId)));
        QVERIFY(events.sectorProgress > 0);
        QCOMPARE(s_params.CurrentCluster, s_params.TotalClusters);
    }

    void selectionFlagsLimitTheSearch()
    {
        Events events;
        const auto hits = search(events, [](TScanParams &p) {
            std::memset(p.Selection, 0, sizeof p.Selection);
            p.Selection[SIG_PNG] = 1;
        });
        // One hit is right because the image has a single intact png; the one cut short must not
        // add a second.
        QCOMPARE(int(hits.size()), 1);
        QCOMPARE(int(hits[0].SignatureId), int(SIG_PNG));
    }

    void runFlagStopsPromptly()
    {
        // 1 GiB that reads as zeros costs nothing on disk.
        const QString big = m_dir.path() + "/big.img";
        QFile f(big);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(qint64(1) << 30));
        f.close();
        QCOMPARE(useImage(big), 1);
        Events events;
        events.stopOnProgress = &s_params;
        QElapsedTimer timer;
        timer.start();
        search(events, [](TScanParams &p) { p.ThreadCount = 1; });
        // The search must end within the first quarter of the image, and in under three seconds by
        // the check below.
        QVERIFY(s_params.CurrentCluster < s_params.TotalClusters / 4);
        QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
        // The tests that follow search the planted image, so it has to be selected again.
        QCOMPARE(useImage(m_image), 1);
    }

    // Failing reads are retried, reported with their code, retries and position, and the
    // search goes on past them.
    void readErrorsAreReportedAndSkipped()
    {
        Events events;
        defaultParams(s_params, 0, &events);
        s_params.FreeOnly = 0;
        s_params.RetryCount = 2;
        s_params.RetryPauseMs = 1;
        s_params.ReadBufferBytes = 64 * 1024;
        // Does not go through search(), because the read errors have to be switched on between
        // this call and the start of the search.
        QVERIFY(DriveInitialize(&s_params) >= 0);
        const qint64 badFrom = 128 * 1024, badTo = 192 * 1024;
        engine::simulateReadErrors(badFrom, badTo);
        QVERIFY(finish(DriveSearchSignatures()));
        // Switched off before the checks below: a failing check leaves the function, and later
        // tests would then read with the errors still active.
        engine::simulateReadErrors(-1, -1);
        QVERIFY(!events.readErrors.empty());
        for (const TReadErrorInfo &e : events.readErrors) {
            QCOMPARE(e.ErrorCode, EIO);
            QCOMPARE(e.RetryCount, 2);
            // A failing read can start up to one 64 KiB buffer before the bad range, so positions
            // from 64 KiB up to 192 KiB are accepted.
            QVERIFY(e.Position >= badFrom - 64 * 1024 && e.Position < badTo);
        }
        // Samples that touch this widened range may be lost and are not checked; those wholly
        // before 64 KiB or starting at 192 KiB or later must be found.
        for (const Planted &p : m_planted)
            if (p.signature && (p.offset + p.data.size() <= badFrom - 64 * 1024 || p.offset >= badTo))
                QVERIFY2(std::any_of(events.found.begin(), events.found.end(),
                                     [&](const TFoundFileRecord &h) { return h.Offset == p.offset; }),
                         qPrintable(p.name + " away from the damage is missing"));
        QCOMPARE(s_params.CurrentCluster, s_params.TotalClusters);
    }

    void recoversHitBytesWithProgress()
    {
        Events events;
        const auto hits = search(events);
        int checked = 0;
        for (const TFoundFileRecord &h : hits) {
            const auto p = std::find_if(m_planted.begin(), m_planted.end(),
                                        [&](const Planted &x) { return x.offset == h.Offset; });
            QVERIFY(p != m_planted.end());
            Events progress;
            QCOMPARE(recover(h, m_dir.path() + "/hit.bin", &progress), p->data.chopped(p->trailing));
            QVERIFY(!progress.progress.empty());
            QCOMPARE(progress.progress.back(), 100);
            // Equal neighbours pass, so a percentage may repeat but must not go back.
            QVERIFY(std::is_sorted(progress.progress.begin(), progress.progress.end()));
            ++checked;
        }
        // Guards against a search with few or no hits, for which the loop would prove little.
        QVERIFY(checked >= 10);
        // Unknown size: nothing to write, and the failure is told.
        TFoundFileRecord unknown = hits.front();
        unknown.Size = -1;
        Events log;
        QCOMPARE(recover(unknown, m_dir.path() + "/unknown.bin", &log), QByteArray());
        QVERIFY(!log.log.isEmpty());
        QVERIFY(QByteArray(GetLastErrorString()).contains("size"));
    }

    void thumbnails_data()
    {
        QTest::addColumn<int>("signature");
        QTest::addColumn<bool>("picture");
        QTest::newRow("jpeg") << int(SIG_JPEG) << true;
        QTest::newRow("png") << int(SIG_PNG) << true;
        QTest::newRow("bmp") << int(SIG_BMP) << true;
        QTest::newRow("gif") << int(SIG_GIF) << true;
        QTest::newRow("zip is no picture") << int(SIG_ZIP) << false;
    }
    void thumbnails()
    {
        QFETCH(int, signature);
        QFETCH(bool, picture);
        Events events;
        const auto hits = search(events);
        const auto h = std::find_if(hits.begin(), hits.end(),
                                    [&](const TFoundFileRecord &r) { return r.SignatureId == signature; });
        QVERIFY(h != hits.end());
        TEngineBitmap *bmp = FileGetThumbnail(&*h);
        // For the zip row the expected result is null.
        QCOMPARE(bmp != nullptr, picture);
        if (bmp) {
            QVERIFY(bmp->Width > 0 && bmp->Height > 0 && bmp->Width <= 96 && bmp->Height <= 96);
            // With the check above, this asks for a picture that fits a 96-pixel square and
            // touches it on at least one axis. A 40 by 30 picture scaled in proportion would be 96
            // by 72.
            QVERIFY(bmp->Width == 96 || bmp->Height == 96);
            // Four bytes per pixel are the minimum; a line may be longer through padding.
            QVERIFY(bmp->BytesPerLine >= bmp->Width * 4 && bmp->Pixels);
        }
        BitmapFree(bmp);
    }

    // The viewer gets a private copy of the file; the desktop's opener is replaced by a script
    // that records what it was asked to open (this machine has no desktop).
    void viewerOpensAPrivateCopy()
    {
        const QString bin = m_dir.path() + "/bin";
        QDir().mkpath(bin);
        const QString log = m_dir.path() + "/opened.txt";
        QFile script(bin + "/xdg-open");
        QVERIFY(script.open(QIODevice::WriteOnly));
        // printf writes the argument without a newline, so the log content can be used directly as
        // a path.
        script.write(("#!/bin/sh\nprintf '%s' \"$1\" > '" + log + "'\n").toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray oldPath = qgetenv("PATH");
        // The script's folder comes first, so it is found before an installed opener of the same
        // name.
        qputenv("PATH", bin.toUtf8() + ":" + oldPath);
        Events events;
        const auto hits = search(events);
        const auto png = std::find_if(hits.begin(), hits.end(),
                                      [](const TFoundFileRecord &r) { return r.SignatureId == SIG_PNG; });
        QVERIFY(png != hits.end());
        QCOMPARE(FileOpenViewer(&*png, 1), 1);
        // The script runs in its own process, and the shell creates the log before printf fills
        // it. Hence two waits: one for the file and one for its content.
        QTRY_VERIFY(QFile::exists(log));
        QTRY_VERIFY(!readFile(log).isEmpty());
        const QString opened = QString::fromUtf8(readFile(log));
        // Restored before the checks below, so that a failure there does not leave the changed
        // PATH to later tests.
        qputenv("PATH", oldPath);
        QVERIFY(opened.endsWith(".png"));
        const auto planted = std::find_if(m_planted.begin(), m_planted.end(),
                                          [&](const Planted &p) { return p.offset == png->Offset; });
        QCOMPARE(readFile(opened), planted->data);
        // The folder that holds the copy must not be readable by the group or by others.
        QCOMPARE(QFileInfo(QFileInfo(opened).path()).permissions() & (QFile::ReadOther | QFile::ReadGroup),
                 QFile::Permissions());
        // Has to come last, because the checks above still read the copy and its folder.
        QDir(QFileInfo(opened).path()).removeRecursively();
    }

    void cleanupTestCase() { Library_Finalize(); }
};

// Runs without a GUI application object, so no display is needed.
QTEST_GUILESS_MAIN(EngineCarving)
#include "tst_EngineCarving.moc"
