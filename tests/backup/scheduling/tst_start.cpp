// The start procedure's rules and messages, and `brackenholdctl run` end to end.
#include "backup/config/SafeRegistry.h"
#include "backup/config/Settings.h"
#include "backup/execution/AlertSink.h"
#include "backup/execution/ExecutionHooks.h"
#include "backup/execution/TaskLogger.h"
#include "backup/execution/TaskThread.h"
#include "backup/scheduling/TaskStart.h"
#include "backup/tasks/MainData.h"
#include "platform/RegistryStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Stands in for the user while tasks start. An akStartup alert gets whatever the test put in
// startAnswer, any other kind gets arNone, and both are recorded in asked.
class TAnswers : public TAlertSink
{
public:
    int ShowAlert(TTask *, TAlertKind kind, TAlertButtons, const QString &text) override
    {
        // The kind goes first as a number, so a test can match kind and text with one prefix, as
        // "5|No source folder(s) defined!" does below.
        asked << QStringLiteral("%1|%2").arg(int(kind)).arg(text);
        return kind == akStartup ? startAnswer : int(arNone);
    }
    void DispatchLogAlerts(TTaskLogger *, TLogKind, const QString &) override {}
    int startAnswer = arNone;
    QStringList asked;
};

} // namespace

// Most tests build a task in memory, call Start on it and read the outcome from its log lines and
// flags. ctlRun instead saves tasks to a registry file and lets a child process run them. The
// alert sink and Settings() are shared by the tests, so init() puts back what they change.
class TestStart : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    TAnswers m_alerts;

    // A null source gives a task with no source folder at all, while a blank one still adds an
    // entry. The validation rows rely on that difference to get two different messages.
    std::unique_ptr<TTask> task(const QString &source, const QString &dest)
    {
        auto t = std::make_unique<TTask>();
        t->Name = QStringLiteral("S");
        t->LogUseDefault = false;
        t->LogFileName = QStringLiteral("start.log");
        if (!source.isNull()) {
            TSourceFolder f;
            f.Folder = source;
            t->SourceFolders.push_back(f);
        }
        t->DestLocal = dest;
        t->Filters.push_back(TTaskFilterItem());
        t->RunProgramsUseDefault = false;
        t->DialUseDefault = false;
        t->BandwidthUseDefault = false;
        return t;
    }
    static QStringList texts(const TTask &t, int from = 0)
    {
        QStringList out;
        for (int i = from; i < t.Logger->Items().size(); ++i)
            out << t.Logger->Items().at(i).Text;
        return out;
    }
    // Polls for up to 20 seconds and keeps this thread's event loop turning meanwhile.
    static void waitIdle(TTask &t) { QTRY_VERIFY_WITH_TIMEOUT(!t.Running, 20000); }

