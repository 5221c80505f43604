// External archivers and encryptors with the real Debian tools, and their definition lists.

#include "backup/config/Constants.h"
#include "backup/config/SafeRegistry.h"
#include "backup/execution/SettingsCompressors.h"
#include "backup/execution/SettingsEncryptors.h"
#include "backup/execution/TaskThreadCompressExternal.h"
#include "backup/execution/TaskThreadCompressZip.h"
#include "backup/execution/TaskThreadCryptExternal.h"
#include "platform/RegistryStore.h"

#include "tst_launcher_host.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// These tests run external archivers and encryptors against files with awkward names and undo the
// result with the matching tool, so a pass means the data came back byte for byte. initTestCase
// writes the source files once, and the later tests read them through m_src and m_files. A test
// looks up a command row by name or builds one by hand, hands it to a TExternalCompressor or
// TExternalEncryptor together with a TTestHost, then checks the return value, the lines the host
// recorded and the files left in its temp folder. The last tests cover the definition lists
// themselves: fallbacks, equal names, and a round trip through a registry store.
QByteArray Run(const QStringList &argv, int *exitCode = nullptr, const QString &dir = {})
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    // The arguments go to the program as a list with no shell between, so names with spaces,
    // quotes or backticks need no quoting here.
    p.start(argv.value(0), argv.mid(1));
    p.waitForFinished(30000);
    // A crash is reported as -1, which keeps it apart from the exit code 0 that callers compare
    // with.
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAllStandardOutput();
}

void Write(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // QVERIFY returns from this helper only: the test is marked as failed, but the caller carries
    // on.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

QByteArray Read(const QString &path)
{
    QFile f(path);
    // The marker keeps a file that cannot be opened distinct from an empty one, so a comparison
    // with real content fails visibly.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Every file below `dir`, relative path -> content.
QMap<QString, QByteArray> Tree(const QString &dir)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        // Cuts off the folder and one slash, so `dir` must come without a trailing slash; with
        // one, the first letter of each relative path would be lost.
        out.insert(f.mid(dir.size() + 1), Read(f));
    }
    return out;
}

// Fills just the three fields these tests vary; the others keep the defaults of TCompressSettings.
TCompressSettings Settings(const QString &type, const QString &password = {}, int level = 7)
{
    TCompressSettings s;
    s.CompressType = type;
    s.CompressPassword = password;
    s.CompressLevel = level;
    return s;
}

} // namespace

// Qt Test calls the private slots in order of declaration, and a slot ending in _data supplies the
// rows for the slot of the same name. The sources are shared by the tests, so no test may change
// them; output belongs in the temp folder of each test's own host.
class TestExternal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void builtInRows_data();
    void builtInRows();
    void sevenZipPassword();
    void archiverWithoutPasswordWarns();
    void singleFileFormatRefusesLists();
    void listFileIsUtf8AndRemoved();
    void exitCodes_data();
    void exitCodes();
    void missingArchiver();
    void definitionsAndFallbacks();
    void encryptors_data();
    void encryptors();
    void encryptionFailureLeavesNoTarget();
    void loadAndSave();

private:
    // Removed with everything in it when the test object is destroyed, the GnuPG home included.
    QTemporaryDir m_dir;
    // Ends with a slash, so names are appended directly.
    QString m_src;
    // Absolute paths of the source files, in the order they were written.
    QStringList m_files;
};

