// The cluster search on an image without a file system: every format found at its offset with
// the size its structure gives, damaged files rejected, selection, stop, read errors, recovery of
// hits and thumbnails.
#include "EngineTestKit.h"
#include "recovery/engine/Engine.h"

#include <QElapsedTimer>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using namespace kit;

namespace {

struct Planted {
    QString name;
    qint64 offset;
    QByteArray data;
    int signature; // 0 = must not be reported
};

QByteArray noise(int n, quint32 seed)
{
    QByteArray b(n, '\0');
    QRandomGenerator g(seed);
    for (char &c : b)
        c = char(g.generate() & 0xFF);
    return b;
}

QByteArray atom(const char *type, const QByteArray &body)
{
    QByteArray a(4, '\0');
    qToBigEndian<quint32>(quint32(8 + body.size()), a.data());
    return a + type + body;
}

// A compound document (version 3, 512-byte sectors) with one stream of the given name.
QByteArray compoundDocument(const QString &stream, int dataSectors, quint32 seed)
{
    auto put32 = [](QByteArray &b, int at, quint32 v) { qToLittleEndian<quint32>(v, b.data() + at); };
    auto put16 = [](QByteArray &b, int at, quint16 v) { qToLittleEndian<quint16>(v, b.data() + at); };
    QByteArray h(512, '\0');
    h.replace(0, 8, QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
    put16(h, 24, 0x3E);
    put16(h, 26, 3);
    put16(h, 28, 0xFFFE);
    put16(h, 30, 9);
    put16(h, 32, 6);
    put32(h, 44, 1);          // FAT sectors
    put32(h, 48, 1);          // first directory sector
    put32(h, 56, 4096);       // mini stream cutoff
    put32(h, 60, 0xFFFFFFFE);
    put32(h, 68, 0xFFFFFFFE);
    for (int i = 0; i < 109; ++i)
        put32(h, 76 + 4 * i, i == 0 ? 0 : 0xFFFFFFFF);
    QByteArray fat(512, '\xFF');
    put32(fat, 0, 0xFFFFFFFD);
    put32(fat, 4, 0xFFFFFFFE);
    for (int i = 0; i < dataSectors; ++i)
        put32(fat, 4 * (2 + i), i + 1 < dataSectors ? quint32(3 + i) : 0xFFFFFFFE);
    QByteArray dir(512, '\0');
    auto entry = [&](int i, const QString &name, int type, quint32 child, quint32 start, quint32 size) {
        const int e = 128 * i;
        for (int k = 0; k < name.size(); ++k)
            put16(dir, e + 2 * k, name[k].unicode());
        put16(dir, e + 64, quint16(name.isEmpty() ? 0 : 2 * (name.size() + 1)));
        dir[e + 66] = char(type);
        dir[e + 67] = 1;
        put32(dir, e + 68, 0xFFFFFFFF);
        put32(dir, e + 72, 0xFFFFFFFF);
        put32(dir, e + 76, child);
        put32(dir, e + 116, start);
        put32(dir, e + 120, size);
    };
    entry(0, "Root Entry", 5, 1, 0xFFFFFFFE, 0);
    entry(1, stream, 2, 0xFFFFFFFF, 2, quint32(512 * dataSectors));
    entry(2, "", 0, 0xFFFFFFFF, 0, 0);
    entry(3, "", 0, 0xFFFFFFFF, 0, 0);
    return h + fat + dir + noise(512 * dataSectors, seed);
}

QByteArray tool(const QString &program, const QStringList &args, const QString &output)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return readFile(output);
}

} // namespace

