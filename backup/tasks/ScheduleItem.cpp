/*
 * Works out when a scheduled task runs next, describes the schedule in words and stores it in the
 * registry. Kind selects which group of fields counts in NextRun and GetStrCaption; the other
 * groups keep their values and are still saved. Date-times are doubles counted in days, and
 * Sentinel stands for "no run to compute". Weekday and month flags are separate members reached by
 * index, Monday and January being 0, so that loops and the storage table share one order. Both
 * pairs of load and save methods walk the table from scheduleTable.
 */
#include "backup/tasks/ScheduleItem.h"

#include "backup/config/SafeRegistry.h"
#include "backup/tasks/FormatText.h"
#include "backup/tasks/RecordTable.h"
#include "backup/tasks/RegistryHelpers.h"
#include "backup/tasks/Task.h"
#include "common/DateTimeUtils.h"
#include "common/Language.h"

#include <QLocale>

using taskreg::EnumIndex;

namespace {

// A fixed Latin-1 text (value names, enumeration words, untranslated defaults).
QString Latin1(const char *s) { return QString::fromLatin1(s); }

// Choice writes the name found at the member's numeric value, so the order here must match the
// enumeration, and a word must keep its spelling for stored schedules to load. The same holds for
// the name tables down to weekDayNames.
const char *const kindNames[] = {"skMinutelly",        "skHourly",           "skDaily",
                                 "skWeekly",           "skMonthly",          "skAtSystemStartup",
                                 "skAtProgramStartup", "skAtSystemShutdown", "skOnce"};
const char *const everyDaysNames[] = {"ed1st", "ed2nd", "ed3rd",  "ed4th",  "ed5th",  "ed6th",  "ed7th",
                                      "ed8th", "ed9th", "ed10th", "ed11th", "ed12th", "ed13th", "ed14th"};
const char *const everyWeekNames[] = {"ew1st", "ew2nd", "ew3rd", "ew4th", "ew5th",
                                      "ew6th", "ew7th", "ew8th", "ew9th", "ew10th"};
const char *const monthlyKindNames[] = {"mkEveryDay", "mkWhichDay"};
const char *const numDayNames[] = {"nd1st",  "nd2nd",  "nd3rd",  "nd4th",  "nd5th",  "nd6th",  "nd7th",
                                   "nd8th",  "nd9th",  "nd10th", "nd11th", "nd12th", "nd13th", "nd14th",
                                   "nd15th", "nd16th", "nd17th", "nd18th", "nd19th", "nd20th", "nd21th",
                                   "nd22th", "nd23th", "nd24th", "nd25th", "nd26th", "nd27th", "nd28th",
                                   "nd29th", "nd30th", "nd31th"};
const char *const whichWeekNames[] = {"wwFirst", "wwSecond", "wwThird", "wwFourth", "wwLast"};
const char *const weekDayNames[] = {"wdMonday", "wdTuesday",  "wdWednesday", "wdThursday",
                                    "wdFriday", "wdSaturday", "wdSunday"};
// Tails of value names such as "DailyMondays", not display text; captions take their day names
// from the system locale.
const char *const dayWords[] = {"Mondays", "Tuesdays",  "Wednesdays", "Thursdays",
                                "Fridays", "Saturdays", "Sundays"};
const char *const monthWords[] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};

