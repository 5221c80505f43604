#include "common/DateTimeUtils.h"

#include "platform/Clock.h"

#include <QLocale>

#include <cmath>
#include <ctime>
#include <limits>

namespace {

constexpr qint64 MsecsPerDay = 86400000;
const QDate Epoch(1899, 12, 30);

// Whole milliseconds since the epoch for a day count whose negative values carry a positive
// time fraction.
qint64 toMsecs(double value)
{
    const double days = std::trunc(value);
    const qint64 timeMs = qint64(std::llround(std::fabs(value - days) * MsecsPerDay));
    const qint64 dayMs = qint64(days) * MsecsPerDay;
    return value < 0 ? dayMs - timeMs : dayMs + timeMs;
}

double fromParts(qint64 dayNumber, qint64 msecOfDay)
{
    const double fraction = double(msecOfDay) / double(MsecsPerDay);
    return dayNumber < 0 ? double(dayNumber) - fraction : double(dayNumber) + fraction;
}

// Day number and time of day of a day count (to the millisecond, carrying into the next day).
void split(double value, qint64 *dayNumber, qint64 *msecOfDay)
{
    const double days = std::trunc(value);
    qint64 ms = qint64(std::llround(std::fabs(value - days) * MsecsPerDay));
    qint64 day = qint64(days);
    if (ms >= MsecsPerDay) {
        ms -= MsecsPerDay;
        day += value < 0 ? -1 : 1;
    }
    *dayNumber = day;
    *msecOfDay = ms;
}

// The offset from the C library's zone as loaded: localtime_r does not look at the zone file
// again (tzset does, and the cache below calls it when it starts afresh).
int zoneOffsetAt(qint64 utcSecs)
{
    const time_t t = time_t(utcSecs);
    struct tm local
    {
    };
    if (!localtime_r(&t, &local))
        return QDateTime::fromSecsSinceEpoch(utcSecs).offsetFromUtc(); // out of the C library's range
    return int(local.tm_gmtoff);
}

// The local UTC offset (seconds) at a UTC instant. Zone look-ups are slow (the C library may
// re-read the zone file) and a run converts the time of every file, so the offset of a UTC day
// is kept per thread when it is the same all day long.
int localOffsetAt(qint64 utcSecs)
{
    struct DayOffset
    {
        qint64 day = std::numeric_limits<qint64>::min();
        int offset = 0;
        bool constant = false;
    };
    // A tree of files from many years touches thousands of days; a miss costs two conversions.
    constexpr int Slots = 1024;
    constexpr qint64 SecsPerDay = 86400;
    thread_local DayOffset cache[Slots];
    // The zone itself may change while the program runs (a move, a changed setting): it is read
    // again, and the offsets looked up again, once a minute.
    thread_local qint64 cachedSince = 0;
    timespec coarse{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &coarse);
    if (coarse.tv_sec - cachedSince >= 60 || cachedSince == 0) {
        for (DayOffset &slot : cache)
            slot = DayOffset();
        cachedSince = coarse.tv_sec ? coarse.tv_sec : 1;
        tzset();
    }
    const qint64 day = utcSecs >= 0 ? utcSecs / SecsPerDay : (utcSecs - SecsPerDay + 1) / SecsPerDay;
    DayOffset &slot = cache[size_t(day & (Slots - 1))];
    if (slot.day != day) {
        const int first = zoneOffsetAt(day * SecsPerDay);
        const int last = zoneOffsetAt(day * SecsPerDay + SecsPerDay - 1);
        slot = {day, first, first == last};
    }
    return slot.constant ? slot.offset : zoneOffsetAt(utcSecs);
}

QString withoutZone(QString format)
{
    // A long time format of the locale may carry the time zone ("t"); the time of a log line
    // or a list column does not.
    format.remove(QLatin1Char('t'));
    return format.trimmed();
}

} // namespace

double EncodeDate(int year, int month, int day)
{
    const QDate date(year, month, day);
    return date.isValid() ? double(Epoch.daysTo(date)) : 0.0;
}

double EncodeTime(int hour, int minute, int second, int msec)
{
    return double(((hour * 60 + minute) * 60 + second) * 1000 + msec) / double(MsecsPerDay);
}

double EncodeDateTime(const QDate &date, const QTime &time)
{
    if (!date.isValid())
        return 0.0;
    return fromParts(Epoch.daysTo(date), time.isValid() ? time.msecsSinceStartOfDay() : 0);
}

