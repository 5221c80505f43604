/*
 * Decides whether a scan takes a file or folder by running a list of filter items over it, and
 * also describes, stores and presets those items. The list starts with folders in and files out,
 * then walks its enabled items from last to first. An item that hits replaces the state with its
 * own include or exclude, and one that does not hit passes the state on, so the topmost hit has
 * the final word. Name filters use the mask matcher, while date filters first convert file times
 * to local date-times. One field table serves both saving and loading.
 */
#include "backup/tasks/Filter.h"

#include "backup/config/SafeRegistry.h"
#include "backup/tasks/FormatText.h"
#include "backup/tasks/RecordTable.h"
#include "backup/tasks/RegistryHelpers.h"
#include "common/DateTimeUtils.h"
#include "common/Language.h"

#include <QLocale>

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

using taskreg::EnumIndex;

namespace {

// These words are stored values, not display texts. After renaming one, filters saved under the
// old word would read as the fallback given in filterTable.
const char *const typeNames[] = {"fitInclude", "fitExclude"};
const char *const kindNames[] = {"fikFileName", "fikFolderName", "fikDateTime", "fikAttributes", "fikSize"};
const char *const fnKindNames[] = {"fnkWildcard", "fnkSingleFile"};
const char *const frKindNames[] = {"frkContains", "frkEmpty"};
const char *const dtKindNames[] = {"fidtkModified", "fidtkCreated", "fidtkLastAccessed"};
const char *const dtSelectorNames[] = {"fidtsMonths",  "fidtsDays",        "fidtsHours",
                                       "fidtsMinutes", "fidtsDateBetween", "fidtsTimeBetween"};
const char *const szKindNames[] = {"fiskLessThan", "fiskEqual", "fiskGreaterThan"};
const char *const szMeasureNames[] = {"szmBytes", "szmKilobytes", "szmMegabytes"};

constexpr qint64 MsPerDay = 86400000;

// The stored values of a filter in their order. Unknown texts read as the last member of each
// enumeration (or the second of two).
const taskreg::RecordTable<TTaskFilterItem> &filterTable()
{
    using F = TTaskFilterItem;
    // Built once, on first use, and shared by all four save and load methods, so one row here
    // makes a new field both saved and loaded.
    static const taskreg::RecordTable<F> table = [] {
        taskreg::RecordTable<F> t;
        t.Bool("Enabled", &F::Enabled, true);
        t.Choice("FilterType", &F::FilterType, typeNames, fitExclude);
        t.Choice("FilterKind", &F::FilterKind, kindNames, fikSize);
        t.Choice("fnKind", &F::fnKind, fnKindNames, fnkSingleFile);
        t.Text("fnWildcard", &F::fnWildcard);
        t.Text("fnSingleFile", &F::fnSingleFile);
        t.Choice("frKind", &F::frKind, frKindNames, frkEmpty);
        t.Text("frContains", &F::frContains);
        t.Choice("dtKind", &F::dtKind, dtKindNames, fidtkLastAccessed);
        t.Choice("dtSelector", &F::dtSelector, dtSelectorNames, fidtsTimeBetween);
        t.Integer("dtMonths", &F::dtMonths, 0);
        t.Integer("dtDays", &F::dtDays, 0);
        t.Integer("dtHours", &F::dtHours, 0);
        t.Integer("dtMinutes", &F::dtMinutes, 0);
        t.DateTime("dtDateBetweenStart", &F::dtDateBetweenStart);
        t.DateTime("dtDateBetweenEnd", &F::dtDateBetweenEnd);
        t.DateTime("dtTimeBetweenStart", &F::dtTimeBetweenStart);
        t.DateTime("dtTimeBetweenEnd", &F::dtTimeBetweenEnd);
        t.Bool("atReadOnly", &F::atReadOnly, false);
        t.Bool("atArchive", &F::atArchive, false);
        t.Bool("atHidden", &F::atHidden, false);
        t.Bool("atSystem", &F::atSystem, false);
        t.Bool("atCompressed", &F::atCompressed, false);
        t.Bool("atEncrypted", &F::atEncrypted, false);
        t.Choice("szKind", &F::szKind, szKindNames, fiskGreaterThan);
        t.Integer("szValue", &F::szValue, 0);
        t.Choice("szMeasure", &F::szMeasure, szMeasureNames, szmMegabytes);
        return t;
    }();
    return table;
}

// A fixed Latin-1 text (value names, enumeration words, untranslated defaults).
QString Latin1(const char *s) { return QString::fromLatin1(s); }

QString withSlash(const QString &path)
{
    // Leaves a path that already ends in a slash alone, so the root "/" does not become "//" when
    // a name is added.
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

// The name as the wildcard masks see it: "." appended when it has none, so "*.*" matches
// names without extension and "*." selects exactly those.
QString maskName(const QString &name)
{
    return name.contains(QLatin1Char('.')) ? name : name + QLatin1Char('.');
}

// Invalid means an unclosed "[" was reached while matching. The callers test only for Match, so
// such a mask simply selects nothing.
enum class MaskResult { Match, NoMatch, Invalid };

// Matches a case-folded mask against a case-folded name. Sets: "[abc]", "[a-z]", "[!a-z]"; a
// "]" right after "[" or "[!" belongs to the set.
bool matchSet(const QString &mask, qsizetype &m, QChar c, bool &valid)
{
    qsizetype i = m + 1; // after "["
    bool negate = false;
    if (i < mask.size() && mask[i] == QLatin1Char('!')) {
        negate = true;
        ++i;
    }
    bool found = false;
    bool first = true;
    // The first flag lets a leading "]" be a member: "[]a]" matches "]" or "a".
    while (i < mask.size() && (first || mask[i] != QLatin1Char(']'))) {
        first = false;
        QChar lo = mask[i];
        QChar hi = lo;
        // A range needs an end character before the closing "]", so "[a-]" holds "a" and "-". A
        // reversed range such as "[z-a]" holds nothing.
        if (i + 2 < mask.size() && mask[i + 1] == QLatin1Char('-') && mask[i + 2] != QLatin1Char(']')) {
            hi = mask[i + 2];
            i += 2;
        }
        if (c >= lo && c <= hi)
            found = true;
        ++i;
    }
    // The mask ended before a closing "]". The position m is left as it was, and the false result
    // is told apart from a plain mismatch by valid.
    if (i >= mask.size()) {
        valid = false;
        return false;
    }
    m = i + 1; // after "]"
    return found != negate;
}

// Matches without recursion by remembering only the latest "*". On a mismatch that star takes one
// more character and the rest of the mask is tried again. For "*ab" and "aab" the star first takes
// nothing, "a" fits, "b" fails on the second "a", then the star takes one character and "ab" fits.
// Earlier stars need no retry, since the latest one can absorb whatever they would have taken.
MaskResult matchFolded(const QString &mask, const QString &name)
{
    qsizetype m = 0, n = 0;
    qsizetype starM = -1, starN = 0;
    while (n < name.size()) {
        if (m < mask.size()) {
            const QChar mc = mask[m];
            if (mc == QLatin1Char('*')) {
                // The star first stands for no characters at all; starN is where the retry begins.
                starM = m++;
                starN = n;
                continue;
            }
            if (mc == QLatin1Char('?')) {
                ++m;
                ++n;
                continue;
            }
            if (mc == QLatin1Char('[')) {
                bool valid = true;
                // matchSet moves its position even when the character is not in the set, so it
                // gets a copy and m advances only on success.
                qsizetype after = m;
                const bool ok = matchSet(mask, after, name[n], valid);
                if (!valid)
                    return MaskResult::Invalid;
                if (ok) {
                    m = after;
                    ++n;
                    continue;
                }
            } else if (mc == name[n]) {
                ++m;
                ++n;
                continue;
            }
        }
        // Without an earlier star nothing can be shifted, so the first mismatch is final.
        if (starM < 0)
            return MaskResult::NoMatch;
        // Gives one more character to the star and restarts the mask just behind it.
        m = starM + 1;
        n = ++starN;
    }
    // The name is used up, so what is left of the mask may only be stars, which can stand for
    // nothing. A remaining "?" or set still needs a character and fails.
    while (m < mask.size() && mask[m] == QLatin1Char('*'))
        ++m;
    if (m == mask.size())
        return MaskResult::Match;
    return MaskResult::NoMatch;
}

// Whether a mask is well formed: every "[" has its "]".
bool maskValid(const QString &mask)
{
    // Follows the same rules as matchSet, including "!" and a leading "]", so a mask accepted here
    // never gives MaskResult::Invalid. The two must be changed together.
    for (qsizetype i = 0; i < mask.size(); ++i) {
        if (mask[i] != QLatin1Char('['))
            continue;
        qsizetype j = i + 1;
        if (j < mask.size() && mask[j] == QLatin1Char('!'))
            ++j;
        if (j < mask.size())
            ++j; // the first member may be "]"
        while (j < mask.size() && mask[j] != QLatin1Char(']'))
            ++j;
        if (j >= mask.size())
            return false;
        // Continues behind the closing "]", so a "[" inside a set does not open another one: "[[]"
        // is valid.
        i = j;
    }
    return true;
}

// The local UTC offset (seconds) for one UTC day, when it is the same all day long. Time-zone
// look-ups are slow (the C library re-reads the zone file), and a scan converts the stamps of
// every entry, so offsets are kept per thread by day.
struct DayOffset
{
    // No real day has this number, so an unused slot cannot be taken for a hit.
    qint64 day = std::numeric_limits<qint64>::min();
    int offset = 0;
    bool constant = false;
};

int localOffset(qint64 utcMs)
{
    constexpr int Slots = 256;
    thread_local DayOffset cache[Slots];
    // Division truncates toward zero, so times before 1970 are shifted to round down: -1 ms
    // belongs to day -1, not day 0.
    const qint64 day = utcMs >= 0 ? utcMs / MsPerDay : (utcMs - MsPerDay + 1) / MsPerDay;
    // The mask works only while Slots is a power of two, and it also maps negative days into 0 to
    // 255. Days 256 apart share a slot and replace each other.
    DayOffset &slot = cache[size_t(day & (Slots - 1))];
    if (slot.day != day) {
        const int first = QDateTime::fromMSecsSinceEpoch(day * MsPerDay).offsetFromUtc();
        const int last = QDateTime::fromMSecsSinceEpoch(day * MsPerDay + MsPerDay - 1).offsetFromUtc();
        slot = {day, first, first == last};
    }
    // On a day whose first and last millisecond differ in offset, such as a daylight-saving
    // switch, the offset is looked up for the exact time instead.
    return slot.constant ? slot.offset : QDateTime::fromMSecsSinceEpoch(utcMs).offsetFromUtc();
}

// A file time (ms since 1970 UTC) as a local date-time at DOS precision: seconds rounded down
// to an even number; -1 outside the years 1980 to 2107 that the DOS form can hold.
double stampOf(int64_t utcMs)
{
    // The range is checked in local days, with the first day included and the end day not.
    static const qint64 firstDay = QDate(1970, 1, 1).daysTo(QDate(1980, 1, 1));
    static const qint64 endDay = QDate(1970, 1, 1).daysTo(QDate(2108, 1, 1));
    const qint64 localMs = utcMs + qint64(localOffset(utcMs)) * 1000;
    qint64 secs = localMs >= 0 ? localMs / 1000 : (localMs - 999) / 1000;
    // The double remainder keeps the result 0 or 1 for negative seconds too, so the rounding goes
    // down on both sides of 1970: 7 becomes 6 and -3 becomes -4.
    secs -= ((secs % 2) + 2) % 2;
    const qint64 day = secs >= 0 ? secs / 86400 : (secs - 86399) / 86400;
    if (day < firstDay || day >= endDay)
        return -1;
    // Days since 1899-12-30 (25569 days before 1970-01-01), time as the fraction.
    return double(day + 25569) + double(secs - day * 86400) / 86400.0;
}

// "Now" for evaluations that are not given one, refreshed at most every half second per
// thread: a scan asks for every entry.
double evaluationNow()
{
    thread_local qint64 takenAt = std::numeric_limits<qint64>::min();
    thread_local double value = 0;
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    const qint64 elapsed = clock.elapsed();
    if (elapsed - takenAt >= 500) {
        value = NowDateTime();
        takenAt = elapsed;
    }
    return value;
}

// Rounds to the nearest millisecond, because a fraction of a day is rarely exact in a double and
// truncation could lose one.
qint64 toMs(double dateTime) { return qint64(std::llround(dateTime * double(MsPerDay))); }

qint64 dayNumber(double dateTime) { return qint64(std::floor(dateTime)); }

qint64 msOfDay(double dateTime)
{
    qint64 ms = toMs(dateTime - std::floor(dateTime));
    // Rounding can lift a time just before midnight to a full 86400000 ms; it is wrapped to 0 so
    // the result stays below one day.
    return ms >= MsPerDay ? ms - MsPerDay : ms;
}

QString includeWord(TFilterType type)
{
    return type == fitInclude ? LangStr(Latin1("Include"), Latin1("strTaskTypesFilterInclude"))
                              : LangStr(Latin1("Exclude"), Latin1("strTaskTypesFilterExclude"));
}

} // namespace

TTaskFilterItem::TTaskFilterItem()
{
    const double now = NowDateTime();
    const QDate today = DateFromDateTime(now);
    // addMonths falls back to the last valid day of the target month, so 29 February gives 28
    // February a year earlier.
    dtDateBetweenStart = EncodeDateTime(today.addMonths(-12), TimeFromDateTime(now));
    dtDateBetweenEnd = now;
    // Half a day in this date-time form, so the start lies 12 hours before now. Matching uses only
    // the time of day of both bounds.
    dtTimeBetweenStart = now - 0.5;
    dtTimeBetweenEnd = now;
}

// ---- masks ----

QStringList TTaskFilterItem::SplitMasks(const QString &wildcard)
{
    // Masks are split at semicolons and blanks outside quotes. The quotes are dropped, so
    // *.txt;"my file.*" gives the two masks *.txt and my file.*. Empty pieces are skipped, and an
    // unclosed quote runs to the end of the text.
    QStringList masks;
    QString current;
    bool quoted = false;
    for (const QChar c : wildcard) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (!quoted && (c == QLatin1Char(';') || c == QLatin1Char(' '))) {
            if (!current.isEmpty())
                masks << current;
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.isEmpty())
        masks << current;
    return masks;
}

bool TTaskFilterItem::MaskMatches(const QString &mask, const QString &name)
{
    // Folds both sides, but does not add the dot of maskName. A caller that wants "*.*" to match a
    // name without extension must pass the name through maskName first.
    return matchFolded(mask.toCaseFolded(), name.toCaseFolded()) == MaskResult::Match;
}

QString TTaskFilterItem::ValidateWildcard(const QString &wildcard)
{
    // Reports the first bad mask only. An empty result means the text is usable, which includes a
    // text without masks.
    for (const QString &mask : SplitMasks(wildcard)) {
        if (!maskValid(mask))
            return FormatText(
                LangStr(Latin1("The mask \"%s\" is not valid: a \"[\" set is not closed by \"]\"."),
                        Latin1("strTaskTypesFilterInvalidMask")),
                {mask});
    }
    return QString();
}

// ---- matching ----

bool TTaskFilterItem::Matches(bool current, const QString &folder, const TFilterEntry &entry) const
{
    // Only date filters read now, so the other kinds pass a plain 0.0 and avoid asking for the
    // time.
    return Matches(current, folder, entry, FilterKind == fikDateTime ? evaluationNow() : 0.0);
}

// Returns current untouched when the filter does not hit, and otherwise true for an include or
// false for an exclude filter. That lets the list chain its items. In the switch, breaking early
// leaves hit false, which means the filter has no say on this entry.
bool TTaskFilterItem::Matches(bool current, const QString &folder, const TFilterEntry &entry,
                              double now) const
{
    bool hit = false;
    switch (FilterKind) {
    case fikFileName:
        // File name filters do not touch folders, so an exclude of "*.*" still lets the scan enter
        // them.
        if (entry.IsDirectory)
            break;
        if (fnKind == fnkWildcard) {
            if (fnWildcard.trimmed().isEmpty())
                break;
            // Folded once here, outside the loop, since it is compared with each mask.
            const QString name = maskName(entry.Name).toCaseFolded();
            for (const QString &mask : SplitMasks(fnWildcard)) {
                if (matchFolded(mask.toCaseFolded(), name) == MaskResult::Match) {
                    hit = true;
                    break;
                }
            }
        } else {
            // The full path is compared, so a file of the same name in another folder does not
            // hit.
            hit = QString(withSlash(folder) + entry.Name).compare(fnSingleFile, Qt::CaseInsensitive) == 0;
        }
        break;
    case fikFolderName:
        // Files are tested as well as folders, against the path with a closing slash: "docs" in
        // "/home" becomes "/home/docs/", so the text "/docs/" hits the folder itself and what lies
        // below it. The frkEmpty kind never hits here; EmptyFoldersIncluded evaluates it.
        if (frKind == frkContains && !frContains.isEmpty()) {
            const QString text = withSlash(folder) + entry.Name + QLatin1Char('/');
            hit = text.contains(frContains, Qt::CaseInsensitive);
        }
        break;
    case fikDateTime: {
        const int64_t raw = dtKind == fidtkModified  ? entry.LastWriteTime
                            : dtKind == fidtkCreated ? entry.CreationTime
                                                     : entry.LastAccessTime;
        const double stamp = stampOf(raw);
        // The distance is absolute, so a stamp two hours ahead of now counts like one two hours
        // old.
        const qint64 spanMs = std::llabs(toMs(now) - toMs(stamp));
        switch (dtSelector) {
        case fidtsMonths:
            // 30.4375 days is the average month, 365.25 / 12. Only full months count: 60 days give
            // 1.97, cut to 1, so a limit of 1 holds until just short of 60.875 days.
            hit = qint64(std::floor(double(spanMs) / (30.4375 * double(MsPerDay)))) <= dtMonths;
            break;
        // Full units are counted here and in the next two cases: a limit of 1 day hits up to just
        // under 48 hours, and a limit of 0 still hits anything under 24 hours.
        case fidtsDays: hit = spanMs / MsPerDay <= dtDays; break;
        case fidtsHours: hit = spanMs / 3600000 <= dtHours; break;
        case fidtsMinutes: hit = spanMs / 60000 <= dtMinutes; break;
        case fidtsDateBetween: {
            // Whole days are compared and both ends belong to the range; the time of day stored
            // with the bounds has no effect.
            const qint64 d = dayNumber(stamp);
            hit = d >= dayNumber(dtDateBetweenStart) && d <= dayNumber(dtDateBetweenEnd);
            break;
        }
        case fidtsTimeBetween: {
            // Only the time of day counts, whatever the date, and both ends belong to the range.
            const qint64 t = msOfDay(stamp);
            hit = t >= msOfDay(dtTimeBetweenStart) && t <= msOfDay(dtTimeBetweenEnd);
            break;
        }
        }
        break;
    }
    case fikAttributes: {
        if (entry.IsDirectory)
            break;
        // This platform reports compressed and encrypted where the file system has them, so
        // all six attributes are considered.
        uint32_t boxes = 0;
        if (atReadOnly)
            boxes |= TFilterEntry::ReadOnly;
        if (atArchive)
            boxes |= TFilterEntry::Archive;
        if (atHidden)
            boxes |= TFilterEntry::Hidden;
        if (atSystem)
            boxes |= TFilterEntry::System;
        if (atCompressed)
            boxes |= TFilterEntry::Compressed;
        if (atEncrypted)
            boxes |= TFilterEntry::Encrypted;
        const uint32_t considered = TFilterEntry::ReadOnly | TFilterEntry::Archive | TFilterEntry::Hidden
                                    | TFilterEntry::System | TFilterEntry::Compressed
                                    | TFilterEntry::Encrypted;
        // One shared attribute is enough: with read-only and hidden ticked, a file that is only
        // hidden hits. With no box ticked, the filter hits just those files that have none of the
        // six attributes.
        hit = boxes ? (entry.Attributes & boxes) != 0 : (entry.Attributes & considered) == 0;
        break;
    }
    case fikSize: {
        if (entry.IsDirectory)
            break;
        const int64_t unit = szMeasure == szmBytes ? 1 : szMeasure == szmKilobytes ? 1024 : 1048576;
        // Widened before multiplying, since 3000 megabytes are 3145728000 bytes, more than a
        // signed 32-bit number holds.
        const int64_t threshold = int64_t(szValue) * unit;
        const uint64_t size = entry.Size();
        // Every size is greater than a negative threshold. It is handled apart because converting
        // it to unsigned would turn it into a huge number.
        if (threshold < 0) {
            hit = szKind == fiskGreaterThan;
        } else {
            const uint64_t t = uint64_t(threshold);
            hit = szKind == fiskLessThan ? size < t : szKind == fiskEqual ? size == t : size > t;
        }
        break;
    }
    }
    if (!hit)
        return current;
    return FilterType == fitInclude;
}

// ---- caption ----

QString TTaskFilterItem::Caption() const
{
    // The captions are built from translated patterns, with the include or exclude word as the
    // first argument. Numbers are turned into text before they are passed to FormatText.
    const QString p = includeWord(FilterType);
    switch (FilterKind) {
    case fikFileName:
        if (fnKind == fnkWildcard)
            return FormatText(LangStr(Latin1("%s files matching the wildcard: \"%s\"."),
                                      Latin1("strTaskTypesFilterWildcard")),
                              {p, fnWildcard});
        return FormatText(LangStr(Latin1("%s file \"%s\"."), Latin1("strTaskTypesFilterSingleFile")),
                          {p, fnSingleFile});
    case fikFolderName:
        if (frKind == frkContains)
            return FormatText(LangStr(Latin1("%s if folder name/path contains: \"%s\"."),
                                      Latin1("strTaskTypesFilterFolderContains")),
                              {p, frContains});
        return FormatText(LangStr(Latin1("%s empty folders."), Latin1("strTaskTypesFilterFolderEmpty")), {p});
    case fikDateTime: {
        QString k;
        switch (dtKind) {
        case fidtkModified:
            k = LangStr(Latin1("if file modified"), Latin1("strTaskTypesFilterDateTimeModified"));
            break;
        case fidtkCreated:
            k = LangStr(Latin1("if file created"), Latin1("strTaskTypesFilterDateTimeCreated"));
            break;
        case fidtkLastAccessed:
            k = LangStr(Latin1("if file last accessed"), Latin1("strTaskTypesFilterDateTimeAccessed"));
            break;
        }
        QString s;
        switch (dtSelector) {
        case fidtsMonths:
            s = FormatText(
                LangStr(Latin1("%s in the last %d months"), Latin1("strTaskTypesFilterDateTimeLastMonths")),
                {k, QString::number(dtMonths)});
            break;
        case fidtsDays:
            s = FormatText(
                LangStr(Latin1("%s in the last %d days"), Latin1("strTaskTypesFilterDateTimeLastDays")),
                {k, QString::number(dtDays)});
            break;
        case fidtsHours:
            s = FormatText(
                LangStr(Latin1("%s in the last %d hours"), Latin1("strTaskTypesFilterDateTimeLastHours")),
                {k, QString::number(dtHours)});
            break;
        case fidtsMinutes:
            s = FormatText(
                LangStr(Latin1("%s in the last %d minutes"), Latin1("strTaskTypesFilterDateTimeLastMinutes")),
                {k, QString::number(dtMinutes)});
            break;
        case fidtsDateBetween:
            s = FormatText(
                LangStr(Latin1("%s between %s and %s"), Latin1("strTaskTypesFilterDateTimeBetween")),
                {k, FormatShortDate(dtDateBetweenStart), FormatShortDate(dtDateBetweenEnd)});
            break;
        case fidtsTimeBetween: {
            const QLocale locale = QLocale::system();
            // Shares its pattern and text key with the date range, but shows only the time part of
            // the bounds, as matching does.
            s = FormatText(
                LangStr(Latin1("%s between %s and %s"), Latin1("strTaskTypesFilterDateTimeBetween")),
                {k, locale.toString(TimeFromDateTime(dtTimeBetweenStart), LongTimeFormat()),
                 locale.toString(TimeFromDateTime(dtTimeBetweenEnd), LongTimeFormat())});
            break;
        }
        }
        // The range text s already contains k, which gives for example "Include if file modified
        // in the last 5 days." Passing both arguments in one call keeps a "%1" within them from
        // being replaced again.
        return QStringLiteral("%1 %2.").arg(p, s);
    }
    case fikAttributes: {
        QStringList names;
        if (atReadOnly)
            names << LangStr(Latin1("Read Only"), Latin1("strTaskTypesFilterAttributesReadOnly"));
        if (atArchive)
            names << LangStr(Latin1("Archive"), Latin1("strTaskTypesFilterAttributesArchive"));
        if (atHidden)
            names << LangStr(Latin1("Hidden"), Latin1("strTaskTypesFilterAttributesHidden"));
        if (atSystem)
            names << LangStr(Latin1("System"), Latin1("strTaskTypesFilterAttributesSystem"));
        if (atCompressed)
            names << LangStr(Latin1("Compressed"), Latin1("strTaskTypesFilterAttributesCompressed"));
        if (atEncrypted)
            names << LangStr(Latin1("Encrypted"), Latin1("strTaskTypesFilterAttributesEncrypted"));
        // Mirrors Matches, where no ticked box stands for files without any of these attributes.
        if (names.isEmpty())
            return FormatText(
                LangStr(Latin1("%s if no file attributes set."), Latin1("strTaskTypesFilterAttributesNoSet")),
                {p});
        // Joined by "or" because a single one of the ticked attributes is enough to hit.
        const QString joiner = QLatin1Char(' ') + LangStr(Latin1("or"), Latin1("strOr")) + QLatin1Char(' ');
        return FormatText(
            LangStr(Latin1("%s if file attribute(s) set: %s."), Latin1("strTaskTypesFilterAttributesSet")),
            {p, names.join(joiner)});
    }
    case fikSize: {
        QString o, u;
        switch (szKind) {
        case fiskLessThan:
            o = LangStr(Latin1("file size <"), Latin1("strTaskTypesFilterSizeLessThan"));
            break;
        case fiskEqual: o = LangStr(Latin1("file size ="), Latin1("strTaskTypesFilterSizeEqual")); break;
        case fiskGreaterThan:
            o = LangStr(Latin1("file size >"), Latin1("strTaskTypesFilterSizeGreaterThan"));
            break;
        }
        switch (szMeasure) {
        case szmBytes: u = LangStr(Latin1("Bytes"), Latin1("strTaskTypesFilterSizeBytes")); break;
        case szmKilobytes: u = LangStr(Latin1("KBytes"), Latin1("strTaskTypesFilterSizeKilobytes")); break;
        case szmMegabytes: u = LangStr(Latin1("MBytes"), Latin1("strTaskTypesFilterSizeMegabytes")); break;
        }
        return FormatText(LangStr(Latin1("%s if %s %d %s."), Latin1("strTaskTypesFilterSize")),
                          {p, o, QString::number(szValue), u});
    }
    }
    return QString();
}

// ---- presets ----

const std::vector<TTaskFilterItem::Preset> &TTaskFilterItem::Presets()
{
    static const std::vector<Preset> presets = {
        {Latin1("All Files (*.*)"), fitInclude, Latin1("*.*")},
        {Latin1("MS Office (tm) Documents (XLS, DOC, PPT, PUB, MPP, VSD, WPS)"), fitInclude,
         Latin1("*.XLS;*.DOC;*.PPT;*.PUB;*.MPP;*.VSD;*.WPS")},
        {Latin1("General Documents (TXT, RTF, XML, VCF)"), fitInclude, Latin1("*.TXT;*.RTF;*.XML;*.VCF")},
        {Latin1("Internet Documents (HTML, HTM, ASP, PHP, XML)"), fitInclude,
         Latin1("*.HTML;*.HTM;*.ASP;*.PHP;*.XML")},
        {Latin1("Graphic Files (JPEG, JPG, GIF, BMP, PNG, RAW, CDR, PSD, PSP, FLA)"), fitInclude,
         Latin1("*.JPEG;*.JPG;*.GIF;*.BMP;*.PNG;*.RAW;*.CDR;*.PSD;*.PSP;*.FLA")},
        {Latin1("Audio Files (MP3, M3U, WMA, WAV, OGG, MIDI, MID, RA)"), fitInclude,
         Latin1("*.MP3;*.M3U;*.WMA;*.WAV;*.OGG;*.MIDI;*.MID;*.RA")},
        {Latin1("Video Files (AVI, MOV, ASF, WMV, WM, MPG, MPE, MPEG, MP4, 3GP, RM)"), fitInclude,
         Latin1("*.AVI;*.MOV;*.ASF;*.WMV;*.WM;*.MPG;*.MPE;*.MPEG;*.MP4;*.3GP;*.RM")},
        {Latin1("All Files (*.*)"), fitExclude, Latin1("*.*")},
        {Latin1("Temporary files - General (TMP, BAK)"), fitExclude, Latin1("*.TMP;*.BAK")},
        {Latin1("Temporary files - Visual Studio (APS, IDB, PDB, ILK, PCH, PBI, PBO, PBT, MAP, PLG)"),
         fitExclude, Latin1("*.APS;*.IDB;*.PDB;*.ILK;*.PCH;*.PBI;*.PBO;*.PBT;*.MAP;*.PLG")},
        {Latin1("Temporary files - Delphi (~???, DPP)"), fitExclude, Latin1("*.~???;*.DPP")},
        {Latin1("Executable Files (EXE, CMD, BAT, COM)"), fitExclude, Latin1("*.EXE;*.CMD;*.BAT;*.COM")},
    };
    return presets;
}

TTaskFilterItem TTaskFilterItem::FromPreset(const Preset &preset)
{
    // Fields not set here keep the values of a new item; the date, size and attribute fields have
    // no effect while the kind is fikFileName.
    TTaskFilterItem item;
    item.FilterType = preset.Type;
    item.FilterKind = fikFileName;
    item.fnKind = fnkWildcard;
    item.fnWildcard = preset.Wildcard;
    return item;
}

// ---- persistence ----

void TTaskFilterItem::SaveToRegistry(TSafeRegistry &reg, const QString &key) const
{
    taskreg::SaveRecord(reg, key, filterTable(), *this);
}

void TTaskFilterItem::LoadFromRegistry(TSafeRegistry &reg, const QString &key)
{
    taskreg::LoadRecord(reg, key, filterTable(), *this);
}

void TTaskFilterItem::SaveToRegistry(TSafeRegistry &reg) const
{
    // Uses the same table as the form that takes a key, so both write the same set of values.
    taskreg::SaveRecordToOpenKey(reg, filterTable(), *this);
}

void TTaskFilterItem::LoadFromRegistry(TSafeRegistry &reg)
{
    taskreg::LoadRecordFromOpenKey(reg, filterTable(), *this);
}

// ---- the list ----

bool TTaskFiltersList::IsIncluded(const QString &folder, const TFilterEntry &entry,
                                  const QString &excludedName, bool skipCopies) const
{
    // The time is fetched once for the whole list, and only if an enabled date filter needs it, so
    // that two date filters cannot judge one entry by different moments.
    bool needsNow = false;
    for (const TTaskFilterItem &f : *this)
        needsNow = needsNow || (f.Enabled && f.FilterKind == fikDateTime);
    return IsIncluded(folder, entry, excludedName, skipCopies, needsNow ? evaluationNow() : 0.0);
}

bool TTaskFiltersList::IsIncluded(const QString &folder, const TFilterEntry &entry,
                                  const QString &excludedName, bool skipCopies, double now) const
{
    // Version and obsolete copies: "name (Word YYYY-MM-DD HH-NN-SS).ext", extension or not.
    static const QString copyMask = QStringLiteral("* (* ????"
                                                   "-??"
                                                   "-?? ??"
                                                   "-??"
                                                   "-??"
                                                   ").*");
    // maskName gives a copy without extension the dot that the end of the mask requires. This test
    // and the next come before the filters, so no include filter can bring such an entry back.
    if (skipCopies && TTaskFilterItem::MaskMatches(copyMask, maskName(entry.Name)))
        return false;
    // An exact comparison, case included, unlike the masks.
    if (entry.Name == excludedName)
        return false;
    // Folders start included and files excluded, so with no enabled filter no file is taken.
    bool state = entry.IsDirectory;
    // Runs from last to first, so items higher in the list override lower ones. With "exclude
    // *.tmp" above "include *.*", the file a.tmp is first included and then excluded.
    for (auto it = rbegin(); it != rend(); ++it) {
        if (it->Enabled)
            state = it->Matches(state, folder, entry, now);
    }
    return state;
}

bool TTaskFiltersList::EmptyFoldersIncluded() const
{
    bool result = false;
    // Same order as IsIncluded, so the topmost enabled empty-folder filter decides. Without one,
    // empty folders are left out.
    for (auto it = rbegin(); it != rend(); ++it) {
        if (it->Enabled && it->FilterKind == fikFolderName && it->frKind == frkEmpty)
            result = it->FilterType == fitInclude;
    }
    return result;
}

bool TTaskFiltersList::HasEnabledFilter() const
{
    for (const TTaskFilterItem &f : *this) {
        if (f.Enabled)
            return true;
    }
    return false;
}

bool TTaskFiltersList::HasEnabledIncludeFilter() const
{
    // If this finds none, IsIncluded rejects every file: files start excluded, and exclude filters
    // cannot change that.
    for (const TTaskFilterItem &f : *this) {
        if (f.Enabled && f.FilterType == fitInclude)
            return true;
    }
    return false;
}

bool TTaskFiltersList::HasEnabledAttributeFilter() const
{
    // Matches reads an entry's attributes only for this kind of filter, so when the result is
    // false they have no influence on IsIncluded.
    return std::any_of(begin(), end(),
                       [](const TTaskFilterItem &f) { return f.Enabled && f.FilterKind == fikAttributes; });
}
