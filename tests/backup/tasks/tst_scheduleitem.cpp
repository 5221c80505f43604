// Schedule items: next run of every kind across month ends and leap years, the week-of-month
// rule, captions and storage.

#include "TaskTestStore.h"

#include "backup/tasks/ScheduleItem.h"
#include "common/DateTimeUtils.h"

#include <QLocale>
#include <QTest>

namespace {

double at(int y, int mo, int d, int h = 0, int mi = 0) { return EncodeDate(y, mo, d) + EncodeTime(h, mi, 0); }

QString show(double v) { return QDateTimeFromDateTime(v).toString(Qt::ISODate); }

// Days as a Monday-first bit string ("1111100" = Monday to Friday), months likewise.
void setDays(TTaskScheduleItem &item, const QString &bits)
{
    for (int d = 0; d < 7; ++d)
        item.DailyDay(d) = item.WeeklyDay(d) = bits.size() == 7 && bits[d] == QLatin1Char('1');
}

void setMonths(TTaskScheduleItem &item, const QString &bits)
{
    for (int m = 0; m < 12; ++m)
        item.MonthlyMonth(m) = bits.size() == 12 && bits[m] == QLatin1Char('1');
}

const QString AllDays = QStringLiteral("1111111");
const QString AllMonths = QStringLiteral("111111111111");

} // namespace

Q_DECLARE_METATYPE(TTaskScheduleItem)

class TestScheduleItem : public QObject
{
    Q_OBJECT

private slots:
    void nextRun_data()
    {
        QTest::addColumn<TTaskScheduleItem>("item");
        QTest::addColumn<double>("lastRun");
        QTest::addColumn<double>("expected");

        const auto make = [](TScheduleKind kind, const QString &days = AllDays,
                             const QString &months = AllMonths) {
            TTaskScheduleItem i;
            i.Kind = kind;
            setDays(i, days);
            setMonths(i, months);
            i.DailyUseStartTime = i.WeeklyUseStartTime = i.MonthlyUseStartTime = true;
            i.DailyStartTime = i.WeeklyStartTime = i.MonthlyStartTime = EncodeTime(9, 0, 0);
            return i;
        };
        const double never = TTaskScheduleItem::Sentinel();

        TTaskScheduleItem i = make(skHourly);
        i.HourlyValue = 2;
        QTest::newRow("hourly") << i << at(2024, 3, 4, 10, 15) << at(2024, 3, 4, 12, 15);
        i = make(skMinutelly);
        i.MinutellyValue = 30;
        QTest::newRow("minutely over midnight") << i << at(2024, 12, 31, 23, 50) << at(2025, 1, 1, 0, 20);

        QTest::newRow("daily: next day at start time")
            << make(skDaily) << at(2024, 3, 4, 8) << at(2024, 3, 5, 9);
        QTest::newRow("daily Mon-Fri from Friday")
            << make(skDaily, "1111100") << at(2024, 3, 8, 18) << at(2024, 3, 11, 9);
        i = make(skDaily);
        i.DailyEveryNumDays = ed3rd;
        i.DailyUseStartTime = false;
        QTest::newRow("every 3 days over a leap February") << i << at(2024, 2, 27, 7) << at(2024, 3, 1);
        QTest::newRow("every 3 days, common year") << i << at(2023, 2, 27, 7) << at(2023, 3, 2);
        QTest::newRow("daily without days") << make(skDaily, "0000000") << at(2024, 3, 4) << never;

        i = make(skWeekly, "0010000");
        i.WeeklyEveryNumWeek = ew2nd;
        QTest::newRow("every 2 weeks on Wednesday") << i << at(2024, 5, 1, 10) << at(2024, 5, 15, 9);
        QTest::newRow("weekly without days") << make(skWeekly, "0000000") << at(2024, 3, 4) << never;

        i = make(skMonthly);
        i.MonthlyEveryNumDay = nd15th;
        QTest::newRow("15th: never the same month") << i << at(2024, 1, 3) << at(2024, 2, 15, 9);
        i = make(skMonthly, AllDays, "000001000000");
        i.MonthlyEveryNumDay = nd15th;
        QTest::newRow("15th of June only") << i << at(2024, 1, 3) << at(2024, 6, 15, 9);
        i = make(skMonthly);
        i.MonthlyEveryNumDay = nd31th;
        QTest::newRow("31st skips short months") << i << at(2024, 1, 31, 9) << at(2024, 3, 31, 9);
        i.MonthlyEveryNumDay = nd29th;
        QTest::newRow("29th in a leap year") << i << at(2024, 1, 29, 10) << at(2024, 2, 29, 9);
        QTest::newRow("29th in a common year") << i << at(2023, 1, 29, 10) << at(2023, 3, 29, 9);
        QTest::newRow("monthly without months")
            << make(skMonthly, AllDays, "000000000000") << at(2024, 1, 1) << never;

        i = make(skMonthly);
        i.MonthlyKind = mkWhichDay;
        i.MonthlyWhichDayType = wwLast;
        i.MonthlyWhichDayWeek = wdFriday;
        QTest::newRow("last Friday ahead in the month") << i << at(2024, 3, 4) << at(2024, 3, 29, 9);
        QTest::newRow("last Friday already run") << i << at(2024, 3, 29, 10) << at(2024, 4, 26, 9);
        i.MonthlyWhichDayType = wwFirst;
        QTest::newRow("first Friday of a month that begins on Friday")
            << i << at(2024, 2, 29, 12) << at(2024, 3, 8, 9);
        i.MonthlyWhichDayType = wwSecond;
        i.MonthlyWhichDayWeek = wdMonday;
        QTest::newRow("second Monday") << i << at(2024, 1, 2) << at(2024, 1, 8, 9);
        i = make(skMonthly, AllDays, "000000000001");
        i.MonthlyKind = mkWhichDay;
        i.MonthlyWhichDayType = wwFourth;
        i.MonthlyWhichDayWeek = wdSunday;
        QTest::newRow("fourth Sunday of December") << i << at(2024, 1, 10) << at(2024, 12, 29, 9);
        QTest::newRow("fourth Sunday of December, after the 1st")
            << i << at(2024, 12, 1, 10) << at(2024, 12, 29, 9);
        setMonths(i, QStringLiteral("000000000010"));
        QTest::newRow("fourth Sunday of November falls on 1 December")
            << i << at(2024, 11, 2) << at(2024, 12, 1, 9);
        i.MonthlyWhichDayType = wwFirst;
        i.MonthlyWhichDayWeek = wdMonday;
        setMonths(i, QStringLiteral("000000000100"));
        QTest::newRow("first Monday of October falls on 30 September")
            << i << at(2024, 9, 2) << at(2024, 9, 30, 9);

        i = make(skOnce);
        i.OnceRunDate = at(2024, 7, 1, 15, 30);
        i.OnceUseStartTime = true;
        i.OnceStartTime = at(2000, 1, 1, 6, 45);
        QTest::newRow("once at its start time") << i << at(2020, 1, 1) << at(2024, 7, 1, 6, 45);
        i.OnceUseStartTime = false;
        QTest::newRow("once at midnight") << i << at(2020, 1, 1) << at(2024, 7, 1);

        i = make(skDaily);
        i.Enabled = false;
        QTest::newRow("disabled") << i << at(2024, 1, 1) << never;
        QTest::newRow("startup event") << make(skAtSystemStartup) << at(2024, 1, 1) << never;
        QTest::newRow("never ran") << make(skDaily) << 0.0 << at(1899, 12, 31, 9);
    }
    void nextRun()
    {
        QFETCH(TTaskScheduleItem, item);
        QFETCH(double, lastRun);
        QFETCH(double, expected);
        QCOMPARE(show(item.NextRun(lastRun)), show(expected));
    }

