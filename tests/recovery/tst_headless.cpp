// The headless command end to end: small FAT images built here (mkfs.vfat, mtools), both scans
// and the recovery through `thimbleshorepro --headless`, its exit codes and its log.
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

struct Run
{
    // Stays -1 when the program timed out or crashed, which keeps those cases apart from its own
    // exit codes.
    int status = -1;
    QString out;
    QString err;
};

// Builds contents of a known size: "hello world\n" has 12 bytes, so 300 copies give the 3600 bytes
// that the listing test expects.
QByteArray repeat(const char *line, int n)
{
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b += line;
    return b;
}

// A small valid PNG (one 8x8 grey picture), built by the system's Python.
QByteArray makePng()
{
    QProcess p;
    // The picture is 8 rows of 9 bytes: a filter byte 0 and eight grey values, so row 1 holds 8 to
    // 15. The chunk checksums are computed, so a decoder can accept the file.
    p.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral(
             "import sys,zlib,struct\n"
             "def ch(t,d): return struct.pack('>I',len(d))+t+d+struct.pack('>I',zlib.crc32(t+d)&0xffffffff)\n"
             "raw=b''.join(b'\\x00'+bytes(range(i*8,i*8+8)) for i in range(8))\n"
             "sys.stdout.buffer.write(b'\\x89PNG\\r\\n\\x1a\\n'+ch(b'IHDR',struct.pack('>IIBBBBB',8,8,8,0,0,"
             "0,0))"
             "+ch(b'IDAT',zlib.compress(raw))+ch(b'IEND',b''))\n")});
    // If Python cannot be started the result is empty, which initTestCase() catches by looking for
    // the PNG signature.
    p.waitForFinished();
    return p.readAllStandardOutput();
}

} // namespace

// initTestCase() builds one image that many of the tests share. Tests that need another disk
// layout make their own, and the recovering tests write to target folders of their own, so one
// test's output does not count in another.
class TestHeadless : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_image;
    // The contents stay in memory because recovered files are recognised by their bytes; they must
    // therefore differ from one another.
    QByteArray m_hello, m_notes, m_keep, m_png;
    // 3 MiB into the 4 MiB image, far behind the few kilobytes that the copied files take at its
    // start.
    qint64 m_pngOffset = 3 * 1024 * 1024;

    // Runs a helper program and succeeds only on a normal exit with code 0 within 20 seconds.
    // Otherwise its joined output goes to the log, since the caller's QVERIFY shows just the
    // failed expression.
    bool tool(const QString &program, const QStringList &args)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        if (!p.waitForFinished(20000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            qWarning() << program << args << p.readAll();
            return false;
        }
        return true;
    }

    // A file that cannot be opened gives the same empty result as an empty file, so callers have
    // to check the size or the content.
    static QByteArray readAll(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    bool writeFile(const QString &path, const QByteArray &data)
    {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
    }

    Run run(const QStringList &args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Home, configuration and registry all point into the temporary folder, so the user's
        // stored settings cannot change the results. The runs share one registry file.
        env.insert("HOME", m_dir.path());
        env.insert("XDG_CONFIG_HOME", m_dir.filePath("config"));
        env.insert("ZELVANTO_REGISTRY", m_dir.filePath("registry.db"));
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationDirPath() + "/thimbleshorepro", args);
        Run r;
        if (!p.waitForFinished(60000)) {
            // Kills a hanging program and waits for its end before the QProcess goes out of scope.
            // The returned Run keeps status -1 and empty output.
            p.kill();
            p.waitForFinished();
            return r;
        }
        // After a crash exitCode() is not meaningful, so it is used just for a normal exit.
        r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    // Relative path -> content of every file below `folder`.
    static QMap<QString, QByteArray> filesBelow(const QString &folder)
    {
        QMap<QString, QByteArray> out;
        // A folder that does not exist yields no entries, so a run that wrote nothing gives an
        // empty map.
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            // Keys are relative to the folder, so that tests can compare "docs/" or a name prefix
            // without the temporary path.
            out.insert(QDir(folder).relativeFilePath(path), f.readAll());
        }
        return out;
    }

    // Searches by content because names are not reliable: deleting on FAT overwrites the first
    // character of the short name, and files without a directory entry get made-up names.
    // Returning every match lets the tests notice a file written twice.
    static QStringList keysOf(const QMap<QString, QByteArray> &files, const QByteArray &content)
    {
        QStringList keys;
        for (auto it = files.begin(); it != files.end(); ++it) {
            if (it.value() == content)
                keys.append(it.key());
        }
        return keys;
    }

