/*
 * Exercises the export of a registry branch to script text and the import of such text, each time
 * against a new store in a temporary folder. fillFixture builds a branch whose exact script is
 * FixtureScript, so the export is compared byte by byte and the import is checked by exporting
 * again. Two data tables then drive the reader: one gives a script and the single value or key to
 * look for afterwards, the other gives a broken script and the start of the expected message. The
 * second table's test takes an export before and after the refused import and compares the two.
 */
#include "backup/config/RegistryScript.h"
#include "platform/RegistryStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using platform::RegistryStore;

namespace {

// Holds neither the root name nor a leading separator, because the export functions take the root
// as an argument of its own. Key lines in FixtureScript spell out this path behind
// HKEY_CURRENT_USER, so both must change together.
const QString Branch = QStringLiteral("Software\\Zelvanto\\Brackenhold\\1.0");

// Builds the stored form of a dword, lowest byte first: 0x1A2B becomes 2B 1A 00 00.
QByteArray dword(uint32_t v)
{
    QByteArray b(4, 0);
    // Shifting instead of copying memory gives the same order on every host. The cast to char
    // keeps the low eight bits of each shifted value.
    for (int i = 0; i < 4; ++i)
        b[i] = char(v >> (8 * i));
    return b;
}

// A failed export only prints its error here; the caller notices it when the returned bytes differ
// from what it expects.
QByteArray exportBranch(RegistryStore &store, const QString &path = Branch)
{
    QByteArray script;
    QString error;
    if (!ExportRegistryScript(store, QStringLiteral("HKEY_CURRENT_USER"), path, &script, &error))
        qWarning() << error;
    return script;
}

// The fixture branch: quotes, backslashes, a 60-byte binary, the unnamed value, sub-keys in
// creation order, and values a quoted text cannot carry.
void fillFixture(RegistryStore &store)
{
    // Bytes 0 to 59 are enough to make the hex list wrap twice: 26 bytes on the first line, 25 on
    // the second and 9 on the last.
    QByteArray blob;
    for (int i = 0; i < 60; ++i)
        blob.append(char(i));
    // A failing QVERIFY leaves only this helper. The calling test is marked as failed but goes on
    // with a partly filled store.
    QVERIFY(store.setValue(Branch, QString(), platform::RegSz, "default text"));
    // The text ends in a backslash, so its script form ends in two backslashes and the closing
    // quote. A reader that does not pair escapes would take that quote as part of the text.
    QVERIFY(store.setValue(Branch, QStringLiteral("Quote"), platform::RegSz, "say \"hi\" \\ C:\\Temp\\"));
    QVERIFY(store.setValue(Branch, QStringLiteral("Count"), platform::RegDword, dword(0x1A2B)));
    QVERIFY(store.setValue(Branch, QStringLiteral("Blob"), platform::RegBinary, blob));
    // An expandable text is written as plain quoted text, so the script does not carry its type
    // and an import gives it back as RegSz. The script of the second store is still the same.
    QVERIFY(store.setValue(Branch, QStringLiteral("Expand"), platform::RegExpandSz, "%TEMP%\\x"));
    // The length 5 is needed because the data holds zero bytes. Tasks gets no value of its own,
    // yet it must appear in the script as a key line with nothing below it.
    QVERIFY(store.setValue(Branch + QStringLiteral("\\Tasks\\T1"), QStringLiteral("Multi"),
                           platform::RegMultiSz, QByteArray("a\0b\0\0", 5)));
    // A quoted text has to stay on one line, so this one is expected as hex(1), its bytes followed
    // by a closing 00.
    QVERIFY(store.setValue(Branch + QStringLiteral("\\Tasks\\T1"), QStringLiteral("Lines"), platform::RegSz,
                           "a\r\nb"));
    // Names need the same escaping as texts, for quotes and for backslashes. Main is created after
    // Tasks and must be written after it, which an alphabetical order would break.
    QVERIFY(store.setValue(Branch + QStringLiteral("\\Main"), QStringLiteral("Name \"q\" \\"),
                           platform::RegSz, "x"));
    // A binary without bytes still gets its line, ending right after "hex:".
    QVERIFY(store.setValue(Branch + QStringLiteral("\\Main"), QStringLiteral("Empty"), platform::RegBinary,
                           QByteArray()));
}

// The expected bytes: CRLF line ends, a blank line before each key line and none at the end,
// dwords padded to eight digits, and hexadecimal digits in upper case. A key's own sub-keys come
// before its next sibling, so T1 stands between Tasks and Main. The text holds no zero byte, which
// lets QByteArray find its length.
const char FixtureScript[] =
    "REGEDIT4\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\Zelvanto\\Brackenhold\\1.0]\r\n"
    "@=\"default text\"\r\n"
    "\"Quote\"=\"say \\\"hi\\\" \\\\ C:\\\\Temp\\\\\"\r\n"
    "\"Count\"=dword:00001A2B\r\n"
    "\"Blob\"=hex:00,01,02,03,04,05,06,07,08,09,0A,0B,0C,0D,0E,0F,10,11,12,13,14,15,16,17,18,19,\\\r\n"
    "1A,1B,1C,1D,1E,1F,20,21,22,23,24,25,26,27,28,29,2A,2B,2C,2D,2E,2F,30,31,32,\\\r\n"
    "33,34,35,36,37,38,39,3A,3B\r\n"
    "\"Expand\"=\"%TEMP%\\\\x\"\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\Zelvanto\\Brackenhold\\1.0\\Tasks]\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\Zelvanto\\Brackenhold\\1.0\\Tasks\\T1]\r\n"
    "\"Multi\"=hex(7):61,00,62,00,00\r\n"
    "\"Lines\"=hex(1):61,0D,0A,62,00\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\Zelvanto\\Brackenhold\\1.0\\Main]\r\n"
    "\"Name \\\"q\\\" \\\\\"=\"x\"\r\n"
    "\"Empty\"=hex:\r\n";

} // namespace

