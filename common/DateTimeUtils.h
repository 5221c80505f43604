#pragma once
// Date-time values as the persisted records hold them: local time as a double of days since
// 1899-12-30 00:00 with the time of day as the fraction; 0 means "never". Days before the
// epoch are negative with a positive time fraction (-1.25 is 1899-12-29 06:00).
//
// File times are compared at the two-second precision of the DOS date-time form.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

constexpr double NeverDateTime = 0.0;

// Exact conversions to and from local QDateTime, to the millisecond. An invalid QDateTime
// gives 0; 0 gives an invalid QDateTime.
double DateTimeFromQDateTime(const QDateTime &dt);
QDateTime QDateTimeFromDateTime(double value);

double EncodeDate(int year, int month, int day); // 0 for an invalid date
double EncodeTime(int hour, int minute, int second, int msec = 0);
double EncodeDateTime(const QDate &date, const QTime &time);
QDate DateFromDateTime(double value); // the calendar day of the value
QTime TimeFromDateTime(double value); // the time of day, to the millisecond
double DateOf(double value);          // the value at midnight
double TimeOf(double value);          // the time fraction only
double NowDateTime();                 // the current local time

// A time stamp in the two-second DOS form: the local time with its seconds rounded down to an
// even number and no milliseconds. Times the form cannot hold (before 1980 or after 2107)
// give -1.
double DosDateTimeFromQDateTime(const QDateTime &dt);
// A file's modification time (seconds since 1970 UTC) as a local date-time with its seconds
// rounded down to an even number; the same value as converting through a local QDateTime, but
// with the UTC offset looked up once per day (per thread) instead of once per call.
double LocalFileDateTime(qint64 utcSecs);
// Whether two file times are the same at DOS precision.
bool SameDosDateTime(const QDateTime &a, const QDateTime &b);
// -1, 0, 1; two day counts less than one millisecond apart compare equal.
int CompareDateTimes(double a, double b);

// The user's locale formats: the short date ("dd/MM/yyyy") and the long time ("HH:mm:ss",
// without a time-zone part), as QDateTime format strings.
QString ShortDateFormat();
QString LongTimeFormat();
QString FormatShortDate(double value);         // empty for 0
QString FormatLongTime(double value);          // empty for 0
QString FormatShortDateLongTime(double value); // date, a blank, time; empty for 0
