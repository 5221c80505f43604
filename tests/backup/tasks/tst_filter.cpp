// File filters: list evaluation, masks, each filter kind, empty folders, captions, storage.

#include "TaskTestStore.h"

#include "backup/tasks/Filter.h"
#include "common/DateTimeUtils.h"

#include <QTest>

namespace {

// "I:*.*" includes, "E:*.tmp" excludes by wildcard; a leading "-" disables; "IE"/"EE" are
// the empty-folder rule. The first item is the top of the list.
TTaskFiltersList makeList(const QStringList &rules)
{
    // A rule is read from the left: "-I:*.*" loses its minus and disables the filter, "I" makes it
    // an include, and the text after the colon becomes the mask.
    TTaskFiltersList list;
    // Each rule is taken by value because the minus is cut from it below.
    for (QString s : rules) {
        TTaskFilterItem f;
        if (s.startsWith(QLatin1Char('-'))) {
            f.Enabled = false;
            s.remove(0, 1);
        }
        // The minus must be gone by now, or a disabled include would be read as an exclude.
        f.FilterType = s.startsWith(QLatin1Char('I')) ? fitInclude : fitExclude;
        // "IE" leaves just "E" here, while "E:*" leaves ":*" and so goes to the wildcard branch.
        if (s.mid(1) == QLatin1String("E")) {
            f.FilterKind = fikFolderName;
            f.frKind = frkEmpty;
        } else {
            f.fnWildcard = s.mid(2);
        }
        list.push_back(f);
    }
    return list;
}

TFilterEntry file(const QString &name, uint64_t size = 0, uint32_t attributes = 0)
{
    // The size is kept as two 32-bit halves: 5 GiB gives SizeHigh 1 and SizeLow 0x40000000.
    TFilterEntry e;
    e.Name = name;
    e.SizeHigh = uint32_t(size >> 32);
    e.SizeLow = uint32_t(size);
    e.Attributes = attributes;
    return e;
}

TFilterEntry dir(const QString &name)
{
    TFilterEntry e;
    e.Name = name;
    e.IsDirectory = true;
    e.Attributes = TFilterEntry::Directory;
    return e;
}

// A fixed clock keeps the results for relative times the same on whatever day the tests run.
const QDateTime Now(QDate(2024, 1, 17), QTime(12, 0, 0));

} // namespace

// Qt Test runs a test once for each row of the function with the same name plus _data, and QTEST
// compares a result with the named column of that row. Tests about the order of filters go through
// IsIncluded on a whole list; tests about one kind of filter call Matches on a single item. Only
// storage needs a store, the others work in memory.
class TestFilter : public QObject
{
    Q_OBJECT

private slots:
    // The first enabled filter from the top that hits an entry decides. b.tmp is refused when
    // "E:*.TMP" stands first, but taken when "I:*.*" does. If nothing hits, a file is left out and
    // a folder is still entered.
    void listEvaluation_data()
    {
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("isDir");
        QTest::addColumn<bool>("included");
        const QStringList excludeTop{"E:*.TMP", "I:*.*"};
        const QStringList includeTop{"I:*.*", "E:*.TMP"};
        QTest::newRow("exclude on top: a.txt") << excludeTop << "a.txt" << false << true;
        QTest::newRow("exclude on top: b.tmp") << excludeTop << "b.tmp" << false << false;
        QTest::newRow("exclude on top: C.TMP") << excludeTop << "C.TMP" << false << false;
        QTest::newRow("include on top: b.tmp") << includeTop << "b.tmp" << false << true;
        QTest::newRow("include on top: C.TMP") << includeTop << "C.TMP" << false << true;
        QTest::newRow("empty list takes no file") << QStringList() << "a.txt" << false << false;
        QTest::newRow("empty list enters folders") << QStringList() << "sub" << true << true;
        QTest::newRow("disabled filters count for nothing")
            << QStringList{"-I:*.*"} << "a.txt" << false << false;
        // The mask "*" would fit the name "sub", so this row fails if name filters are ever
        // applied to folders.
        QTest::newRow("name filters never hit folders") << QStringList{"E:*"} << "sub" << true << true;
        QTest::newRow("two masks with a blank") << QStringList{"I:*.doc; *.xls"} << "b.XLS" << false << true;
        QTest::newRow("quoted mask with a blank")
            << QStringList{"I:\"my file*.doc\""} << "my file 2.doc" << false << true;
        // If the quotes didn't hold the text together, "file*.doc" would be a mask of its own and
        // take this file.
        QTest::newRow("quoted mask is one mask")
            << QStringList{"I:\"my file*.doc\""} << "file 2.doc" << false << false;
        // A broken mask counts as no hit, so the search moves on to the include below it.
        QTest::newRow("unclosed set never matches, run goes on")
            << QStringList{"E:[abc", "I:*.txt"} << "a.txt" << false << true;
    }
    void listEvaluation()
    {
        QFETCH(QStringList, list);
        QFETCH(QString, name);
        QFETCH(bool, isDir);
        const TTaskFiltersList filters = makeList(list);
        const TFilterEntry e = isDir ? dir(name) : file(name);
        // No row is named X.idx and copies are not skipped, so the filters alone decide the
        // result.
        QTEST(filters.IsIncluded(QStringLiteral("/src"), e, QStringLiteral("X.idx"), false), "included");
    }