QDate DateFromDateTime(double value)
{
    qint64 day, ms;
    split(value, &day, &ms);
    return Epoch.addDays(day);
}

QTime TimeFromDateTime(double value)
{
    qint64 day, ms;
    split(value, &day, &ms);
    return QTime::fromMSecsSinceStartOfDay(int(ms));
}

double DateOf(double value)
{
    qint64 day, ms;
    split(value, &day, &ms);
    return double(day);
}

double TimeOf(double value)
{
    qint64 day, ms;
    split(value, &day, &ms);
    return double(ms) / double(MsecsPerDay);
}

double DateTimeFromQDateTime(const QDateTime &dt)
{
    if (!dt.isValid())
        return 0.0;
    const QDateTime local = dt.toLocalTime();
    return EncodeDateTime(local.date(), local.time());
}

QDateTime QDateTimeFromDateTime(double value)
{
    if (value == 0.0 || !std::isfinite(value) || std::fabs(value) > 3.0e6)
        return QDateTime();
    return QDateTime(DateFromDateTime(value), TimeFromDateTime(value), Qt::LocalTime);
}

double NowDateTime()
{
    // Every log line asks: the offset comes from the per-day cache, not a zone look-up (the
    // C library's local time re-reads the zone file's status each time).
    qint64 utcMs = 0;
    if (platform::testClockSet()) {
        const QDateTime now = platform::currentDateTime();
        if (!now.isValid())
            return 0.0;
        if (now.timeSpec() == Qt::LocalTime)
            return EncodeDateTime(now.date(), now.time());
        utcMs = now.toMSecsSinceEpoch();
    } else {
        utcMs = QDateTime::currentMSecsSinceEpoch();
    }
    const qint64 utcSecs = utcMs >= 0 ? utcMs / 1000 : (utcMs - 999) / 1000;
    const qint64 localMs = utcMs + qint64(localOffsetAt(utcSecs)) * 1000;
    constexpr qint64 UnixEpochDay = 25569; // 1970-01-01 in days since 1899-12-30
    const qint64 unixDay = localMs >= 0 ? localMs / MsecsPerDay : (localMs - MsecsPerDay + 1) / MsecsPerDay;
    return fromParts(unixDay + UnixEpochDay, localMs - unixDay * MsecsPerDay);
}

double DosDateTimeFromQDateTime(const QDateTime &dt)
{
    if (!dt.isValid())
        return -1.0;
    const QDateTime local = dt.toLocalTime();
    const QDate date = local.date();
    if (date.year() < 1980 || date.year() > 2107)
        return -1.0;
    const QTime t = local.time();
    return EncodeDateTime(date, QTime(t.hour(), t.minute(), t.second() & ~1));
}

bool SameDosDateTime(const QDateTime &a, const QDateTime &b)
{
    return DosDateTimeFromQDateTime(a) == DosDateTimeFromQDateTime(b);
}

double LocalFileDateTime(qint64 utcSecs)
{
    constexpr qint64 SecsPerDay = 86400;
    constexpr qint64 UnixEpochDay = 25569; // 1970-01-01 in days since 1899-12-30
    qint64 secs = utcSecs + localOffsetAt(utcSecs);
    secs -= ((secs % 2) + 2) % 2; // a minute has an even number of seconds: the parity is the second's
    const qint64 unixDay = secs >= 0 ? secs / SecsPerDay : (secs - SecsPerDay + 1) / SecsPerDay;
    return fromParts(unixDay + UnixEpochDay, (secs - unixDay * SecsPerDay) * 1000);
}

int CompareDateTimes(double a, double b)
{
    const qint64 ma = toMsecs(a), mb = toMsecs(b);
    if (ma == mb)
        return 0;
    return ma < mb ? -1 : 1;
}

QString ShortDateFormat() { return QLocale::system().dateFormat(QLocale::ShortFormat); }

QString LongTimeFormat() { return withoutZone(QLocale::system().timeFormat(QLocale::LongFormat)); }

QString FormatShortDate(double value)
{
    if (value == 0.0)
        return QString();
    return QLocale::system().toString(DateFromDateTime(value), ShortDateFormat());
}

QString FormatLongTime(double value)
{
    if (value == 0.0)
        return QString();
    return QLocale::system().toString(TimeFromDateTime(value), LongTimeFormat());
}

QString FormatShortDateLongTime(double value)
{
    if (value == 0.0)
        return QString();
    return FormatShortDate(value) + QLatin1Char(' ') + FormatLongTime(value);
}
