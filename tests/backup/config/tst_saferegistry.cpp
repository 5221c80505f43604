// The safe registry object: reads that fall back to defaults, writes that never raise,
// and protected passwords.
#include "backup/config/SafeRegistry.h"
#include "platform/PasswordProtection.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace platform;

// Each test puts a TSafeRegistry on top of a plain store and looks at the result from both sides:
// through the object's own reads, and in the store itself to see what was really kept.
class TestSafeRegistry : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // The tests hand out the bare pointer, so each TSafeRegistry is a local object that is gone
    // before init replaces the store.
    std::unique_ptr<RegistryStore> m_store;

private slots:
    // Qt Test calls this before each test function and each data row, so no row sees values left
    // by another.
    void init()
    {
        // The static counter goes on across calls and gives every store a file name of its own.
        static int n = 0;
        m_store = std::make_unique<RegistryStore>(m_dir.filePath(QStringLiteral("r%1.db").arg(++n)));
    }

    // Each row stores one value and lists what four typed reads must return. The defaults passed
    // to them are 7, false, "def" and -1.5, so a 7 or "def" in a row means that the type did not
    // fit.
    void readsFallBackToDefaults_data()
    {
        QTest::addColumn<uint32_t>("type");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("asInteger");
        QTest::addColumn<bool>("asBool");
        QTest::addColumn<QString>("asString");
        QTest::addColumn<double>("asDateTime");
        // Must equal the default given to ReadDateTime in the test function.
        const double dflt = -1.5;
        // A dword other than 0 counts as true; it need not be 1.
        QTest::newRow("dword 5 is true") << uint32_t(RegDword) << QByteArray("\x05\0\0\0", 4) << 5 << true
                                         << QStringLiteral("def") << dflt;
        QTest::newRow("dword 0 is false")
            << uint32_t(RegDword) << QByteArray(4, '\0') << 0 << false << QStringLiteral("def") << dflt;
        // Text is not converted: "1" gives neither the integer 1 nor true.
        QTest::newRow("string \"1\" is no bool")
            << uint32_t(RegSz) << QByteArray("1") << 7 << false << QStringLiteral("1") << dflt;
        QTest::newRow("expand string reads as text") << uint32_t(RegExpandSz) << QByteArray("%HOME%") << 7
                                                     << false << QStringLiteral("%HOME%") << dflt;
        QTest::newRow("4-byte binary is no date")
            << uint32_t(RegBinary) << QByteArray(4, '\1') << 7 << false << QStringLiteral("def") << dflt;
        // These are the bytes of the double 1.0, lowest first; the same type with only four bytes
        // falls back.
        QTest::newRow("8-byte binary is a date")
            << uint32_t(RegBinary) << QByteArray("\0\0\0\0\0\0\xf0\x3f", 8) << 7 << false
            << QStringLiteral("def") << 1.0;
        // Two bytes are too few for a dword, so the read gives 7 and not the 1 they seem to hold.
        QTest::newRow("short dword is damaged")
            << uint32_t(RegDword) << QByteArray("\x01\0", 2) << 7 << false << QStringLiteral("def") << dflt;
    }

    void readsFallBackToDefaults()
    {
        QFETCH(uint32_t, type);
        QFETCH(QByteArray, data);
        QVERIFY(m_store->setValue(QStringLiteral("K"), QStringLiteral("Flag"), type, data));
        TSafeRegistry r(m_store.get());
        // The leading backslash starts the path at the root. The second argument forbids creating
        // the key, which exists already because the value was set in it.
        QVERIFY(r.OpenKey(QStringLiteral("\\K"), false));
        QTEST(r.ReadInteger(QStringLiteral("Flag"), 7), "asInteger");
        QTEST(r.ReadBool(QStringLiteral("Flag"), false), "asBool");
        QTEST(r.ReadString(QStringLiteral("Flag"), QStringLiteral("def")), "asString");
        QTEST(r.ReadDateTime(QStringLiteral("Flag"), -1.5), "asDateTime");
        QCOMPARE(r.ReadInteger(QStringLiteral("Missing"), 7), 7);
        // A failed read never changes what is stored.
        QCOMPARE(m_store->value(QStringLiteral("K"), QStringLiteral("Flag"))->data, data);
    }

    // A read either delivers the whole value and returns its size, or returns 0.
    void binaryReadsRespectTheBuffer()
    {
        TSafeRegistry r(m_store.get());
        QVERIFY(r.OpenKey(QStringLiteral("K"), true));
        const char bytes[6] = {1, 2, 3, 4, 5, 6};
        QVERIFY(r.WriteBinaryData(QStringLiteral("Bin"), bytes, 6));
        // Filled with 9 so that a partial copy would be visible: six bytes do not fit into four,
        // and the first must still be 9 afterwards.
        char small[4] = {9, 9, 9, 9};
        QCOMPARE(r.ReadBinaryData(QStringLiteral("Bin"), small, 4), 0);
        QCOMPARE(small[0], char(9));
        char big[8] = {};
        QCOMPARE(r.ReadBinaryData(QStringLiteral("Bin"), big, 8), 6);
        QCOMPARE(big[5], char(6));
        r.WriteString(QStringLiteral("Text"), QStringLiteral("abc"));
        // The text would fit into the buffer, so the 0 comes from its type.
        QCOMPARE(r.ReadBinaryData(QStringLiteral("Text"), big, 8), 0);
    }

    // Without an open key, writes are dropped without raising. Those that return a bool report
    // false, and reads give the default.
    void noOpenKeyDoesNothing()
    {
        TSafeRegistry r(m_store.get());
        r.WriteString(QStringLiteral("X"), QStringLiteral("y"));
        r.WriteInteger(QStringLiteral("X"), 1);
        QVERIFY(!r.WriteBinaryData(QStringLiteral("X"), "ab", 2));
        QVERIFY(!r.PlainWriteString(QStringLiteral("X"), QStringLiteral("y")));
        QVERIFY(!r.ErrorString().isEmpty());
        QCOMPARE(r.ReadString(QStringLiteral("X"), QStringLiteral("d")), QStringLiteral("d"));
        QVERIFY(!r.OpenKey(QStringLiteral("Missing"), false));
        QVERIFY(!r.HasOpenKey());
        // Neither the writes nor the failed OpenKey may have left a key behind at the root.
        QVERIFY(m_store->subKeys(QString()).isEmpty());
    }

    void relativeAndAbsoluteKeys()
    {
        TSafeRegistry r(m_store.get());
        QVERIFY(r.OpenKey(QStringLiteral("\\Software\\Zelvanto"), true));
        // Without a leading backslash the path continues from the key that is open, here
        // Software\Zelvanto.
        QVERIFY(r.OpenKey(QStringLiteral("Brackenhold\\1.0"), true));
        QCOMPARE(r.CurrentPath(), QStringLiteral("Software\\Zelvanto\\Brackenhold\\1.0"));
        QVERIFY(r.OpenKey(QStringLiteral("\\Software"), false));
        QCOMPARE(r.GetKeyNames(), QStringList{QStringLiteral("Zelvanto")});
    }

    void dateTimeRoundTripsAsEightBytes()
    {
        TSafeRegistry r(m_store.get());
        QVERIFY(r.OpenKey(QStringLiteral("K"), true));
        // 46000.75 has an exact binary form, so the trip through eight bytes loses nothing.
        r.WriteDateTime(QStringLiteral("LastRun"), 46000.75);
        const auto v = m_store->value(QStringLiteral("K"), QStringLiteral("LastRun"));
        QCOMPARE(v->type, uint32_t(RegBinary));
        QCOMPARE(v->data.size(), 8);
        QCOMPARE(r.ReadDateTime(QStringLiteral("LastRun"), 0), 46000.75);
    }

    void passwordsAreStoredProtected()
    {
        TSafeRegistry r(m_store.get());
        QVERIFY(r.OpenKey(QStringLiteral("K"), true));
        r.WritePassword(QStringLiteral("Pwd"), QStringLiteral("s3cret ü"));
        // ReadString does not decrypt, so this is the text as the store holds it.
        const QString stored = r.ReadString(QStringLiteral("Pwd"), QString());
        QVERIFY(PasswordProtection::isProtected(stored));
        QVERIFY(!stored.contains(QLatin1String("s3cret")));
        QCOMPARE(r.ReadPassword(QStringLiteral("Pwd"), QString()), QStringLiteral("s3cret ü"));

        const QString keyFile = PasswordProtection::keyFileFor(m_store->path());
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(keyFile).constData(), &st), 0);
        // The mask leaves out the file type bits; what remains must allow reading and writing for
        // the owner and nothing for others.
        QCOMPARE(st.st_mode & 0777, 0600u);

        // A value written by hand in the clear reads as it is.
        r.WriteString(QStringLiteral("Plain"), QStringLiteral("hand-written"));
        QCOMPARE(r.ReadPassword(QStringLiteral("Plain"), QString()), QStringLiteral("hand-written"));
        // Damaged protected data reads as empty text, never as the stored bytes.
        r.WriteString(QStringLiteral("Bad"), PasswordProtection::kMarker + QStringLiteral("AAAA"));
        // The default stands in only for a missing value. One that carries the marker but cannot
        // be decoded gives empty text, not "d".
        QCOMPARE(r.ReadPassword(QStringLiteral("Bad"), QStringLiteral("d")), QString());
        QCOMPARE(r.ReadPassword(QStringLiteral("Missing"), QStringLiteral("d")), QStringLiteral("d"));
    }

    // A protected value can be read only with the key of the store it was written in.
    void lostKeyReadsAsEmpty()
    {
        // A store in a fresh folder gets its own key; copy a protected value there.
        QTemporaryDir other;
        RegistryStore second(other.filePath(QStringLiteral("r.db")));
        TSafeRegistry r(m_store.get());
        QVERIFY(r.OpenKey(QStringLiteral("K"), true));
        r.WritePassword(QStringLiteral("Pwd"), QStringLiteral("secret"));
        const QString stored = r.ReadString(QStringLiteral("Pwd"), QString());
        TSafeRegistry r2(&second);
        QVERIFY(r2.OpenKey(QStringLiteral("K"), true));
        // Written with WriteString so that the protected text moves over unchanged; WritePassword
        // would protect it a second time, with the new store's key.
        r2.WriteString(QStringLiteral("Pwd"), stored);
        QCOMPARE(r2.ReadPassword(QStringLiteral("Pwd"), QStringLiteral("d")), QString());
    }
};

QTEST_GUILESS_MAIN(TestSafeRegistry)
#include "tst_saferegistry.moc"
