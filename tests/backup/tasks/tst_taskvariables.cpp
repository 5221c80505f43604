// Folder-name variables: every table, first occurrence only, case, nesting and its marker.

#include "backup/tasks/Task.h"
#include "backup/tasks/TaskVariables.h"
#include "platform/Paths.h"

#include <QLocale>
#include <QTest>

namespace {

// Saturday 15 March 2008, 14:05:09.
const QDateTime Now(QDate(2008, 3, 15), QTime(14, 5, 9));

// The two sources differ on purpose: one lacks a trailing slash and one has it, and the rows show
// both coming out with exactly one. Local and FTP fields are filled together, so a row switches
// between /b/ and /in/ by destType alone.
void setup(TTask &t, int destType)
{
    t.Name = QStringLiteral("Docs");
    t.DestType = TDestType(destType);
    t.DestLocal = QStringLiteral("/b");
    t.DestFTP.Address = QStringLiteral("files.example");
    t.DestFTP.Folder = QStringLiteral("in");
    t.DeleteKind = adkMoveArcFolder;
    for (const char *f : {"/c/a", "/d/b/"}) {
        TSourceFolder s;
        s.Folder = QString::fromLatin1(f);
        t.SourceFolders.push_back(s);
    }
}

} // namespace

// The tests that need a task build their own TTask. What they share is process-wide: the
// environment variable set in initTestCase, and the month and day names that localeNames swaps.
class TestTaskVariables : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the test functions. The "environment" row and
    // valuesExpandedByLaterSteps both depend on it.
    void initTestCase() { qputenv("BH_TEST_VAR", "from-env"); }

    void expand_data()
    {
        QTest::addColumn<int>("destType");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Plain ints, because a value streamed into a row must have the exact type its column was
        // declared with.
        const int local = dtLocal, ftp = dtFtp, cd = dtCdDvd;
        QTest::newRow("name and date") << local << "/B/%ProjectName%/%Date%/"
                                       << "/B/Docs/20080315/";
        QTest::newRow("lower-case name") << local << "%date%"
                                         << "20080315";
        // The second %Date% stays as text, so a folder name cannot use the same variable twice and
        // have both filled in.
        QTest::newRow("first occurrence only") << local << "%Date%-%Date%"
                                               << "20080315-%Date%";
        // Source numbers start at 1, so 2 picks /d/b/. Without a number the first source is used,
        // as the next row shows.
        QTest::newRow("numbered source") << local << "%Source2%"
                                         << "/d/b/";
        // For /c/a the four parts are the whole path with a slash added, the last folder, the path
        // without its leading slash, and the root alone.
        QTest::newRow("source parts") << local << "%Source%|%SourceTop%|%SourceExcludeRoot%|%SourceRoot%"
                                      << "/c/a/|a/|c/a/|/";
        // Three values run together: b/ from source 2, c/a/ from source 1, then the root /, which
        // gives the double slash at the end.
        QTest::newRow("numbered source parts") << local << "%SourceTop2%%SourceExcludeRoot1%%SourceRoot2%"
                                               << "b/c/a//";
        // setup adds two sources. A number past the last one leaves the variable as typed, with
        // neither an empty value nor the error marker.
        QTest::newRow("no source 3") << local << "%Source3%"
                                     << "%Source3%";
        QTest::newRow("unknown name") << local << "%NOSUCHNAME%"
                                      << "%NOSUCHNAME%";
        QTest::newRow("blank") << local << "   "
                               << "   ";
        QTest::newRow("no percent") << local << "/plain/path"
                                    << "/plain/path";
        QTest::newRow("date parts") << local << "%DateTime% %Time% %Year%-%Month%-%Day% %Hour%:%Min%:%Sec%"
                                    << "20080315140509 140509 2008-03-15 14:05:09";
        QTest::newRow("names") << local << "%MonthOfYearStr% %MonthOfYearString% %WeekDayStr% %WeekDayString%"
                               << "Mar March Sat Saturday";
        // 15 March is day 31 + 29 + 15 = 75 of a leap year, and Saturday is 6 when Monday is 1.
        // Week 2 of the month fits weeks that start on Monday, with 3 March opening the first: 1
        // and 2 March still belong to a week begun in February.
        QTest::newRow("weeks and days")
            << local << "%WeekOfYear% %WeekOfMonth% %WeekDayNum% %DayOfYear% %DayOfWeek%"
            << "11 2 6 75 6";
        // Full hours since the period began: 74 * 24 + 14 = 1790 for the year, 5 * 24 + 14 = 134
        // for a week starting on Monday, 14 * 24 + 14 = 350 for the month.
        QTest::newRow("hours") << local << "%HourOfYear% %HourOfWeek% %HourOfMonth%"
                               << "1790 134 350";
        // Each is the matching hour count times 60 plus 5, for example 1790 * 60 + 5 = 107405.
        QTest::newRow("minutes") << local << "%MinuteOfYear% %MinuteOfMonth% %MinuteOfWeek% %MinuteOfDay%"
                                 << "107405 21005 8045 845";
        // Again times 60, plus 9 seconds: 845 * 60 + 9 = 50709 for the day.
        QTest::newRow("seconds") << local << "%SecondOfYear% %SecondOfMonth% %SecondOfWeek% %SecondOfDay%"
                                 << "6444309 1260309 482709 50709";
        QTest::newRow("destination parts")
            << local << "%Destination%|%DestinationTop%|%DestinationExcludeRoot%|%DestinationRoot%"
            << "/b/|b/|b/|/";
        // This value relies on setup choosing adkMoveArcFolder; the archive folder is placed below
        // the destination.
        QTest::newRow("deleted archive") << local << "%DeletedArchive%"
                                         << "/b/Deleted Files Archive/";
        QTest::newRow("versions archive not in use") << local << "%VersionsArchive%"
                                                     << "n/a";
        // Only the folder "in" is used, with a slash on both sides; the server address does not
        // appear.
        QTest::newRow("ftp destination") << ftp << "%Destination%"
                                         << "/in/";
        // Unescaped, the expected text is three backslashes, ERROR! and three more backslashes.
        QTest::newRow("ftp destination root") << ftp << "%DestinationRoot%"
                                              << "\\\\\\ERROR!\\\\\\";
        QTest::newRow("cd destination") << cd << "%Destination%"
                                        << "\\\\\\ERROR!\\\\\\";
        // The variable was set in upper case, so this row needs a lookup that ignores case even
        // where the system's own environment names do not.
        QTest::newRow("environment") << local << "%bh_test_var%/x"
                                     << "from-env/x";
        // The brackets make an empty result visible: a known variable without a value disappears,
        // while an unknown name stays as typed.
        QTest::newRow("printers have no folder") << local << "[%WindowsPrinters%]"
                                                 << "[]";
    }
    void expand()
    {
        QFETCH(int, destType);
        QFETCH(QString, text);
        TTask t;
        setup(t, destType);
        // QTEST fetches the "expected" column itself, so it has no QFETCH above.
        QTEST(ExpandVariables(t, text, Now), "expected");
    }

    void hostUserAndFolders()
    {
        TTask t;
        QCOMPARE(ExpandVariables(t, QStringLiteral("%ComputerName%@%UserName%")),
                 platform::hostName() + QLatin1Char('@') + platform::loginName());
        QCOMPARE(ExpandVariables(t, QStringLiteral("%ProjectId%")), t.ID);
        const QString documents = ExpandVariables(t, QStringLiteral("%WindowsPersonal%"));
        QCOMPARE(documents, platform::specialFolder(0x05));
        // Special folders come without a trailing slash, unlike the values of %Source% and
        // %Destination%.
        QVERIFY(!documents.isEmpty() && !documents.endsWith(QLatin1Char('/')));
    }

    void selfReferenceEndsWithMarker_data()
    {
        QTest::addColumn<QString>("destLocal");
        QTest::addColumn<QString>("source");
        QTest::newRow("destination in itself") << "%Destination%X"
                                               << "/s";
        QTest::newRow("source in itself") << "/b"
                                          << "/s/%Source%";
        QTest::newRow("source and destination in each other") << "/b/%Source%"
                                                              << "/s/%Destination%";
    }
    void selfReferenceEndsWithMarker()
    {
        QFETCH(QString, destLocal);
        QFETCH(QString, source);
        TTask t;
        t.DestLocal = destLocal;
        TSourceFolder s;
        s.Folder = source;
        t.SourceFolders.push_back(s);
        const QString dest = t.DestFolder(-1);
        const QString src = t.SourceFolderPath(0);
        // Either path may carry the marker, because in the first two rows only one of them refers
        // to itself.
        QVERIFY(dest.contains(VariableErrorMarker) || src.contains(VariableErrorMarker));
        // Nothing stays counted on this thread: a later plain expansion is whole.
        QCOMPARE(ExpandVariables(t, QStringLiteral("%Year%"), Now), QStringLiteral("2008"));
    }

    void valuesExpandedByLaterSteps()
    {
        // A value may hold a variable of a later step (an environment variable in a folder).
        TTask t;
        // The destination goes in first and brings %BH_TEST_VAR% with it, which the environment
        // step then replaces. If the environment step ran earlier, the name would be left in the
        // result.
        t.DestLocal = QStringLiteral("/b/%BH_TEST_VAR%");
        QCOMPARE(ExpandVariables(t, QStringLiteral("%Destination%x"), Now), QStringLiteral("/b/from-env/x"));
    }

    void localeNames()
    {
        TTask t;
        SetVariableNamesFromLocale();
        const QLocale locale = QLocale::system();
        QCOMPARE(ExpandVariables(t, QStringLiteral("%MonthOfYearString%/%WeekDayStr%"), Now),
                 locale.monthName(3, QLocale::LongFormat) + QLatin1Char('/')
                     + locale.dayName(6, QLocale::ShortFormat));
        // The names are shared by later expansions, so English has to be put back here.
        ResetVariableNamesToEnglish();
        QCOMPARE(ExpandVariables(t, QStringLiteral("%MonthOfYearString%"), Now), QStringLiteral("March"));
    }

    void excludeRoot()
    {
        QCOMPARE(ExcludeRoot(QStringLiteral("/home/ann/")), QStringLiteral("home/ann/"));
        QCOMPARE(ExcludeRoot(QStringLiteral("/")), QString());
        // A path that does not start at the root gives an empty result, just like the root alone.
        QCOMPARE(ExcludeRoot(QStringLiteral("relative/x")), QString());
        QCOMPARE(TaskVariableNames().first(), QStringLiteral("Source"));
        // The first name and the count are pinned, so adding or removing a variable means changing
        // this test too.
        QCOMPARE(TaskVariableNames().size(), 43);
    }
};

QTEST_GUILESS_MAIN(TestTaskVariables)
#include "tst_taskvariables.moc"