    void weekOfMonth_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<int>("week");
        QTest::newRow("Friday 1st belongs to the month before") << QDate(2024, 3, 1) << 5;
        QTest::newRow("first Monday") << QDate(2024, 3, 4) << 1;
        QTest::newRow("Monday at month end belongs to the next") << QDate(2024, 9, 30) << 1;
        QTest::newRow("Thursday 1st") << QDate(2024, 8, 1) << 1;
        QTest::newRow("last Sunday") << QDate(2024, 3, 31) << 4;
    }
    void weekOfMonth()
    {
        QFETCH(QDate, date);
        QTEST(TTaskScheduleItem::WeekOfMonth(EncodeDate(date.year(), date.month(), date.day())), "week");
    }

    void captions()
    {
        const QLocale locale = QLocale::system();
        TTaskScheduleItem i;
        QCOMPARE(i.GetStrCaption(), QStringLiteral("Run every 2 hour(s)."));
        i.Kind = skDaily;
        QCOMPARE(i.GetStrCaption(), QStringLiteral("Run every day."));
        i.DailyEveryNumDays = ed2nd;
        setDays(i, QStringLiteral("1000001"));
        QCOMPARE(i.GetStrCaption(),
                 QStringLiteral("Run every 2-nd day on %1, %2.")
                     .arg(locale.dayName(1, QLocale::ShortFormat), locale.dayName(7, QLocale::ShortFormat)));
        i.Kind = skWeekly;
        setDays(i, QString());
        QCOMPARE(i.GetStrCaption(), QStringLiteral("Run every week on [no items]."));
        i.Kind = skMonthly;
        i.MonthlyKind = mkWhichDay;
        i.MonthlyWhichDayType = wwLast;
        i.MonthlyWhichDayWeek = wdFriday;
        setMonths(i, QStringLiteral("100000000000"));
        i.MonthlyUseStartTime = true;
        QCOMPARE(i.GetStrCaption(),
                 QStringLiteral("Run every last %1 of month(s): %2; starting at %3.")
                     .arg(locale.dayName(5, QLocale::LongFormat), locale.monthName(1, QLocale::ShortFormat),
                          locale.toString(QTime(9, 0), LongTimeFormat())));
        i.MonthlyKind = mkEveryDay;
        i.MonthlyEveryNumDay = nd22th;
        i.MonthlyUseStartTime = false;
        QCOMPARE(i.GetStrCaption(), QStringLiteral("Run every 22-th day of month(s): %1.")
                                        .arg(locale.monthName(1, QLocale::ShortFormat)));
        i.Kind = skAtSystemStartup;
        QCOMPARE(i.GetStrCaption(), QStringLiteral("Run at system startup (wait 90 seconds)."));
        i.Kind = skAtProgramStartup;
        i.AtProgramStartupWait = false;
        QCOMPARE(i.GetStrCaption(), QStringLiteral("Run at program startup."));
        i.Kind = skAtSystemShutdown;
        i.SystemShutdownLimitExecTime = true;
        QCOMPARE(i.GetStrCaption(),
                 QStringLiteral("Run at system shutdown (limit Task work time to 180 seconds)."));
        i.Kind = skOnce;
        i.OnceRunDate = at(2024, 7, 1);
        QCOMPARE(i.GetStrCaption(), QStringLiteral("Run once at: %1.").arg(FormatShortDate(i.OnceRunDate)));
    }

    void storage()
    {
        TaskTestStore db;
        const QString key = QStringLiteral("\\Software\\Zelvanto\\Brackenhold\\1.0\\Temp\\EditSchedule");
        TTaskScheduleItem a;
        a.Kind = skMonthly;
        a.MonthlyKind = mkWhichDay;
        a.MonthlyWhichDayType = wwThird;
        a.MonthlyAugust = false;
        a.WeeklyEveryNumWeek = ew7th;
        a.OnceRunDate = at(2030, 2, 3);
        a.SaveToRegistry(db.Reg(), key);
        const QStringList names = db.Store().valueNames(key);
        QCOMPARE(names.size(), 51);
        QCOMPARE(names.mid(0, 5),
                 (QStringList{"Enabled", "Kind", "MinutellyValue", "HourlyValue", "DailyEveryNumDays"}));
        QCOMPARE(names.last(), QStringLiteral("OnceStartTime"));
        QCOMPARE(db.Store().value(key, "MonthlyWhichDayType")->text(), QStringLiteral("wwThird"));

        TTaskScheduleItem b;
        b.LoadFromRegistry(db.Reg(), key);
        QCOMPARE(b.Kind, skMonthly);
        QCOMPARE(b.MonthlyKind, mkWhichDay);
        QCOMPARE(b.MonthlyWhichDayType, wwThird);
        QVERIFY(!b.MonthlyAugust && b.MonthlyJuly);
        QCOMPARE(b.WeeklyEveryNumWeek, ew7th);
        QCOMPARE(b.OnceRunDate, a.OnceRunDate);
        QCOMPARE(b.DailyStartTime, a.DailyStartTime);

        // Unknown or missing texts read as the last member; missing values as false and 0.
        db.Store().deleteKey(key);
        db.Store().setValue(key, "Kind", platform::RegSz, "skYearly");
        db.Store().setValue(key, "MonthlyKind", platform::RegSz, "mkeveryday");
        TTaskScheduleItem c;
        c.LoadFromRegistry(db.Reg(), key);
        QCOMPARE(c.Kind, skOnce);
        QCOMPARE(c.MonthlyKind, mkWhichDay);
        QCOMPARE(c.DailyEveryNumDays, ed14th);
        QCOMPARE(c.MonthlyEveryNumDay, nd31th);
        QCOMPARE(c.MonthlyWhichDayWeek, wdSunday);
        QVERIFY(!c.Enabled);
        QCOMPARE(c.HourlyValue, 0);
        QCOMPARE(c.OnceRunDate, 0.0);
    }
};

QTEST_GUILESS_MAIN(TestScheduleItem)
#include "tst_scheduleitem.moc"
