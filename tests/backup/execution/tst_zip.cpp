// The built-in ZIP compressor, checked with the system's unzip and 7z.

#include "backup/execution/TaskThreadCompressZip.h"

#include "tst_launcher_host.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// Builds archives with TZipCompressor and judges them from outside, through the output and exit
// codes of unzip and 7z, and through what the compressor reported to its TTestHost. initTestCase
// writes the source files once, and the tests after it only read them. A test makes its own host,
// puts its archive in that host's temporary folder and then compares names, contents, log lines or
// progress. The helpers at the top run the tools and read or write whole files.
QByteArray Run(const QString &program, const QStringList &args, int *exitCode = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    p.waitForFinished(30000);
    // exitCode() means nothing after a crash, so a crash is reported as -1.
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAll();
}

// Returns void because QVERIFY leaves the function with a bare return. A failed open is recorded
// as a test failure but ends only this helper, not its caller.
void Write(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

QByteArray Read(const QString &path)
{
    QFile f(path);
    // The marker keeps a file that could not be opened apart from one that is empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QStringList Names(const QString &archive)
{
    // -Z1 prints one bare entry name per line. The names are sorted afterwards, so callers must
    // sort what they expect too, and the order inside the archive is not checked.
    QStringList names = QString::fromUtf8(Run("unzip", {"-Z1", archive})).split(u'\n', Qt::SkipEmptyParts);
    names.sort();
    return names;
}

} // namespace

class TestZip : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void storedPaths_data();
    void storedPaths();
    void passwordUsesAes_data();
    void passwordUsesAes();
    void levels_data();
    void levels();
    void commentAndProgress();
    void stopLeavesNoArchive();
    void unreadableFileIsLeftOut();
    void failureNamesTheArchive();

private:
    QTemporaryDir m_dir;
    QString m_src1, m_src2;
    QByteArray m_big;
};

void TestZip::initTestCase()
{
    // Both folders end in a slash, because storedPaths cuts off exactly this many characters to
    // get a relative name. The space here and the leading dash in the next one would upset
    // careless argument handling.
    m_src1 = m_dir.path() + "/src one/";
    m_src2 = m_dir.path() + "/-src2/";
    m_big.resize(200000);
    // bounded(8) gives 0 to 7, so the string's closing null is never picked. Eight equally likely
    // letters carry 3 bits a byte, so 200000 bytes can shrink to about 75000, which the size check
    // in levels() relies on.
    for (int i = 0; i < m_big.size(); ++i)
        m_big[i] = char("abcdefgh"[QRandomGenerator::global()->bounded(8)]);
    Write(m_src1 + "a.txt", "alpha");
    Write(m_src1 + "sub/big.txt", m_big);
    Write(m_src1 + "sub/é $(x) \"q\".txt", "odd");
    Write(m_src2 + "a.txt", "second alpha");
    Write(m_src2 + "-dash.txt", "dash");
    QDir().mkpath(m_src1 + "empty");
}

void TestZip::storedPaths_data()
{
    QTest::addColumn<bool>("fromRoot");
    QTest::addColumn<bool>("perFile");
    QTest::newRow("each entry relative to its own source folder") << false << false;
    QTest::newRow("full path without the root") << true << false;
    QTest::newRow("per-file archive holds the bare name") << false << true;
}

void TestZip::storedPaths()
{
    QFETCH(bool, fromRoot);
    QFETCH(bool, perFile);
    TTestHost host;
    TCompressSettings s;
    s.KeepStructureFromRoot = fromRoot;
    s.SourceFolders = {m_src1, m_src2};
    TZipCompressor zip(host, s);
    const QString archive = host.TempFolder() + "out.zip";
    // Both source folders hold an a.txt, which makes two relative names collide. The position of
    // the second one, index 4, is used below, so keep the order when adding files.
    const QStringList files{m_src1 + "a.txt",  m_src1 + "sub/big.txt", m_src1 + "sub/é $(x) \"q\".txt",
                            m_src1 + "empty/", m_src2 + "a.txt",       m_src2 + "-dash.txt"};
    QStringList expected;
    if (perFile) {
        QVERIFY(zip.CompressFile(m_src1 + "sub/big.txt", archive));
        // The sub/ part is dropped as well, although m_src1 is set as a source folder.
        expected = {"big.txt"};
    } else {
        QVERIFY(zip.CompressList(files, archive));
        for (const QString &f : files)
            expected.append(fromRoot ? f.mid(1)
                                     : f.mid(f.startsWith(m_src1) ? m_src1.size() : m_src2.size()));
        if (!fromRoot) // the second "a.txt" keeps its full path rather than replace the first
            expected.replace(4, (m_src2 + "a.txt").mid(1));
    }
    // Sorting has to wait until the replacement at index 4 is done, since it moves the entries.
    expected.sort();
    QCOMPARE(Names(archive), expected);

    const QString out = host.TempFolder() + "x/";
    int code = -1;
    Run("unzip", {"-q", archive, "-d", out}, &code);
    QCOMPARE(code, 0);
    QCOMPARE(Read(out + expected.filter("big.txt").constFirst()), m_big);
    if (!perFile) {
        QCOMPARE(Read(out + expected.filter("é").constFirst()), QByteArray("odd"));
        QCOMPARE(Read(out + expected.filter("-dash").constFirst()), QByteArray("dash"));
        QVERIFY(QFileInfo(out + expected.filter("empty").constFirst()).isDir());
    }
    // The list has six entries but the message counts 5, because the empty folder is not a file.
    QCOMPARE(host.Texts(lkFile).constLast(),
             QString("Compression done %1: %2 file(s) added/updated.").arg(archive).arg(perFile ? 1 : 5));
}