void TestExternal::initTestCase()
{
    // Child processes inherit this variable, so gpg works in a throwaway home instead of the
    // user's own keyring. It must be set before the first gpg call.
    qputenv("GNUPGHOME", QFile::encodeName(m_dir.path() + "/gnupg"));
    QDir().mkpath(m_dir.path() + "/gnupg");
    // GnuPG warns about a home folder that others can access, so only the owner gets rights.
    QFile::setPermissions(m_dir.path() + "/gnupg",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_src = m_dir.path() + "/src/";
    // Names that a shell or an option parser would misread.
    const QStringList names{"plain.txt",  "a b;$(touch PWNED) \"q\" `touch PWNED`.txt",
                            "-dash.txt",  "--help",
                            "sub/x*.txt", "sub/@at.txt",
                            "sub/é ü.txt"};
    for (const QString &n : names) {
        // The content includes the file's own name, so two files swapped by an archiver would show
        // up in the comparison.
        Write(m_src + n, ("content of " + n).toUtf8().repeated(50));
        m_files.append(m_src + n);
    }
}

// gpg can leave an agent running for the temporary home; it is stopped here, while that folder
// still exists.
void TestExternal::cleanupTestCase() { Run({"gpgconf", "--kill", "gpg-agent"}); }

// Each row pairs a built-in definition with the command that unpacks its archives. GZip, BZip and
// XZ have per-file rows only, because those formats hold a single stream.
void TestExternal::builtInRows_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<bool>("perFile");
    QTest::addColumn<QStringList>("extract"); // {A} archive, {O} output folder
    QTest::addColumn<QString>("layout");      // full: path without "/", bare: name, stream: stdout
    const QStringList x7z{"7z", "x", "-y", "-o{O}", "{A}"};
    const QStringList unzip{"unzip", "-q", "{A}", "-d", "{O}"};
    const QStringList untar{"tar", "-xf", "{A}", "-C", "{O}"};
    const QStringList unarj{"arj", "x", "-+", "-y", "{A}", "{O}/"};
    QTest::newRow("7-Zip list") << "7-Zip" << false << x7z << "full";
    QTest::newRow("7-Zip file") << "7-Zip" << true << x7z << "bare";
    QTest::newRow("ZIP list") << "ZIP" << false << unzip << "full";
    QTest::newRow("ZIP file") << "ZIP" << true << unzip << "bare";
    QTest::newRow("TAR list") << "TAR" << false << untar << "full";
    // Unlike the other per-file archives that are unpacked to a folder, the TAR one keeps the path
    // of its file, hence "full" here and "bare" for 7-Zip, ZIP and ARJ.
    QTest::newRow("TAR file") << "TAR" << true << untar << "full";
    QTest::newRow("ARJ list") << "ARJ" << false << unarj << "full";
    QTest::newRow("ARJ file") << "ARJ" << true << unarj << "bare";
    QTest::newRow("GZip file") << "GZip" << true << QStringList{"gzip", "-dc", "{A}"} << "stream";
    QTest::newRow("BZip file") << "BZip" << true << QStringList{"bzip2", "-dc", "{A}"} << "stream";
    QTest::newRow("XZ file") << "XZ" << true << QStringList{"xz", "-dc", "{A}"} << "stream";
    QTest::newRow("RAR list") << "RAR" << false << QStringList{"rar", "x", "-y", "{A}", "{O}/"} << "full";
}

void TestExternal::builtInRows()
{
    QFETCH(QString, row);
    QFETCH(bool, perFile);
    QFETCH(QStringList, extract);
    QFETCH(QString, layout);
    // The program looked up is the unpacking one, the first word of the row's command.
    if (QStandardPaths::findExecutable(extract.constFirst()).isEmpty())
        QSKIP("the archiver is not installed");
    TTestHost host;
    TExternalCompressor c(host, Settings(row, {}, 9), settings::TExternalCompressors().CommandsFor(row));
    // CommandsFor answers an unknown name with the ZIP row, so without this check a misspelt row
    // would quietly test ZIP.
    QCOMPARE(c.Commands().Name, row);
    const QString archive = host.TempFolder() + "out." + c.ArchiveExtension();
    // Per file: each hostile name must arrive as that one file, never as an option.
    const QStringList files = perFile ? QStringList{m_src + "-dash.txt"} : m_files;
    const bool ok = perFile ? c.CompressFile(files.constFirst(), archive) : c.CompressList(files, archive);
    QVERIFY2(
        ok, qPrintable(
                QStringList(host.Texts(lkConsole) + host.Texts(lkError) + host.Texts(lkWarning)).join('\n')));
    QVERIFY(host.Texts(lkInfo).constFirst().startsWith("Command executed ("));
    // The list file must be gone after the run, whether or not the row made use of one.
    QVERIFY(!QFile::exists(host.TempFolder() + "filelist.lst"));
    // One source name contains touch commands; had a shell expanded it, a file PWNED would appear
    // in the folder the command ran in.
    QVERIFY(!QFile::exists(host.TempFolder() + "PWNED") && !QFile::exists(m_src + "PWNED"));

    const QString out = host.TempFolder() + "x";
    // tar -C needs an existing folder, and Run uses the same one as working directory.
    QDir().mkpath(out);
    QStringList argv = extract;
    // Replaces inside each argument, not just whole ones, so "-o{O}" becomes "-o" plus the folder
    // in one argument.
    for (QString &a : argv)
        a.replace("{A}", archive).replace("{O}", out);
    int code = -1;
    const QByteArray stdoutText = Run(argv, &code, out);
    QCOMPARE(code, 0);
    // Stream tools write the content to standard output and leave no files, so the output itself
    // is compared.
    if (layout == "stream") {
        QCOMPARE(stdoutText, Read(files.constFirst()));
        return;
    }
    QMap<QString, QByteArray> expected;
    // "full" drops only the leading slash: /tmp/t/src/sub/@at.txt is expected as
    // tmp/t/src/sub/@at.txt, while "bare" would expect @at.txt.
    for (const QString &f : files)
        expected.insert(layout == "full" ? f.mid(1) : QFileInfo(f).fileName(), Read(f));
    // Comparing whole maps catches missing, extra and altered files alike.
    QCOMPARE(Tree(out), expected);
}