// The stored values of a schedule item in their order. Unknown texts read as the last member
// of each enumeration.
const taskreg::RecordTable<TTaskScheduleItem> &scheduleTable()
{
    using S = TTaskScheduleItem;
    // Built on first use and then shared by all items. The table holds member accessors and no
    // record, so one instance serves every load and save.
    static const taskreg::RecordTable<S> table = [] {
        taskreg::RecordTable<S> t;
        t.Bool("Enabled", &S::Enabled, false);
        // A missing Kind is read as empty text, matches no name and so takes the same fallback as
        // an unknown one.
        t.Choice("Kind", &S::Kind, kindNames, skOnce);
        t.Integer("MinutellyValue", &S::MinutellyValue, 0);
        t.Integer("HourlyValue", &S::HourlyValue, 0);
        t.Choice("DailyEveryNumDays", &S::DailyEveryNumDays, everyDaysNames, ed14th);
        // The lambda captures d by value because it outlives the loop. It returns decltype(auto)
        // because DailyDay gives a reference on a non-const item, needed for loading, but a plain
        // bool on a const one, which "auto &" could not bind to.
        for (int d = 0; d < 7; ++d)
            t.Bool(
                QString(QStringLiteral("Daily") + QString::fromLatin1(dayWords[d])),
                [d](auto &s) -> decltype(auto) { return s.DailyDay(d); }, false);
        t.Bool("DailyUseStartTime", &S::DailyUseStartTime, false);
        t.DateTime("DailyStartTime", &S::DailyStartTime);
        t.Choice("WeeklyEveryNumWeek", &S::WeeklyEveryNumWeek, everyWeekNames, ew10th);
        for (int d = 0; d < 7; ++d)
            t.Bool(
                QString(QStringLiteral("Weekly") + QString::fromLatin1(dayWords[d])),
                [d](auto &s) -> decltype(auto) { return s.WeeklyDay(d); }, false);
        t.Bool("WeeklyUseStartTime", &S::WeeklyUseStartTime, false);
        t.DateTime("WeeklyStartTime", &S::WeeklyStartTime);
        t.Choice("MonthlyKind", &S::MonthlyKind, monthlyKindNames, mkWhichDay);
        t.Choice("MonthlyEveryNumDay", &S::MonthlyEveryNumDay, numDayNames, nd31th);
        t.Choice("MonthlyWhichDayType", &S::MonthlyWhichDayType, whichWeekNames, wwLast);
        t.Choice("MonthlyWhichDayWeek", &S::MonthlyWhichDayWeek, weekDayNames, wdSunday);
        // The order of monthWords must agree with that of MonthlyMonth, or a flag would be stored
        // under another month's name.
        for (int m = 0; m < 12; ++m)
            t.Bool(
                QString(QStringLiteral("Monthly") + QString::fromLatin1(monthWords[m])),
                [m](auto &s) -> decltype(auto) { return s.MonthlyMonth(m); }, false);
        t.Bool("MonthlyUseStartTime", &S::MonthlyUseStartTime, false);
        t.DateTime("MonthlyStartTime", &S::MonthlyStartTime);
        t.Bool("AtSystemStartupWait", &S::AtSystemStartupWait, false);
        t.Integer("AtSystemStartupWaitSecValue", &S::AtSystemStartupWaitSecValue, 0);
        t.Bool("AtProgramStartupWait", &S::AtProgramStartupWait, false);
        t.Integer("AtProgramStartupWaitSecValue", &S::AtProgramStartupWaitSecValue, 0);
        t.Bool("SystemShutdownLimitExecTime", &S::SystemShutdownLimitExecTime, false);
        t.Integer("SystemShutdownMaxSec", &S::SystemShutdownMaxSec, 0);
        t.DateTime("OnceRunDate", &S::OnceRunDate);
        t.Bool("OnceUseStartTime", &S::OnceUseStartTime, false);
        t.DateTime("OnceStartTime", &S::OnceStartTime);
        return t;
    }();
    return table;
}

// A local date-time split into its calendar day and time of day, for calendar arithmetic.
struct Moment
{
    QDate date;
    QTime time;
    double value() const { return EncodeDateTime(date, time); }
};

// Joins the calendar day of the first value with the time of day of the second, so the time at
// which the last run happened drops out of the result.
Moment dateAt(double day, double timeOfDay) { return {DateFromDateTime(day), TimeFromDateTime(timeOfDay)}; }

QDate lastDayOfMonth(const QDate &d) { return QDate(d.year(), d.month(), d.daysInMonth()); }

// Builds both the default text and the language key from the number: 2 gives "2-nd" with the key
// "strTaskTypesSchedule2nd".
QString ordinalText(int n)
{
    const char *suffix = n == 1 ? "st" : n == 2 ? "nd" : n == 3 ? "rd" : "th";
    return LangStr(QStringLiteral("%1-%2").arg(n).arg(Latin1(suffix)),
                   QStringLiteral("strTaskTypesSchedule%1%2").arg(n).arg(Latin1(suffix)));
}

