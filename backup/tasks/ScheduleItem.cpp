#include "backup/tasks/ScheduleItem.h"

#include "backup/config/SafeRegistry.h"
#include "backup/tasks/FormatText.h"
#include "backup/tasks/RegistryHelpers.h"
#include "backup/tasks/Task.h"
#include "common/DateTimeUtils.h"
#include "common/Language.h"

#include <QLocale>

using taskreg::EnumIndex;

namespace {

QString L(const char *s) { return QString::fromLatin1(s); }

const char *const kindNames[] = {"skMinutelly",      "skHourly",           "skDaily",
                                 "skWeekly",         "skMonthly",          "skAtSystemStartup",
                                 "skAtProgramStartup", "skAtSystemShutdown", "skOnce"};
const char *const everyDaysNames[] = {"ed1st", "ed2nd", "ed3rd",  "ed4th",  "ed5th",  "ed6th",  "ed7th",
                                      "ed8th", "ed9th", "ed10th", "ed11th", "ed12th", "ed13th", "ed14th"};
const char *const everyWeekNames[] = {"ew1st", "ew2nd", "ew3rd", "ew4th", "ew5th",
                                      "ew6th", "ew7th", "ew8th", "ew9th", "ew10th"};
const char *const monthlyKindNames[] = {"mkEveryDay", "mkWhichDay"};
const char *const numDayNames[] = {"nd1st",  "nd2nd",  "nd3rd",  "nd4th",  "nd5th",  "nd6th",  "nd7th",  "nd8th",
                                   "nd9th",  "nd10th", "nd11th", "nd12th", "nd13th", "nd14th", "nd15th", "nd16th",
                                   "nd17th", "nd18th", "nd19th", "nd20th", "nd21th", "nd22th", "nd23th", "nd24th",
                                   "nd25th", "nd26th", "nd27th", "nd28th", "nd29th", "nd30th", "nd31th"};
const char *const whichWeekNames[] = {"wwFirst", "wwSecond", "wwThird", "wwFourth", "wwLast"};
const char *const weekDayNames[] = {"wdMonday", "wdTuesday",  "wdWednesday", "wdThursday",
                                    "wdFriday", "wdSaturday", "wdSunday"};
const char *const dayWords[] = {"Mondays", "Tuesdays", "Wednesdays", "Thursdays", "Fridays", "Saturdays", "Sundays"};
const char *const monthWords[] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};

// A local date-time split into its calendar day and time of day, for calendar arithmetic.
struct Moment
{
    QDate date;
    QTime time;
    double value() const { return EncodeDateTime(date, time); }
};

Moment dateAt(double day, double timeOfDay)
{
    return {DateFromDateTime(day), TimeFromDateTime(timeOfDay)};
}

QDate lastDayOfMonth(const QDate &d) { return QDate(d.year(), d.month(), d.daysInMonth()); }

QString ordinalText(int n)
{
    const char *suffix = n == 1 ? "st" : n == 2 ? "nd" : n == 3 ? "rd" : "th";
    return LangStr(QStringLiteral("%1-%2").arg(n).arg(L(suffix)),
                   QStringLiteral("strTaskTypesSchedule%1%2").arg(n).arg(L(suffix)));
}

QString longTime(double value)
{
    return QLocale::system().toString(TimeFromDateTime(value), LongTimeFormat());
}

} // namespace

TTaskScheduleItem::TTaskScheduleItem()
{
    const double now = NowDateTime();
    OnceRunDate = EncodeDateTime(DateFromDateTime(now).addMonths(1), TimeFromDateTime(now));
}

double TTaskScheduleItem::Sentinel()
{
    static const double sentinel = EncodeDate(9999, 1, 1);
    return sentinel;
}

static bool *dayFlag(TTaskScheduleItem &item, bool daily, int day)
{
    bool *daily7[] = {&item.DailyMondays,   &item.DailyTuesdays, &item.DailyWednesdays, &item.DailyThursdays,
                      &item.DailyFridays,   &item.DailySaturdays, &item.DailySundays};
    bool *weekly7[] = {&item.WeeklyMondays, &item.WeeklyTuesdays,  &item.WeeklyWednesdays, &item.WeeklyThursdays,
                       &item.WeeklyFridays, &item.WeeklySaturdays, &item.WeeklySundays};
    return daily ? daily7[day] : weekly7[day];
}