void TestExternal::sevenZipPassword()
{
    TTestHost host;
    // Contains a space and shell characters, so it works only if it reaches 7z as one unchanged
    // argument.
    const QString password = "pa ss;$(x)";
    TExternalCompressor c(host, Settings("7-Zip", password),
                          settings::ExternalCompressors().CommandsFor("7-Zip"));
    const QString archive = host.TempFolder() + "p.7z";
    QVERIFY(c.CompressList({m_src + "plain.txt"}, archive));
    int right = -1, wrong = -1;
    Run({"7z", "t", "-p" + password, archive}, &right);
    // Without this second test an archive that was never encrypted would pass as well, since 7z
    // accepts a needless password.
    Run({"7z", "t", "-pwrong", archive}, &wrong);
    QCOMPARE(right, 0);
    QVERIFY(wrong != 0);
    // The executed command is logged, so the password must be absent from the text of every
    // recorded line.
    for (const auto &line : host.lines)
        QVERIFY2(!line.second.contains(password), qPrintable(line.second));
    QVERIFY(host.Texts(lkWarning).isEmpty());
}

// A password the archiver cannot use does not stop the run: the archive is still made, and exactly
// one warning says that it is not encrypted.
void TestExternal::archiverWithoutPasswordWarns()
{
    TTestHost host;
    TExternalCompressor c(host, Settings("ZIP", "pw"), settings::ExternalCompressors().CommandsFor("ZIP"));
    const QString archive = host.TempFolder() + "w.zip";
    QVERIFY(c.CompressFile(m_src + "plain.txt", archive));
    QCOMPARE(
        host.Texts(lkWarning),
        QStringList{
            "The archiver \"ZIP\" cannot protect archives with a password: the archive is not encrypted."});
}

void TestExternal::singleFileFormatRefusesLists()
{
    TTestHost host;
    TExternalCompressor c(host, Settings("GZip"), settings::ExternalCompressors().CommandsFor("GZip"));
    // Two files are enough to make a list; the refusal must give one error and leave no archive
    // behind.
    QVERIFY(!c.CompressList(m_files.mid(0, 2), host.TempFolder() + "l.gz"));
    QCOMPARE(host.Texts(lkError).size(), 1);
    QVERIFY(!QFile::exists(host.TempFolder() + "l.gz"));
}

void TestExternal::listFileIsUtf8AndRemoved()
{
    TTestHost host;
    TExternalCompressorCommands cmds;
    cmds.Name = "Copy";
    // The list file is deleted after the run, so the command copies it while it still exists. %%L
    // is replaced by its path.
    cmds.AddFilesAndFolders = "cp -- %%L " + host.TempFolder() + "copy.lst";
    TExternalCompressor c(host, Settings("Copy"), cmds);
    // cp never creates the archive "a", yet the call succeeds: here the result follows the exit
    // code of the command.
    QVERIFY(c.CompressList({m_src + "sub/é ü.txt", m_src + "sub/"}, host.TempFolder() + "a"));
    // One path per line, each ended by a newline, and a folder keeps its trailing slash.
    QCOMPARE(Read(host.TempFolder() + "copy.lst"), (m_src + "sub/é ü.txt\n" + m_src + "sub/\n").toUtf8());
    QVERIFY(!QFile::exists(host.TempFolder() + "filelist.lst"));
}

void TestExternal::exitCodes_data()
{
    QTest::addColumn<QString>("tmpl");
    QTest::addColumn<bool>("success");
    // The quotes keep "exit 3" together as the script for sh; the archive path put in for %%A
    // becomes $0, which the script ignores.
    QTest::newRow("3 fails") << "sh -c \"exit 3\" %%A" << false;
    QTest::newRow("3 accepted by %%E3") << "sh -c \"exit 3\" %%A %%E3" << true;
}