QString longTime(double value)
{
    return QLocale::system().toString(TimeFromDateTime(value), LongTimeFormat());
}

} // namespace

TTaskScheduleItem::TTaskScheduleItem()
{
    const double now = NowDateTime();
    // A new item is preset to the same time one month ahead. QDate::addMonths shortens the day
    // where needed, so 31 January becomes the last day of February.
    OnceRunDate = EncodeDateTime(DateFromDateTime(now).addMonths(1), TimeFromDateTime(now));
}

// A far but ordinary date, 1 January 9999, so callers can compare it with real run times and it
// sorts after them.
double TTaskScheduleItem::Sentinel()
{
    static const double sentinel = EncodeDate(9999, 1, 1);
    return sentinel;
}

// Maps a weekday index, 0 for Monday to 6 for Sunday, to its member. The index is not checked, so
// callers must keep to that range.
static bool *dayFlag(TTaskScheduleItem &item, bool daily, int day)
{
    bool *daily7[] = {&item.DailyMondays, &item.DailyTuesdays,  &item.DailyWednesdays, &item.DailyThursdays,
                      &item.DailyFridays, &item.DailySaturdays, &item.DailySundays};
    bool *weekly7[] = {&item.WeeklyMondays,   &item.WeeklyTuesdays, &item.WeeklyWednesdays,
                       &item.WeeklyThursdays, &item.WeeklyFridays,  &item.WeeklySaturdays,
                       &item.WeeklySundays};
    return daily ? daily7[day] : weekly7[day];
}

bool &TTaskScheduleItem::DailyDay(int day) { return *dayFlag(*this, true, day); }
bool TTaskScheduleItem::DailyDay(int day) const
{
    // The cast only serves to reach the shared lookup; the flag is read and returned by value, so
    // the const item is not changed.
    return *dayFlag(const_cast<TTaskScheduleItem &>(*this), true, day);
}
bool &TTaskScheduleItem::WeeklyDay(int day) { return *dayFlag(*this, false, day); }
bool TTaskScheduleItem::WeeklyDay(int day) const
{
    return *dayFlag(const_cast<TTaskScheduleItem &>(*this), false, day);
}

// Takes 0 for January to 11 for December, unchecked. Callers holding a QDate month, which starts
// at 1, subtract one first.
bool &TTaskScheduleItem::MonthlyMonth(int month)
{
    bool *months[] = {&MonthlyJanuary,   &MonthlyFebruary, &MonthlyMarch,    &MonthlyApril,
                      &MonthlyMay,       &MonthlyJune,     &MonthlyJuly,     &MonthlyAugust,
                      &MonthlySeptember, &MonthlyOctober,  &MonthlyNovember, &MonthlyDecember};
    return *months[month];
}

bool TTaskScheduleItem::MonthlyMonth(int month) const
{
    return const_cast<TTaskScheduleItem &>(*this).MonthlyMonth(month);
}

int TTaskScheduleItem::WeekOfMonth(double date)
{
    const QDate d = DateFromDateTime(date);
    // A week belongs to the month that holds its Thursday. Monday 29 April 2024 moves to Thursday
    // 2 May, and (2 - 1) / 7 + 1 makes it week 1, of May. NextRun uses the same rule for the first
    // to fourth weeks.
    const QDate thursday = d.addDays(4 - d.dayOfWeek());
    return (thursday.day() - 1) / 7 + 1;
}

// ---- next run ----

double TTaskScheduleItem::NextRun(const TTask &task) const { return NextRun(task.LastRun); }

