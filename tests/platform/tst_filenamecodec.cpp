#include "platform/FileNameCodec.h"

#include <QSet>
#include <QTest>

class TestFileNameCodec : public QObject
{
    Q_OBJECT

private slots:
    void everyNameComesBackByteForByte_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("escaped"); // as a log line shows it
        QTest::newRow("ascii") << QByteArray("plain.txt") << QStringLiteral("plain.txt");
        QTest::newRow("utf-8") << QByteArray("\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80")
                               << QString::fromUtf8("\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80");
        QTest::newRow("latin-1 e acute alone") << QByteArray("caf\xe9.txt") << QStringLiteral("caf\\xE9.txt");
        QTest::newRow("0xff") << QByteArray("\xff") << QStringLiteral("\\xFF");
        QTest::newRow("0x80 and 0xc0 0xaf (overlong)")
            << QByteArray("a\x80\xc0\xaf") << QStringLiteral("a\\x80\\xC0\\xAF");
        QTest::newRow("cut sequence at the end") << QByteArray("x\xe2\x82") << QStringLiteral("x\\xE2\\x82");
        QTest::newRow("cut sequence before ascii")
            << QByteArray("\xe2\x82z") << QStringLiteral("\\xE2\\x82z");
        QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << QStringLiteral("\\xED\\xA0\\x80");
        QTest::newRow("beyond U+10FFFF")
            << QByteArray("\xf4\x90\x80\x80") << QStringLiteral("\\xF4\\x90\\x80\\x80");
        // The UTF-8 of the stand-in characters themselves is taken byte by byte: otherwise it
        // would come back as the single bytes they stand for.
        QTest::newRow("utf-8 of U+F780 and U+F7FF")
            << QByteArray("\xef\x9e\x80\xef\x9f\xbf") << QStringLiteral("\\xEF\\x9E\\x80\\xEF\\x9F\\xBF");
        QTest::newRow("utf-8 next to the stand-ins")
            << QByteArray("\xef\x9e\x7f\xef\x9d\xbf\xef\xa0\x80")
            << QStringLiteral("\\xEF\\x9E\x7f") + QString::fromUtf8("\xef\x9d\xbf\xef\xa0\x80");
    }

    void everyNameComesBackByteForByte()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, escaped);
        const QString decoded = platform::decodeFileName(name);
        QCOMPARE(platform::encodeFileName(decoded), name);
        QCOMPARE(platform::escapedFileName(decoded), escaped);
        // Text kept as UTF-8 (index files) reads back as the same text, hence the same name.
        QCOMPARE(QString::fromUtf8(decoded.toUtf8()), decoded);
    }

    void validNamesDecodeAsUtf8()
    {
        const QByteArray name("dossier/\xc3\xa9t\xc3\xa9/\xe4\xb8\xad.txt");
        QCOMPARE(platform::decodeFileName(name), QString::fromUtf8(name));
        QCOMPARE(platform::encodeFileName(QString::fromUtf8(name)), name);
    }

    void distinctBytesGiveDistinctNames()
    {
        // No two bytes after the same prefix meet in one name (copies would overwrite each other).
        QSet<QString> seen;
        for (int b = 0x80; b <= 0xff; ++b)
            seen.insert(platform::decodeFileName(QByteArray("n") + char(b)));
        seen.insert(platform::decodeFileName(QByteArray("n\xef\xbf\xbd"))); // a real U+FFFD
        QCOMPARE(seen.size(), 0x80 + 1);
    }
};

QTEST_GUILESS_MAIN(TestFileNameCodec)
#include "tst_filenamecodec.moc"
