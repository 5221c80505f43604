// The scheduler tick, the due test, the missed-run rule, error flags, the start-up pause,
// global suspend and the idle exit, with a clock the tests move.
#include "backup/config/Settings.h"
#include "backup/execution/ExecutionHooks.h"
#include "backup/execution/TaskLogger.h"
#include "backup/execution/TaskThread.h"
#include "backup/scheduling/Scheduler.h"
#include "backup/tasks/MainData.h"
#include "common/DateTimeUtils.h"
#include "platform/Clock.h"
#include "platform/RegistryStore.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Drives the scheduler in-process, with this variable as the time the program sees, so hours pass
// by assignment and each tick is an explicit call. initTestCase() installs the clock and the
// execution hooks, and init() puts settings and time back before each test. A test then builds its
// own TMainData, sets schedules and LastRun, ticks or calls a start function, and reads the
// outcome from LastRun, Running and the log lines. Copies run for real in a worker, so tests that
// start one wait for it before their TMainData goes out of scope.
QDateTime g_now;

// Gives local time in the program's own date format, a double counting days, in which 10:00 is the
// fraction 10/24.
double at(int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    return DateTimeFromQDateTime(QDateTime(QDate(y, m, d), QTime(h, min, s)));
}

// The 30 minutes are the base of the minutely cases: a last run at 11:00 makes the item due at
// 11:30.
TTaskScheduleItem item(TScheduleKind kind)
{
    TTaskScheduleItem i;
    i.Kind = kind;
    i.MinutellyValue = 30;
    return i;
}

} // namespace

class TestScheduler : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    // Time stands still between calls, which is why tests can compare LastRun with an exact value
    // after a tick.
    void setNow(double v) { g_now = QDateTimeFromDateTime(v); }

    // A small real backup task: one file from src/ into dst/.
    TTask *backupTask(TMainData &data, const QString &name)
    {
        // Folders and log file are derived from the task's name, so names have to differ between
        // tests for their files to stay apart.
        const QString src = m_dir.filePath(name + QStringLiteral("/src/"));
        const QString dst = m_dir.filePath(name + QStringLiteral("/dst/"));
        QDir().mkpath(src);
        QDir().mkpath(dst);
        QFile f(src + QStringLiteral("a.txt"));
        f.open(QIODevice::WriteOnly);
        f.write("hello");
        f.close();
        TTask *t = data.CreateTask(QString());
        t->Name = name;
        TSourceFolder sf;
        sf.Folder = src;
        t->SourceFolders.push_back(sf);
        t->DestLocal = dst;
        // The task logs to a file of its own, independent of the default log settings.
        t->LogUseDefault = false;
        t->LogEnabled = true;
        t->LogFileName = m_dir.filePath(name + QStringLiteral(".log"));
        t->EventAlertsUseDefault = false;
        return t;
    }

    // A task without a logger gives an empty list, so checks for a message fail normally instead
    // of dereferencing null.
    QStringList lines(const TTask &t)
    {
        QStringList out;
        if (t.Logger)
            for (const TLogItem it : t.Logger->Items())
                out << it.Text;
        return out;
    }

    // Waits for both the tasks' running state and the count of worker threads to clear. The macro
    // processes events while it polls, so work queued for this thread is done meanwhile. On a
    // timeout it records the failure and returns from this helper only, not from the calling test.
    void waitIdle(TMainData &data)
    {
        QTRY_VERIFY_WITH_TIMEOUT(
            !data.AnyRunning(TMainData::AllTasksCaption()) && TTaskThread::RunningTaskCount() == 0, 20000);
    }