// Computes the run that follows lastRun from the fields of the current Kind. The clock is not
// consulted, so the result may lie in the past when lastRun is old. A disabled item gives the
// sentinel before any field is looked at.
double TTaskScheduleItem::NextRun(double lastRun) const
{
    if (!Enabled)
        return Sentinel();
    switch (Kind) {
    // Date-times count in days, so minutes are divided by 1440 and hours by 24: 90 minutes add
    // 0.0625. The time of day of lastRun is kept here, unlike in the calendar kinds below.
    case skMinutelly: return lastRun + double(MinutellyValue) / 1440.0;
    case skHourly: return lastRun + double(HourlyValue) / 24.0;
    case skDaily:
    case skWeekly: {
        const bool daily = Kind == skDaily;
        bool any = false;
        for (int d = 0; d < 7; ++d)
            any = any || (daily ? DailyDay(d) : WeeklyDay(d));
        // The search below moves on day by day until it meets a chosen weekday, so with none
        // chosen it would never end.
        if (!any)
            return Sentinel();
        // Without a start time the run falls at time 0 of the day found.
        const double start =
            daily ? (DailyUseStartTime ? DailyStartTime : 0) : (WeeklyUseStartTime ? WeeklyStartTime : 0);
        Moment r = dateAt(lastRun, start);
        if (!r.date.isValid())
            return Sentinel();
        // The enumerations start at 0, hence the + 1. With ed2nd and only Mondays chosen, a last
        // run on a Friday moves two days to Sunday, and the loop then goes on to Monday.
        r.date = r.date.addDays(daily ? int(DailyEveryNumDays) + 1 : 7 * (int(WeeklyEveryNumWeek) + 1));
        while (!(daily ? DailyDay(r.date.dayOfWeek() - 1) : WeeklyDay(r.date.dayOfWeek() - 1)))
            r.date = r.date.addDays(1);
        return r.value();
    }
    case skMonthly: {
        bool any = false;
        for (int m = 0; m < 12; ++m)
            any = any || MonthlyMonth(m);
        // As with the weekdays, at least one month must be chosen for the month search to end.
        if (!any)
            return Sentinel();
        Moment r = dateAt(lastRun, MonthlyUseStartTime ? MonthlyStartTime : 0);
        if (!r.date.isValid())
            return Sentinel();
        if (MonthlyKind == mkEveryDay) {
            // The member's value is one below the day number, so 14 means day 15. A last run on 10
            // May moves to 10 June and then forward to 15 June.
            const int day = int(MonthlyEveryNumDay) + 1;
            r.date = r.date.addMonths(1);
            while (r.date.day() != day)
                r.date = r.date.addDays(1);
            while (!MonthlyMonth(r.date.month() - 1))
                r.date = r.date.addMonths(1);
            return r.value();
        }
        // Matches QDate::dayOfWeek, where Monday is 1 and Sunday is 7.
        const int weekDay = int(MonthlyWhichDayWeek) + 1;
        // Months are tried from the one of LastRun on. The weeks of a month are those whose
        // Thursday lies in it, so "the first Monday" can fall on the last days of the month
        // before and "the fourth Sunday" on the first days of the month after; the month
        // selection is tested on the month the week belongs to.
        QDate month(r.date.year(), r.date.month(), 1);
        // A chosen month comes round within twelve passes, so 64 is a bound that keeps the loop
        // finite, not a limit on how far ahead a run may lie.
        for (int pass = 0; pass < 64; ++pass) {
            QDate d;
            // "Last" goes by the calendar month instead of the Thursday rule: it steps back from
            // the month's final day, at most six days, and so stays inside the month.
            if (MonthlyWhichDayType == wwLast) {
                d = lastDayOfMonth(month);
                while (d.dayOfWeek() != weekDay)
                    d = d.addDays(-1);
            } else {
                QDate thursday = month;
                while (thursday.dayOfWeek() != 4)
                    thursday = thursday.addDays(1);
                // Three days before the first Thursday is the Monday of week one; whole weeks and
                // the weekday are added to that. If the first Thursday is the 2nd, the second
                // Friday is 2 - 3 + 7 + 4 = 10.
                d = thursday.addDays(-3 + 7 * int(MonthlyWhichDayType) + (weekDay - 1));
            }
            r.date = d;
            // The first candidate comes from the month of lastRun and may already be over, in
            // which case the next month is tried. The test uses month and not r.date, which can
            // lie in a neighbouring month.
            if (lastRun <= r.value() && MonthlyMonth(month.month() - 1))
                return r.value();
            month = month.addMonths(1);
        }
        return Sentinel();
    }
    // Only the day of OnceRunDate counts; the time comes from OnceStartTime or is 0.
    case skOnce: return dateAt(OnceRunDate, OnceUseStartTime ? OnceStartTime : 0).value();
    // These kinds are started by an event, so there is no time to compute and they end at the
    // sentinel.
    case skAtSystemStartup:
    case skAtProgramStartup:
    case skAtSystemShutdown: break;
    }
    return Sentinel();
}