bool &TTaskScheduleItem::DailyDay(int day) { return *dayFlag(*this, true, day); }
bool TTaskScheduleItem::DailyDay(int day) const { return *dayFlag(const_cast<TTaskScheduleItem &>(*this), true, day); }
bool &TTaskScheduleItem::WeeklyDay(int day) { return *dayFlag(*this, false, day); }
bool TTaskScheduleItem::WeeklyDay(int day) const { return *dayFlag(const_cast<TTaskScheduleItem &>(*this), false, day); }

bool &TTaskScheduleItem::MonthlyMonth(int month)
{
    bool *months[] = {&MonthlyJanuary, &MonthlyFebruary, &MonthlyMarch,     &MonthlyApril,
                      &MonthlyMay,     &MonthlyJune,     &MonthlyJuly,      &MonthlyAugust,
                      &MonthlySeptember, &MonthlyOctober, &MonthlyNovember, &MonthlyDecember};
    return *months[month];
}

bool TTaskScheduleItem::MonthlyMonth(int month) const
{
    return const_cast<TTaskScheduleItem &>(*this).MonthlyMonth(month);
}

int TTaskScheduleItem::WeekOfMonth(double date)
{
    const QDate d = DateFromDateTime(date);
    const QDate thursday = d.addDays(4 - d.dayOfWeek());
    return (thursday.day() - 1) / 7 + 1;
}

// ---- next run ----

double TTaskScheduleItem::NextRun(const TTask &task) const { return NextRun(task.LastRun); }

double TTaskScheduleItem::NextRun(double lastRun) const
{
    if (!Enabled)
        return Sentinel();
    switch (Kind) {
    case skMinutelly:
        return lastRun + double(MinutellyValue) / 1440.0;
    case skHourly:
        return lastRun + double(HourlyValue) / 24.0;
    case skDaily:
    case skWeekly: {
        const bool daily = Kind == skDaily;
        bool any = false;
        for (int d = 0; d < 7; ++d)
            any = any || (daily ? DailyDay(d) : WeeklyDay(d));
        if (!any)
            return Sentinel();
        const double start = daily ? (DailyUseStartTime ? DailyStartTime : 0) : (WeeklyUseStartTime ? WeeklyStartTime : 0);
        Moment r = dateAt(lastRun, start);
        if (!r.date.isValid())
            return Sentinel();
        r.date = r.date.addDays(daily ? int(DailyEveryNumDays) + 1 : 7 * (int(WeeklyEveryNumWeek) + 1));
        while (!(daily ? DailyDay(r.date.dayOfWeek() - 1) : WeeklyDay(r.date.dayOfWeek() - 1)))
            r.date = r.date.addDays(1);
        return r.value();
    }
    case skMonthly: {
        bool any = false;
        for (int m = 0; m < 12; ++m)
            any = any || MonthlyMonth(m);
        if (!any)
            return Sentinel();
        Moment r = dateAt(lastRun, MonthlyUseStartTime ? MonthlyStartTime : 0);
        if (!r.date.isValid())
            return Sentinel();
        if (MonthlyKind == mkEveryDay) {
            const int day = int(MonthlyEveryNumDay) + 1;
            r.date = r.date.addMonths(1);
            while (r.date.day() != day)
                r.date = r.date.addDays(1);
            while (!MonthlyMonth(r.date.month() - 1))
                r.date = r.date.addMonths(1);
            return r.value();
        }
        const int weekDay = int(MonthlyWhichDayWeek) + 1;
        // Months are tried from the one of LastRun on. The weeks of a month are those whose
        // Thursday lies in it, so "the first Monday" can fall on the last days of the month
        // before and "the fourth Sunday" on the first days of the month after; the month
        // selection is tested on the month the week belongs to.
        QDate month(r.date.year(), r.date.month(), 1);
        for (int pass = 0; pass < 64; ++pass) {
            QDate d;
            if (MonthlyWhichDayType == wwLast) {
                d = lastDayOfMonth(month);
                while (d.dayOfWeek() != weekDay)
                    d = d.addDays(-1);
            } else {
                QDate thursday = month;
                while (thursday.dayOfWeek() != 4)
                    thursday = thursday.addDays(1);
                d = thursday.addDays(-3 + 7 * int(MonthlyWhichDayType) + (weekDay - 1));
            }
            r.date = d;
            if (lastRun <= r.value() && MonthlyMonth(month.month() - 1))
                return r.value();
            month = month.addMonths(1);
        }
        return Sentinel();
    }
    case skOnce:
        return dateAt(OnceRunDate, OnceUseStartTime ? OnceStartTime : 0).value();
    case skAtSystemStartup:
    case skAtProgramStartup:
    case skAtSystemShutdown:
        break;
    }
    return Sentinel();
}