class EngineCarving : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_image;
    QList<Planted> m_planted;
    static inline TScanParams s_params;

    std::vector<TFoundFileRecord> search(Events &events, const std::function<void(TScanParams &)> &tune = {})
    {
        defaultParams(s_params, 0, &events);
        s_params.FreeOnly = 0;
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
        QString raw;
        const QJsonArray manifest = makeImage(m_dir.path(), "raw", 10, 1, false, &raw);
        QVERIFY(!manifest.isEmpty());
        const QByteArray rawBytes = readFile(raw);
        static const QMap<QString, int> sigs{{"jpg", SIG_JPEG}, {"png", SIG_PNG}, {"bmp", SIG_BMP}, {"gif", SIG_GIF},
                                             {"wav", SIG_WAV}, {"pdf", SIG_PDF}, {"zip", SIG_ZIP}, {"gz", SIG_GZIP},
                                             {"bz2", SIG_BZIP}, {"tar", SIG_TAR}};
        for (const QJsonValue &v : manifest) {
            const QJsonObject e = v.toObject();
            const qint64 off = e["offset"].toInteger();
            m_planted.append({e["ext"].toString(), off, rawBytes.mid(off, e["size"].toInt()), sigs.value(e["ext"].toString())});
        }
        // More formats, made here by real tools or written by their structure.
        const QString txt = m_dir.path() + "/t.txt";
        QFile t(txt);
        t.open(QIODevice::WriteOnly);
        t.write(noise(5000, 7).toBase64());
        t.close();
        QList<Planted> extra;
        extra.append({"7z", 0, tool("7z", {"a", "-bd", m_dir.path() + "/a.7z", txt}, m_dir.path() + "/a.7z"), SIG_7Z});
        extra.append({"elf", 0, readFile("/usr/bin/true"), SIG_ELF});
        const QByteArray mdat = atom("mdat", noise(3000, 3));
        extra.append({"mp4", 0, atom("ftyp", "isom\0\0\2\0isomiso2") + atom("moov", atom("mvhd", QByteArray(100, '\1'))) + mdat, SIG_MP4});
        extra.append({"mov", 0, atom("ftyp", QByteArray("qt  \0\0\0\0qt  ", 12)) + mdat + atom("moov", atom("mvhd", QByteArray(100, '\2'))), SIG_MOV});
        const QString d = m_dir.path();
        extra.append({"ogg", 0, tool("sox", {"-n", "-r", "8000", "-c", "1", d + "/a.ogg", "synth", "0.5", "sine", "440"}, d + "/a.ogg"), SIG_OGG});
        extra.append({"aiff", 0, tool("sox", {"-n", "-r", "8000", d + "/a.aiff", "synth", "0.3", "sine", "300"}, d + "/a.aiff"), SIG_AIF});
        extra.append({"au", 0, tool("sox", {"-n", "-r", "8000", d + "/a.au", "synth", "0.3", "sine", "200"}, d + "/a.au"), SIG_AU});
        extra.append({"tiff", 0, tool("convert", {"-size", "40x30", "plasma:", d + "/a.tif"}, d + "/a.tif"), SIG_TIFF});
        extra.append({"psd", 0, tool("convert", {"-size", "40x30", "plasma:", d + "/a.psd"}, d + "/a.psd"), SIG_PSD});
        extra.append({"ico", 0, tool("convert", {"-size", "32x32", "plasma:", d + "/a.ico"}, d + "/a.ico"), SIG_ICO});
        extra.append({"midi", 0, QByteArray("MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0\4\0\xFF\x2F\0", 26), SIG_MIDI});
        extra.append({"doc", 0, compoundDocument("WordDocument", 9, 11), SIG_DOC});
        extra.append({"xls", 0, compoundDocument("Workbook", 12, 12), SIG_XLS});
        QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Hello \\{braces\\} {\\b bold} world}\r\n";
        extra.append({"rtf", 0, rtf, SIG_RTF});
        QByteArray html = "<!DOCTYPE html>\n<html><body><p>" + noise(900, 4).toHex() + "</p></body></html>\n";
        extra.append({"html", 0, html, SIG_HTML});
        // Damaged files: their structure does not end where it should.
        const Planted &png = *std::find_if(m_planted.begin(), m_planted.end(), [](const Planted &p) { return p.name == "png"; });
        const Planted &jpg = *std::find_if(m_planted.begin(), m_planted.end(), [](const Planted &p) { return p.name == "jpg"; });
        const Planted &zip = *std::find_if(m_planted.begin(), m_planted.end(), [](const Planted &p) { return p.name == "zip"; });
        extra.append({"png cut short", 0, png.data.left(png.data.size() / 2), 0});
        extra.append({"jpeg without its end", 0, jpg.data.left(jpg.data.size() - 600) + noise(4000, 9), 0});
        extra.append({"zip without its directory", 0, zip.data.left(zip.data.size() - 30), 0});
        extra.append({"pdf without its end", 0, QByteArray("%PDF-1.4\n1 0 obj\n<< >>\nendobj\n") + noise(2000, 5), 0});
        extra.append({"bitmap with a wrong size", 0, QByteArray("BM\xff\xff\xff\x7f\0\0\0\0\x36\0\0\0\x28\0\0\0", 18) + noise(400, 6), 0});

        QByteArray image = rawBytes;
        for (Planted p : extra) {
            image += noise(512 * 3, quint32(image.size()));
            image.append(QByteArray((512 - image.size() % 512) % 512, '\0'));
            p.offset = image.size();
            image += p.data;
            m_planted.append(p);
        }
        image.append(QByteArray(8192 + (512 - image.size() % 512) % 512, '\0'));
        m_image = m_dir.path() + "/carve.img";
        QFile f(m_image);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(image) == image.size());
        f.close();
        QCOMPARE(useImage(m_image), 1);
        QCOMPARE(QString(DriveGetInformation(0)->FileSystem), QString("RAW"));
    }

    void findsEachFormatWithItsSize_data()
    {
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("signature");
        for (const Planted &p : m_planted)
            QTest::newRow(qPrintable(p.name + "@" + QString::number(p.offset))) << p.offset << qint64(p.data.size()) << p.signature;
    }
    void findsEachFormatWithItsSize()
    {
        QFETCH(qint64, offset);
        QFETCH(qint64, size);
        QFETCH(int, signature);
        Events events;
        const auto hits = search(events);
        const auto it = std::find_if(hits.begin(), hits.end(), [&](const TFoundFileRecord &h) { return h.Offset == offset; });
        if (signature == 0) {
            QVERIFY2(it == hits.end(), "a damaged file was reported");
            return;
        }
        QVERIFY2(it != hits.end(), "not found");
        QCOMPARE(int(it->SignatureId), signature);
        QCOMPARE(it->Size, size);
        QCOMPARE(it->Id, qint64(0));
        QCOMPARE(it->Cluster, offset / 512);
        QVERIFY(it->Name == nullptr);
    }

    void noHitsOutsideThePlantedFiles()
    {
        Events events;
        const auto hits = search(events);
        for (const TFoundFileRecord &h : hits)
            QVERIFY2(std::any_of(m_planted.begin(), m_planted.end(), [&](const Planted &p) { return p.signature && p.offset == h.Offset; }),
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
        QVERIFY(s_params.CurrentCluster < s_params.TotalClusters / 4);
        QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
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
        QVERIFY(DriveInitialize(&s_params) >= 0);
        const qint64 badFrom = 128 * 1024, badTo = 192 * 1024;
        engine::simulateReadErrors(badFrom, badTo);
        QVERIFY(finish(DriveSearchSignatures()));
        engine::simulateReadErrors(-1, -1);
        QVERIFY(!events.readErrors.empty());
        for (const TReadErrorInfo &e : events.readErrors) {
            QCOMPARE(e.ErrorCode, EIO);
            QCOMPARE(e.RetryCount, 2);
            QVERIFY(e.Position >= badFrom - 64 * 1024 && e.Position < badTo);
        }
        for (const Planted &p : m_planted)
            if (p.signature && (p.offset + p.data.size() <= badFrom - 64 * 1024 || p.offset >= badTo))
                QVERIFY2(std::any_of(events.found.begin(), events.found.end(), [&](const TFoundFileRecord &h) {
                    return h.Offset == p.offset;
                }), qPrintable(p.name + " away from the damage is missing"));
        QCOMPARE(s_params.CurrentCluster, s_params.TotalClusters);
    }

    void recoversHitBytesWithProgress()
    {
        Events events;
        const auto hits = search(events);
        int checked = 0;
        for (const TFoundFileRecord &h : hits) {
            const auto p = std::find_if(m_planted.begin(), m_planted.end(), [&](const Planted &x) { return x.offset == h.Offset; });
            QVERIFY(p != m_planted.end());
            Events progress;
            QCOMPARE(recover(h, m_dir.path() + "/hit.bin", &progress), p->data);
            QVERIFY(!progress.progress.empty());
            QCOMPARE(progress.progress.back(), 100);
            QVERIFY(std::is_sorted(progress.progress.begin(), progress.progress.end()));
            ++checked;
        }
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
        const auto h = std::find_if(hits.begin(), hits.end(), [&](const TFoundFileRecord &r) { return r.SignatureId == signature; });
        QVERIFY(h != hits.end());
        TEngineBitmap *bmp = FileGetThumbnail(&*h);
        QCOMPARE(bmp != nullptr, picture);
        if (bmp) {
            QVERIFY(bmp->Width > 0 && bmp->Height > 0 && bmp->Width <= 96 && bmp->Height <= 96);
            QVERIFY(bmp->Width == 96 || bmp->Height == 96);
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
        script.write(("#!/bin/sh\nprintf '%s' \"$1\" > '" + log + "'\n").toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", bin.toUtf8() + ":" + oldPath);
        Events events;
        const auto hits = search(events);
        const auto png = std::find_if(hits.begin(), hits.end(), [](const TFoundFileRecord &r) { return r.SignatureId == SIG_PNG; });
        QVERIFY(png != hits.end());
        QCOMPARE(FileOpenViewer(&*png, 1), 1);
        QTRY_VERIFY(QFile::exists(log));
        QTRY_VERIFY(!readFile(log).isEmpty());
        const QString opened = QString::fromUtf8(readFile(log));
        qputenv("PATH", oldPath);
        QVERIFY(opened.endsWith(".png"));
        const auto planted = std::find_if(m_planted.begin(), m_planted.end(), [&](const Planted &p) { return p.offset == png->Offset; });
        QCOMPARE(readFile(opened), planted->data);
        QCOMPARE(QFileInfo(QFileInfo(opened).path()).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
        QDir(QFileInfo(opened).path()).removeRecursively();
    }

    void cleanupTestCase() { Library_Finalize(); }
};

QTEST_GUILESS_MAIN(EngineCarving)
#include "tst_EngineCarving.moc"