void TestExternal::exitCodes()
{
    QFETCH(QString, tmpl);
    QFETCH(bool, success);
    TTestHost host;
    TExternalCompressorCommands cmds;
    cmds.AddFiles = tmpl;
    TExternalCompressor c(host, Settings("Custom"), cmds);
    QCOMPARE(c.CompressFile(m_src + "plain.txt", host.TempFolder() + "e"), success);
    // An accepted code leaves no warning at all; otherwise the code is named in the single
    // warning.
    QCOMPARE(host.Texts(lkWarning),
             success ? QStringList() : QStringList{"Command executed, but abnormal exit code returned: 3."});
}

void TestExternal::missingArchiver()
{
    TTestHost host;
    TExternalCompressorCommands cmds;
    cmds.AddFiles = "no-such-archiver %%A %%F";
    TExternalCompressor c(host, Settings("Custom"), cmds);
    QVERIFY(!c.CompressFile(m_src + "plain.txt", host.TempFolder() + "m"));
    const QStringList errors = host.Texts(lkError);
    QCOMPARE(errors.size(), 1);
    // On Linux system error 2 is ENOENT, the result of starting a program that does not exist.
    QVERIFY2(
        errors.constFirst().startsWith("Error compressing file \"" + m_src + "plain.txt\"! (Description: ")
            && errors.constFirst().endsWith("; System error code: 2)."),
        qPrintable(errors.constFirst()));
}

// Checks how names are resolved, first in the list and then in the two Create functions that turn
// settings into a working object.
void TestExternal::definitionsAndFallbacks()
{
    settings::TExternalCompressors list;
    // A newly constructed list already holds the built-in rows, without any Load.
    QCOMPARE(list.Count(), BuiltInCompressors().size());
    QCOMPARE(list.CommandsFor("Deleted long ago").Name, QStringLiteral("ZIP"));
    QCOMPARE(list.ExtensionFor("BUILTIN"), QStringLiteral("zip"));
    auto commands = [](const char *name, const char *extension) {
        TExternalCompressorCommands c;
        c.Name = QString::fromLatin1(name);
        c.ArchiveExtension = QString::fromLatin1(extension);
        return c;
    };
    const TExternalCompressorCommands a = commands("Mine", "one");
    const TExternalCompressorCommands b = commands("Mine", "two");
    const TExternalCompressorCommands builtin = commands("BUILTIN", "bad");
    list.Add(a);
    list.Add(b);
    list.Add(builtin);
    QCOMPARE(list.ExtensionFor("Mine"), QStringLiteral("two")); // the last of equal names
    // BUILTIN stands for the internal ZIP compressor, so a row added under that name must not be
    // found.
    QCOMPARE(list.Find("BUILTIN"), nullptr);
    QVERIFY(list.Delete("Mine"));
    // Delete took away one row, the later one, so the earlier "one" shows through again.
    QCOMPARE(list.ExtensionFor("Mine"), QStringLiteral("one"));

    TTestHost host;
    // The casts tell which class was created: BUILTIN gives the internal compressor, an unknown
    // name the external ZIP row.
    QVERIFY(dynamic_cast<TZipCompressor *>(CreateCompressor(host, Settings("BUILTIN")).get()));
    auto external = CreateCompressor(host, Settings("Deleted long ago"));
    QCOMPARE(dynamic_cast<TExternalCompressor *>(external.get())->Commands().Name, QStringLiteral("ZIP"));
    // The default CryptType of a task names a cipher that is no longer offered.
    auto enc = CreateEncryptor(host, {"RC4 (128 Bit)", "pw"});
    QCOMPARE(dynamic_cast<TExternalEncryptor *>(enc.get())->Commands().Name,
             QStringLiteral("AES-256 (OpenSSL)"));
    QCOMPARE(enc->Extension(), QStringLiteral("enc"));
}

void TestExternal::encryptors_data()
{
    QTest::addColumn<QString>("row");
    QTest::newRow("OpenSSL") << "AES-256 (OpenSSL)";
    QTest::newRow("GnuPG") << "AES-256 (GnuPG)";
}

