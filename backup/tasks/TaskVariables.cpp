/*
 * Expands %name% tokens in a task's text by running a fixed series of passes over one working
 * string: task and time values, numbered source folders, environment variables, then special
 * folders. Each pass searches the text left by the one before, so a token inside an inserted value
 * can still be filled by a later name but not by an earlier one. Values are computed only for
 * names that occur, under a per-thread nesting count that ends self-references. Month and weekday
 * names live in shared tables behind a lock, and each expansion works on its own copy.
 */
#include "backup/tasks/TaskVariables.h"

#include "backup/tasks/ScheduleItem.h"
#include "backup/tasks/Task.h"
#include "common/DateTimeUtils.h"
#include "platform/Paths.h"

#include <QLocale>

#include <array>
#include <functional>
#include <mutex>
#include <shared_mutex>

// POSIX provides this array but leaves its declaration to the program.
extern char **environ;

const QString VariableErrorMarker = QStringLiteral("\\\\\\ERROR!\\\\\\");

namespace {

// The limit is compared with the level about to be entered, so values are computed at levels 1 to
// 15 and level 16 yields the marker.
constexpr int MaxNesting = 16;

// Nesting depth of value computations on this thread.
thread_local int t_depth = 0;

// Months are indexed by month number minus 1 and days by Qt's day of week minus 1, so index 0 is
// January or Monday.
struct NameTables
{
    std::array<QString, 12> shortMonths, longMonths;
    std::array<QString, 7> shortDays, longDays; // Monday first
};

// Serves both as the starting value of the shared tables and as the value restored by a reset. The
// four arrays must keep calendar order, because the lookups go by position alone.
NameTables englishNames()
{
    NameTables t;
    const char *sm[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const char *lm[] = {"January", "February", "March",     "April",   "May",      "June",
                        "July",    "August",   "September", "October", "November", "December"};
    const char *sd[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    const char *ld[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    for (int i = 0; i < 12; ++i) {
        t.shortMonths[i] = QString::fromLatin1(sm[i]);
        t.longMonths[i] = QString::fromLatin1(lm[i]);
    }
    for (int i = 0; i < 7; ++i) {
        t.shortDays[i] = QString::fromLatin1(sd[i]);
        t.longDays[i] = QString::fromLatin1(ld[i]);
    }
    return t;
}

// Replaced as a whole on the main thread while workers may read: readers copy under the lock.
std::shared_mutex g_namesLock;
// Filled during static initialisation, so an expansion that runs before any locale call already
// finds complete names.
NameTables g_names = englishNames();

// The returned copy is built before the lock is released, so a later replacement cannot change
// tables that an expansion already holds.
NameTables names()
{
    std::shared_lock lock(g_namesLock);
    return g_names;
}

// Pads with zeros to at least two digits: 7 gives "07", 12 stays "12", and a longer number is not
// cut.
QString pad2(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

// Adds a slash only when none is there. Empty text becomes "/", so callers that want empty text to
// stay empty must test for it first.
QString withSlash(const QString &path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

// The last folder name of a folder path, with a trailing "/".
QString topName(const QString &path)
{
    // Without this early return an empty path would come out of withSlash as "/".
    if (path.isEmpty())
        return QString();
    // Trailing slashes go first, otherwise the last one would be taken as the start of an empty
    // name. "/home/ann/" becomes "/home/ann", whose last slash is at 5, giving "ann/". With no
    // slash left, lastIndexOf returns -1 and mid(0) keeps the whole text, so "docs" gives "docs/".
    // A bare "/" is trimmed to nothing and comes back as "/".
    QString p = path;
    while (p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return withSlash(p.mid(p.lastIndexOf(QLatin1Char('/')) + 1));
}

// A path without a leading slash has no root and gives empty text.
QString rootOf(const QString &path)
{
    return path.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString();
}

// Turns "/home/ann" into "home/ann/". The empty check keeps a missing path from turning into "/".
QString excludeRootWithSlash(const QString &path)
{
    if (path.isEmpty())
        return QString();
    return withSlash(ExcludeRoot(path));
}

// Replaces the first case-insensitive occurrence of %name%; computes the value only when the
// name occurs, one nesting level deeper.
void replaceFirst(QString &text, const QString &name, const std::function<QString()> &value)
{
    // Both percent signs belong to the token, so %Source% cannot match the beginning of
    // %SourceTop% and table order need not put longer names first.
    const QString token = QLatin1Char('%') + name + QLatin1Char('%');
    const qsizetype at = text.indexOf(token, 0, Qt::CaseInsensitive);
    if (at < 0)
        return;
    QString v;
    // With t_depth at 14 the test is 15 >= 16 and the value is computed; at 15 it is 16 >= 16 and
    // the marker is inserted without calling value().
    if (t_depth + 1 >= MaxNesting) {
        v = VariableErrorMarker;
    } else {
        // The count is raised only while value() runs, because that call may expand another field
        // and re-enter this function. Names replaced one after another at the same level therefore
        // do not add up.
        ++t_depth;
        v = value();
        --t_depth;
    }
    // Uses the position found before value() ran, which still holds because nested expansions work
    // on their own strings. The inserted text is not searched again for this name.
    text.replace(at, token.size(), v);
}

// The names are stems: the caller appends the folder number, so "SourceTop" serves %SourceTop1%,
// %SourceTop2% and so on. The functions receive only the path, unlike the task table's.
struct SourceVar
{
    const char *name;
    QString (*value)(const QString &sourcePath);
};

const SourceVar sourceVars[] = {
    {"Source", [](const QString &p) { return p; }},
    {"SourceTop", [](const QString &p) { return topName(p); }},
    {"SourceExcludeRoot", [](const QString &p) { return excludeRootWithSlash(p); }},
    {"SourceRoot", [](const QString &p) { return p.isEmpty() ? QString() : withSlash(rootOf(p)); }},
};

struct FolderVar
{
    const char *name;
    int csidl;
};

// The number is handed unchanged to platform::specialFolder, so adding a folder takes only a new
// row here.
const FolderVar folderVars[] = {
    {"WindowsDesktop", 0x00},
    {"WindowsInternet", 0x01},
    {"WindowsPrograms", 0x02},
    {"WindowsControls", 0x03},
    {"WindowsPrinters", 0x04},
    {"WindowsPersonal", 0x05},
    {"WindowsFavorites", 0x06},
    {"WindowsStartup", 0x07},
    {"WindowsRecent", 0x08},
    {"WindowsSendto", 0x09},
    {"WindowsBitbucket", 0x0A},
    {"WindowsStartMenu", 0x0B},
    {"WindowsDesktopDirectory", 0x10},
    {"WindowsDrives", 0x11},
    {"WindowsNetwork", 0x12},
    {"WindowsNethood", 0x13},
    {"WindowsFonts", 0x14},
    {"WindowsTemplates", 0x15},
    {"WindowsCommonStartMenu", 0x16},
    {"WindowsCommonPrograms", 0x17},
    {"WindowsCommonStartup", 0x18},
    {"WindowsCommonDesktopDirectory", 0x19},
    {"WindowsAppData", 0x1A},
    {"WindowsPrinthood", 0x1B},
    {"WindowsAltStartup", 0x1D},
    {"WindowsCommonAltStartup", 0x1E},
    {"WindowsCommonFavorites", 0x1F},
    {"WindowsInternetCache", 0x20},
    {"WindowsCookies", 0x21},
    {"WindowsHistory", 0x22},
};

// The moment of one expansion, split once.
struct Moment
{
    // Needs a valid date, since month and weekDay minus 1 later index the name tables. The hour
    // counters start at 0 while days start at 1, hence the subtraction: 2 January at 05:00 gives
    // (2 - 1) * 24 + 5 = 29 for hourOfYear. Weeks begin on Monday.
    explicit Moment(const QDateTime &now)
        : date(now.date())
        , time(now.time())
    {
        dayOfYear = date.dayOfYear();
        weekDay = date.dayOfWeek();
        hourOfYear = (dayOfYear - 1) * 24 + time.hour();
        hourOfWeek = (weekDay - 1) * 24 + time.hour();
        hourOfMonth = (date.day() - 1) * 24 + time.hour();
    }
    QDate date;
    QTime time;
    int dayOfYear, weekDay;
    qint64 hourOfYear, hourOfWeek, hourOfMonth;
    // Takes one of the hour counters and adds the current minute: 29 hours at minute 10 gives
    // 1750. seconds() builds on it, so second 5 gives 1750 * 60 + 5 = 105005.
    qint64 minutes(qint64 hours) const { return hours * 60 + time.minute(); }
    qint64 seconds(qint64 hours) const { return minutes(hours) * 60 + time.second(); }
};

using TaskValue = QString (*)(const TTask &, const Moment &, const NameTables &);

struct TaskVar
{
    const char *name;
    TaskValue value;
};

QString num(qint64 v) { return QString::number(v); }

// The folder text may itself hold variables, which is how %Destination% can come to refer to
// itself and why the nesting limit matters. Destination types other than local and FTP yield the
// marker.
QString destinationValue(const TTask &t)
{
    switch (t.DestType) {
    case dtLocal: return t.DestFolder(-1);
    case dtFtp: return t.FtpDestFolder(-1);
    default: return VariableErrorMarker;
    }
}

// Applies one path function to the local destination folder. An FTP task gets the marker here even
// though %Destination% itself works for it.
QString localDestination(const TTask &t, QString (*part)(const QString &))
{
    return t.DestType == dtLocal ? part(t.DestFolder(-1)) : VariableErrorMarker;
}

// Row order matters: it is both the replacement order and the order of TaskVariableNames. A
// project name "Docs %Year%" gets its year because Year comes after ProjectName, while a %Source%
// inside that name is not filled by this table, as its row has already run.
const TaskVar taskVars[] = {
    {"Source", [](const TTask &t, const Moment &, const NameTables &) { return t.SourceFolderPath(0); }},
    {"SourceTop",
     [](const TTask &t, const Moment &, const NameTables &) { return topName(t.SourceFolderPath(0)); }},
    {"SourceExcludeRoot", [](const TTask &t, const Moment &,
                             const NameTables &) { return excludeRootWithSlash(t.SourceFolderPath(0)); }},
    {"SourceRoot",
     [](const TTask &t, const Moment &, const NameTables &) {
         // The empty test comes before withSlash, which would otherwise report "/" for a task
         // without a source path.
         const QString p = t.SourceFolderPath(0);
         return p.isEmpty() ? QString() : withSlash(rootOf(p));
     }},
    {"Destination", [](const TTask &t, const Moment &, const NameTables &) { return destinationValue(t); }},
    {"DestinationTop",
     [](const TTask &t, const Moment &, const NameTables &) { return localDestination(t, topName); }},
    {"DestinationExcludeRoot", [](const TTask &t, const Moment &,
                                  const NameTables &) { return localDestination(t, excludeRootWithSlash); }},
    {"DestinationRoot",
     [](const TTask &t, const Moment &, const NameTables &) {
         // The lambda captures nothing, so it converts to the plain function pointer that
         // localDestination takes.
         return localDestination(t, [](const QString &p) { return withSlash(rootOf(p)); });
     }},
    {"DeletedArchive",
     [](const TTask &t, const Moment &, const NameTables &) { return t.DeletedArchiveFolder(); }},
    {"VersionsArchive",
     [](const TTask &t, const Moment &, const NameTables &) { return t.VersionsArchiveFolder(); }},
    {"ComputerName", [](const TTask &, const Moment &, const NameTables &) { return platform::hostName(); }},
    {"UserName", [](const TTask &, const Moment &, const NameTables &) { return platform::loginName(); }},
    {"ProjectName", [](const TTask &t, const Moment &, const NameTables &) { return t.Name; }},
    {"ProjectId", [](const TTask &t, const Moment &, const NameTables &) { return t.ID; }},
    {"DateTime",
     [](const TTask &, const Moment &m, const NameTables &) -> QString {
         // Every part has a fixed width, so the results sort in time order as text: 7 March 2024
         // at 09:05:02 gives "20240307090502".
         return QStringLiteral("%1").arg(m.date.year(), 4, 10, QLatin1Char('0')) + pad2(m.date.month())
                + pad2(m.date.day()) + pad2(m.time.hour()) + pad2(m.time.minute()) + pad2(m.time.second());
     }},
    {"Date",
     [](const TTask &, const Moment &m, const NameTables &) -> QString {
         return QStringLiteral("%1").arg(m.date.year(), 4, 10, QLatin1Char('0')) + pad2(m.date.month())
                + pad2(m.date.day());
     }},
    {"Year",
     [](const TTask &, const Moment &m, const NameTables &) {
         return QStringLiteral("%1").arg(m.date.year(), 4, 10, QLatin1Char('0'));
     }},
    {"Month", [](const TTask &, const Moment &m, const NameTables &) { return pad2(m.date.month()); }},
    {"Day", [](const TTask &, const Moment &m, const NameTables &) { return pad2(m.date.day()); }},
    {"Time",
     [](const TTask &, const Moment &m, const NameTables &) -> QString {
         // The stated return type keeps the lambda convertible to TaskValue even if Qt is set to
         // build concatenations through QStringBuilder, where "+" does not yield a QString.
         return pad2(m.time.hour()) + pad2(m.time.minute()) + pad2(m.time.second());
     }},
    {"Hour", [](const TTask &, const Moment &m, const NameTables &) { return pad2(m.time.hour()); }},
    {"Min", [](const TTask &, const Moment &m, const NameTables &) { return pad2(m.time.minute()); }},
    {"Sec", [](const TTask &, const Moment &m, const NameTables &) { return pad2(m.time.second()); }},
    {"MonthOfYearStr",
     [](const TTask &, const Moment &m, const NameTables &n) { return n.shortMonths[m.date.month() - 1]; }},
    {"MonthOfYearString",
     [](const TTask &, const Moment &m, const NameTables &n) { return n.longMonths[m.date.month() - 1]; }},
    {"WeekOfYear",
     [](const TTask &, const Moment &m, const NameTables &) { return num(m.date.weekNumber()); }},
    {"WeekOfMonth",
     [](const TTask &, const Moment &m, const NameTables &) {
         // Uses the schedule class's week rule, so a folder name and a schedule count weeks of the
         // month alike.
         return num(TTaskScheduleItem::WeekOfMonth(EncodeDate(m.date.year(), m.date.month(), m.date.day())));
     }},
    {"WeekDayStr",
     [](const TTask &, const Moment &m, const NameTables &n) { return n.shortDays[m.weekDay - 1]; }},
    {"WeekDayString",
     [](const TTask &, const Moment &m, const NameTables &n) { return n.longDays[m.weekDay - 1]; }},
    {"WeekDayNum", [](const TTask &, const Moment &m, const NameTables &) { return num(m.weekDay); }},
    {"DayOfYear", [](const TTask &, const Moment &m, const NameTables &) { return num(m.dayOfYear); }},
    {"DayOfWeek", [](const TTask &, const Moment &m, const NameTables &) { return num(m.weekDay); }},
    {"HourOfYear", [](const TTask &, const Moment &m, const NameTables &) { return num(m.hourOfYear); }},
    {"HourOfWeek", [](const TTask &, const Moment &m, const NameTables &) { return num(m.hourOfWeek); }},
    {"HourOfMonth", [](const TTask &, const Moment &m, const NameTables &) { return num(m.hourOfMonth); }},
    {"MinuteOfYear",
     [](const TTask &, const Moment &m, const NameTables &) { return num(m.minutes(m.hourOfYear)); }},
    {"MinuteOfMonth",
     [](const TTask &, const Moment &m, const NameTables &) { return num(m.minutes(m.hourOfMonth)); }},
    {"MinuteOfWeek",
     [](const TTask &, const Moment &m, const NameTables &) { return num(m.minutes(m.hourOfWeek)); }},
    {"MinuteOfDay", [](const TTask &, const Moment &m,
                       const NameTables &) { return num(m.time.hour() * 60 + m.time.minute()); }},
    {"SecondOfYear",
     [](const TTask &, const Moment &m, const NameTables &) { return num(m.seconds(m.hourOfYear)); }},
    {"SecondOfMonth",
     [](const TTask &, const Moment &m, const NameTables &) { return num(m.seconds(m.hourOfMonth)); }},
    {"SecondOfWeek",
     [](const TTask &, const Moment &m, const NameTables &) { return num(m.seconds(m.hourOfWeek)); }},
    {"SecondOfDay",
     [](const TTask &, const Moment &m,
        const NameTables &) { return num(m.time.hour() * 3600 + m.time.minute() * 60 + m.time.second()); }},
};

} // namespace

// Removes one leading slash only. The length test makes a bare "/" give empty text, the same as a
// relative path.
QString ExcludeRoot(const QString &path)
{
    if (path.size() > 1 && path.startsWith(QLatin1Char('/')))
        return path.mid(1);
    return QString();
}

// Lists the fixed task table only; numbered sources, environment names and special folders also
// expand but are not reported here.
QStringList TaskVariableNames()
{
    QStringList list;
    for (const TaskVar &v : taskVars)
        list << QString::fromLatin1(v.name);
    return list;
}

QString ExpandVariables(const TTask &task, const QString &text)
{
    // The clock is read once here and passed on, so %Date% and %Time% in one text cannot fall on
    // different sides of midnight.
    return ExpandVariables(task, text, QDateTime::currentDateTime());
}

QString ExpandVariables(const TTask &task, const QString &text, const QDateTime &now)
{
    // No "%": nothing to replace (the common case of plain paths).
    if (text.trimmed().isEmpty() || !text.contains(QLatin1Char('%')))
        return text;

    QString result = text;
    const Moment moment(now);
    // The names() lock is released before any value is computed. That matters because a value can
    // expand another field and lock again, and std::shared_mutex must not be locked twice by one
    // thread.
    const NameTables tables = names();

    for (const TaskVar &v : taskVars)
        replaceFirst(result, QString::fromLatin1(v.name), [&] { return v.value(task, moment, tables); });

    const int sources = task.SourceFolderCount();
    // Names count from 1 and folders from 0, so %Source2% reads folder 1, and %Source1% gives the
    // same path as %Source%. A number above the folder count is left as it stands by this loop.
    for (int n = 1; n <= sources; ++n) {
        for (const SourceVar &v : sourceVars) {
            replaceFirst(result, QString::fromLatin1(v.name) + QString::number(n),
                         [&] { return v.value(task.SourceFolderPath(n - 1)); });
        }
    }

    // Runs after the task table, so where an environment name equals a task variable, ignoring
    // case, the task's value takes the first occurrence. The null test covers a process whose
    // environment has been cleared.
    for (char **env = environ; env && *env; ++env) {
        const QString entry = QString::fromLocal8Bit(*env);
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        // Skips entries without "=" and those starting with it. An empty name would form the token
        // "%%" and replace a literal double percent sign.
        if (eq <= 0)
            continue;
        // Only the first "=" separates, so "A=b=c" gives the name A and the value "b=c".
        const QString value = entry.mid(eq + 1);
        replaceFirst(result, entry.left(eq), [&] { return value; });
    }

    // Being the last pass, it also fills folder names that arrived inside environment values.
    for (const FolderVar &v : folderVars)
        replaceFirst(result, QString::fromLatin1(v.name), [&] { return platform::specialFolder(v.csidl); });

    return result;
}

void SetVariableNamesFromLocale()
{
    // The new tables are filled completely before the lock is taken, so expansions wait only for
    // the final move. Qt numbers months and days from 1, with Monday as day 1, which matches the
    // table order.
    const QLocale locale = QLocale::system();
    NameTables t;
    for (int i = 0; i < 12; ++i) {
        t.shortMonths[i] = locale.monthName(i + 1, QLocale::ShortFormat);
        t.longMonths[i] = locale.monthName(i + 1, QLocale::LongFormat);
    }
    for (int i = 0; i < 7; ++i) {
        t.shortDays[i] = locale.dayName(i + 1, QLocale::ShortFormat);
        t.longDays[i] = locale.dayName(i + 1, QLocale::LongFormat);
    }
    std::unique_lock lock(g_namesLock);
    g_names = std::move(t);
}

// Expansions already under way keep the copy they took; the English names apply from the next one
// on.
void ResetVariableNamesToEnglish()
{
    std::unique_lock lock(g_namesLock);
    g_names = englishNames();
}
