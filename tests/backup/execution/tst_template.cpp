// The command template language: placeholders, optional tokens, modifiers, list files.

#include "backup/execution/CommandTemplate.h"
#include "backup/execution/SettingsCompressors.h"
#include "backup/execution/SettingsEncryptors.h"
#include "backup/execution/TaskThreadCompressExternal.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using Commands = QList<QStringList>;

// Expands command templates from fixed inputs and compares the argument lists, exit code limit,
// standard input text and list file that come out; no archiver or encryptor is started. Each _data
// slot supplies rows to the slot of the same name, which runs once per row and fills its own
// TTemplateInput, so the cases share nothing but the two constants below. The remaining slots
// check a refused file name, the masked command text for the log, and the level switch on its way
// from a compressor's settings into a template.
class TestTemplate : public QObject
{
    Q_OBJECT

private slots:
    void compressor_data();
    void compressor();
    void encryptor_data();
    void encryptor();
    void listFile_data();
    void listFile();
    void lineBreakInListedName();
    void passwordMaskedInLog();
    void levelSwitch_data();
    void levelSwitch();
};

static const QString kArchive = QStringLiteral("/tmp/run/a.arc");
// Holds blanks, a semicolon, a command substitution, quotes, backticks, a pipe and a redirection.
// Expected lists contain it whole, so any splitting, quoting or escaping during expansion fails
// the comparison.
static const QString kHostile = QStringLiteral("/src/a b;$(touch PWNED) \"q\"`id`&|>x.txt");

void TestTemplate::compressor_data()
{
    QTest::addColumn<QString>("tmpl");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("level");
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<int>("index");
    // One inner list per command, the program first and then its arguments. Comparing lists rather
    // than a joined line shows where each argument begins and ends.
    QTest::addColumn<Commands>("expected");
    QTest::addColumn<int>("maxExit");
    QTest::addColumn<QByteArray>("stdinText");

    const QStringList one{QStringLiteral("/src/f.txt")};
    // The braces drop the whole token, prefix included: with no password, no lone "-p" is left
    // behind.
    QTest::newRow("optional password empty")
        << "rar a -y {-p%%P} -- %%A"
        << ""
        << "" << one << -1 << Commands{{"rar", "a", "-y", "--", kArchive}} << 0 << QByteArray();
    // The blank and the quote in the password neither split the argument nor get escaped; prefix
    // and value stay one element.
    QTest::newRow("optional password set")
        << "rar a -y {-p%%P} -- %%A"
        << "se cr\"et"
        << "" << one << -1 << Commands{{"rar", "a", "-y", "-pse cr\"et", "--", kArchive}} << 0
        << QByteArray();
    // Without braces a token around an empty password goes too, prefix and all.
    QTest::newRow("bare password token dropped when empty")
        << "tool -p%%P x"
        << ""
        << "" << one << -1 << Commands{{"tool", "x"}} << 0 << QByteArray();
    QTest::newRow("password to standard input")
        << "7z a {-p%%PI} %%A"
        << "pw"
        << "" << one << -1 << Commands{{"7z", "a", "-p", kArchive}} << 0 << QByteArray("pw\npw\n");
    QTest::newRow("level switch present")
        << "7z a {%%S} %%A"
        << ""
        << "-mx9" << one << -1 << Commands{{"7z", "a", "-mx9", kArchive}} << 0 << QByteArray();
    QTest::newRow("level switch empty")
        << "7z a {%%S} %%A"
        << ""
        << "" << one << -1 << Commands{{"7z", "a", kArchive}} << 0 << QByteArray();
    // The digits after %%E become the highest accepted exit code, here 2, and the token itself
    // adds no argument.
    QTest::newRow("exit code digits") << "tool %%E2 %%A"
                                      << ""
                                      << "" << one << -1 << Commands{{"tool", kArchive}} << 2 << QByteArray();
    QTest::newRow("exit code without digits")
        << "tool %%E %%A"
        << ""
        << "" << one << -1 << Commands{{"tool", kArchive}} << 0 << QByteArray();
    QTest::newRow("R dropped, W temp folder")
        << "tool {-ap%%R} -w%%W"
        << ""
        << "" << one << -1 << Commands{{"tool", "-w/tmp/run/"}} << 0 << QByteArray();
    QTest::newRow("lower case passes unchanged")
        << "tool %%f %%A"
        << ""
        << "" << one << -1 << Commands{{"tool", "%%f", kArchive}} << 0 << QByteArray();
    // The second %%A stays as literal text, so a template can't repeat a placeholder.
    QTest::newRow("first occurrence only")
        << "tool %%A %%A"
        << ""
        << "" << one << -1 << Commands{{"tool", kArchive, "%%A"}} << 0 << QByteArray();
    QTest::newRow("quotes group the program")
        << "\"/opt/my tool/run\" %%A"
        << ""
        << "" << one << -1 << Commands{{"/opt/my tool/run", kArchive}} << 0 << QByteArray();
    // Index 0 selects the list entry that %%F stands for; -1 in other rows means no entry is
    // selected.
    QTest::newRow("hostile name is one argument")
        << "gz -- %%A %%F"
        << ""
        << "" << QStringList{kHostile} << 0 << Commands{{"gz", "--", kArchive, kHostile}} << 0
        << QByteArray();
    // The file name itself contains %%P and %%A. It must stay as it is, and the template's own %%P
    // must still receive "pw", so inserted text may not be scanned for placeholders.
    QTest::newRow("value never expanded again")
        << "tool %%F %%P"
        << "pw"
        << "" << QStringList{"/src/%%P%%A.txt"} << 0 << Commands{{"tool", "/src/%%P%%A.txt", "pw"}} << 0
        << QByteArray();
    // With no entry selected the placeholder stays literal, and this does not count as an error.
    QTest::newRow("entry index -1 leaves F")
        << "tool %%F"
        << ""
        << "" << one << -1 << Commands{{"tool", "%%F"}} << 0 << QByteArray();
    QTest::newRow("folder entry MN gives two commands")
        << "tool {%%S} -a %%FMN"
        << ""
        << "-x" << QStringList{"/src/sub/"} << 0
        << Commands{{"tool", "-x", "-a", "/src/sub"}, {"tool", "-x", "-a", "/src/sub/*"}} << 0
        << QByteArray();
    QTest::newRow("list to standard input keeps prefix")
        << "zip -q %%A -@%%LI"
        << ""
        << "" << QStringList{"/a b", "/-c"} << -1 << Commands{{"zip", "-q", kArchive, "-@"}} << 0
        << QByteArray("/a b\n/-c\n");
}

