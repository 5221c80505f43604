// Administering tasks from a shell with the real brackenholdctl: new, show, set, enable,
// disable, log, run by name, delete, their refusals, and a running instance taking in a
// task made meanwhile.
#include "tests/BuiltPrograms.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

// The exit status starts at -1 so that an outcome never filled in cannot pass for success.
struct Outcome
{
    int rc = -1;
    QString out, err;
};

} // namespace

// Each step starts the real program as a separate process on one store file, so whatever a check
// sees has been through the disk. The slots share that store and run in order. taskLifeCycle needs
// it empty at the start and leaves it empty, while later slots may leave tasks behind and
// therefore look for their own by name or ID.
class TestCtlAdmin : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_store;

    QString path(const QString &rel) const { return m_dir.filePath(rel); }
    QString bin(const char *name) const { return testkit::builtProgram(name); }

    QProcessEnvironment env() const { return testkit::privateEnvironment(m_dir.path()); }

    // Puts the store option ahead of the command, feeds `input` to standard input and hands back
    // the exit status with both output streams decoded as UTF-8.
    Outcome ctl(const QStringList &args, const QByteArray &input = QByteArray())
    {
        const testkit::ProgramOutcome o = testkit::runProgram(
            bin("brackenholdctl"), QStringList{QStringLiteral("--registry"), m_store} + args, env(), input);
        return {o.rc, QString::fromUtf8(o.out), QString::fromUtf8(o.err)};
    }

    // The -wal file is SQLite's write-ahead log, where committed changes can sit before they reach
    // the main file. Searching the main file alone could miss a password. A file that cannot be
    // opened adds nothing.
    QByteArray storeBytes()
    {
        QByteArray all;
        for (const QString &suffix : {QString(), QStringLiteral("-wal")}) {
            QFile f(m_store + suffix);
            if (f.open(QIODevice::ReadOnly))
                all += f.readAll();
        }
        return all;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(QFile::exists(bin("brackenholdctl")));
        m_store = path(QStringLiteral("registry.db"));
        // The one source file that the tasks here copy; its count shows up again in the progress
        // line.
        QDir().mkpath(path(QStringLiteral("src")));
        QFile f(path(QStringLiteral("src/report.txt")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("quarterly figures");
    }

    void taskLifeCycle()
    {
        const Outcome made =
            ctl({QStringLiteral("new"), QStringLiteral("Reports"), QStringLiteral("--source"),
                 path(QStringLiteral("src")), QStringLiteral("--dest"), path(QStringLiteral("dst")),
                 QStringLiteral("--weekly"), QStringLiteral("mon,fri"), QStringLiteral("21:30")});
        QCOMPARE(made.rc, 0);
        // Standard output holds nothing but the new task's ID and a line end, so it can be passed
        // straight to later commands.
        const QString id = made.out.trimmed();
        QCOMPARE(id.size(), 21);
        QVERIFY(ctl({QStringLiteral("list")}).out.startsWith(id + QStringLiteral("\tReports\tBackup\t")));

        Outcome shown = ctl({QStringLiteral("show"), QStringLiteral("Reports")});
        QCOMPARE(shown.rc, 0);
        // The destination was given without a trailing slash and is stored with one.
        QVERIFY(
            shown.out.contains(QStringLiteral("Destination\\DestLocal = ") + path(QStringLiteral("dst/"))));
        // From "mon,fri" the named day is stored as 1 and a day left out as 0.
        QVERIFY(shown.out.contains(QStringLiteral("\\WeeklyFridays = 1")));
        QVERIFY(shown.out.contains(QStringLiteral("\\WeeklyTuesdays = 0")));

        // Changes by the names show prints; a password from standard input, stored protected.
        QCOMPARE(ctl({QStringLiteral("set"), id, QStringLiteral("DestLocal=") + path(QStringLiteral("dst2/")),
                      QStringLiteral("TaskAction=taSynchronize")})
                     .rc,
                 0);
        // A dash as the value makes the program read it from standard input, which keeps the
        // password out of the argument list.
        QCOMPARE(
            ctl({QStringLiteral("set"), id, QStringLiteral("Compress\\CompressPassword=-")}, "Zq8-secret\n")
                .rc,
            0);
        shown = ctl({QStringLiteral("show"), id});
        QVERIFY(
            shown.out.contains(QStringLiteral("Destination\\DestLocal = ") + path(QStringLiteral("dst2/"))));
        QVERIFY(shown.out.contains(QStringLiteral("TaskAction = taSynchronize")));
        QVERIFY(shown.out.contains(QStringLiteral("Compress\\CompressPassword = ********")));
        QVERIFY(!shown.out.contains(QStringLiteral("Zq8-secret")));
        // The masked output above says nothing about what is on disk, so the raw bytes are
        // searched as well.
        QVERIFY(!storeBytes().contains("Zq8-secret"));

        // Disabling by name and enabling by ID covers both ways of addressing a task.
        QCOMPARE(ctl({QStringLiteral("disable"), QStringLiteral("Reports")}).rc, 0);
        QVERIFY(ctl({QStringLiteral("show"), id}).out.contains(QStringLiteral("\\1\\Enabled = 0")));
        QCOMPARE(ctl({QStringLiteral("enable"), id}).rc, 0);
        QVERIFY(ctl({QStringLiteral("show"), id}).out.contains(QStringLiteral("\\1\\Enabled = 1")));

        QCOMPARE(ctl({QStringLiteral("run"), QStringLiteral("Reports")}).rc, 0);
        // The file lands in dst2, which shows that the run used the destination changed by set and
        // not the original one.
        QVERIFY(QFile::exists(path(QStringLiteral("dst2/report.txt"))));
        const Outcome log = ctl({QStringLiteral("log"), QStringLiteral("Reports")});
        QCOMPARE(log.rc, 0);
        QVERIFY(log.out.contains(QStringLiteral("Reports - ")));
        QVERIFY(log.out.trimmed().endsWith(QStringLiteral("Task finished.")));

        QCOMPARE(ctl({QStringLiteral("delete"), id}).rc, 0);
        // An empty list prints nothing at all, not even a heading.
        QCOMPARE(ctl({QStringLiteral("list")}).out, QString());
    }

    // On a terminal a run keeps one progress line below its log lines; redirected, none.
    void progressLineOnlyOnATerminal()
    {
        const Outcome made =
            ctl({QStringLiteral("new"), QStringLiteral("Shown"), QStringLiteral("--source"),
                 path(QStringLiteral("src")), QStringLiteral("--dest"), path(QStringLiteral("shown"))});
        QCOMPARE(made.rc, 0);
        const QString id = made.out.trimmed();
        QProcess term;
        term.setProcessEnvironment(env());
        // script gives the command a pseudo-terminal, so the program believes it writes to a
        // screen. With -e it returns the command's own exit status, which is what makes the
        // exitCode check meaningful; the typescript goes to /dev/null.
        term.start(QStringLiteral("script"),
                   {QStringLiteral("-qefc"),
                    QStringLiteral("%1 --registry %2 run %3").arg(bin("brackenholdctl"), m_store, id),
                    QStringLiteral("/dev/null")});
        QVERIFY(term.waitForFinished(60000));
        QCOMPARE(term.exitCode(), 0);
        const QByteArray screen = term.readAllStandardOutput();
        // Carriage return and the erase sequence wipe the line before each update, so progress
        // overwrites itself.
        QVERIFY2(screen.contains("\r\033[K1 files, "), screen.constData());
        QVERIFY(screen.contains("Task finished."));
        // With the copy gone the second run has work to do again; otherwise the missing progress
        // line could simply mean that nothing was copied.
        QFile::remove(path(QStringLiteral("shown/report.txt")));
        const Outcome redirected = ctl({QStringLiteral("run"), id});
        QCOMPARE(redirected.rc, 0);
        QVERIFY2(!redirected.err.contains(QStringLiteral("files, ")), qPrintable(redirected.err));
        QCOMPARE(ctl({QStringLiteral("delete"), id}).rc, 0);
    }

    // Imported scripts are checked against what the programs store, by line.
    void importNamesWhatTheProgramWouldNotRead()
    {
        // Never run, only stored: an FTP address with user and port plus an interval gives the
        // export more kinds of values to carry.
        QCOMPARE(ctl({QStringLiteral("new"), QStringLiteral("Exported"), QStringLiteral("--source"),
                      path(QStringLiteral("src")), QStringLiteral("--dest"),
                      QStringLiteral("ftp://backup@127.0.0.1:2121/b"), QStringLiteral("--every"),
                      QStringLiteral("90")})
                     .rc,
                 0);
        const QString exported = path(QStringLiteral("all.reg"));
        QCOMPARE(ctl({QStringLiteral("export"), exported}).rc, 0);
        const QString other = path(QStringLiteral("other.db"));
        // ctl() is tied to the shared store, so imports that go elsewhere start their own process.
        // Returns the exit status and the error text.
        const auto importInto = [&](const QString &store, const QStringList &args) {
            QProcess p;
            p.setProcessEnvironment(env());
            p.start(bin("brackenholdctl"),
                    QStringList{QStringLiteral("--registry"), store, QStringLiteral("import")} + args);
            p.waitForFinished(60000);
            return qMakePair(p.exitCode(), QString::fromUtf8(p.readAllStandardError()));
        };
        const auto roundTrip = importInto(other, {QStringLiteral("--strict"), exported});
        QCOMPARE(roundTrip.first, 0); // what the program writes, it reads
        QCOMPARE(roundTrip.second, QString());

        const QString bad = path(QStringLiteral("bad.reg"));
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("REGEDIT4\r\n\r\n"
                "[HKEY_CURRENT_USER\\Software\\Zelvanto\\Brackenhold\\1.0\\Tasks\\Hand]\r\n"
                "\"Name\"=\"Hand made\"\r\n"
                "\"TaskAction\"=\"taNothing\"\r\n"
                "\"Colour\"=\"blue\"\r\n\r\n"
                "[HKEY_CURRENT_USER\\Software\\Zelvanto\\Brackenhold\\1.0\\Tasks\\Hand\\Destination]\r\n"
                "\"DestFTP_Port\"=\"21\"\r\n"
                "\"DestFTP_PassiveMode\"=dword:00000007\r\n");
        // Closing flushes the buffered text, which the import in another process has to find on
        // disk.
        f.close();
        const QString fresh = path(QStringLiteral("fresh.db"));
        const auto strict = importInto(fresh, {QStringLiteral("--strict"), bad});
        QCOMPARE(strict.first, 1);
        // One import reports all four findings, so it does not stop at the first.
        for (const char *finding :
             {"line 5: \"taNothing\" is not a value", "line 6: the program never reads a value \"Colour\"",
              "line 9: \"DestFTP_Port\" must be a dword",
              "line 10: \"7\" is not a value the program takes for \"DestFTP_PassiveMode\"; it reads as "
              "\"1\""})
            QVERIFY2(strict.second.contains(QLatin1String(finding)), qPrintable(strict.second));
        // The same script without --strict: the findings are still printed, but the status is 0.
        const auto lenient = importInto(fresh, {bad});
        QCOMPARE(lenient.first, 0);
        QVERIFY(lenient.second.contains(QStringLiteral("line 6:")));
        // A hand-written key without an ID keeps its name as the task's ID.
        QProcess list;
        // Started directly because ctl() would list the shared store instead of the fresh one.
        list.start(bin("brackenholdctl"), {QStringLiteral("--registry"), fresh, QStringLiteral("list")});
        QVERIFY(list.waitForFinished(30000));
        QVERIFY(list.readAllStandardOutput().startsWith("Hand\tHand made\t"));
    }

    void refusals_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("rc");
        QTest::addColumn<QString>("message");
        const QString src = path(QStringLiteral("src"));
        QTest::newRow("new without a destination")
            << QStringList{"new", "X", "--source", src} << 2 << "--dest";
        QTest::newRow("new with a password in the address")
            << QStringList{"new", "X", "--source", src, "--dest", "ftp://u:pw@host/b"} << 2
            << "without a password";
        // Hour and minute are both out of range.
        QTest::newRow("new with a bad time")
            << QStringList{"new", "X", "--source", src, "--dest", src + "2", "--daily", "25:99"} << 2
            << "HH:MM";
        QTest::newRow("unknown task") << QStringList{"show", "Nobody"} << 2 << "no task";
        QTest::newRow("unknown setting") << QStringList{"set", "Kept", "NoSuchValue=1"} << 2 << "no setting";
        // A bare name works only when a single key of the task holds it, as with DestLocal in
        // taskLifeCycle. Enabled occurs in more than one and needs its key in front, in the form
        // Log\MaxSize has below.
        QTest::newRow("setting in several keys")
            << QStringList{"set", "Kept", "Enabled=1"} << 2 << "several keys";
        QTest::newRow("value out of range")
            << QStringList{"set", "Kept", "TaskAction=taNothing"} << 2 << "not a value the task can take";
        QTest::newRow("not a number")
            << QStringList{"set", "Kept", "Log\\MaxSize=big"} << 2 << "whole number";
        QTest::newRow("delete unknown") << QStringList{"delete", "Nobody"} << 2 << "no task";
    }
    void refusals()
    {
        QFETCH(QStringList, args);
        QFETCH(int, rc);
        QFETCH(QString, message);
        // Made by the first data row that runs and reused by the rest. The tabs around the name
        // make it match the whole name column and not part of a path.
        if (!ctl({QStringLiteral("list")}).out.contains(QStringLiteral("\tKept\t")))
            QCOMPARE(
                ctl({QStringLiteral("new"), QStringLiteral("Kept"), QStringLiteral("--source"),
                     path(QStringLiteral("src")), QStringLiteral("--dest"), path(QStringLiteral("kept"))})
                    .rc,
                0);
        // The full listing is the reference: a refused command must leave it identical, even when
        // it named another task.
        const QString before = ctl({QStringLiteral("show"), QStringLiteral("Kept")}).out;
        const Outcome o = ctl(args);
        QCOMPARE(o.rc, rc);
        QVERIFY2(o.err.contains(message), qPrintable(o.err));
        QCOMPARE(ctl({QStringLiteral("show"), QStringLiteral("Kept")}).out, before); // nothing changed
    }

    // A task made while the instance runs is known to it at once: a second start that asks
    // for it by name runs it, and the instance's save at exit keeps it.
    void runningInstanceTakesInNewTask()
    {
        QProcess instance;
        instance.setProcessEnvironment(env());
        // Passes the instance's error output through to the test's own, so its messages show up in
        // the test log.
        instance.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        instance.start(bin("brackenhold"),
                       {QStringLiteral("--headless"), QStringLiteral("--registry"), m_store});
        QVERIFY(instance.waitForStarted());
        // The socket file shows that the instance is there to be reached; a second start before
        // that could find nobody to hand its request to. Sockets are listed only with the System
        // filter.
        QTRY_VERIFY_WITH_TIMEOUT(
            QDir(m_dir.path()).entryList({QStringLiteral("brackenhold-*.sock")}, QDir::System).size() == 1,
            10000);
        const Outcome made =
            ctl({QStringLiteral("new"), QStringLiteral("Late Arrival"), QStringLiteral("--source"),
                 path(QStringLiteral("src")), QStringLiteral("--dest"), path(QStringLiteral("late"))});
        QCOMPARE(made.rc, 0);
        QProcess second;
        second.setProcessEnvironment(env());
        // This start hands its request to the running instance and ends with status 0. The task
        // name contains a blank and travels as one argument.
        second.start(bin("brackenhold"),
                     {QStringLiteral("--registry"), m_store, QStringLiteral("/RUNTASK=Late Arrival")});
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitCode(), 0);
        // The second process may be gone before the copy is made, since the instance does the
        // work, so the file is polled for.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path(QStringLiteral("late/report.txt"))), 20000);
        ::kill(pid_t(instance.processId()), SIGTERM);
        // The instance saves as it ends. Listing before that would miss a save that drops the new
        // task.
        QVERIFY(instance.waitForFinished(20000));
        QVERIFY(ctl({QStringLiteral("list")})
                    .out.contains(made.out.trimmed() + QStringLiteral("\tLate Arrival\t")));
    }
};

QTEST_GUILESS_MAIN(TestCtlAdmin)
#include "tst_ctladmin.moc"