// ---- caption ----

QString TTaskScheduleItem::GetStrCaption() const
{
    const QLocale locale = QLocale::system();
    const QString noItems = LangStr(L("[no items]"), L("strTaskTypesScheduleNoItems"));
    const auto days = [&](bool daily) {
        QStringList names;
        for (int d = 0; d < 7; ++d) {
            if (daily ? DailyDay(d) : WeeklyDay(d))
                names << locale.dayName(d + 1, QLocale::ShortFormat);
        }
        return names.isEmpty() ? noItems : names.join(QStringLiteral(", "));
    };
    const auto months = [&] {
        QStringList names;
        for (int m = 0; m < 12; ++m) {
            if (MonthlyMonth(m))
                names << locale.monthName(m + 1, QLocale::ShortFormat);
        }
        return names.isEmpty() ? noItems : names.join(QStringLiteral(", "));
    };
    const auto startAt = [&](bool use, double time) {
        if (!use)
            return QStringLiteral(".");
        return QStringLiteral("; ") +
               FormatText(LangStr(L("starting at %s."), L("strTaskTypesScheduleStartingAt")), {longTime(time)});
    };

    switch (Kind) {
    case skMinutelly:
        return FormatText(LangStr(L("Run every %d minute(s)."), L("strTaskTypesScheduleMinutelly")),
                          {QString::number(MinutellyValue)});
    case skHourly:
        return FormatText(LangStr(L("Run every %d hour(s)."), L("strTaskTypesScheduleHourly")),
                          {QString::number(HourlyValue)});
    case skDaily: {
        const QString t = startAt(DailyUseStartTime, DailyStartTime);
        if (DailyEveryNumDays == ed1st) {
            bool all = true;
            for (int d = 0; d < 7; ++d)
                all = all && DailyDay(d);
            if (all)
                return FormatText(LangStr(L("Run every day%s"), L("strTaskTypesScheduleDailyEveryday")), {t});
            return FormatText(LangStr(L("Run every %s%s"), L("strTaskTypesScheduleDailyOn")), {days(true), t});
        }
        return FormatText(LangStr(L("Run every %s day on %s%s"), L("strTaskTypesScheduleDailyX")),
                          {ordinalText(int(DailyEveryNumDays) + 1), days(true), t});
    }
    case skWeekly: {
        const QString t = startAt(WeeklyUseStartTime, WeeklyStartTime);
        if (WeeklyEveryNumWeek == ew1st)
            return FormatText(LangStr(L("Run every week on %s%s"), L("strTaskTypesScheduleWeeklyEveryweek")),
                              {days(false), t});
        return FormatText(LangStr(L("Run every %s week on %s%s"), L("strTaskTypesScheduleWeeklyX")),
                          {ordinalText(int(WeeklyEveryNumWeek) + 1), days(false), t});
    }
    case skMonthly: {
        const QString t = startAt(MonthlyUseStartTime, MonthlyStartTime);
        if (MonthlyKind == mkEveryDay)
            return FormatText(LangStr(L("Run every %s day of month(s): %s%s"), L("strTaskTypesScheduleMonthlyEveryDay")),
                              {ordinalText(int(MonthlyEveryNumDay) + 1), months(), t});
        QString w;
        switch (MonthlyWhichDayType) {
        case wwFirst:
            w = LangStr(L("first"), L("strTaskTypesScheduleMonthlyFirst"));
            break;
        case wwSecond:
            w = LangStr(L("second"), L("strTaskTypesScheduleMonthlySecond"));
            break;
        case wwThird:
            w = LangStr(L("third"), L("strTaskTypesScheduleMonthlyThird"));
            break;
        case wwFourth:
            w = LangStr(L("fouth"), L("strTaskTypesScheduleMonthlyFourth"));
            break;
        case wwLast:
            w = LangStr(L("last"), L("strTaskTypesScheduleMonthlyLast"));
            break;
        }
        w += QLatin1Char(' ') + locale.dayName(int(MonthlyWhichDayWeek) + 1, QLocale::LongFormat);
        return FormatText(LangStr(L("Run every %s of month(s): %s%s"), L("strTaskTypesScheduleMonthlyWhichDay")),
                          {w, months(), t});
    }
    case skAtSystemStartup:
    case skAtProgramStartup: {
        const bool system = Kind == skAtSystemStartup;
        const bool wait = system ? AtSystemStartupWait : AtProgramStartupWait;
        const int seconds = system ? AtSystemStartupWaitSecValue : AtProgramStartupWaitSecValue;
        const QString s = wait ? QLatin1Char(' ') + FormatText(LangStr(L("(wait %d seconds)."),
                                                                        L("strTaskTypesScheduleStartupWait")),
                                                                {QString::number(seconds)})
                               : QStringLiteral(".");
        return system ? FormatText(LangStr(L("Run at system startup%s"), L("strTaskTypesScheduleSystemStartup")), {s})
                      : FormatText(LangStr(L("Run at program startup%s"), L("strTaskTypesScheduleProgramStartup")), {s});
    }
    case skAtSystemShutdown: {
        const QString x = SystemShutdownLimitExecTime
                              ? QLatin1Char(' ') + FormatText(LangStr(L("(limit Task work time to %d seconds)."),
                                                                      L("strTaskTypesScheduleShutdownLimit")),
                                                              {QString::number(SystemShutdownMaxSec)})
                              : QStringLiteral(".");
        return FormatText(LangStr(L("Run at system shutdown%s"), L("strTaskTypesScheduleShutdown")), {x});
    }
    case skOnce: {
        const QString o = OnceUseStartTime ? QStringLiteral(" %1.").arg(longTime(OnceStartTime)) : QStringLiteral(".");
        return FormatText(LangStr(L("Run once at: %s%s"), L("strTaskTypesScheduleOnce")),
                          {locale.toString(DateFromDateTime(OnceRunDate), ShortDateFormat()), o});
    }
    }
    return QStringLiteral("TTaskScheduleItem.GetStrCaption := ERROR!");
}