// Archive and temporary folder are the same for all rows, which lets the expected lists spell out
// their paths.
void TestTemplate::compressor()
{
    QFETCH(QString, tmpl);
    QFETCH(QString, password);
    QFETCH(QString, level);
    QFETCH(QStringList, list);
    QFETCH(int, index);
    QFETCH(Commands, expected);
    QFETCH(int, maxExit);
    QFETCH(QByteArray, stdinText);

    TTemplateInput in;
    in.Archive = kArchive;
    in.TempFolder = QStringLiteral("/tmp/run/");
    in.Password = password;
    in.LevelSwitch = level;
    in.List = list;
    in.ListIndex = index;
    const TExpandedCommands out = ExpandCompressorTemplate(tmpl, in);
    QVERIFY2(out.Error.isEmpty(), qPrintable(out.Error));
    QCOMPARE(out.Commands, expected);
    QCOMPARE(out.MaxExitCode, maxExit);
    QCOMPARE(out.StandardInput, stdinText);
    // Depends on the template text alone: the flag stays true when the password is empty and its
    // token was dropped, and %%PI counts as well.
    QCOMPARE(out.HasPasswordToken, tmpl.contains(QLatin1String("%%P")));
}

void TestTemplate::encryptor_data()
{
    QTest::addColumn<QString>("tmpl");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("maxExit");
    // Takes the template from the first built-in encryptor, so reordering that table changes what
    // this row tests. The arguments name an environment variable, and "pw" appears in none of
    // them.
    QTest::newRow("openssl row keeps the password off the command line")
        << BuiltInEncryptors().constFirst().Crypt << "pw"
        << QStringList{"openssl",
                       "enc",
                       "-aes-256-cbc",
                       "-pbkdf2",
                       "-salt",
                       "-in",
                       kHostile,
                       "-out",
                       "/t/o.enc",
                       "-pass",
                       "env:BRACKENHOLD_PASSWORD"}
        << 0;
    QTest::newRow("password and exit code")
        << "crypt -c %%S %%D {%%P} %%E3"
        << "p w" << QStringList{"crypt", "-c", kHostile, "/t/o.enc", "p w"} << 3;
    QTest::newRow("empty password dropped") << "crypt %%S %%D %%P"
                                            << "" << QStringList{"crypt", kHostile, "/t/o.enc"} << 0;
}

void TestTemplate::encryptor()
{
    QFETCH(QString, tmpl);
    QFETCH(QString, password);
    QFETCH(QStringList, expected);
    QFETCH(int, maxExit);
    TTemplateInput in;
    in.Source = kHostile;
    in.Target = QStringLiteral("/t/o.enc");
    in.Password = password;
    const TExpandedCommands out = ExpandEncryptorTemplate(tmpl, in);
    // The row holds the arguments of a single command; wrapping them also checks that no second
    // command is produced.
    QCOMPARE(out.Commands, Commands({expected}));
    QCOMPARE(out.MaxExitCode, maxExit);
}

