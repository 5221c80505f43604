#pragma once
// One file filter of a task and the ordered list that evaluates them. Position 0 of the list
// is its top and has the last word: the list is applied from the bottom up.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class TSafeRegistry;

enum TFilterType { fitInclude, fitExclude };
enum TFilterKind { fikFileName, fikFolderName, fikDateTime, fikAttributes, fikSize };
enum TFileNameKind { fnkWildcard, fnkSingleFile };
enum TFolderNameKind { frkContains, frkEmpty };
enum TFilterDateTimeKind { fidtkModified, fidtkCreated, fidtkLastAccessed };
enum TFilterDateTimeSelector {
    fidtsMonths,
    fidtsDays,
    fidtsHours,
    fidtsMinutes,
    fidtsDateBetween,
    fidtsTimeBetween
};
enum TFilterSizeKind { fiskLessThan, fiskEqual, fiskGreaterThan };
enum TFilterSizeMeasure { szmBytes, szmKilobytes, szmMegabytes };

// A directory entry as the scanner hands it to the filters. Times are milliseconds since
// 1970-01-01 UTC (the file system's own stamps); the size comes in two 32-bit halves.
struct TFilterEntry
{
    enum Attribute : uint32_t {
        ReadOnly = 0x01,
        Hidden = 0x02,
        System = 0x04,
        Directory = 0x10,
        Archive = 0x20,
        Compressed = 0x800,
        Encrypted = 0x4000,
    };

    QString Name;
    bool IsDirectory = false;
    uint32_t Attributes = 0;
    int64_t CreationTime = 0;
    int64_t LastAccessTime = 0;
    int64_t LastWriteTime = 0;
    uint32_t SizeHigh = 0;
    uint32_t SizeLow = 0;

    uint64_t Size() const { return (uint64_t(SizeHigh) << 32) | SizeLow; }
};

class TTaskFilterItem
{
public:
    TTaskFilterItem(); // the creation defaults (date ranges end now)

    bool Enabled = true;
    TFilterType FilterType = fitInclude;
    TFilterKind FilterKind = fikFileName;
    TFileNameKind fnKind = fnkWildcard;
    QString fnWildcard = QStringLiteral("*.*");
    QString fnSingleFile;
    TFolderNameKind frKind = frkContains;
    QString frContains;
    TFilterDateTimeKind dtKind = fidtkModified;
    TFilterDateTimeSelector dtSelector = fidtsMonths;
    int32_t dtMonths = 1;
    int32_t dtDays = 1;
    int32_t dtHours = 1;
    int32_t dtMinutes = 1;
    double dtDateBetweenStart = 0;
    double dtDateBetweenEnd = 0;
    double dtTimeBetweenStart = 0;
    double dtTimeBetweenEnd = 0;
    bool atReadOnly = false;
    bool atArchive = false;
    bool atHidden = false;
    bool atSystem = false;
    bool atCompressed = false;
    bool atEncrypted = false;
    TFilterSizeKind szKind = fiskLessThan;
    int32_t szValue = 0;
    TFilterSizeMeasure szMeasure = szmBytes;

    // The inclusion state after this filter: `current` unless the filter hits the entry.
    // `folder` is the folder holding the entry, with or without a trailing "/".
    bool Matches(bool current, const QString &folder, const TFilterEntry &entry) const;
    // Same, with "now" given (local date-time) so that callers evaluating many entries and
    // tests use one fixed moment.
    bool Matches(bool current, const QString &folder, const TFilterEntry &entry, double now) const;

    QString Caption() const;

    // Values of this filter below the open key of `reg` (the caller opens the filter's key).
    void SaveToRegistry(TSafeRegistry &reg) const;
    void LoadFromRegistry(TSafeRegistry &reg);
    // Opens `key` (created on save) and saves or loads there.
    void SaveToRegistry(TSafeRegistry &reg, const QString &key) const;
    void LoadFromRegistry(TSafeRegistry &reg, const QString &key);

    // Wildcard masks: split at ";" and blanks, except inside double quotes.
    static QStringList SplitMasks(const QString &wildcard);
    // Case-insensitive match of one mask ("*", "?", "[set]", "[!set]", ranges) against a whole
    // name. A mask with an unclosed "[" is invalid and matches nothing.
    static bool MaskMatches(const QString &mask, const QString &name);
    // Empty when every mask of `wildcard` is valid, else a message naming the first bad mask;
    // for the filter editor.
    static QString ValidateWildcard(const QString &wildcard);

    // A ready-made filter of the properties dialog's preset menus.
    struct Preset
    {
        QString Caption;
        TFilterType Type;
        QString Wildcard;
    };
    static const std::vector<Preset> &Presets();
    static TTaskFilterItem FromPreset(const Preset &preset);
};

class TTaskFiltersList : public std::vector<TTaskFilterItem>
{
public:
    using std::vector<TTaskFilterItem>::vector;

    // Whether the scanner takes (file) or enters (directory) `entry` of `folder`.
    // `excludedName` (the task's index file name) is never included; with `skipCopies` the
    // version and obsolete copies are not either.
    bool IsIncluded(const QString &folder, const TFilterEntry &entry, const QString &excludedName,
                    bool skipCopies) const;
    bool IsIncluded(const QString &folder, const TFilterEntry &entry, const QString &excludedName,
                    bool skipCopies, double now) const;
    bool EmptyFoldersIncluded() const;
    bool HasEnabledFilter() const;
    bool HasEnabledIncludeFilter() const;
    // Some enabled filter tests file attributes (the scanner then reads those that cost more).
    bool HasEnabledAttributeFilter() const;
};
