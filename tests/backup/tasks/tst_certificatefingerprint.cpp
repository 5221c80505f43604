// Certificate fingerprints as users paste them are stored in one form, and anything that is
// not a whole SHA-256 fingerprint is refused.

#include "backup/tasks/CertificateFingerprint.h"

#include <QTest>

// Feeds Normalize many spellings of one fingerprint and checks that each whole value comes back as
// upper-case hex pairs joined by colons, while anything else comes back empty. The good rows are
// all derived from Stored(), so they differ in spelling but not in value. A separate case checks
// that OfDer hashes the bytes it is given and returns that same form.
class TestCertificateFingerprint : public QObject
{
    Q_OBJECT

    static QString Stored()
    {
        return QStringLiteral("0A:1B:2C:3D:4E:5F:60:71:82:93:A4:B5:C6:D7:E8:F9:"
                              "0A:1B:2C:3D:4E:5F:60:71:82:93:A4:B5:C6:D7:E8:F9");
    }

private slots:
    void normalize_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored");
        const QString stored = Stored();
        QString bare = stored;
        bare.remove(u':');
        QTest::newRow("stored form") << stored << stored;
        QTest::newRow("lower case, no separators") << bare.toLower() << stored;
        QTest::newRow("openssl's output")
            << QStringLiteral("sha256 Fingerprint=") + stored.toLower() << stored;
        QTest::newRow("prefixed, blanks between pairs")
            << QStringLiteral(" SHA256:") + QString(stored).replace(u':', u' ') << stored;
        // A byte takes two digits and a colon, so cutting three of the 95 characters leaves 31
        // whole bytes.
        QTest::newRow("one byte short") << stored.left(stored.size() - 3) << QString();
        QTest::newRow("one byte long") << stored + QStringLiteral(":00") << QString();
        // The length stays right here, so it is the digit check that has to refuse the text.
        QTest::newRow("not hex") << QString(stored).replace(u'A', u'G') << QString();
        QTest::newRow("empty") << QString() << QString();
    }
    void normalize()
    {
        QFETCH(QString, text);
        QFETCH(QString, stored);
        QCOMPARE(TCertificateFingerprint::Normalize(text), stored);
    }

    void ofDer()
    {
        // SHA-256 of the empty input, a value anyone can check.
        QCOMPARE(TCertificateFingerprint::OfDer(QByteArray()),
                 QStringLiteral("E3:B0:C4:42:98:FC:1C:14:9A:FB:F4:C8:99:6F:B9:24:"
                                "27:AE:41:E4:64:9B:93:4C:A4:95:99:1B:78:52:B8:55"));
    }
};

QTEST_GUILESS_MAIN(TestCertificateFingerprint)
#include "tst_certificatefingerprint.moc"