private slots:
    void initTestCase()
    {
        // Set before any task exists, so that the state folder lies in the temporary folder and
        // goes away with it.
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("state"))));
        InstallExecutionHooks();
        SetAlertSink(&m_alerts);
        QDir().mkpath(m_dir.filePath(QStringLiteral("src")));
    }
    // The sink is a member of this object, so it is unregistered before the object is destroyed.
    void cleanupTestCase() { SetAlertSink(nullptr); }
    // Runs before each test and each data row. It undoes the arStop answer that refusals() leaves
    // and the Suspend flag that two other tests set.
    void init()
    {
        m_alerts.startAnswer = arNone;
        m_alerts.asked.clear();
        Settings().Suspend = false;
    }

    // The errors column holds the whole text expected from ValidateForStart. Empty means the task
    // may start, and several messages are joined with "; ".
    void validation_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("dest");
        QTest::addColumn<int>("destType");
        QTest::addColumn<QString>("errors");
        const QString src = m_dir.filePath(QStringLiteral("src"));
        QTest::newRow("valid") << src << m_dir.filePath(QStringLiteral("dst")) << int(dtLocal) << QString();
        QTest::newRow("no source") << QString() << m_dir.filePath(QStringLiteral("dst")) << int(dtLocal)
                                   << "No source folder(s) defined!";
        // With FTP the empty local destination adds no message of its own, unlike in the next row.
        QTest::newRow("no source, FTP")
            << QString() << QString() << int(dtFtp) << "No source folder(s) defined!";
        // Two spaces count as no folder name, and the message shows them trimmed as "()". Both
        // faults are reported together, source first.
        QTest::newRow("blank source and destination")
            << QStringLiteral("  ") << QString() << int(dtLocal)
            << "Invalid source folder ()!; Invalid destination folder ()!";
        QTest::newRow("destination under source")
            << src << src + QStringLiteral("/inner") << int(dtLocal)
            << "Destination folder can't be placed under Source folder path!";
    }
    void validation()
    {
        QFETCH(QString, source);
        QFETCH(QString, dest);
        QFETCH(int, destType);
        QFETCH(QString, errors);
        auto t = task(source, dest);
        t->DestType = TDestType(destType);
        QCOMPARE(ValidateForStart(*t), errors);
    }

    void invalidTaskEntersErrorState()
    {
        auto t = task(QString(), m_dir.filePath(QStringLiteral("dst")));
        // The second argument tells a manual start (true) from an automatic one (false).
        Start(*t, false);
        // "Task started." is logged before the rules are checked, so even a refused task leaves a
        // complete record that ends in "Task ABORTED!".
        QCOMPARE(texts(*t),
                 QStringList({"Task started.", "ERROR: No source folder(s) defined!", "Task ABORTED!"}));
        QVERIFY(t->ErrorFlag);
        QVERIFY(!t->Running);
        // A run that fails validation doesn't count as a run. Compare refusals(), where stopping
        // at the startup question does set LastRun.
        QCOMPARE(t->LastRun, 0.0);
        QVERIFY(m_alerts.asked.last().startsWith(QStringLiteral("5|No source folder(s) defined!")));
        const int lines = int(t->Logger->Items().size());
        Start(*t, false); // automatic starts are held back silently
        QCOMPARE(t->Logger->Items().size(), lines);
        Start(*t, true); // a manual start clears the flag and tries again
        QVERIFY(t->Logger->Items().size() > lines);
    }

    void refusals()
    {
        auto t = task(m_dir.filePath(QStringLiteral("src")), m_dir.filePath(QStringLiteral("dst1")));
        // A task being edited is refused without a log line, even on a manual start.
        t->Editing = true;
        Start(*t, true);
        QVERIFY(t->Logger->Items().isEmpty());
        QVERIFY(!t->Running);

        t->Editing = false;
        // Answering the startup alert with arStop ends the run before a worker exists, yet LastRun
        // is set.
        m_alerts.startAnswer = arStop;
        Start(*t, true);
        QCOMPARE(texts(*t), QStringList({"Task started.", "Task ABORTED!"}));
        QVERIFY(t->LastRun > 0);
        QVERIFY(!t->Worker);

        // startAnswer is still arStop here, so a start that got as far as the question would end
        // in "Task ABORTED!". The warning as last line shows that the disk check ends it earlier.
        SetRequiredDiskMissingCheck([](const TTask &) { return true; });
        Start(*t, true);
        // The check is global. It is removed before the next QVERIFY, because a failing QVERIFY
        // leaves the test at once and would keep it installed for later tests.
        SetRequiredDiskMissingCheck({});
        QVERIFY(texts(*t).last().startsWith(
            QStringLiteral("WARNING: Task not started - required disk not present")));
    }

    void alreadyRunningAndSuspended()
    {
        // Set before Start, so the worker comes up held and the task is sure to be still running
        // at the second Start.
        Settings().Suspend = true;
        auto t = task(m_dir.filePath(QStringLiteral("src")), m_dir.filePath(QStringLiteral("dst2")));
        Start(*t, true);
        QVERIFY(t->Running);
        QVERIFY(t->Worker && t->Worker->Suspended());
        QVERIFY(texts(*t).contains(
            QStringLiteral("WARNING: Starting Task in Suspended Mode! Click \"Global Suspend\" on "
                           "the toolbar to resume suspended operations.")));
        Start(*t, true);
        QCOMPARE(texts(*t).last(), QStringLiteral("WARNING: Already running."));
        // Releases this one task; the global Suspend setting stays on until init() clears it.
        SetSuspended(*t, false);
        QCOMPARE(texts(*t).last(), QStringLiteral("WARNING: The Task is unsuspended!"));
        waitIdle(*t);
        QVERIFY(texts(*t).contains(QStringLiteral("Task finished.")));
    }

    void stopEndsRunAsAborted()
    {
        Settings().Suspend = true; // hold the worker so Stop meets it mid-run
        auto t = task(m_dir.filePath(QStringLiteral("src")), m_dir.filePath(QStringLiteral("dst3")));
        Start(*t, true);
        // Stop comes before the release. The source folder is empty, so a worker released first
        // could finish normally before Stop reached it.
        Stop(*t);
        SetSuspended(*t, false);
        waitIdle(*t);
        QCOMPARE(texts(*t).last(), QStringLiteral("Task ABORTED!"));
        QVERIFY(!t->Worker);
    }

    void ctlRun()
    {
        const QString registry = m_dir.filePath(QStringLiteral("ctl.db"));
        const QString src = m_dir.filePath(QStringLiteral("ctlsrc/"));
        QDir().mkpath(src);
        QFile f(src + QStringLiteral("file.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("data");
        f.close();
        QString goodId, badId;
        {
            // The block closes the store before the child process opens the same file.
            platform::RegistryStore store(registry);
            TSafeRegistry reg(&store);
            TMainData data(&reg);
            TTask *good = data.CreateTask(QString());
            good->Name = QStringLiteral("good");
            good->SourceFolders.push_back(TSourceFolder{src, true, {}});
            good->DestLocal = m_dir.filePath(QStringLiteral("ctldst"));
            good->LogUseDefault = false;
            good->LogEnabled = false; // lines are printed all the same
            // Left without a source folder, so it fails validation when run.
            TTask *bad = data.CreateTask(QString());
            bad->Name = QStringLiteral("bad");
            goodId = good->ID;
            badId = bad->ID;
            QVERIFY(data.SaveAll());
        }
        const QString ctl = QCoreApplication::applicationDirPath() + QStringLiteral("/brackenholdctl");
        if (!QFile::exists(ctl))
            QSKIP("brackenholdctl is not built in this tree");
        // Runs the tool on the test registry and returns its exit code. out may be null when the
        // output doesn't matter.
        auto run = [&](const QStringList &ids, QByteArray *out) {
            QProcess p;
            p.start(ctl, QStringList({QStringLiteral("--registry"), registry, QStringLiteral("run")}) + ids);
            p.waitForFinished(30000);
            if (out)
                *out = p.readAllStandardOutput();
            return p.exitCode();
        };
        QByteArray out;
        const int rc = run({goodId}, &out);
        QVERIFY2(rc == 0, out.constData());
        // The name and the text of a line are checked apart, which leaves open what is printed
        // between them.
        QVERIFY(out.contains("good - "));
        QVERIFY(out.contains(": Task started.\n"));
        QVERIFY(out.contains("file.txt"));
        QVERIFY(out.contains(": Task finished.\n"));
        // The file lands directly in the destination, with no "ctlsrc" folder above it.
        QVERIFY(QFile::exists(m_dir.filePath(QStringLiteral("ctldst/file.txt"))));
        // One failed task makes the exit code 1, even though the other one succeeds.
        QCOMPARE(run({goodId, badId}, &out), 1);
        QVERIFY(out.contains("bad - "));
        QVERIFY(out.contains("ERROR: No source folder(s) defined!"));
        // An unknown ID and an empty list of IDs both give 2, apart from the 1 of a failed run.
        QCOMPARE(run({QStringLiteral("NOSUCHID")}, nullptr), 2);
        QCOMPARE(run({}, nullptr), 2);
        {
            // Opened afresh, so LastRun is read from what the child process wrote and not from
            // memory.
            platform::RegistryStore store(registry);
            TSafeRegistry reg(&store);
            TMainData data(&reg);
            data.LoadAll();
            QVERIFY(data.FindById(goodId)->LastRun > 0); // saved at the end
        }
    }
};

QTEST_GUILESS_MAIN(TestStart)
#include "tst_start.moc"