    void masks_data()
    {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("matches");
        // "*.*" takes every name, even one without a dot, while "*." takes only names that have no
        // extension.
        QTest::newRow("*.* and no extension") << "*.*"
                                              << "README" << true;
        QTest::newRow("*. selects no extension") << "*."
                                                 << "README" << true;
        QTest::newRow("*. leaves extensions") << "*."
                                              << "READ.ME" << false;
        QTest::newRow("case ignored") << "*.Doc"
                                      << "A.DOC" << true;
        // The question mark must stand for exactly one character, so "ab" is one too many.
        QTest::newRow("? is one character") << "?.txt"
                                            << "ab.txt" << false;
        QTest::newRow("range") << "[a-c]*.txt"
                               << "B.txt" << true;
        QTest::newRow("negated range") << "[!a-c]*"
                                       << "b1" << false;
        // A closing bracket straight after the opening one is a member of the set and doesn't end
        // it.
        QTest::newRow("bracket as member") << "[]x]*"
                                           << "]" << true;
        QTest::newRow("unclosed set") << "[abc"
                                      << "a" << false;
        // Read as a set of a and b, this would hit "xa". The star has to run out of positions
        // without a match and without reading past the end of the mask.
        QTest::newRow("unclosed set after star") << "*[ab"
                                                 << "xa" << false;
        // Each star has to grow past characters that don't fit: the first takes "x", the second
        // ".x" and the third "xxbx".
        QTest::newRow("backtracking") << "*a*b*c"
                                      << "xa.xbxxbxc" << true;
        QTest::newRow("delphi temporary") << "*.~???"
                                          << "unit1.~pas" << true;
    }
    void masks()
    {
        QFETCH(QString, mask);
        QFETCH(QString, name);
        // A new item is already a wildcard filter, so setting the mask is enough.
        TTaskFilterItem f;
        f.fnWildcard = mask;
        QTEST(f.Matches(false, QStringLiteral("/src"), file(name), 0), "matches");
    }

    void maskValidation()
    {
        // Semicolons and blanks both separate masks, a doubled separator adds no empty mask, and
        // quotes are removed from the result.
        QCOMPARE(TTaskFilterItem::SplitMasks(QStringLiteral("*.doc; *.xls;;\"a b\"")),
                 (QStringList{"*.doc", "*.xls", "a b"}));
        // An empty message means every mask is valid. "[]]" passes because it is a closed set
        // whose one member is the closing bracket.
        QVERIFY(TTaskFilterItem::ValidateWildcard(QStringLiteral("*.txt;[a-z]*;[]]")).isEmpty());
        // The message has to quote the broken mask, so the user can find it among several.
        const QString message = TTaskFilterItem::ValidateWildcard(QStringLiteral("*.txt [ab*"));
        QVERIFY(message.contains(QLatin1String("[ab*")));
    }