private slots:
    void initTestCase()
    {
        // Set ahead of the first Settings() call here, so that the store in the temporary folder
        // is named before settings are touched.
        qputenv("ZELVANTO_REGISTRY", m_dir.filePath(QStringLiteral("registry.db")).toUtf8());
        // The function reads g_now at each call, so a later setNow() takes effect without
        // installing the clock again.
        platform::setTestClock([] { return g_now; });
        InstallExecutionHooks();
        Settings().ResetToDefaults();
    }
    void cleanupTestCase() { platform::setTestClock({}); }
    // Tests switch on DisableScheduler, SchedulePauseUse or Suspend; without this reset one test's
    // setting would hold back the tasks of the next. Runs before each data row too.
    void init()
    {
        Settings().ResetToDefaults();
        setNow(at(2026, 3, 10, 12, 0));
    }

    void isDue_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("lastRun");
        QTest::addColumn<double>("now");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("due");
        const double last = at(2026, 3, 10, 12, 0);
        // With a last run at 12:00 and a 30-minute interval, 12:29 is too early and 12:30 is due:
        // the boundary itself counts.
        QTest::newRow("minutely before its time")
            << int(skMinutelly) << last << at(2026, 3, 10, 12, 29) << true << false;
        QTest::newRow("minutely at its time")
            << int(skMinutelly) << last << at(2026, 3, 10, 12, 30) << true << true;
        QTest::newRow("disabled item never") << int(skMinutelly) << last << at(2026, 3, 11) << false << false;
        // These three kinds are started by events. Even with no last run and a date years ahead,
        // the time test has to say no.
        QTest::newRow("system startup never by time")
            << int(skAtSystemStartup) << 0.0 << at(2030, 1, 1) << true << false;
        QTest::newRow("program startup never by time")
            << int(skAtProgramStartup) << 0.0 << at(2030, 1, 1) << true << false;
        QTest::newRow("shutdown never by time")
            << int(skAtSystemShutdown) << 0.0 << at(2030, 1, 1) << true << false;
        // Once: 2026-03-12 10:00.
        QTest::newRow("once on its day") << int(skOnce) << 0.0 << at(2026, 3, 12, 10, 5) << true << true;
        QTest::newRow("once before its time")
            << int(skOnce) << 0.0 << at(2026, 3, 12, 9, 59) << true << false;
        // A day later at the same hour the run is not made up for: the date has to be the item's
        // own.
        QTest::newRow("once missed day never")
            << int(skOnce) << 0.0 << at(2026, 3, 13, 10, 5) << true << false;
        // The run at 10:01 used up the day, so 10:05 does not start a second one.
        QTest::newRow("once already run that day")
            << int(skOnce) << at(2026, 3, 12, 10, 1) << at(2026, 3, 12, 10, 5) << true << false;
        QTest::newRow("once with last run in the future")
            << int(skOnce) << at(2026, 4, 1) << at(2026, 3, 12, 10, 5) << true << false;
    }
    void isDue()
    {
        QFETCH(int, kind);
        QFETCH(double, lastRun);
        QFETCH(double, now);
        QFETCH(bool, enabled);
        TTask task;
        task.LastRun = lastRun;
        // The kind travels through the table as an int and is cast back here. The Once fields are
        // filled in for every row, so the other kinds also show that they are not swayed by them.
        TTaskScheduleItem i = item(TScheduleKind(kind));
        i.Enabled = enabled;
        i.OnceRunDate = at(2026, 3, 12);
        i.OnceUseStartTime = true;
        i.OnceStartTime = 10.0 / 24.0;
        QTEST(IsDue(task, i, now), "due");
    }

    // Fixes the edge of the lateness rule. Due at 11:30 and seen at 11:32, the run is 120 seconds
    // late and is dropped; seen at 11:31 it is exactly 60 seconds late and goes ahead. The dropped
    // run still moves LastRun to 11:32, so the next one falls due at 12:02 and the warning is not
    // repeated on each tick.
    void missedRunIsSkippedWithAWarning()
    {
        TMainData data;
        TTask *t = backupTask(data, QStringLiteral("missed"));
        t->Schedules.push_back(item(skMinutelly));
        t->LastRun = at(2026, 3, 10, 11, 0);
        t->ScheduleSkipMissed = true;
        setNow(at(2026, 3, 10, 11, 32)); // due at 11:30, two minutes late
        TScheduler s(&data);
        s.Tick();
        QCOMPARE(t->LastRun, at(2026, 3, 10, 11, 32));
        QVERIFY(!t->Running);
        QVERIFY(lines(*t).join('\n').contains(QStringLiteral("at least 60 seconds late")));
        // 60 seconds late is not "above 60": it runs.
        t->LastRun = at(2026, 3, 10, 11, 0);
        setNow(at(2026, 3, 10, 11, 31));
        s.Tick();
        // A small copy may already be over by now, so a LastRun equal to the current time is
        // accepted as proof of a start as well.
        QVERIFY(t->Running || t->LastRun == at(2026, 3, 10, 11, 31));
        waitIdle(data);
        QVERIFY(QFile::exists(t->DestLocal + QStringLiteral("a.txt")));
    }

    void twoItemsDueInOneTickStartOnce()
    {
        TMainData data;
        TTask *t = backupTask(data, QStringLiteral("twice"));
        t->Schedules.push_back(item(skMinutelly));
        t->Schedules.push_back(item(skHourly));
        t->LastRun = at(2026, 3, 10, 9, 0);
        // The minutely item fell due at 9:30 and is two and a half hours late at noon; with the
        // skip rule on, it would be dropped instead of started.
        t->ScheduleSkipMissed = false;
        setNow(at(2026, 3, 10, 12, 0));
        TScheduler s(&data);
        s.Tick();
        waitIdle(data);
        QCOMPARE(lines(*t).count(QStringLiteral("Task started.")), 1);
        // No "Already running" line means the second item was not even tried, rather than tried
        // and refused.
        QCOMPARE(lines(*t).filter(QStringLiteral("Already running")).size(), 0);
    }

    void disabledSchedulerSkipsWithAWarning()
    {
        TMainData data;
        TTask *t = backupTask(data, QStringLiteral("disabled"));
        t->Schedules.push_back(item(skMinutelly));
        // 11:30 plus 30 minutes is exactly noon, so the item is due without being late and the
        // lateness rule plays no part.
        t->LastRun = at(2026, 3, 10, 11, 30);
        Settings().DisableScheduler = true;
        TScheduler s(&data);
        s.Tick();
        QVERIFY(!t->Running);
        // LastRun moves on although nothing ran, which puts the next due time, and with it the
        // next warning, at 12:30.
        QCOMPARE(t->LastRun, at(2026, 3, 10, 12, 0));
        QVERIFY(lines(*t).join('\n').contains(QStringLiteral("disabled scheduler")));
    }

    // The pause is counted in ticks, not read from the clock: the time jumps to 12:30 at once, yet
    // 60 ticks of five seconds, the 5 minutes set, still hold the timed task back. LastRun stays
    // at 11:59 throughout, so the run remains due and starts on the 61st tick.
    void startupPauseHoldsBackTimedStartsOnly()
    {
        TMainData data;
        TTask *timed = backupTask(data, QStringLiteral("timed"));
        timed->Schedules.push_back(item(skMinutelly));
        timed->LastRun = at(2026, 3, 10, 11, 59);
        timed->ScheduleSkipMissed = false;
        TTask *boot = backupTask(data, QStringLiteral("boot"));
        TTaskScheduleItem atBoot = item(skAtSystemStartup);
        // Without the wait the start happens inside StartAllOnSystemStartup, so Running can be
        // checked right after it.
        atBoot.AtSystemStartupWait = false;
        boot->Schedules.push_back(atBoot);
        Settings().SchedulePauseUse = true;
        Settings().SchedulePauseMin = 5;
        TScheduler s(&data);
        s.StartedAtSystemStartup = true;
        StartAllOnSystemStartup(data);
        QVERIFY(boot->Running); // event starts are not paused
        setNow(at(2026, 3, 10, 12, 30));
        for (int i = 0; i < 60; ++i) // 300 seconds
            s.Tick();
        QVERIFY(!timed->Running);
        QCOMPARE(timed->LastRun, at(2026, 3, 10, 11, 59));
        s.Tick();
        QVERIFY(timed->Running);
        waitIdle(data);
    }

    // A task without source folders fails on its first tick and raises its error flag at 12:00.
    void errorFlagHoldsAutomaticStartsUntilReset()
    {
        TMainData data;
        TTask *nosrc = data.CreateTask(QString());
        nosrc->Name = QStringLiteral("no sources");
        nosrc->DestLocal = m_dir.filePath(QStringLiteral("nosrc/"));
        nosrc->LogUseDefault = false;
        nosrc->LogFileName = m_dir.filePath(QStringLiteral("nosrc.log"));
        nosrc->Schedules.push_back(item(skMinutelly));
        nosrc->FlagAutoReset = true;
        nosrc->FlagAutoResetValue = 10;
        nosrc->FlagAutoResetUnit = ertuMinutes;
        nosrc->ScheduleSkipMissed = false;
        TTask *t = nosrc;
        TScheduler s(&data);
        s.Tick();
        QVERIFY(t->ErrorFlag);
        QVERIFY(lines(*t).contains(QStringLiteral("ERROR: No source folder(s) defined!")));
        const int count = int(lines(*t).size());
        setNow(at(2026, 3, 10, 12, 5));
        s.Tick();
        QCOMPARE(int(lines(*t).size()), count); // held back silently
        // Exactly ten minutes after the flag was raised, the limit set above, so the boundary
        // counts as elapsed. The flag's time is cleared along with the flag.
        setNow(at(2026, 3, 10, 12, 10));
        QVERIFY(ResetErrorFlags(data));
        QVERIFY(!t->ErrorFlag);
        QCOMPARE(t->ErrorFlagTime, 0.0);
    }

    void globalSuspendStartsTheWorkerSuspended()
    {
        TMainData data;
        TTask *t = backupTask(data, QStringLiteral("suspended"));
        Settings().Suspend = true;
        StartById(data, t->ID, false);
        QVERIFY(t->Running);
        QVERIFY(t->Worker);
        QVERIFY(t->Worker->Suspended());
        QVERIFY(lines(*t).join('\n').contains(QStringLiteral("Starting Task in Suspended Mode!")));
        // ApplyGlobalSuspend is handed only the data, so the setting has to change before the
        // call. The copied file then shows that the suspended worker went on instead of being
        // dropped.
        Settings().Suspend = false;
        ApplyGlobalSuspend(data);
        waitIdle(data);
        QVERIFY(QFile::exists(t->DestLocal + QStringLiteral("a.txt")));
    }

    void programStartupWaitsOnTheDelayTimer()
    {
        TMainData data;
        TTask *t = backupTask(data, QStringLiteral("atstart"));
        TTaskScheduleItem first = item(skAtProgramStartup);
        first.AtProgramStartupWaitSecValue = 60;
        TTaskScheduleItem last = item(skAtProgramStartup); // the last item's values count
        last.AtProgramStartupWaitSecValue = 0;
        t->Schedules = {first, last};
        StartAllOnProgramStartup(data);
        // Even a wait of 0 goes through the timer, so nothing runs until the event loop gets its
        // turn.
        QVERIFY(!t->Running);
        QVERIFY(t->DelayTimer->isActive());
        // The default timeout of five seconds tells the two items apart: had the first one's 60
        // seconds counted, this would fail. LastRun covers a run that is already over.
        QTRY_VERIFY(t->Running || t->LastRun > 0);
        waitIdle(data);
        // Tasks in error state are not event-started.
        t->ErrorFlag = true;
        StartAllOnProgramStartup(data);
        QVERIFY(!t->DelayTimer->isActive());
    }

    // With no tasks at all, 30 ticks must stay quiet and the next one asks for the exit: at five
    // seconds a tick, 150 idle seconds pass first. The spy only counts the signal, so the test
    // process keeps running.
    void exitWhenIdleOnThe31stTick()
    {
        TMainData data;
        TScheduler s(&data);
        QSignalSpy exit(&s, &TScheduler::exitRequested);
        s.ExitWhenIdle = true;
        for (int i = 0; i < 30; ++i)
            s.Tick();
        QCOMPARE(exit.size(), 0);
        s.Tick();
        QCOMPARE(exit.size(), 1);
    }

    void groupSelection()
    {
        TMainData data;
        TTask *a = backupTask(data, QStringLiteral("ga"));
        a->BelongToGroup = QStringLiteral("Daily");
        TTask *b = backupTask(data, QStringLiteral("gb"));
        b->BelongToGroup = QString();
        StartGroup(data, QStringLiteral("daily"), true); // group names compare exactly
        QVERIFY(!a->Running && !b->Running);
        StartGroup(data, QString(), true); // the empty name selects the tasks without a group
        QVERIFY(!a->Running && b->Running);
        // The first run of `b` has to be over before StartAll, otherwise its Running flag would
        // prove nothing about the new start.
        waitIdle(data);
        StartAll(data, true);
        QVERIFY(a->Running && b->Running);
        waitIdle(data);
    }
};

QTEST_GUILESS_MAIN(TestScheduler)
#include "tst_scheduler.moc"