// ---- persistence ----

void TTaskScheduleItem::SaveToRegistry(TSafeRegistry &reg, const QString &key) const
{
    platform::RegistryTransaction transaction(reg.Store());
    taskreg::KeyWriter w(reg);
    if (w.Open(key))
        SaveValues(w);
    transaction.commit();
}

void TTaskScheduleItem::LoadFromRegistry(TSafeRegistry &reg, const QString &key)
{
    taskreg::KeyReader r(reg);
    r.Load(taskreg::Absolute(key));
    LoadValues(r);
}

void TTaskScheduleItem::SaveToRegistry(TSafeRegistry &reg) const
{
    taskreg::KeyWriter w(reg);
    w.UseOpenKey();
    SaveValues(w);
}

void TTaskScheduleItem::SaveValues(taskreg::KeyWriter &w) const
{
    w.WriteBool(L("Enabled"), Enabled);
    w.WriteString(L("Kind"), L(kindNames[Kind]));
    w.WriteInteger(L("MinutellyValue"), MinutellyValue);
    w.WriteInteger(L("HourlyValue"), HourlyValue);
    w.WriteString(L("DailyEveryNumDays"), L(everyDaysNames[DailyEveryNumDays]));
    for (int d = 0; d < 7; ++d)
        w.WriteBool(QStringLiteral("Daily") + L(dayWords[d]), DailyDay(d));
    w.WriteBool(L("DailyUseStartTime"), DailyUseStartTime);
    w.WriteDateTime(L("DailyStartTime"), DailyStartTime);
    w.WriteString(L("WeeklyEveryNumWeek"), L(everyWeekNames[WeeklyEveryNumWeek]));
    for (int d = 0; d < 7; ++d)
        w.WriteBool(QStringLiteral("Weekly") + L(dayWords[d]), WeeklyDay(d));
    w.WriteBool(L("WeeklyUseStartTime"), WeeklyUseStartTime);
    w.WriteDateTime(L("WeeklyStartTime"), WeeklyStartTime);
    w.WriteString(L("MonthlyKind"), L(monthlyKindNames[MonthlyKind]));
    w.WriteString(L("MonthlyEveryNumDay"), L(numDayNames[MonthlyEveryNumDay]));
    w.WriteString(L("MonthlyWhichDayType"), L(whichWeekNames[MonthlyWhichDayType]));
    w.WriteString(L("MonthlyWhichDayWeek"), L(weekDayNames[MonthlyWhichDayWeek]));
    for (int m = 0; m < 12; ++m)
        w.WriteBool(QStringLiteral("Monthly") + L(monthWords[m]), MonthlyMonth(m));
    w.WriteBool(L("MonthlyUseStartTime"), MonthlyUseStartTime);
    w.WriteDateTime(L("MonthlyStartTime"), MonthlyStartTime);
    w.WriteBool(L("AtSystemStartupWait"), AtSystemStartupWait);
    w.WriteInteger(L("AtSystemStartupWaitSecValue"), AtSystemStartupWaitSecValue);
    w.WriteBool(L("AtProgramStartupWait"), AtProgramStartupWait);
    w.WriteInteger(L("AtProgramStartupWaitSecValue"), AtProgramStartupWaitSecValue);
    w.WriteBool(L("SystemShutdownLimitExecTime"), SystemShutdownLimitExecTime);
    w.WriteInteger(L("SystemShutdownMaxSec"), SystemShutdownMaxSec);
    w.WriteDateTime(L("OnceRunDate"), OnceRunDate);
    w.WriteBool(L("OnceUseStartTime"), OnceUseStartTime);
    w.WriteDateTime(L("OnceStartTime"), OnceStartTime);
}

