#include "common/DateTimeUtils.h"

#include "platform/Clock.h"

#include <QLocale>

#include <cmath>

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
    return DateTimeFromQDateTime(platform::currentDateTime());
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

int CompareDateTimes(double a, double b)
{
    const qint64 ma = toMsecs(a), mb = toMsecs(b);
    if (ma == mb)
        return 0;
    return ma < mb ? -1 : 1;
}

QString ShortDateFormat()
{
    return QLocale::system().dateFormat(QLocale::ShortFormat);
}

QString LongTimeFormat()
{
    return withoutZone(QLocale::system().timeFormat(QLocale::LongFormat));
}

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