void TestTemplate::listFile_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QByteArray>("content");
    const QStringList mixed{"/src/sub/", "/src/a b.txt", "/src/é-ü.txt"};
    // One name per line, with blanks left unquoted and accented letters written as UTF-8: é
    // becomes the bytes C3 A9.
    QTest::newRow("plain") << "@%%L" << mixed
                           << QByteArray("/src/sub/\n/src/a b.txt\n/src/\xc3\xa9-\xc3\xbc.txt\n");
    QTest::newRow("M") << "@%%LM" << mixed.mid(0, 1) << QByteArray("/src/sub/*\n");
    QTest::newRow("N") << "@%%LN" << mixed.mid(0, 1) << QByteArray("/src/sub\n");
    // As with %%F, the N form comes first, here as two lines of one list instead of two commands.
    QTest::newRow("M and N give two lines")
        << "@%%LNM" << mixed.mid(0, 1) << QByteArray("/src/sub\n/src/sub/*\n");
    // Only the name with a blank gets quotes; accented letters alone don't cause quoting.
    QTest::newRow("Q quotes names with blanks")
        << "@%%LQ" << mixed << QByteArray("/src/sub/\n\"/src/a b.txt\"\n/src/\xc3\xa9-\xc3\xbc.txt\n");
    QTest::newRow("q always quotes") << "@%%Lq" << mixed.mid(0, 1) << QByteArray("\"/src/sub/\"\n");
    QTest::newRow("S and A keep names (UTF-8, /)")
        << "@%%LSA" << QStringList{"/src/back\\slash é"} << QByteArray("/src/back\\slash \xc3\xa9\n");
    // NUL ends each name, so a line break inside one is allowed here. The explicit length of 8 is
    // needed because QByteArray would otherwise stop at the first NUL and keep only "/a\nb".
    QTest::newRow("Z separates with NUL")
        << "@%%LZ" << QStringList{"/a\nb", "/c"} << QByteArray("/a\nb\0/c\0", 8);
}

void TestTemplate::listFile()
{
    QFETCH(QString, token);
    QFETCH(QStringList, list);
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    TTemplateInput in;
    in.TempFolder = dir.path() + u'/';
    in.List = list;
    const TExpandedCommands out = ExpandCompressorTemplate("tool " + token, in);
    QVERIFY2(out.Error.isEmpty(), qPrintable(out.Error));
    const QString path = dir.path() + QStringLiteral("/filelist.lst");
    QCOMPARE(out.ListFile, path);
    // The list file's path replaces the placeholder and its modifier letters, while the "@" in
    // front stays in the same argument.
    const Commands expected{{"tool", "@" + path}};
    QCOMPARE(out.Commands, expected);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), content);
}

void TestTemplate::lineBreakInListedName()
{
    // In a line-based list such a name would read as two other files.
    QTemporaryDir dir;
    TTemplateInput in;
    in.TempFolder = dir.path() + u'/';
    in.List = {QStringLiteral("/src/a\n/etc/passwd")};
    const TExpandedCommands out = ExpandCompressorTemplate("tool @%%L", in);
    QVERIFY(!out.Error.isEmpty());
    // The refusal must also leave no list file behind.
    QVERIFY(!QFile::exists(dir.path() + QStringLiteral("/filelist.lst")));
}

void TestTemplate::passwordMaskedInLog()
{
    // Only the password part of the argument is masked, so "-p" stays readable. The masked
    // argument is still quoted although its blank is gone.
    QCOMPARE(CommandForLog({"rar", "a", "-psecret word", "/t/a b.rar"}, "secret word"),
             QStringLiteral("rar a \"-p************\" \"/t/a b.rar\""));
    // An empty password must mask nothing; an empty search text would otherwise match at every
    // position.
    QCOMPARE(CommandForLog({"tool", "x"}, QString()), QStringLiteral("tool x"));
}

void TestTemplate::levelSwitch_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("expected");
    // Levels run from 0 to 9 whatever the program's own scale: for RAR, 9 gives -m5, 5 gives -m3
    // and 0 gives -m1.
    QTest::newRow("RAR 9") << "RAR" << 9 << "-m5";
    QTest::newRow("RAR 5") << "RAR" << 5 << "-m3";
    QTest::newRow("RAR 0") << "RAR" << 0 << "-m1";
    QTest::newRow("7-Zip 1") << "7-Zip" << 1 << "-mx1";
    QTest::newRow("7-Zip 8") << "7-Zip" << 8 << "-mx9";
    QTest::newRow("TAR has none") << "TAR" << 9 << "";
    // Level 10 yields no switch at all instead of being clamped to the highest one.
    QTest::newRow("out of range") << "RAR" << 10 << "";
}

void TestTemplate::levelSwitch()
{
    QFETCH(QString, row);
    QFETCH(int, level);
    QFETCH(QString, expected);
    settings::TExternalCompressors defs;
    const TExternalCompressorCommands c = defs.CommandsFor(row);
    // Makes sure the lookup by name found the wanted row before its switches are judged.
    QCOMPARE(c.Name, row);
    QCOMPARE(TExternalCompressor::LevelSwitchFor(c, level), expected);
    // The RAR row's level token disappears when the switch is empty.
    TTemplateInput in;
    in.Archive = kArchive;
    in.LevelSwitch = TExternalCompressor::LevelSwitchFor(c, level);
    const TExpandedCommands out = ExpandCompressorTemplate("x {%%S}", in);
    // RAR at level 9 gives "x" and "-m5", two elements; TAR gives "x" alone.
    QCOMPARE(out.Commands.constFirst().size(), expected.isEmpty() ? 1 : 2);
}

QTEST_GUILESS_MAIN(TestTemplate)
#include "tst_template.moc"