void TestExternal::encryptors()
{
    QFETCH(QString, row);
    const QString password = "p \"w\" $(id)";
    TTestHost host;
    const TExternalEncryptorCommands cmds = settings::ExternalEncryptors().CommandsFor(row);
    // Guards against the fallback row, which would otherwise be tested in place of the requested
    // one.
    QCOMPARE(cmds.Name, row);
    TExternalEncryptor enc(host, {row, password}, cmds);
    const QString source = m_src + "a b;$(touch PWNED) \"q\" `touch PWNED`.txt";
    const QString target = host.TempFolder() + "-out." + enc.Extension();
    QVERIFY2(enc.Encrypt(source, target), qPrintable(host.Texts(lkConsole).join('\n')));
    QVERIFY(Read(target) != Read(source));
    for (const auto &line : host.lines)
        QVERIFY2(!line.second.contains(password), qPrintable(line.second));

    // The row's own decrypt command gives back the original, with the right password only.
    TExternalEncryptorCommands reverse = cmds;
    // Encrypt runs whatever template is in Crypt, so putting the decrypt command there sends
    // decryption through the same code.
    reverse.Crypt = cmds.Decrypt;
    TExternalEncryptor dec(host, {row, password}, reverse);
    QVERIFY(dec.Encrypt(target, host.TempFolder() + "back"));
    QCOMPARE(Read(host.TempFolder() + "back"), Read(source));
    TExternalEncryptor wrong(host, {row, "wrong"}, reverse);
    QVERIFY(!wrong.Encrypt(target, host.TempFolder() + "bad"));
    // A failed run must not leave partial output under the target name.
    QVERIFY(!QFile::exists(host.TempFolder() + "bad"));
}

void TestExternal::encryptionFailureLeavesNoTarget()
{
    TTestHost host;
    // The empty password makes the first built-in row, OpenSSL, fail; the target must then be
    // absent and a warning recorded.
    TExternalEncryptor enc(host, {"AES-256 (OpenSSL)", ""}, BuiltInEncryptors().constFirst());
    const QString target = host.TempFolder() + "t.enc";
    QVERIFY(!enc.Encrypt(m_src + "plain.txt", target));
    QVERIFY(!QFile::exists(target));
    QVERIFY(!host.Texts(lkWarning).isEmpty());
}

void TestExternal::loadAndSave()
{
    QTemporaryDir dir;
    // The database lies in `dir`, which is declared first and therefore destroyed last, after the
    // store is done with it.
    platform::RegistryStore store(dir.path() + "/reg.db");
    TSafeRegistry reg(&store);

    settings::TExternalCompressors list;
    list.Load(reg); // no key yet: the built-in rows, all to be written
    QCOMPARE(list.Count(), BuiltInCompressors().size());
    // Modified marks a row that still has to be written; a successful Save clears it.
    QVERIFY(list.Item(0).Modified);
    QVERIFY(list.Save(reg));
    QVERIFY(!list.Item(0).Modified);

    list.Item(1).Commands.AddFiles = "arj a changed %%A";
    // The command was changed directly in the row, so the flag is set by hand.
    list.Item(1).Modified = true;
    QVERIFY(list.Delete("TAR"));
    TExternalCompressorCommands mine;
    mine.Name = QStringLiteral("Mine");
    mine.AddFiles = QStringLiteral("mine %%A");
    mine.ArchiveExtension = QStringLiteral("mn");
    // No flag is set for the new row, yet it must be found after reloading.
    list.Add(mine);
    QVERIFY(list.Save(reg));

    settings::TExternalCompressors again;
    again.Load(reg);
    QCOMPARE(again.Count(), list.Count());
    // A deleted built-in row stays away once the key exists; Load must not bring it back.
    QVERIFY(!again.Find("TAR"));
    QCOMPARE(again.Find("ARJ")->Commands.AddFiles, QStringLiteral("arj a changed %%A"));
    QCOMPARE(again.Find("Mine")->Commands, list.Find("Mine")->Commands);
    QVERIFY(!again.Find("Mine")->Modified);

    settings::TExternalEncryptors enc;
    enc.Load(reg);
    QVERIFY(enc.Save(reg));
    settings::TExternalEncryptors enc2;
    // Empties the rows the constructor put in, so those counted below come from Load.
    enc2.Clear();
    enc2.Load(reg);
    QCOMPARE(enc2.Count(), BuiltInEncryptors().size());
    QCOMPARE(enc2.Find("AES-256 (OpenSSL)")->Commands, BuiltInEncryptors().constFirst());
}

// Runs with a QCoreApplication, so no display is needed. The moc include that follows is required
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestExternal)
#include "tst_external.moc"
