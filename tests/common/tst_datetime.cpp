/*
 * Checks the conversions between QDateTime and a date held as a double, where the whole part
 * counts days from 30 December 1899 and the fraction is the time of day. The same values are taken
 * in both directions, then split, rounded to DOS precision, compared and formatted. Zero doubles
 * as "no date" throughout.
 */
#include "common/DateTimeUtils.h"

#include <QTest>

class TestDateTime : public QObject
{
    Q_OBJECT

private slots:
    void dayCounts_data()
    {
        QTest::addColumn<QDateTime>("local");
        QTest::addColumn<double>("days");

        QTest::newRow("day after the epoch") << QDateTime(QDate(1899, 12, 31), QTime(0, 0)) << 1.0;
        QTest::newRow("2000-01-01 noon") << QDateTime(QDate(2000, 1, 1), QTime(12, 0)) << 36526.5;
        // The fraction counts forward from midnight even when the day is negative: day -1 plus
        // 0.25 of a day is 06:00 on the 29th, written -1.25 and not -0.75.
        QTest::newRow("before the epoch") << QDateTime(QDate(1899, 12, 29), QTime(6, 0)) << -1.25;
        QTest::newRow("milliseconds")
            << QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999)) << 45351.0 + 86399999.0 / 86400000.0;
    }

    void dayCounts()
    {
        QFETCH(QDateTime, local);
        QFETCH(double, days);
        // QCOMPARE on doubles allows a small relative difference, about 4 ms at this size, so the
        // exact millisecond is proved by the QDateTime comparison below.
        QCOMPARE(DateTimeFromQDateTime(local), days);
        QCOMPARE(QDateTimeFromDateTime(days), local);
        QCOMPARE(DateFromDateTime(days), local.date());
        QCOMPARE(TimeFromDateTime(days), local.time());
    }

    void neverAndInvalid()
    {
        QVERIFY(!QDateTimeFromDateTime(0).isValid());
        QCOMPARE(DateTimeFromQDateTime(QDateTime()), 0.0);
        QCOMPARE(FormatShortDateLongTime(0), QString());
        // An impossible date gives 0 and does not roll over into March.
        QCOMPARE(EncodeDate(2023, 2, 30), 0.0);
        QCOMPARE(DateOf(36526.75), 36526.0);
        QCOMPARE(TimeOf(36526.75), 0.75);
        QCOMPARE(EncodeDate(2000, 1, 1) + EncodeTime(18, 0, 0), 36526.75);
    }

    void dosPrecision_data()
    {
        QTest::addColumn<QTime>("a");
        QTest::addColumn<QTime>("b");
        QTest::addColumn<bool>("same");

        QTest::newRow("same two seconds") << QTime(10, 0, 2) << QTime(10, 0, 3, 999) << true;
        // Only 1 ms apart, yet 1.999 s drops to 0 and 2 s stays 2, because times are cut down to
        // even seconds and not rounded.
        QTest::newRow("across a two-second step") << QTime(10, 0, 1, 999) << QTime(10, 0, 2) << false;
        QTest::newRow("milliseconds dropped") << QTime(10, 0, 4, 1) << QTime(10, 0, 4) << true;
    }

    void dosPrecision()
    {
        QFETCH(QTime, a);
        QFETCH(QTime, b);
        QFETCH(bool, same);
        const QDate d(2020, 5, 17);
        QCOMPARE(SameDosDateTime(QDateTime(d, a), QDateTime(d, b)), same);
        // DOS dates begin in 1980, so anything earlier gives -1.
        QCOMPARE(DosDateTimeFromQDateTime(QDateTime(QDate(1979, 12, 31), QTime(23, 0))), -1.0);
        QCOMPARE(TimeFromDateTime(DosDateTimeFromQDateTime(QDateTime(d, QTime(8, 9, 11, 500)))),
                 QTime(8, 9, 10));
    }

    void compareToTheMillisecond()
    {
        const double t = EncodeDate(2021, 3, 4) + EncodeTime(5, 6, 7);
        // A double near 44259 days still resolves less than a microsecond, so the 0.4 ms is really
        // there and is ignored by the comparison.
        QCOMPARE(CompareDateTimes(t, t + 0.4 / 86400000.0), 0);
        QCOMPARE(CompareDateTimes(t, t + 2.0 / 86400000.0), -1);
        QCOMPARE(CompareDateTimes(t + 1.0, t), 1);
    }

    void localeFormats()
    {
        QVERIFY(!ShortDateFormat().isEmpty());
        // In Qt time formats "t" stands for the time zone, which must not show up.
        QVERIFY(!LongTimeFormat().contains(QLatin1Char('t')));
        const double t = EncodeDate(2021, 3, 4) + EncodeTime(5, 6, 7);
        QVERIFY(FormatShortDateLongTime(t).contains(FormatLongTime(t)));
        QVERIFY(FormatLongTime(t).contains(QLatin1String("06")));
    }
};

QTEST_GUILESS_MAIN(TestDateTime)
#include "tst_datetime.moc"