// ---- caption ----

QString TTaskScheduleItem::GetStrCaption() const
{
    // Each caption is a translatable pattern plus ready-made parts. Day and month names come from
    // the system locale, while the sentences go through LangStr.
    const QLocale locale = QLocale::system();
    const QString noItems = LangStr(Latin1("[no items]"), Latin1("strTaskTypesScheduleNoItems"));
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
    // Supplies the end of the sentence, full stop included, which is why the patterns that take it
    // have no stop of their own. The result is either "." or "; starting at" and the time.
    const auto startAt = [&](bool use, double time) -> QString {
        if (!use)
            return QStringLiteral(".");
        return QStringLiteral("; ")
               + FormatText(LangStr(Latin1("starting at %s."), Latin1("strTaskTypesScheduleStartingAt")),
                            {longTime(time)});
    };

    switch (Kind) {
    case skMinutelly:
        return FormatText(LangStr(Latin1("Run every %d minute(s)."), Latin1("strTaskTypesScheduleMinutelly")),
                          {QString::number(MinutellyValue)});
    case skHourly:
        return FormatText(LangStr(Latin1("Run every %d hour(s)."), Latin1("strTaskTypesScheduleHourly")),
                          {QString::number(HourlyValue)});
    case skDaily: {
        const QString t = startAt(DailyUseStartTime, DailyStartTime);
        // An interval of one day needs no ordinal. With all seven flags set the day list is
        // dropped too, giving "Run every day."; otherwise the chosen days are listed.
        if (DailyEveryNumDays == ed1st) {
            bool all = true;
            for (int d = 0; d < 7; ++d)
                all = all && DailyDay(d);
            if (all)
                return FormatText(
                    LangStr(Latin1("Run every day%s"), Latin1("strTaskTypesScheduleDailyEveryday")), {t});
            return FormatText(LangStr(Latin1("Run every %s%s"), Latin1("strTaskTypesScheduleDailyOn")),
                              {days(true), t});
        }
        // With ed3rd, Mondays chosen and no start time, the English text is "Run every 3-rd day on
        // Mon."
        return FormatText(LangStr(Latin1("Run every %s day on %s%s"), Latin1("strTaskTypesScheduleDailyX")),
                          {ordinalText(int(DailyEveryNumDays) + 1), days(true), t});
    }
    case skWeekly: {
        const QString t = startAt(WeeklyUseStartTime, WeeklyStartTime);
        if (WeeklyEveryNumWeek == ew1st)
            return FormatText(
                LangStr(Latin1("Run every week on %s%s"), Latin1("strTaskTypesScheduleWeeklyEveryweek")),
                {days(false), t});
        return FormatText(LangStr(Latin1("Run every %s week on %s%s"), Latin1("strTaskTypesScheduleWeeklyX")),
                          {ordinalText(int(WeeklyEveryNumWeek) + 1), days(false), t});
    }
    case skMonthly: {
        const QString t = startAt(MonthlyUseStartTime, MonthlyStartTime);
        if (MonthlyKind == mkEveryDay)
            return FormatText(LangStr(Latin1("Run every %s day of month(s): %s%s"),
                                      Latin1("strTaskTypesScheduleMonthlyEveryDay")),
                              {ordinalText(int(MonthlyEveryNumDay) + 1), months(), t});
        // Joins the position word and the full weekday name, such as "last Friday", into the
        // single argument the pattern expects.
        QString w;
        switch (MonthlyWhichDayType) {
        case wwFirst: w = LangStr(Latin1("first"), Latin1("strTaskTypesScheduleMonthlyFirst")); break;
        case wwSecond: w = LangStr(Latin1("second"), Latin1("strTaskTypesScheduleMonthlySecond")); break;
        case wwThird: w = LangStr(Latin1("third"), Latin1("strTaskTypesScheduleMonthlyThird")); break;
        case wwFourth: w = LangStr(Latin1("fouth"), Latin1("strTaskTypesScheduleMonthlyFourth")); break;
        case wwLast: w = LangStr(Latin1("last"), Latin1("strTaskTypesScheduleMonthlyLast")); break;
        }
        w += QLatin1Char(' ') + locale.dayName(int(MonthlyWhichDayWeek) + 1, QLocale::LongFormat);
        return FormatText(
            LangStr(Latin1("Run every %s of month(s): %s%s"), Latin1("strTaskTypesScheduleMonthlyWhichDay")),
            {w, months(), t});
    }
    case skAtSystemStartup:
    case skAtProgramStartup: {
        // Both startup kinds share the wording of the wait but have their own flag and seconds, so
        // each value is picked by kind.
        const bool system = Kind == skAtSystemStartup;
        const bool wait = system ? AtSystemStartupWait : AtProgramStartupWait;
        const int seconds = system ? AtSystemStartupWaitSecValue : AtProgramStartupWaitSecValue;
        // As in startAt, this part brings the closing full stop whether or not there is a wait.
        const QString s = wait ? QLatin1Char(' ')
                                     + FormatText(LangStr(Latin1("(wait %d seconds)."),
                                                          Latin1("strTaskTypesScheduleStartupWait")),
                                                  {QString::number(seconds)})
                               : QStringLiteral(".");
        return system ? FormatText(
                   LangStr(Latin1("Run at system startup%s"), Latin1("strTaskTypesScheduleSystemStartup")),
                   {s})
                      : FormatText(LangStr(Latin1("Run at program startup%s"),
                                           Latin1("strTaskTypesScheduleProgramStartup")),
                                   {s});
    }
    case skAtSystemShutdown: {
        const QString x = SystemShutdownLimitExecTime
                              ? QLatin1Char(' ')
                                    + FormatText(LangStr(Latin1("(limit Task work time to %d seconds)."),
                                                         Latin1("strTaskTypesScheduleShutdownLimit")),
                                                 {QString::number(SystemShutdownMaxSec)})
                              : QStringLiteral(".");
        return FormatText(LangStr(Latin1("Run at system shutdown%s"), Latin1("strTaskTypesScheduleShutdown")),
                          {x});
    }
    case skOnce: {
        const QString o =
            OnceUseStartTime ? QStringLiteral(" %1.").arg(longTime(OnceStartTime)) : QStringLiteral(".");
        return FormatText(LangStr(Latin1("Run once at: %s%s"), Latin1("strTaskTypesScheduleOnce")),
                          {locale.toString(DateFromDateTime(OnceRunDate), ShortDateFormat()), o});
    }
    }
    // Reached only when Kind holds a value outside the cases above, since each of them returns.
    return QStringLiteral("TTaskScheduleItem.GetStrCaption := ERROR!");
}