    // Folder and name are joined with a single slash, whether or not the folder ends in one, and
    // the full path is compared without regard to case. The same name in a subfolder is not a hit.
    void singleFile_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("hit");
        QTest::newRow("folder without slash, other case") << "/DATA"
                                                          << "x.txt" << true;
        QTest::newRow("folder with slash") << "/data/"
                                           << "X.TXT" << true;
        QTest::newRow("other folder") << "/data/sub"
                                      << "x.txt" << false;
        QTest::newRow("other name") << "/data"
                                    << "y.txt" << false;
    }
    void singleFile()
    {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        TTaskFilterItem f;
        // The wildcard keeps its default "*.*", which would hit every row, so the misses show that
        // fnKind switches it off.
        f.fnKind = fnkSingleFile;
        f.fnSingleFile = QStringLiteral("/data/x.txt");
        QTEST(f.Matches(false, folder, file(name), 0), "hit");
    }

    // The fragment is looked for in the folder path closed with a slash, ignoring case.
    // "/src/Temp/" contains "/TEMP/", but "/src/Temporary/" does not.
    void folderFragment_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("isDir");
        QTest::addColumn<bool>("excluded");
        QTest::newRow("file below") << "/src/Temp"
                                    << "a.doc" << false << true;
        // For a folder its own name is part of the path searched, so "/src" and "Temp" give
        // "/src/Temp/".
        QTest::newRow("the folder itself") << "/src"
                                           << "Temp" << true << true;
        QTest::newRow("longer folder name") << "/src/Temporary"
                                            << "a.doc" << false << false;
        QTest::newRow("deeper") << "/src/temp/x/y/"
                                << "z" << false << true;
    }
    void folderFragment()
    {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(bool, isDir);
        TTaskFiltersList list = makeList({"I:*.*"});
        TTaskFilterItem f;
        f.FilterType = fitExclude;
        f.FilterKind = fikFolderName;
        f.frContains = QStringLiteral("/TEMP/");
        // The exclude must go in front: behind "I:*.*" it would never get to decide about a file.
        list.insert(list.begin(), f);
        const bool included = list.IsIncluded(folder, isDir ? dir(name) : file(name), QString(), false);
        QTEST(!included, "excluded");
    }

    // The age is counted in whole units with the rest dropped, and hits while the count is not
    // above the amount. With an amount of 1 day, 47 hours count as 1 and hit, while 48 hours count
    // as 2 and miss.
    void dateTime_data()
    {
        QTest::addColumn<int>("selector");
        QTest::addColumn<int>("amount");
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<bool>("hit");
        QTest::newRow("last 1 days, 47 hours") << int(fidtsDays) << 1 << qint64(47 * 3600) << true;
        QTest::newRow("last 1 days, 48 hours") << int(fidtsDays) << 1 << qint64(48 * 3600) << false;
        QTest::newRow("last 2 hours, 2:59") << int(fidtsHours) << 2 << qint64(2 * 3600 + 59 * 60) << true;
        QTest::newRow("last 5 minutes, 6") << int(fidtsMinutes) << 5 << qint64(6 * 60) << false;
        // Sixty days before the fixed clock is 18 November, not yet two months back; one day more
        // is 17 November, which makes two.
        QTest::newRow("last 1 months, 60 days") << int(fidtsMonths) << 1 << qint64(60 * 86400) << true;
        QTest::newRow("last 1 months, 61 days") << int(fidtsMonths) << 1 << qint64(61 * 86400) << false;
        // This is 18250 days ago, less than the 20000 allowed, so counting days alone would give a
        // hit. The stamp falls in 1974 and has to miss all the same.
        QTest::newRow("before 1980 is far away")
            << int(fidtsDays) << 20000 << qint64(50LL * 365 * 86400) << false;
    }
    void dateTime()
    {
        QFETCH(int, selector);
        QFETCH(int, amount);
        QFETCH(qint64, secondsAgo);
        TTaskFilterItem f;
        f.FilterKind = fikDateTime;
        f.dtSelector = TFilterDateTimeSelector(selector);
        // All the amounts get the same value, so whichever one the selector picks holds the number
        // of the row.
        f.dtMonths = f.dtDays = f.dtHours = f.dtMinutes = amount;
        TFilterEntry e = file(QStringLiteral("a"));
        e.LastWriteTime = Now.addSecs(-secondsAgo).toMSecsSinceEpoch();
        QTEST(f.Matches(false, QStringLiteral("/"), e, DateTimeFromQDateTime(Now)), "hit");
    }

    // A date range ignores the time of day at both ends. It starts on 1 March at 15:00 and ends on
    // 31 March at 01:00, yet 00:00 on the first day and 23:59 on the last both hit.
    void dateAndTimeRanges_data()
    {
        QTest::addColumn<int>("selector");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<QDateTime>("stamp");
        QTest::addColumn<bool>("hit");
        const QDateTime mar1(QDate(2008, 3, 1), QTime(15, 0));
        const QDateTime mar31(QDate(2008, 3, 31), QTime(1, 0));
        QTest::newRow("last day, last minute")
            << int(fidtsDateBetween) << mar1 << mar31 << QDateTime(QDate(2008, 3, 31), QTime(23, 59)) << true;
        QTest::newRow("first day, early")
            << int(fidtsDateBetween) << mar1 << mar31 << QDateTime(QDate(2008, 3, 1), QTime(0, 0)) << true;
        QTest::newRow("day after") << int(fidtsDateBetween) << mar1 << mar31
                                   << QDateTime(QDate(2008, 4, 1), QTime(0, 0)) << false;
        // A time range ignores the dates. If they counted, 17:00:02 on a day in 2008 would lie
        // between these two stamps, but it has to miss.
        const QDateTime nine(QDate(2000, 1, 1), QTime(9, 0));
        const QDateTime five(QDate(2020, 1, 1), QTime(17, 0));
        QTest::newRow("time inside") << int(fidtsTimeBetween) << nine << five
                                     << QDateTime(QDate(2008, 3, 5), QTime(17, 0)) << true;
        QTest::newRow("time outside") << int(fidtsTimeBetween) << nine << five
                                      << QDateTime(QDate(2008, 3, 5), QTime(17, 0, 2)) << false;
        // A range does not wrap past midnight, so 17:00 to 9:00 doesn't take 20:00.
        QTest::newRow("start after end never hits")
            << int(fidtsTimeBetween) << five << nine << QDateTime(QDate(2008, 3, 5), QTime(20, 0)) << false;
    }
    void dateAndTimeRanges()
    {
        QFETCH(int, selector);
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        QFETCH(QDateTime, stamp);
        TTaskFilterItem f;
        f.FilterKind = fikDateTime;
        f.dtSelector = TFilterDateTimeSelector(selector);
        // Both pairs are filled, which leaves the selector alone to decide which pair is used.
        f.dtDateBetweenStart = f.dtTimeBetweenStart = DateTimeFromQDateTime(start);
        f.dtDateBetweenEnd = f.dtTimeBetweenEnd = DateTimeFromQDateTime(end);
        TFilterEntry e = file(QStringLiteral("a"));
        e.LastWriteTime = stamp.toMSecsSinceEpoch();
        QTEST(f.Matches(false, QStringLiteral("/"), e, DateTimeFromQDateTime(Now)), "hit");
    }

    // With no box ticked, the filter hits only files that have none of these attributes. With
    // boxes ticked, one of them on the file is enough, and attributes without a tick don't matter.
    void attributes_data()
    {
        QTest::addColumn<uint>("boxes");
        QTest::addColumn<uint>("attributes");
        QTest::addColumn<bool>("hit");
        const uint ro = TFilterEntry::ReadOnly, h = TFilterEntry::Hidden, a = TFilterEntry::Archive,
                   c = TFilterEntry::Compressed;
        QTest::newRow("no box, plain file") << 0u << 0u << true;
        QTest::newRow("no box, archive file") << 0u << a << false;
        QTest::newRow("no box, compressed file") << 0u << c << false;
        QTest::newRow("read-only box, read-only hidden") << ro << (ro | h) << true;
        QTest::newRow("read-only box, hidden only") << ro << h << false;
        QTest::newRow("two boxes, either") << (ro | c) << c << true;
    }
    void attributes()
    {
        QFETCH(uint, boxes);
        QFETCH(uint, attributes);
        TTaskFilterItem f;
        f.FilterKind = fikAttributes;
        // Only these two boxes are copied from the row. A row that ticks another one needs a line
        // here, or its box is silently ignored.
        f.atReadOnly = boxes & TFilterEntry::ReadOnly;
        f.atCompressed = boxes & TFilterEntry::Compressed;
        QTEST(f.Matches(false, QStringLiteral("/"), file(QStringLiteral("a"), 0, attributes), 0), "hit");
        // An attribute filter must not hit a folder, not even in the rows with no box ticked.
        QVERIFY(!f.Matches(false, QStringLiteral("/"), dir(QStringLiteral("d")), 0));
    }

    // 4096 MBytes are exactly 2^32 bytes, so the first two rows need both halves of the size. The
    // low half of 5 GiB is only 1 GiB, which alone would not be greater.
    void size_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("measure");
        QTest::addColumn<quint64>("size");
        QTest::addColumn<bool>("hit");
        QTest::newRow("5 GiB > 4096 MBytes")
            << int(fiskGreaterThan) << 4096 << int(szmMegabytes) << (quint64(5) << 30) << true;
        QTest::newRow("4 GiB not > 4096 MBytes")
            << int(fiskGreaterThan) << 4096 << int(szmMegabytes) << (quint64(4) << 30) << false;
        QTest::newRow("= 1 KBytes") << int(fiskEqual) << 1 << int(szmKilobytes) << quint64(1024) << true;
        // The comparison is strict, so an empty file is not smaller than 0 bytes.
        QTest::newRow("< 0 bytes") << int(fiskLessThan) << 0 << int(szmBytes) << quint64(0) << false;
        QTest::newRow("< 10 bytes") << int(fiskLessThan) << 10 << int(szmBytes) << quint64(9) << true;
    }
    void size()
    {
        QFETCH(int, kind);
        QFETCH(int, value);
        QFETCH(int, measure);
        QFETCH(quint64, size);
        TTaskFilterItem f;
        f.FilterKind = fikSize;
        // The rows carry the enums as int, a type the test data already knows, and they are cast
        // back here.
        f.szKind = TFilterSizeKind(kind);
        f.szValue = value;
        f.szMeasure = TFilterSizeMeasure(measure);
        QTEST(f.Matches(false, QStringLiteral("/"), file(QStringLiteral("a"), size), 0), "hit");
    }

    // The index file is refused by its exact name. Unlike masks this check respects case, so
    // "123.IDX" is an ordinary file. Version and obsolete copies are refused only when skipCopies
    // is set.
    void excludedNamesAndCopies_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("skipCopies");
        QTest::addColumn<bool>("included");
        QTest::newRow("index file") << "123.idx" << false << false;
        QTest::newRow("index file, other case") << "123.IDX" << false << true;
        QTest::newRow("version copy skipped") << "Report (Version 2008-05-01 10-00-00).doc" << true << false;
        QTest::newRow("version copy taken") << "Report (Version 2008-05-01 10-00-00).doc" << false << true;
        QTest::newRow("obsolete copy without extension")
            << "README (Obsolete 2008-05-01 10-00-00)" << true << false;
        // Brackets in a name are not enough to make it a copy.
        QTest::newRow("ordinary name") << "Report (draft).doc" << true << true;
    }
    void excludedNamesAndCopies()
    {
        QFETCH(QString, name);
        QFETCH(bool, skipCopies);
        // The list takes every file, so a refusal can come only from the checks on the name.
        const TTaskFiltersList list = makeList({"I:*.*"});
        QTEST(list.IsIncluded(QStringLiteral("/d"), file(name), QStringLiteral("123.idx"), skipCopies),
              "included");
    }

    // The topmost enabled rule for empty folders decides whether they are included. The other two
    // queries ask only whether a matching enabled filter exists, wherever it stands in the list.
    void listQueries_data()
    {
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<bool>("emptyFolders");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("enabledInclude");
        QTest::newRow("none") << QStringList() << false << false << false;
        QTest::newRow("exclude empty on top") << QStringList{"EE", "IE"} << false << true << true;
        QTest::newRow("include empty on top") << QStringList{"IE", "EE"} << true << true << true;
        // The disabled include counts for none of the queries, while the exclude still makes the
        // list enabled.
        QTest::newRow("disabled include") << QStringList{"-IE", "E:*.tmp"} << false << true << false;
    }
    void listQueries()
    {
        QFETCH(QStringList, list);
        const TTaskFiltersList filters = makeList(list);
        QTEST(filters.EmptyFoldersIncluded(), "emptyFolders");
        QTEST(filters.HasEnabledFilter(), "enabled");
        QTEST(filters.HasEnabledIncludeFilter(), "enabledInclude");
    }

    // One item is changed step by step and keeps its earlier values, so the order of the steps
    // matters. Each caption must mention only the fields that its current kind uses.
    void captions()
    {
        TTaskFilterItem f;
        QCOMPARE(f.Caption(), QStringLiteral("Include files matching the wildcard: \"*.*\"."));
        f.FilterType = fitExclude;
        f.FilterKind = fikFolderName;
        f.frContains = QStringLiteral("/old/");
        QCOMPARE(f.Caption(), QStringLiteral("Exclude if folder name/path contains: \"/old/\"."));
        // frContains is still set, but the caption for empty folders must leave it out.
        f.frKind = frkEmpty;
        QCOMPARE(f.Caption(), QStringLiteral("Exclude empty folders."));
        f.FilterKind = fikDateTime;
        f.dtSelector = fidtsDays;
        f.dtDays = 3;
        QCOMPARE(f.Caption(), QStringLiteral("Exclude if file modified in the last 3 days."));
        f.FilterKind = fikAttributes;
        QCOMPARE(f.Caption(), QStringLiteral("Exclude if no file attributes set."));
        f.atReadOnly = f.atEncrypted = true;
        QCOMPARE(f.Caption(), QStringLiteral("Exclude if file attribute(s) set: Read Only or Encrypted."));
        f.FilterKind = fikSize;
        f.szKind = fiskGreaterThan;
        f.szValue = 4096;
        f.szMeasure = szmMegabytes;
        QCOMPARE(f.Caption(), QStringLiteral("Exclude if file size > 4096 MBytes."));
    }

    void presets()
    {
        const auto &presets = TTaskFilterItem::Presets();
        // QCOMPARE leaves the test when it fails, so a shorter preset list never reaches the index
        // below.
        QCOMPARE(int(presets.size()), 12);
        // The preset is picked by position, so reordering the presets means changing this index
        // too.
        const TTaskFilterItem tmp = TTaskFilterItem::FromPreset(presets[8]);
        QCOMPARE(tmp.FilterType, fitExclude);
        QCOMPARE(tmp.fnWildcard, QStringLiteral("*.TMP;*.BAK"));
        TTaskFiltersList list = makeList({"I:*.*"});
        list.insert(list.begin(), tmp);
        QVERIFY(!list.IsIncluded(QStringLiteral("/"), file(QStringLiteral("x.bak")), QString(), false));
        // The preset doesn't hit x.c, so the include below it takes the file.
        QVERIFY(list.IsIncluded(QStringLiteral("/"), file(QStringLiteral("x.c")), QString(), false));
    }

    // Text that the loader doesn't recognize falls back to a fixed choice: an unknown kind becomes
    // a size filter and an unknown type becomes an exclude.
    void storage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expectedCaptionStart");
        QTest::newRow("unknown kind is a size filter") << "FilterKind"
                                                       << "fikOwner"
                                                       << "Include if file size";
        QTest::newRow("unknown type excludes") << "FilterType"
                                               << "include"
                                               << "Exclude files";
    }
    void storage()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        TaskTestStore db;
        const QString key = QStringLiteral("\\Software\\Zelvanto\\Brackenhold\\1.0\\Temp\\EditFilter");
        TTaskFilterItem a;
        // These values differ from those of a new item, so a load that did nothing would be
        // noticed. 1.25 has an exact binary form and can be compared without a tolerance.
        a.Enabled = false;
        a.fnWildcard = QStringLiteral("*.c;*.h");
        a.dtTimeBetweenStart = 1.25;
        a.SaveToRegistry(db.Reg(), key);
        // The count covers every value an item writes, so it changes when a field is added to or
        // dropped from storage.
        QCOMPARE(db.Store().valueNames(key).size(), 27);
        TTaskFilterItem b;
        b.LoadFromRegistry(db.Reg(), key);
        QCOMPARE(b.Enabled, false);
        QCOMPARE(b.fnWildcard, a.fnWildcard);
        QCOMPARE(b.dtTimeBetweenStart, 1.25);
        QCOMPARE(b.szMeasure, szmBytes);

        // One value is overwritten directly in the store, after the round trip is checked, so that
        // c loads a complete item with a single unknown word in it.
        db.Store().setValue(key, name, platform::RegSz, text.toUtf8());
        TTaskFilterItem c;
        c.LoadFromRegistry(db.Reg(), key);
        QFETCH(QString, expectedCaptionStart);
        QVERIFY2(c.Caption().startsWith(expectedCaptionStart), qPrintable(c.Caption()));
    }
};

QTEST_GUILESS_MAIN(TestFilter)
#include "tst_filter.moc"
