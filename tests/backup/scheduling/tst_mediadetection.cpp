// The SmartDetect matching rule: the most specific criterion filled in decides.
#include "backup/scheduling/MediaDetection.h"

#include <QTest>

// Checks the matching rule as a pure function, with no disk or instance involved. Each row of
// rule_data() pairs a task's three criteria with the three values read from a drive, and rule()
// runs once per row. The rows set criteria against each other to fix the order: serial before
// label, label before mount point, with the weaker ones ignored.
class TestMediaDetection : public QObject
{
    Q_OBJECT
private slots:
    void rule_data()
    {
        // The first three columns are the task's criteria, the next three the drive's values. Rows
        // stream their values in this order, and QFETCH needs the same names and types.
        QTest::addColumn<QString>("letter");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("driveLetter");
        QTest::addColumn<QString>("driveLabel");
        QTest::addColumn<QString>("driveSerial");
        QTest::addColumn<bool>("match");
        const QString card = QStringLiteral("/media/card");
        // With no criterion filled in, the drive's label and serial do not matter.
        QTest::newRow("all empty: any drive") << ""
                                              << ""
                                              << "" << card << "X"
                                              << "1234ABCD" << true;
        QTest::newRow("mount point alone") << card << ""
                                           << "" << card << ""
                                           << "" << true;
        // "/media/card/" has to match a drive reported as "/media/card".
        QTest::newRow("mount point with trailing slash") << card + "/"
                                                         << ""
                                                         << "" << card << ""
                                                         << "" << true;
        QTest::newRow("other mount point") << card << ""
                                           << ""
                                           << "/media/usb"
                                           << ""
                                           << "" << false;
        // The mount points differ, /media/e against /media/f, but the equal serials settle it.
        QTest::newRow("serial decides over a wrong mount point") << "/media/e"
                                                                 << ""
                                                                 << "1234ABCD"
                                                                 << "/media/f"
                                                                 << ""
                                                                 << "1234ABCD" << true;
        // The reverse of the row above: the mount point fits, yet 1234ABCD against 99990000
        // refuses. A serial that differs does not fall back to the mount point.
        QTest::newRow("another disk at the right mount point") << "/media/e"
                                                               << ""
                                                               << "1234ABCD"
                                                               << "/media/e"
                                                               << ""
                                                               << "99990000" << false;
        QTest::newRow("label decides over a wrong mount point") << "/x"
                                                                << "CAMERA"
                                                                << "" << card << "CAMERA"
                                                                << "" << true;
        // Case counts: CAMERA does not match camera.
        QTest::newRow("label compared exactly") << ""
                                                << "CAMERA"
                                                << "" << card << "camera"
                                                << "" << false;
        // Labels CAMERA and OTHER differ, but the serial is asked first and matches.
        QTest::newRow("serial decides over the label") << ""
                                                       << "CAMERA"
                                                       << "1234ABCD" << card << "OTHER"
                                                       << "1234ABCD" << true;
        // A drive without a serial fails a task that asks for one; the empty value is no wildcard.
        QTest::newRow("unreadable serial") << ""
                                           << ""
                                           << "1234ABCD" << card << ""
                                           << "" << false;
    }
    void rule()
    {
        QFETCH(QString, letter);
        QFETCH(QString, label);
        QFETCH(QString, serial);
        QFETCH(QString, driveLetter);
        QFETCH(QString, driveLabel);
        QFETCH(QString, driveSerial);
        QFETCH(bool, match);
        QCOMPARE(SmartDetectMatches(letter, label, serial, driveLetter, driveLabel, driveSerial), match);
    }
};

QTEST_GUILESS_MAIN(TestMediaDetection)
#include "tst_mediadetection.moc"