void TestZip::passwordUsesAes_data()
{
    QTest::addColumn<QString>("password");
    QTest::newRow("password") << "pa ss\"wörd";
    QTest::newRow("no password") << "";
}

void TestZip::passwordUsesAes()
{
    QFETCH(QString, password);
    TTestHost host;
    TCompressSettings s;
    s.CompressPassword = password;
    s.SourceFolders = {m_src1};
    TZipCompressor zip(host, s);
    const QString archive = host.TempFolder() + "p.zip";
    QVERIFY(zip.CompressList({m_src1 + "a.txt", m_src1 + "sub/big.txt"}, archive));
    // The listing is asked for with a wrong password on purpose: ZIP encryption covers the file
    // data, not the names and methods shown here.
    const QString listing = QString::fromUtf8(Run("7z", {"l", "-slt", "-p" + password + "x", archive}));
    int right = -1, wrong = -1;
    Run("7z", {"t", "-p" + password, archive}, &right);
    Run("7z", {"t", "-p" + password + "x", archive}, &wrong);
    QCOMPARE(right, 0);
    if (password.isEmpty()) {
        QCOMPARE(listing.count("Encrypted = -"), 2);
        // Nothing is encrypted, so a password that was not needed does no harm and the test of the
        // archive still succeeds.
        QCOMPARE(wrong, 0);
    } else {
        QCOMPARE(listing.count("Encrypted = +"), 2);
        QCOMPARE(listing.count("AES-256"), 2); // never the broken traditional ZIP cipher
        QVERIFY(wrong != 0);
    }
}

void TestZip::levels_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("method");
    QTest::newRow("0 stores") << 0 << "Method = Store";
    QTest::newRow("1 deflates") << 1 << "Method = Deflate";
    QTest::newRow("9 deflates") << 9 << "Method = Deflate";
}

void TestZip::levels()
{
    QFETCH(int, level);
    QFETCH(QString, method);
    TTestHost host;
    TCompressSettings s;
    s.CompressLevel = level;
    TZipCompressor zip(host, s);
    const QString archive = host.TempFolder() + "l.zip";
    QVERIFY(zip.CompressFile(m_src1 + "sub/big.txt", archive));
    QVERIFY(QString::fromUtf8(Run("7z", {"l", "-slt", archive})).contains(method));
    const qint64 size = QFileInfo(archive).size();
    // Stored data keeps its 200000 bytes and gains headers, so the archive must be larger than the
    // input. Deflate has to get below 100000, which leaves room above the roughly 75000 possible
    // for these letters.
    QVERIFY(level == 0 ? size > m_big.size() : size < m_big.size() / 2);
}

void TestZip::commentAndProgress()
{
    TTestHost host;
    TZipCompressor zip(host, {});
    const QString archive = host.TempFolder() + "c.zip";
    QVERIFY(zip.CompressFile(m_src1 + "a.txt", archive));
    QVERIFY(Run("unzip", {"-z", archive}).contains("Created with Brackenhold https://"));
    QCOMPARE(host.progressCaption, QStringLiteral("Compressing"));
    QCOMPARE(host.progressTotal, uint64_t(100));
    QVERIFY(!host.progressDone.isEmpty());
    // Progress is counted up to a total of 100, and the last report has to reach it even for a
    // single small file.
    QCOMPARE(host.progressDone.constLast(), uint64_t(100));
    QVERIFY(host.Texts(lkFile).contains("Creating archive file \"" + archive + "\"..."));
}

void TestZip::stopLeavesNoArchive()
{
    TTestHost host;
    // The stop is raised from inside the log call, so it arrives once compression is under way and
    // not before CompressList begins.
    host.onLog = [&host](TLogKind kind, const QString &text) {
        if (kind == lkFile && text.startsWith("Compressing"))
            host.stop = true;
    };
    TZipCompressor zip(host, {});
    const QString archive = host.TempFolder() + "s.zip";
    QVERIFY(!zip.CompressList({m_src1 + "a.txt", m_src1 + "sub/big.txt"}, archive));
    QVERIFY(!QFile::exists(archive));
    // Looks at the whole folder, so a partly written file left under another name would fail the
    // test too.
    QCOMPARE(QDir(host.TempFolder()).entryList(QDir::Files), QStringList());
}

void TestZip::unreadableFileIsLeftOut()
{
    // A file that vanished since the scan (or, for other users than root, one without read
    // permission) is left out with a warning; the rest of the archive is kept.
    TTestHost host;
    QString unreadable = host.TempFolder() + "vanished.txt";
    // Root can read a file whatever its permission bits say, so for root the path stays one that
    // was never created.
    if (::geteuid() != 0) {
        unreadable = host.TempFolder() + "locked.txt";
        Write(unreadable, "secret");
        QFile::setPermissions(unreadable, QFileDevice::Permissions());
    }
    TZipCompressor zip(host, {});
    const QString archive = host.TempFolder() + "u.zip";
    QVERIFY(zip.CompressList({unreadable, m_src1 + "a.txt"}, archive));
    // No source folder is set here, so the entry keeps its full path without the leading slash.
    QCOMPARE(Names(archive), QStringList{QString(m_src1 + "a.txt").mid(1)});
    QCOMPARE(host.Texts(lkWarning).size(), 1);
}

void TestZip::failureNamesTheArchive()
{
    TTestHost host;
    TZipCompressor zip(host, {});
    QVERIFY(!zip.CompressFile(m_src1 + "a.txt", host.TempFolder() + "no/such/dir/f.zip"));
    // The message carries only the file name, not the path, and must be the single error logged.
    QCOMPARE(host.Texts(lkError), QStringList{"Compression failed (f.zip)!"});
}

QTEST_GUILESS_MAIN(TestZip)
#include "tst_zip.moc"