private slots:
    void initTestCase()
    {
        for (const char *t : {"mkfs.vfat", "mcopy", "mmd", "mdel"}) {
            // mkfs.vfat often sits in /sbin, which may not be in an ordinary user's PATH. Skipping
            // here skips all the tests of this class.
            if (QStandardPaths::findExecutable(t).isEmpty() && !QFile::exists(QStringLiteral("/sbin/") + t))
                QSKIP("dosfstools and mtools are needed (scripts/setup installs them)");
        }
        QVERIFY(QFile::exists(QCoreApplication::applicationDirPath() + "/thimbleshorepro"));
        m_hello = repeat("hello world\n", 300);
        m_notes = repeat("some notes to keep\n", 200);
        m_keep = repeat("a live file\n", 100);
        m_png = makePng();
        QVERIFY(m_png.startsWith("\x89PNG"));

        // A 4 MiB FAT image: two deleted text files (one in a folder), one live file, and a PNG
        // in free space that no directory entry knows.
        m_image = m_dir.filePath("card.img");
        QFile img(m_image);
        QVERIFY(img.open(QIODevice::WriteOnly) && img.resize(4 * 1024 * 1024));
        img.close();
        const QString mkfs =
            QStandardPaths::findExecutable("mkfs.vfat").isEmpty() ? "/sbin/mkfs.vfat" : "mkfs.vfat";
        QVERIFY(tool(mkfs, {"-n", "CARD", m_image}));
        QVERIFY(writeFile(m_dir.filePath("hello.txt"), m_hello));
        QVERIFY(writeFile(m_dir.filePath("notes.txt"), m_notes));
        QVERIFY(writeFile(m_dir.filePath("keep.txt"), m_keep));
        QVERIFY(tool("mmd", {"-i", m_image, "::docs"}));
        // The copies are finished before anything is deleted. A copy made after the deletion could
        // reuse the freed clusters and destroy the data that has to be recovered.
        QVERIFY(tool("mcopy", {"-i", m_image, m_dir.filePath("hello.txt"), "::docs/hello.txt"}));
        QVERIFY(tool("mcopy", {"-i", m_image, m_dir.filePath("notes.txt"), "::notes.txt"}));
        QVERIFY(tool("mcopy", {"-i", m_image, m_dir.filePath("keep.txt"), "::keep.txt"}));
        QVERIFY(tool("mdel", {"-i", m_image, "::docs/hello.txt", "::notes.txt"}));
        // Writes straight into the image, past the file system. ReadWrite matters: WriteOnly alone
        // would truncate the image and lose the volume just made.
        QVERIFY(img.open(QIODevice::ReadWrite) && img.seek(m_pngOffset) && img.write(m_png) == m_png.size());
        img.close();
    }

    void recovers_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("helloAt"); // where the deleted file in docs/ lands; "" = absent
        QTest::addColumn<bool>("notes");
        QTest::addColumn<bool>("live");
        QTest::addColumn<bool>("carved");
        QTest::newRow("free space, keep structure")
            << QStringList{"--all-types", "--keep-structure"} << "docs/" << true << false << true;
        QTest::newRow("whole drive, flat")
            << QStringList{"--all-types", "--whole-drive"} << "" << true << true << true;
        // Without a type option the stored selection applies. It brings back none of the four
        // files, and the run still ends with status 0.
        QTest::newRow("stored selection") << QStringList{} << "-" << false << false << false;
    }

    void recovers()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, helloAt);
        QFETCH(bool, notes);
        QFETCH(bool, live);
        QFETCH(bool, carved);
        // Each row gets its own target, named after its tag with blanks replaced, such as
        // "out-whole_drive,_flat". Files left by one row would otherwise spoil the counts of the
        // next.
        const QString out = m_dir.filePath(QString("out-%1").arg(QTest::currentDataTag()).replace(' ', '_'));
        const Run r = run(QStringList{"--headless", "--image", m_image, "--target", out} + options);
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.contains("Search finished") && r.out.contains("Cluster search finished"),
                 qPrintable(r.out));
        const auto files = filesBelow(out);

        const QStringList hello = keysOf(files, m_hello);
        // "-" means the file must be absent, while an empty string means it lies directly in the
        // target folder.
        if (helloAt == "-") {
            QVERIFY(hello.isEmpty());
        } else {
            // Exactly one copy: a file that both scans come across must not be written twice.
            QCOMPARE(hello.size(), 1);
            // QFileInfo::path() gives "." for a bare file name, so a flat result compares as "./"
            // and one in the folder as "docs/".
            QCOMPARE(QFileInfo(hello.first()).path() + "/", helloAt.isEmpty() ? QString("./") : helloAt);
        }
        QCOMPARE(keysOf(files, m_notes).size(), notes ? 1 : 0);
        QCOMPARE(keysOf(files, m_keep).size(), live ? 1 : 0);
        const QStringList png = keysOf(files, m_png);
        QCOMPARE(png.size(), carved ? 1 : 0);
        if (carved) {
            // No directory entry names this picture, so the program makes up the name from a
            // prefix for its kind and an upper-case extension.
            QVERIFY2(png.first().endsWith(".PNG") && png.first().startsWith("image_"),
                     qPrintable(png.first()));
            QVERIFY(r.out.contains("File found: " + png.first()));
        }
        if (options.isEmpty())
            QVERIFY2(files.isEmpty(), qPrintable(files.keys().join(' ')));
    }

    void secondRunRenames()
    {
        const QString out = m_dir.filePath("twice");
        const QStringList args{"--headless", "--image", m_image, "--target", out, "--all-types"};
        QCOMPARE(run(args).status, 0);
        const auto first = filesBelow(out);
        // At least the two deleted texts and the picture. Without this check an empty first run
        // would pass the doubling test below, as 0 * 2 is 0.
        QVERIFY(first.size() >= 3);
        const Run again = run(args);
        QCOMPARE(again.status, 0);
        const auto second = filesBelow(out);
        QCOMPARE(second.size(), first.size() * 2);
        // Every path of the first run must still hold its old bytes; the second run's copies have
        // to be under other names.
        for (auto it = first.begin(); it != first.end(); ++it)
            QCOMPARE(second.value(it.key()), it.value()); // nothing overwritten
        QVERIFY(again.out.contains("WARNING: Auto-rename file to: "));
        QCOMPARE(keysOf(second, m_png).size(), 2);
    }

    void exitStatus_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        // "@img" and "@" are placeholders that exitStatus() replaces. The rows expect 2 for a
        // command line that is refused, 1 for a run that fails on its image or target, and 0 for
        // success.
        QTest::newRow("no target") << QStringList{"--headless", "--image", "@img"} << 2;
        QTest::newRow("no drive") << QStringList{"--headless", "--target", "@/x"} << 2;
        QTest::newRow("unknown option")
            << QStringList{"--headless", "--image", "@img", "--target", "@/x", "--fast"} << 2;
        QTest::newRow("stray argument")
            << QStringList{"--headless", "--image", "@img", "--target", "@/x", "extra"} << 2;
        QTest::newRow("without headless") << QStringList{"--image", "@img", "--target", "@/x"} << 2;
        QTest::newRow("missing image")
            << QStringList{"--headless", "--image", "@/none.img", "--target", "@/x"} << 1;
        QTest::newRow("target is a file")
            << QStringList{"--headless", "--image", "@img", "--target", "@img"} << 1;
        QTest::newRow("help") << QStringList{"--headless", "--help"} << 0;
        // "jpg" is known, but one unknown name is enough to refuse the whole list.
        QTest::newRow("unknown type")
            << QStringList{"--headless", "--image", "@img", "--target", "@/x", "--types", "jpg,nosuch"} << 2;
        QTest::newRow("types and all types") << QStringList{"--headless", "--image", "@img", "--target",
                                                            "@/x",        "--types", "jpg",  "--all-types"}
                                             << 2;
        QTest::newRow("list needs no target")
            << QStringList{"--headless", "--image", "@img", "--list", "--types", "png"} << 0;
    }

    void exitStatus()
    {
        QFETCH(QStringList, args);
        for (QString &a : args) {
            // The whole word is tested first, because the general replacement would turn "@img"
            // into the folder path followed by "img". "@/x" becomes the path "x" inside the
            // temporary folder.
            if (a == "@img")
                a = m_image;
            else
                a.replace("@", m_dir.path());
        }
        QTEST(run(args).status, "status");
    }

    // Without a type to search for nothing could be found: the run refuses and says how to
    // choose; with types it names them first and ends with the summary.
    void typesAreNamedOrRefused()
    {
        const QString out = m_dir.filePath("typed");
        const Run none = run({"--headless", "--image", m_image, "--target", out, "--types", ""});
        QCOMPARE(none.status, 2);
        QVERIFY2(none.err.contains("no file type is selected") && none.err.contains("--types"),
                 qPrintable(none.err));
        // The refusal must come before the target folder is created.
        QVERIFY(!QFileInfo::exists(out));

        const Run png = run({"--headless", "--image", m_image, "--target", out, "--types", "png"});
        QCOMPARE(png.status, 0);
        // startsWith, not contains: the types have to be named before any other output.
        QVERIFY2(png.out.startsWith("File types searched (1): PNG\n"), qPrintable(png.out));
        const auto files = filesBelow(out);
        QCOMPARE(files.size(), 1);
        QCOMPARE(keysOf(files, m_png).size(), 1);
        // The deleted texts are not of the chosen type, so the file system part finds 0. The
        // picture alone comes from the cluster search, and its size is the whole byte count.
        QVERIFY2(png.out.contains(
                     "Summary: 0 files found in the file system, 1 by the cluster search (0 more hits were "
                     "files of the first list); 1 recovered ("
                     + QString::number(m_png.size()) + " bytes), 0 skipped, 0 failed."),
                 qPrintable(png.out));
    }

    // --list prints what both scans found and writes nothing; hits of files the first list
    // holds are counted, not listed line by line.
    void listsWithoutRecovering()
    {
        const Run r = run({"--headless", "--image", m_image, "--list", "--all-types"});
        QCOMPARE(r.status, 0);
        // 3600 is 300 lines of 12 bytes. The pattern leaves the first letter of "hello" open
        // because the deletion may have cost it.
        QVERIFY2(r.out.contains(QRegularExpression("\\n +3600  TXT +deleted +/docs/.*ello.txt\\n")),
                 qPrintable(r.out));
        QVERIFY2(r.out.contains(
                     QRegularExpression("\\n +" + QString::number(m_png.size()) + "  PNG +deleted +image_")),
                 qPrintable(r.out));
        QVERIFY(!r.out.contains("already in the first list"));
        // The number of repeated hits is left open, but nothing may be recovered, since --list is
        // only to print.
        QVERIFY2(r.out.contains(
                     QRegularExpression("by the cluster search \\([0-9]+ more hits were files of the first "
                                        "list\\); 0 recovered \\(0 bytes\\)")),
                 qPrintable(r.out));
    }

    // A deleted file whose name is longer than the target's file system takes (FAT keeps 255
    // characters, here 256 bytes in UTF-8) is written under a shortened name with its extension,
    // also when a second run has to number it.
    void longNamesAreShortened()
    {
        const QString image = m_dir.filePath("long.img");
        QFile img(image);
        QVERIFY(img.open(QIODevice::WriteOnly) && img.resize(4 * 1024 * 1024));
        img.close();
        const QString mkfs =
            QStandardPaths::findExecutable("mkfs.vfat").isEmpty() ? "/sbin/mkfs.vfat" : "mkfs.vfat";
        QVERIFY(tool(mkfs, {image}));
        // 84 euro signs of 3 bytes each and ".txt" make 252 + 4 = 256 bytes, one more than a
        // 255-byte limit, yet just 88 characters for FAT.
        const QString name = QString(84, QChar(0x20AC)) + ".txt";
        const QString local = m_dir.filePath("long.txt");
        QVERIFY(writeFile(local, m_notes));
        // mtools needs a UTF-8 locale to read this name from its arguments. The variable is set
        // for the test process, so programs started later inherit it as well.
        qputenv("LC_ALL", "C.UTF-8");
        QVERIFY(tool("mcopy", {"-i", image, local, "::" + name}));
        QVERIFY(tool("mdel", {"-i", image, "::" + name}));
        const QString out = m_dir.filePath("long-out");
        for (int round = 1; round <= 2; ++round) {
            const Run r = run({"--headless", "--image", image, "--target", out, "--types", "txt"});
            QCOMPARE(r.status, 0);
            // The blank before the 0 keeps a count such as "10 failed." from matching.
            QVERIFY2(r.out.contains("recovered") && r.out.contains(" 0 failed."), qPrintable(r.out));
            const auto files = filesBelow(out);
            const QStringList got = keysOf(files, m_notes);
            // Both rounds use the same target, so the second must add a numbered copy: one match
            // after round 1, two after round 2.
            QCOMPARE(got.size(), round);
            for (const QString &f : got) {
                QVERIFY2(f.toUtf8().size() <= 255 && f.endsWith(".txt") && f.startsWith(QChar(0x20AC)),
                         qPrintable(f));
            }
        }
    }

    // Formats the cluster search knows only by their structure, chosen by name: a text and an
    // HA archive in free space that no directory entry names come back whole, and HA finds no
    // gzip file.
    void carvesTextAndArchivesByType_data()
    {
        QTest::addColumn<QString>("types");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<bool>("text");
        QTest::addColumn<bool>("archive");
        QTest::newRow("txt") << "txt"
                             << "document_" << true << false;
        QTest::newRow("ha") << "ha"
                            << "archive_" << false << true;
        // The same image is searched for another archive type, so this run must write nothing at
        // all and needs no prefix.
        QTest::newRow("gz finds no ha archive") << "gz"
                                                << "" << false << false;
    }
    void carvesTextAndArchivesByType()
    {
        QFETCH(QString, types);
        QFETCH(QString, prefix);
        QFETCH(bool, text);
        QFETCH(bool, archive);
        const QString image = m_dir.filePath("loose.img");
        const QByteArray letter = repeat("Dear reader, the archive below holds the notes.\n", 90);
        // The length is given because the literal contains a zero byte, at which a plain C string
        // would end. The same holds for the name field below, which begins with one.
        QByteArray ha("HA\1\0", 4);
        const QByteArray body = repeat("stored notes ", 60);
        // Stores a number lowest byte first on any machine: the body's 13 * 60 = 780 bytes become
        // 0C 03 00 00.
        auto le32 = [](quint32 v) {
            QByteArray b(4, '\0');
            qToLittleEndian(v, b.data());
            return b;
        };
        ha += char(0x20) + le32(body.size()) + le32(body.size()) + le32(0) + le32(0x5A000000)
              + QByteArray("\0notes\0\0", 8) + body;
        // The first row to run builds the image and later rows reuse it. That works because the
        // contents above are the same for every row, and each row writes to its own target.
        if (!QFile::exists(image)) {
            QFile img(image);
            QVERIFY(img.open(QIODevice::WriteOnly) && img.resize(4 * 1024 * 1024));
            img.close();
            const QString mkfs =
                QStandardPaths::findExecutable("mkfs.vfat").isEmpty() ? "/sbin/mkfs.vfat" : "mkfs.vfat";
            QVERIFY(tool(mkfs, {image}));
            // The text goes to 2 MiB and the archive to 3 MiB, both written behind the file
            // system's back, so no directory entry or cluster chain leads to them.
            QVERIFY(img.open(QIODevice::ReadWrite) && img.seek(2 * 1024 * 1024)
                    && img.write(letter) == letter.size());
            QVERIFY(img.seek(3 * 1024 * 1024) && img.write(ha) == ha.size());
            img.close();
        }
        const QString out = m_dir.filePath("loose-" + types);
        const Run r = run({"--headless", "--image", image, "--target", out, "--types", types});
        QCOMPARE(r.status, 0);
        const auto files = filesBelow(out);
        const QStringList gotText = keysOf(files, letter), gotArchive = keysOf(files, ha);
        QCOMPARE(gotText.size(), text ? 1 : 0);
        QCOMPARE(gotArchive.size(), archive ? 1 : 0);
        for (const QString &f : gotText + gotArchive)
            QVERIFY2(f.startsWith(prefix), qPrintable(f));
        if (!text && !archive)
            QVERIFY2(files.isEmpty(), qPrintable(files.keys().join(' ')));
    }

    // A deleted archive in two pieces: the first fills the hole another file left, the second
    // follows a live file and a file deleted since, whose clusters are free again. The archive
    // comes back whole; when its second piece has been overwritten, only its first piece is
    // written and the run says so: never a file mixed with the other file's data.
    void fragmentedDeletedFileIsJoined_data()
    {
        QTest::addColumn<bool>("overwritten");
        QTest::newRow("joined") << false;
        QTest::newRow("second piece overwritten") << true;
    }
    void fragmentedDeletedFileIsJoined()
    {
        QFETCH(bool, overwritten);
        if (QStandardPaths::findExecutable("zip").isEmpty())
            QSKIP("zip is needed (scripts/setup installs it)");
        const QString dir = m_dir.filePath(overwritten ? "pieces-lost" : "pieces");
        QVERIFY(QDir().mkpath(dir));
        // A fixed seed gives the same bytes in every run, and different seeds give different data,
        // so a foreign piece in a recovered file can be recognised.
        auto noise = [](int n, quint32 seed) {
            QByteArray b(n, '\0');
            QRandomGenerator g(seed);
            for (char &c : b)
                c = char(g.generate() & 0xFF);
            return b;
        };
        // Sizes are in whole 2 KiB clusters: a hole of 3, a live file of 2 and a later deleted one
        // of 4. Full clusters leave no slack between the pieces.
        const QByteArray hole = noise(3 * 2048, 1), live = noise(2 * 2048, 2), between = noise(4 * 2048, 3);
        QVERIFY(writeFile(dir + "/hole.bin", hole) && writeFile(dir + "/live.bin", live)
                && writeFile(dir + "/between.bin", between));
        QStringList members;
        for (int i = 0; i < 3; ++i) {
            members << dir + QString("/member%1.dat").arg(i);
            QVERIFY(writeFile(members.last(), noise(6000, quint32(10 + i))));
        }
        // Stored without compression (-0), the three members of 6000 bytes keep the archive above
        // 18000 bytes. It cannot fit into the hole of 6144 bytes and has to continue elsewhere.
        QVERIFY(tool("zip", QStringList{"-q", "-0", "-j", dir + "/pieces.zip"} + members));
        const QByteArray zip = readAll(dir + "/pieces.zip");
        QVERIFY(zip.size() > 6 * 2048);

        const QString image = dir + "/pieces.img";
        QFile img(image);
        // 16 MiB in 2 KiB clusters gives about 8000 clusters. FAT16 needs at least 4085, which a 4
        // MiB image of such clusters would not reach.
        QVERIFY(img.open(QIODevice::WriteOnly) && img.resize(16 * 1024 * 1024));
        img.close();
        const QString mkfs =
            QStandardPaths::findExecutable("mkfs.vfat").isEmpty() ? "/sbin/mkfs.vfat" : "mkfs.vfat";
        QVERIFY(tool(mkfs, {"-F", "16", "-s", "4", image})); // 2 KiB clusters
        for (const char *name : {"hole.bin", "live.bin", "between.bin"})
            QVERIFY(tool("mcopy", {"-i", image, dir + "/" + name, QString("::") + name}));
        // The order makes the fragments. The hole must be free before the archive is copied, while
        // between.bin must still occupy its clusters, so that the rest of the archive lands behind
        // it.
        QVERIFY(tool("mdel", {"-i", image, "::hole.bin"}));
        QVERIFY(tool("mcopy", {"-i", image, dir + "/pieces.zip", "::pieces.zip"}));
        // Now the clusters of between.bin are free as well. Taking the next free clusters after
        // the first piece would therefore pick up its data instead of the archive's.
        QVERIFY(tool("mdel", {"-i", image, "::between.bin", "::pieces.zip"}));
        QByteArray disk = readAll(image);
        // Finds both pieces by content: the first three clusters of the archive, then its fourth.
        // In an unbroken archive the second offset would be exactly 6144 bytes after the first,
        // and the test would prove nothing.
        const qint64 first = disk.indexOf(zip.left(3 * 2048)), second = disk.indexOf(zip.mid(3 * 2048, 2048));
        QVERIFY2(first > 0 && second > first + 3 * 2048, "the archive was not written in two pieces");
        if (overwritten) {
            QVERIFY(img.open(QIODevice::ReadWrite) && img.seek(second));
            // Replaces everything after the first 6144 bytes of the archive with other noise,
            // while its directory entry and first piece stay as they were.
            QVERIFY(img.write(noise(zip.size() - 3 * 2048, 4)) > 0);
            img.close();
        }

        const QString out = dir + "/out";
        const Run r = run({"--headless", "--image", image, "--target", out, "--all-types"});
        // The exit code is left open because all types are searched and the lost piece may count
        // as a failure. A crash or timeout gives -1 and fails here.
        QVERIFY2(r.status >= 0, qPrintable(r.err));
        const auto files = filesBelow(out);
        QCOMPARE(keysOf(files, zip).size(), overwritten ? 0 : 1);
        int pieces = 0;
        for (auto it = files.begin(); it != files.end(); ++it) {
            // Looks just at files that begin like the archive; other finds, such as hole.bin, are
            // not judged here.
            if (!it.value().startsWith(zip.left(64)))
                continue;
            // Whatever was written must be an unbroken beginning of the archive. One foreign byte
            // anywhere in the file fails this.
            QVERIFY2(zip.startsWith(it.value()), qPrintable("mixed: " + it.key()));
            QVERIFY2(!it.value().contains(between.left(512)), qPrintable("mixed: " + it.key()));
            // The comparison adds 1 for an incomplete copy and 0 for the whole archive.
            pieces += it.value() != zip;
        }
        if (overwritten) {
            QVERIFY(pieces >= 1);
            QVERIFY2((r.out + r.err).contains("could not be joined"), qPrintable(r.out + r.err));
        }
    }

    // A deleted file whose first cluster a live file took since is refused with the reason; no
    // empty or foreign file is left for it.
    void overwrittenDeletedFileLeavesNoFile()
    {
        const QString dir = m_dir.filePath("overwritten");
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(writeFile(dir + "/gone.txt", repeat("the words of a deleted letter\n", 300)));
        // 400 lines of 28 bytes are 11200 bytes, more than the 9000 of gone.txt, so the new file
        // can cover all the clusters of the deleted one.
        QVERIFY(writeFile(dir + "/new.txt", repeat("a live file written over it\n", 400)));
        const QString image = dir + "/over.img";
        QFile img(image);
        QVERIFY(img.open(QIODevice::WriteOnly) && img.resize(4 * 1024 * 1024));
        img.close();
        const QString mkfs =
            QStandardPaths::findExecutable("mkfs.vfat").isEmpty() ? "/sbin/mkfs.vfat" : "mkfs.vfat";
        QVERIFY(tool(mkfs, {image}));
        QVERIFY(tool("mcopy", {"-i", image, dir + "/gone.txt", "::gone.txt"}));
        QVERIFY(tool("mdel", {"-i", image, "::gone.txt"}));
        // Copied after the deletion, so that the freed clusters are taken again. In the other
        // order gone.txt would stay recoverable.
        QVERIFY(tool("mcopy", {"-i", image, dir + "/new.txt", "::new.txt"}));
        const Run r = run({"--headless", "--image", image, "--target", dir + "/out", "--types", "txt"});
        QVERIFY2((r.out + r.err).contains("overwritten"), qPrintable(r.out + r.err));
        const auto files = filesBelow(dir + "/out");
        for (auto it = files.begin(); it != files.end(); ++it) {
            QVERIFY2(!it.key().contains("gone"), qPrintable(it.key()));
            QVERIFY2(!it.value().isEmpty(), qPrintable("empty: " + it.key()));
        }
    }

    void terminateStopsInOrder()
    {
        // A large empty volume keeps the cluster search busy long enough to be stopped.
        const QString big = m_dir.filePath("big.img");
        QFile f(big);
        // The ll suffix makes the product 64-bit; 2048 * 1024 * 1024 is 2^31, one more than a
        // 32-bit int can hold.
        QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(2048ll * 1024 * 1024)); // sparse
        f.close();
        const QString mkfs =
            QStandardPaths::findExecutable("mkfs.vfat").isEmpty() ? "/sbin/mkfs.vfat" : "mkfs.vfat";
        QVERIFY(tool(mkfs, {big}));
        // Started directly and not through run(), which waits for the end, because this test has
        // to act while the program is still working.
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ZELVANTO_REGISTRY", m_dir.filePath("registry.db"));
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationDirPath() + "/thimbleshorepro",
                {"--headless", "--image", big, "--target", m_dir.filePath("stopped"), "--all-types",
                 "--whole-drive"});
        // Each read empties the pipe, so the pieces are collected here. The waiting macro
        // evaluates its expression again and again, and the awaited words may arrive split over
        // two reads.
        QByteArray out;
        // Generous waits: on a loaded machine the file-system walk before the search takes long.
        QTRY_VERIFY_WITH_TIMEOUT((out += p.readAllStandardOutput()).contains("Cluster search on drive"),
                                 60000);
        p.terminate();
        QVERIFY(p.waitForFinished(60000));
        out += p.readAllStandardOutput();
        // A program that SIGTERM simply killed would report a crash exit. A normal exit with code
        // 1 and the message shows that it stopped by itself.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);
        QVERIFY2(out.contains("Cluster search cancelled"), out.constData());
        QFile::remove(big);
    }

    void missingImageStillRunsTheOthers()
    {
        const QString out = m_dir.filePath("partly");
        // The missing image comes first, so the picture can be recovered only if the run goes on
        // after the error. The final status still reports the failure.
        const Run r = run({"--headless", "--image", m_dir.filePath("none.img"), "--image", m_image,
                           "--target", out, "--all-types"});
        QCOMPARE(r.status, 1);
        QVERIFY(r.out.contains("ERROR: "));
        QCOMPARE(keysOf(filesBelow(out), m_png).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestHeadless)
#include "tst_headless.moc"