// The test object lives through all test functions and data rows, so one temporary folder serves
// them all and is removed with the object.
class TestRegistryScript : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_count = 0;

    // Counting up before use gives store1.db, store2.db and so on. No two calls share a file, so
    // data rows start from an empty store and a test may open two stores side by side.
    QString newStorePath() { return m_dir.filePath(QStringLiteral("store%1.db").arg(++m_count)); }

private slots:
    // Checks the same fixture by both routes, into memory and into a file.
    void exportWritesTheScriptByteForByte()
    {
        RegistryStore store(newStorePath());
        fillFixture(store);
        QCOMPARE(exportBranch(store), QByteArray(FixtureScript));
        // A trailing separator on the branch path is ignored; the file is written whole.
        const QString file = m_dir.filePath(QStringLiteral("out.reg"));
        QVERIFY(ExportRegistryBranch(store, QStringLiteral("HKEY_CURRENT_USER"), Branch + QLatin1Char('\\'),
                                     file));
        // Opened without the Text flag, so that CRLF pairs reach the comparison unchanged.
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray(FixtureScript));
    }

    // Equal bytes after the trip show that names, data and the order of values and keys survive an
    // import.
    void exportImportExportGivesTheSameBytes()
    {
        RegistryStore first(newStorePath());
        fillFixture(first);
        const QByteArray script = exportBranch(first);
        // Starts empty, so whatever it exports later can only have come from the script.
        RegistryStore second(newStorePath());
        QString error;
        QVERIFY2(ImportRegistryScript(second, script, &error), qPrintable(error));
        QCOMPARE(exportBranch(second), script);
        // Read directly as well, to show that the closing 00 of the hex(1) form is gone and the
        // line break is kept.
        QCOMPARE(second.value(Branch + QStringLiteral("\\Tasks\\T1"), QStringLiteral("Lines"))->text(),
                 QStringLiteral("a\r\nb"));
    }

    // Covers two refusals and tells them apart by their message: a branch that is not there, and
    // one that holds a name no script line can express.
    void exportOfAMissingBranchFails()
    {
        RegistryStore store(newStorePath());
        QByteArray script;
        QString error;
        QVERIFY(!ExportRegistryScript(store, QStringLiteral("HKEY_CURRENT_USER"), Branch, &script, &error));
        QVERIFY2(error.contains(QLatin1String("does not exist")), qPrintable(error));
        // A script cannot carry a value name with a line break: refused, not written broken.
        QVERIFY(store.setValue(Branch, QStringLiteral("two\nlines"), platform::RegSz, "x"));
        // The branch exists by now, since setting the value created it, so this failure comes from
        // the name alone.
        QVERIFY(!ExportRegistryScript(store, QStringLiteral("HKEY_CURRENT_USER"), Branch, &script, &error));
        QVERIFY2(error.contains(QLatin1String("line break")), qPrintable(error));
    }

    // Each row names one value to look up after the import, with its expected type number and
    // stored bytes. The rows rely on what the test function puts in the store first: the text
    // value "old" and the key Gone with a sub-key.
    void importReadsEveryValueForm_data()
    {
        QTest::addColumn<QByteArray>("script"); // raw bytes of the whole script
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("type"); // -1: the value (or the key, with name "*") is absent
        QTest::addColumn<QByteArray>("data");

        // The header decides how the bytes of hexadecimal texts are read: single bytes below
        // REGEDIT4, UTF-16 units below the version 5.00 line.
        const QByteArray v4 = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\T]\r\n";
        const QByteArray v5 =
            "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\T]\r\n";
        // In the script the name is a\\b and the text is q\"\\, which must come out as a\b and
        // q"\.
        QTest::newRow("escaped text") << v4 + "\"a\\\\b\"=\"q\\\"\\\\\"\r\n"
                                      << "Software\\T"
                                      << "a\\b" << 1 << QByteArray("q\"\\");
        QTest::newRow("unnamed value") << v4 + "@=\"d\"\r\n"
                                       << "Software\\T"
                                       << "" << 1 << QByteArray("d");
        QTest::newRow("utf-8 text") << v4 + "\"n\"=\"\xC3\xA9t\xC3\xA9\"\r\n"
                                    << "Software\\T"
                                    << "n" << 1 << QByteArray("\xC3\xA9t\xC3\xA9");
        // The three bytes in front are the UTF-8 byte order mark; they must be skipped before the
        // header line is compared.
        QTest::newRow("utf-8 mark") << "\xEF\xBB\xBF" + v5 + "\"n\"=\"x\"\r\n"
                                    << "Software\\T"
                                    << "n" << 1 << QByteArray("x");
        const QString wide =
            QString::fromUtf8(v5 + "\"n\"=\"\xC3\xA9\"\r\n\"h\"=hex(2):61,00,62,00,00,00\r\n");
        // FF FE marks little-endian UTF-16. The units are appended in the host's own order, which
        // fits this mark on a little-endian machine; twice the size is the byte count without a
        // terminator.
        QByteArray utf16("\xFF\xFE");
        utf16.append(reinterpret_cast<const char *>(wide.utf16()), wide.size() * 2);
        QTest::newRow("utf-16 text") << utf16 << "Software\\T"
                                     << "n" << 1 << QByteArray("\xC3\xA9");
        // The pairs 61,00 and 62,00 are "a" and "b", and the last pair is the terminator, which is
        // dropped. The text is stored as UTF-8, so two bytes remain.
        QTest::newRow("utf-16 hex(2)") << utf16 << "Software\\T"
                                       << "h" << 2 << QByteArray("ab");
        QTest::newRow("dword lower case") << v4 + "\"d\"=dword:0000001f\r\n"
                                          << "Software\\T"
                                          << "d" << 4 << dword(31);
        // Fewer than eight digits are accepted and filled up with zeros on the left.
        QTest::newRow("dword short") << v4 + "\"d\"=dword:7\r\n"
                                     << "Software\\T"
                                     << "d" << 4 << dword(7);
        // The backslash joins the next line to the list; the spaces in front of 03 and the comment
        // behind it are ignored.
        QTest::newRow("hex continued") << v4 + "\"b\"=hex:01,02,\\\r\n  03 ; tail\r\n"
                                       << "Software\\T"
                                       << "b" << 3 << QByteArray("\1\2\3");
        QTest::newRow("hex empty") << v4 + "\"b\"=hex:\r\n"
                                   << "Software\\T"
                                   << "b" << 3 << QByteArray();
        QTest::newRow("hex(2) in REGEDIT4") << v4 + "\"e\"=hex(2):25,54,25,00\r\n"
                                            << "Software\\T"
                                            << "e" << 2 << QByteArray("%T%");
        // EF BB BF is U+FEFF in UTF-8, which a decoder may drop as a byte order mark; here it is
        // data and must stay. The expected literal is split because the "a" would otherwise be
        // read as another digit of the \xBF escape.
        QTest::newRow("hex(1) keeps a leading U+FEFF") << v4 + "\"t\"=hex(1):EF,BB,BF,61,00\r\n"
                                                       << "Software\\T"
                                                       << "t" << 1
                                                       << QByteArray("\xEF\xBB\xBF"
                                                                     "a");
        // Unlike hex(1) and hex(2), lists of texts keep their closing zero bytes, hence the
        // explicit length of 3.
        QTest::newRow("hex(7) kept raw") << v4 + "\"m\"=hex(7):61,00,00\r\n"
                                         << "Software\\T"
                                         << "m" << 7 << QByteArray("a\0\0", 3);
        // The type in brackets is hexadecimal, so b is 11.
        QTest::newRow("hex(b) kept raw") << v4 + "\"q\"=hex(b):01,00,00,00,00,00,00,00\r\n"
                                         << "Software\\T"
                                         << "q" << 11 << QByteArray("\1\0\0\0\0\0\0\0", 8);
        QTest::newRow("hex(4) is a dword") << v4 + "\"d\"=hex(4):05,00,00,00\r\n"
                                           << "Software\\T"
                                           << "d" << 4 << dword(5);
        QTest::newRow("hex(0)") << v4 + "\"z\"=hex(0):\r\n"
                                << "Software\\T"
                                << "z" << 0 << QByteArray();
        QTest::newRow("value deleted") << v4 + "\"old\"=-\r\n"
                                       << "Software\\T"
                                       << "old" << -1 << QByteArray();
        // The key has a sub-key when the script runs, so deleting it has to take the whole
        // subtree.
        QTest::newRow("key deleted") << QByteArray("REGEDIT4\r\n[-HKEY_CURRENT_USER\\Software\\T\\Gone]\r\n")
                                     << "Software\\T\\Gone"
                                     << "*" << -1 << QByteArray();
        QTest::newRow("comments and LF lines") << QByteArray(
            "REGEDIT4\n; note\n\n[HKEY_CURRENT_USER\\Software\\T\\New]\n  ; indented\n\"x\" = \"y\"\n")
                                               << "Software\\T\\New"
                                               << "x" << 1 << QByteArray("y");
        // The value was a text before, so both its type and its data have to change.
        QTest::newRow("replaces value") << v4 + "\"old\"=dword:00000002\r\n"
                                        << "Software\\T"
                                        << "old" << 4 << dword(2);
    }

    // Runs one script on a small prepared store and checks the one value or key its row names.
    void importReadsEveryValueForm()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, key);
        QFETCH(QString, name);
        QFETCH(int, type);
        QFETCH(QByteArray, data);
        RegistryStore store(newStorePath());
        QVERIFY(store.setValue(QStringLiteral("Software\\T"), QStringLiteral("old"), platform::RegSz, "x"));
        QVERIFY(store.createKey(QStringLiteral("Software\\T\\Gone\\Deeper")));
        QString error;
        QVERIFY2(ImportRegistryScript(store, script, &error), qPrintable(error));
        // The star is a marker of this table and is not looked up as a value name; such a row asks
        // only whether the key exists.
        if (name == QLatin1String("*")) {
            QCOMPARE(store.keyExists(key), type != -1);
            return;
        }
        const auto value = store.value(key, name);
        QCOMPARE(value.has_value(), type != -1);
        // Rows that expect no value end here, as there is nothing to compare.
        if (value) {
            QCOMPARE(int(value->type), type);
            QCOMPARE(value->data, data);
        }
    }

    // The messages are only beginnings, each with the number of the line at fault.
    void importWithAnErrorChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("message");

        const QByteArray head = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\T]\r\n\"new\"=\"v\"\r\n[-HKEY_"
                                "CURRENT_USER\\Software\\T\\Gone]\r\n";
        QTest::newRow("not a script") << QByteArray("REGEDIT5\r\n") << "line 1: not a registry script";
        QTest::newRow("empty file") << QByteArray() << "line 1: not a registry script";
        QTest::newRow("value before key")
            << QByteArray("REGEDIT4\r\n\"a\"=\"b\"\r\n") << "line 2: value line before the first key line";
        // A known root other than the current user is refused with a different message than a root
        // name that does not exist.
        QTest::newRow("other root") << head + "[HKEY_LOCAL_MACHINE\\Software]\r\n"
                                    << "line 6: only keys of HKEY_CURRENT_USER";
        QTest::newRow("unknown root") << head + "[HKEY_NOWHERE\\X]\r\n"
                                      << "line 6: unknown root key";
        QTest::newRow("root deleted") << head + "[-HKEY_CURRENT_USER]\r\n"
                                      << "line 6: the root key itself";
        QTest::newRow("empty key name") << head + "[HKEY_CURRENT_USER\\A\\\\B]\r\n"
                                        << "line 6: empty key name";
        QTest::newRow("key line open") << head + "[HKEY_CURRENT_USER\\A\r\n"
                                       << "line 6: a key line must end";
        // The last line of the head deletes Gone, so there is no key left that this value could go
        // to.
        QTest::newRow("value below deleted key") << head + "\"x\"=\"y\"\r\n"
                                                 << "line 6: value line below a deleted key";
        QTest::newRow("stray text") << head + "[HKEY_CURRENT_USER\\Software\\T]\r\nfoo\r\n"
                                    << "line 7: expected a key line";
        QTest::newRow("no equals") << head + "[HKEY_CURRENT_USER\\Software\\T]\r\n\"a\" \"b\"\r\n"
                                   << "line 7: \"=\" expected";
        QTest::newRow("open quote") << head + "[HKEY_CURRENT_USER\\Software\\T]\r\n\"a\"=\"b\r\n"
                                    << "line 7: the text value has no closing";
        QTest::newRow("unknown escape") << head + "[HKEY_CURRENT_USER\\Software\\T]\r\n\"a\"=\"\\n\"\r\n"
                                        << "line 7: unknown escape";
        QTest::newRow("text after value") << head + "[HKEY_CURRENT_USER\\Software\\T]\r\n\"a\"=\"b\"c\r\n"
                                          << "line 7: unexpected text";
        QTest::newRow("bad dword") << head + "[HKEY_CURRENT_USER\\Software\\T]\r\n\"a\"=dword:xyz\r\n"
                                   << "line 7: \"xyz\" is not a dword";
        // Nine digits do not fit in 32 bits; the number must be refused, not cut.
        QTest::newRow("long dword") << head + "[HKEY_CURRENT_USER\\Software\\T]\r\n\"a\"=dword:123456789\r\n"
                                    << "line 7: \"123456789\" is not a dword";
        QTest::newRow("bad byte") << head + "[HKEY_CURRENT_USER\\Software\\T]\r\n\"a\"=hex:01,0G\r\n"
                                  << "line 7: \"0G\" is not a hexadecimal byte";
        QTest::newRow("missing byte") << head + "[HKEY_CURRENT_USER\\Software\\T]\r\n\"a\"=hex:01,,02\r\n"
                                      << "line 7: missing byte";
        QTest::newRow("bad type") << head + "[HKEY_CURRENT_USER\\Software\\T]\r\n\"a\"=hex(zz):01\r\n"
                                  << "line 7: \"zz\" is not a hexadecimal value type";
        QTest::newRow("short dword bytes") << head + "[HKEY_CURRENT_USER\\Software\\T]\r\n\"a\"=hex(4):01\r\n"
                                           << "line 7: a dword value needs 4 bytes";
        QTest::newRow("unknown data") << head + "[HKEY_CURRENT_USER\\Software\\T]\r\n\"a\"=qword:1\r\n"
                                      << "line 7: unknown value data";
        // The error names the line that ends in the backslash, since no line follows it.
        QTest::newRow("continues past end")
            << head + "[HKEY_CURRENT_USER\\Software\\T]\r\n\"a\"=hex:01,\\\r\n"
            << "line 7: the hexadecimal list continues";
        // C3 opens a two-byte sequence, and the bracket after it is not a continuation byte.
        QTest::newRow("bad utf-8") << head + "[HKEY_CURRENT_USER\\Software\\T]\r\n\"a\"=\"\xC3(\"\r\n"
                                   << "line 7: the line is not valid UTF-8";
        QTest::newRow("odd utf-16 text") << QByteArray(
            "Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\X]\r\n\"a\"=hex(1):61\r\n")
                                         << "line 3: a UTF-16 text has an odd number";
        // D800 is the first half of a surrogate pair and a quote follows it instead of the second
        // half. It is added as a QChar to put the single unit into the string.
        const QString lone =
            QStringLiteral("Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\X]\r\n\"a\"=\"")
            + QChar(0xD800) + QStringLiteral("\"\r\n");
        QByteArray loneBytes("\xFF\xFE");
        loneBytes.append(reinterpret_cast<const char *>(lone.utf16()), lone.size() * 2);
        QTest::newRow("lone utf-16 surrogate") << loneBytes << "line 3: the line is not valid UTF-16";
    }

    // Every row but the first few has a valid head that would create, set and delete: none
    // of it may reach the store when a later line is wrong.
    void importWithAnErrorChangesNothing()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, message);
        RegistryStore store(newStorePath());
        QVERIFY(store.setValue(QStringLiteral("Software\\T"), QStringLiteral("old"), platform::RegSz, "x"));
        QVERIFY(store.createKey(QStringLiteral("Software\\T\\Gone")));
        // Taken from Software, one level above the keys the head touches, so a new value in T or a
        // missing Gone would show up in the comparison.
        const QByteArray before = exportBranch(store, QStringLiteral("Software"));
        QString error;
        QVERIFY(!ImportRegistryScript(store, script, &error));
        QVERIFY2(error.startsWith(message), qPrintable(error));
        QCOMPARE(exportBranch(store, QStringLiteral("Software")), before);
    }

    // Importing from a file puts the path in front of the line number, and a file that cannot be
    // opened gives a message of its own.
    void importFileNamesTheFileInItsError()
    {
        RegistryStore store(newStorePath());
        const QString path = m_dir.filePath(QStringLiteral("bad.reg"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n\"x\"=dword:zz\r\n");
        // Closing writes out the buffered bytes before the import opens the file by its path.
        f.close();
        QString error;
        QVERIFY(!ImportRegistryFile(store, path, &error));
        QCOMPARE(error,
                 path + QStringLiteral(", line 3: \"zz\" is not a dword of 1 to 8 hexadecimal digits"));
        QVERIFY(!store.keyExists(QStringLiteral("A")));
        QVERIFY(!ImportRegistryFile(store, m_dir.filePath(QStringLiteral("missing.reg")), &error));
        QVERIFY(error.startsWith(QLatin1String("cannot open")));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestRegistryScript)
#include "tst_registryscript.moc"