void TTaskScheduleItem::LoadFromRegistry(TSafeRegistry &reg)
{
    taskreg::KeyReader r(reg);
    r.LoadOpenKey();
    LoadValues(r);
}

void TTaskScheduleItem::LoadValues(const taskreg::KeyReader &reg)
{
    const auto readEnum = [&reg](const char *name, const auto &names, int fallback) {
        const int i = EnumIndex(reg.ReadString(L(name), QString()), names);
        return i >= 0 ? i : fallback;
    };
    Enabled = reg.ReadBool(L("Enabled"), false);
    Kind = TScheduleKind(readEnum("Kind", kindNames, skOnce));
    MinutellyValue = reg.ReadInteger(L("MinutellyValue"), 0);
    HourlyValue = reg.ReadInteger(L("HourlyValue"), 0);
    DailyEveryNumDays = TEveryNumDays(readEnum("DailyEveryNumDays", everyDaysNames, ed14th));
    for (int d = 0; d < 7; ++d)
        DailyDay(d) = reg.ReadBool(QStringLiteral("Daily") + L(dayWords[d]), false);
    DailyUseStartTime = reg.ReadBool(L("DailyUseStartTime"), false);
    DailyStartTime = reg.ReadDateTime(L("DailyStartTime"), 0);
    WeeklyEveryNumWeek = TEveryNumWeek(readEnum("WeeklyEveryNumWeek", everyWeekNames, ew10th));
    for (int d = 0; d < 7; ++d)
        WeeklyDay(d) = reg.ReadBool(QStringLiteral("Weekly") + L(dayWords[d]), false);
    WeeklyUseStartTime = reg.ReadBool(L("WeeklyUseStartTime"), false);
    WeeklyStartTime = reg.ReadDateTime(L("WeeklyStartTime"), 0);
    MonthlyKind = reg.ReadString(L("MonthlyKind"), QString()) == QLatin1String("mkEveryDay") ? mkEveryDay : mkWhichDay;
    MonthlyEveryNumDay = TNumDay(readEnum("MonthlyEveryNumDay", numDayNames, nd31th));
    MonthlyWhichDayType = TWhichWeek(readEnum("MonthlyWhichDayType", whichWeekNames, wwLast));
    MonthlyWhichDayWeek = TWeekDay(readEnum("MonthlyWhichDayWeek", weekDayNames, wdSunday));
    for (int m = 0; m < 12; ++m)
        MonthlyMonth(m) = reg.ReadBool(QStringLiteral("Monthly") + L(monthWords[m]), false);
    MonthlyUseStartTime = reg.ReadBool(L("MonthlyUseStartTime"), false);
    MonthlyStartTime = reg.ReadDateTime(L("MonthlyStartTime"), 0);
    AtSystemStartupWait = reg.ReadBool(L("AtSystemStartupWait"), false);
    AtSystemStartupWaitSecValue = reg.ReadInteger(L("AtSystemStartupWaitSecValue"), 0);
    AtProgramStartupWait = reg.ReadBool(L("AtProgramStartupWait"), false);
    AtProgramStartupWaitSecValue = reg.ReadInteger(L("AtProgramStartupWaitSecValue"), 0);
    SystemShutdownLimitExecTime = reg.ReadBool(L("SystemShutdownLimitExecTime"), false);
    SystemShutdownMaxSec = reg.ReadInteger(L("SystemShutdownMaxSec"), 0);
    OnceRunDate = reg.ReadDateTime(L("OnceRunDate"), 0);
    OnceUseStartTime = reg.ReadBool(L("OnceUseStartTime"), false);
    OnceStartTime = reg.ReadDateTime(L("OnceStartTime"), 0);
}
