#pragma once
// One rule of a task's internal schedule. Items keep no run history: the next run is computed
// from the task's LastRun alone.

#include <QString>

#include <cstdint>
#include <vector>

class TSafeRegistry;
class TTask;

enum TScheduleKind {
    skMinutelly,
    skHourly,
    skDaily,
    skWeekly,
    skMonthly,
    skAtSystemStartup,
    skAtProgramStartup,
    skAtSystemShutdown,
    skOnce
};

// Every k + 1 days.
enum TEveryNumDays {
    ed1st,
    ed2nd,
    ed3rd,
    ed4th,
    ed5th,
    ed6th,
    ed7th,
    ed8th,
    ed9th,
    ed10th,
    ed11th,
    ed12th,
    ed13th,
    ed14th
};
// Every k + 1 weeks.
enum TEveryNumWeek { ew1st, ew2nd, ew3rd, ew4th, ew5th, ew6th, ew7th, ew8th, ew9th, ew10th };
enum TMonthlyKind { mkEveryDay, mkWhichDay };
// Day k + 1 of the month.
enum TNumDay {
    nd1st,
    nd2nd,
    nd3rd,
    nd4th,
    nd5th,
    nd6th,
    nd7th,
    nd8th,
    nd9th,
    nd10th,
    nd11th,
    nd12th,
    nd13th,
    nd14th,
    nd15th,
    nd16th,
    nd17th,
    nd18th,
    nd19th,
    nd20th,
    nd21th,
    nd22th,
    nd23th,
    nd24th,
    nd25th,
    nd26th,
    nd27th,
    nd28th,
    nd29th,
    nd30th,
    nd31th
};
enum TWhichWeek { wwFirst, wwSecond, wwThird, wwFourth, wwLast };
// ISO weekday k + 1.
enum TWeekDay { wdMonday, wdTuesday, wdWednesday, wdThursday, wdFriday, wdSaturday, wdSunday };

class TTaskScheduleItem
{
public:
    TTaskScheduleItem(); // the creation defaults (OnceRunDate one month ahead)

    // "Never": 9999-01-01 00:00:00.
    static double Sentinel();

    bool Enabled = true;
    TScheduleKind Kind = skHourly;
    int32_t MinutellyValue = 30;
    int32_t HourlyValue = 2;
    TEveryNumDays DailyEveryNumDays = ed1st;
    bool DailyMondays = true;
    bool DailyTuesdays = true;
    bool DailyWednesdays = true;
    bool DailyThursdays = true;
    bool DailyFridays = true;
    bool DailySaturdays = true;
    bool DailySundays = true;
    bool DailyUseStartTime = false;
    double DailyStartTime = 0.375; // 09:00
    TEveryNumWeek WeeklyEveryNumWeek = ew1st;
    bool WeeklyMondays = true;
    bool WeeklyTuesdays = true;
    bool WeeklyWednesdays = true;
    bool WeeklyThursdays = true;
    bool WeeklyFridays = true;
    bool WeeklySaturdays = true;
    bool WeeklySundays = true;
    bool WeeklyUseStartTime = false;
    double WeeklyStartTime = 0.375;
    TMonthlyKind MonthlyKind = mkEveryDay;
    TNumDay MonthlyEveryNumDay = nd1st;
    TWhichWeek MonthlyWhichDayType = wwFirst;
    TWeekDay MonthlyWhichDayWeek = wdMonday;
    bool MonthlyJanuary = true;
    bool MonthlyFebruary = true;
    bool MonthlyMarch = true;
    bool MonthlyApril = true;
    bool MonthlyMay = true;
    bool MonthlyJune = true;
    bool MonthlyJuly = true;
    bool MonthlyAugust = true;
    bool MonthlySeptember = true;
    bool MonthlyOctober = true;
    bool MonthlyNovember = true;
    bool MonthlyDecember = true;
    bool MonthlyUseStartTime = false;
    double MonthlyStartTime = 0.375;
    bool AtSystemStartupWait = true;
    int32_t AtSystemStartupWaitSecValue = 90;
    bool AtProgramStartupWait = true;
    int32_t AtProgramStartupWaitSecValue = 30;
    bool SystemShutdownLimitExecTime = false;
    int32_t SystemShutdownMaxSec = 180;
    double OnceRunDate = 0;
    bool OnceUseStartTime = false;
    double OnceStartTime = 0.375;

    // The next moment this item wants the task to run, from the task's LastRun; the sentinel
    // when it cannot fire by time.
    double NextRun(const TTask &task) const;
    double NextRun(double lastRun) const;

    QString GetStrCaption() const;

    // Values of this item below the open key of `reg`.
    void SaveToRegistry(TSafeRegistry &reg) const;
    void LoadFromRegistry(TSafeRegistry &reg);
    void SaveToRegistry(TSafeRegistry &reg, const QString &key) const;
    void LoadFromRegistry(TSafeRegistry &reg, const QString &key);

    // Week of the month of a date (weeks Monday to Sunday, each belonging to the month that
    // holds its Thursday); also used by the folder-name variables.
    static int WeekOfMonth(double date);

    // The day and month flags by index: day 0 = Monday, month 0 = January.
    bool &DailyDay(int day);
    bool DailyDay(int day) const;
    bool &WeeklyDay(int day);
    bool WeeklyDay(int day) const;
    bool &MonthlyMonth(int month);
    bool MonthlyMonth(int month) const;
};

using TTaskScheduleList = std::vector<TTaskScheduleItem>;