// ---- persistence ----

void TTaskScheduleItem::SaveToRegistry(TSafeRegistry &reg, const QString &key) const
{
    // The key is created if missing, and the values are written in one store transaction. Values
    // already stored in the same form are left alone by KeyWriter.
    taskreg::SaveRecord(reg, key, scheduleTable(), *this);
}

void TTaskScheduleItem::LoadFromRegistry(TSafeRegistry &reg, const QString &key)
{
    // Every field in the table is overwritten, not merged. From a key without values the item
    // comes out disabled, with Kind skOnce and its dates 0, so the constructor's OnceRunDate does
    // not survive.
    taskreg::LoadRecord(reg, key, scheduleTable(), *this);
}

// Writes into the key the caller has already opened in reg, and starts no transaction itself. This
// works because scheduleTable puts all values in the record's own key; a field in a sub-key would
// be resolved from the root, as no key path is passed.
void TTaskScheduleItem::SaveToRegistry(TSafeRegistry &reg) const
{
    taskreg::SaveRecordToOpenKey(reg, scheduleTable(), *this);
}

// The caller must have the key open; with none open, every field takes its load default.
void TTaskScheduleItem::LoadFromRegistry(TSafeRegistry &reg)
{
    taskreg::LoadRecordFromOpenKey(reg, scheduleTable(), *this);
}
