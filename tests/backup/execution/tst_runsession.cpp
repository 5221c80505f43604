// End-to-end runs with what surrounds the copying: the dial-up connection brought up before a
// run (through the network manager's command-line client; a stand-in from fakes/ is put first
// on PATH, since this machine has no network manager) and the run-before and run-after
// programs, all on real folders through the real runner.
#include "tst_runner_fixture.h"

#include "backup/config/Settings.h"

#include <QtTest>

namespace {

// Each expected text must occur in a line, in this order (other lines may come between).
QString missingInOrder(const QStringList &lines, const QStringList &expected)
{
    // The position only moves forward through the log and is shared by the expected texts, which
    // is what makes the check one of order.
    int at = 0;
    for (const QString &want : expected) {
        while (at < lines.size() && !lines[at].contains(want))
            ++at;
        if (at == lines.size())
            return QStringLiteral("missing or out of order: \"%1\"\n--- log ---\n%2")
                .arg(want, lines.join(QLatin1Char('\n')));
        // Steps past the matched line, so two equal texts need two separate lines: "Command
        // executed" listed twice is not satisfied by one program start.
        ++at;
    }
    // An empty result means that everything was found; otherwise the text names the first one that
    // was not, followed by the whole log.
    return {};
}

// A file that does not exist gives the same empty list as an empty one. The dial-up rows rely on
// this when the client is never called and so leaves no record.
QStringList readLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

class TestRunSession : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_home;
    // Registered by address as the alert sink, so it has to be detached before this object goes
    // away.
    TRecordingAlerts m_alerts;
    // The path helpers below are built from this, so they point to a new place after each fresh().
    QString m_root;
    int m_case = 0;
    // PATH as it was before the tests, used to rebuild it for each case and to restore it at the
    // end.
    QByteArray m_systemPath;
    QString m_fakes;

    // Has to run before a case uses the path helpers. The counter gives each case its own folder,
    // so records and copies of an earlier row cannot be mistaken for new ones. The destination is
    // not made here.
    QString fresh()
    {
        m_root = m_home.path() + QStringLiteral("/case%1").arg(++m_case);
        QDir().mkpath(src());
        QDir().mkpath(nm());
        return m_root;
    }
    QString src() const { return m_root + QStringLiteral("/src/"); }
    QString dst() const { return m_root + QStringLiteral("/dst/"); }
    QString nm() const { return m_root + QStringLiteral("/nm/"); }
    QString record() const { return m_root + QStringLiteral("/record"); }
    // A program folder whose name holds a blank, so commands need their quotes.
    QString script() const { return m_home.path() + QStringLiteral("/my tools/prog.sh"); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Both folders are redirected into the temporary home before any run, so whatever is
        // stored through these variables stays out of the user's own.
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_home.path() + QStringLiteral("/state")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.path() + QStringLiteral("/data")));
        SetAlertSink(&m_alerts);
        // The variable can name the folder that holds fakes/; without it, the folder of this
        // source file is used.
        QString data = qEnvironmentVariable("BH_TEST_DATA");
        if (data.isEmpty())
            data = QFileInfo(QStringLiteral(__FILE__)).absolutePath();
        m_fakes = data + QStringLiteral("/fakes");
        QVERIFY2(QFileInfo(m_fakes + QStringLiteral("/nmcli")).isExecutable(), qPrintable(m_fakes));
        m_systemPath = qgetenv("PATH");

        // prog.sh RECORD DEST TAG EXITCODE [SECONDS]: notes whether the copy was already made
        // and whether it runs in the run's temporary folder, prints a line, exits with the code.
        writeFile(script(),
                  "#!/bin/sh\n"
                  "[ -n \"$5\" ] && sleep \"$5\"\n"
                  "if [ -e \"$2/a.txt\" ]; then state=copied; else state=not-copied; fi\n"
                  "case \"$(pwd)\" in */~Brackenhold-*) ;; *) state=\"$state in-wrong-folder\" ;; esac\n"
                  "echo \"$3 $state\" >> \"$1\"\n"
                  "printf '%s says hello\\r\\n%s unfinished line' \"$3\" \"$3\"\n"
                  "exit \"$4\"\n",
                  -1);
        // The commands start the script directly by its path, so it needs the execute permission.
        QFile::setPermissions(script(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Runs before each data row, not just once per test function, so scripted answers and a PATH
    // replaced by one row do not reach the next.
    void init()
    {
        m_alerts.answers.clear();
        m_alerts.asked.clear();
        qputenv("PATH", QFile::encodeName(m_fakes) + ':' + m_systemPath);
    }
    void cleanupTestCase()
    {
        SetAlertSink(nullptr);
        qputenv("PATH", m_systemPath);
    }

    // An entry in "calls" is one invocation of the client with its arguments joined by "|". The
    // whole list is compared, so an extra call fails a row just as a missing one does.
    void dialUp_data()
    {
        QTest::addColumn<QString>("entry");
        // The values are bits and can be added up: 3 is a known connection that is already active,
        // 1 | 16 a known one that comes from the defaults.
        QTest::addColumn<int>(
            "setup"); // 1 known, 2 already active, 4 dialling fails, 8 no client, 16 entry from defaults
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<int>("errors");
        const QString active = QStringLiteral("-t|-f|NAME|connection|show|--active");
        const QString up = QStringLiteral("connection|up|id|");
        // An empty name, or one in square brackets, means no dialling: the client is not even
        // asked for the active connections.
        QTest::newRow("no entry") << QString() << 1 << QStringList() << QStringList() << 0;
        QTest::newRow("placeholder entry")
            << QStringLiteral("[none]") << 1 << QStringList() << QStringList() << 0;
        QTest::newRow("bracketed entry")
            << QStringLiteral("[Direct]") << 1 << QStringList() << QStringList() << 0;
        // One query is enough here, since the connection is found active and no "up" follows.
        QTest::newRow("already connected")
            << QStringLiteral("Office VPN") << 3
            << QStringList{QStringLiteral("WARNING: Already connected to RAS (Office VPN). Skipping.")}
            << QStringList{active} << 0;
        // The active connections are asked for before dialling and once more afterwards, hence
        // three calls.
        QTest::newRow("dials and connects")
            << QStringLiteral("Office VPN") << 1
            << QStringList{QStringLiteral("Connecting to Office VPN."),
                           QStringLiteral("Connection established (Office VPN).")}
            << QStringList{active, up + QStringLiteral("Office VPN"), active} << 0;
        // In its terse output nmcli writes a colon inside a value as "\:", so a plain comparison
        // with the name would not match.
        QTest::newRow("name with a colon") << QStringLiteral("lab:4") << 1
                                           << QStringList{QStringLiteral("Connecting to lab:4."),
                                                          QStringLiteral("Connection established (lab:4).")}
                                           << QStringList{active, up + QStringLiteral("lab:4"), active} << 0;
        QTest::newRow("entry from the defaults")
            << QStringLiteral("Office VPN") << (1 | 16)
            << QStringList{QStringLiteral("Connection established (Office VPN).")}
            << QStringList{active, up + QStringLiteral("Office VPN"), active} << 0;
        // The second query is made even though the "up" call failed.
        QTest::newRow("dialling fails")
            << QStringLiteral("Office VPN") << (1 | 4)
            << QStringList{QStringLiteral("Connecting to Office VPN."),
                           QStringLiteral("ERROR: Can't connect to Office VPN.")}
            << QStringList{active, up + QStringLiteral("Office VPN"), active} << 1;
        // This name is not in the list of known connections written by dialUp().
        QTest::newRow("unknown connection")
            << QStringLiteral("Nowhere") << 1
            << QStringList{QStringLiteral("ERROR: Can't connect to Nowhere.")}
            << QStringList{active, up + QStringLiteral("Nowhere"), active} << 1;
        // No client can be found, so nothing is recorded and the list of calls stays empty.
        QTest::newRow("no network manager client")
            << QStringLiteral("Office VPN") << (1 | 8)
            << QStringList{QStringLiteral("Connecting to Office VPN."),
                           QStringLiteral("ERROR: Can't connect to Office VPN.")}
            << QStringList() << 1;
    }
    void dialUp()
    {
        QFETCH(QString, entry);
        QFETCH(int, setup);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, calls);
        QFETCH(int, errors);
        fresh();
        writeFile(src() + QStringLiteral("a.txt"), "A");
        writeFile(nm() + QStringLiteral("known"), "Home\nOffice VPN\nlab:4\n", -1);
        writeFile(nm() + QStringLiteral("active"), (setup & 2) ? "Office VPN\n" : "", -1);
        if (setup & 4)
            writeFile(nm() + QStringLiteral("up-fails"), "", -1);
        qputenv("BH_FAKE_NMCLI_DIR", QFile::encodeName(nm()));
        if (setup & 8)
            qputenv("PATH", QFile::encodeName(m_root)); // a PATH without any client
        auto task = makeTask({src()}, dst());
        // Set in each row, although the expected calls contain no disconnect.
        task->DisconnectAfter = true;
        // "Home" is a known connection too, so a run that wrongly took the task's own entry would
        // connect without trouble and be caught only by the name in the log and in the calls.
        if (setup & 16) {
            task->DialUseDefault = true;
            task->DialEntry = QStringLiteral("Home");
            Settings().DialEntry.set(entry);
        } else {
            task->DialEntry = entry;
        }
        const TRunOutcome r = runTask(*task);
        // Reset before the first check, because a failing check leaves the function at once and
        // the entry would carry over into later cases.
        Settings().DialEntry.set(QString());
        qunsetenv("BH_FAKE_NMCLI_DIR");

        // A connection that cannot be made is an error of the run, not its end.
        QVERIFY2(r.finished, qPrintable(r.lines.join(QLatin1Char('\n'))));
        QCOMPARE(readFile(dst() + QStringLiteral("a.txt")), QByteArray("A"));
        // Appending these two makes the dial-up lines come before the first copy. For "dialling
        // fails" the order is: connecting, the error, the copy, then a summary with 1 errors.
        QStringList inOrder = lines;
        inOrder << QStringLiteral("Copying \"")
                << QStringLiteral("Log summary: 1 folders; 1 files, 1 bytes, %1 errors").arg(errors);
        const QString order = missingInOrder(r.lines, inOrder);
        QVERIFY2(order.isEmpty(), qPrintable(order));
        // An empty list of expected lines proves nothing by itself, so the absence of dial-up
        // messages is checked here.
        if (lines.isEmpty()) {
            QVERIFY(!r.has(QStringLiteral("Connecting to")));
            QVERIFY(!r.has(QStringLiteral("RAS")));
        }
        // The client is asked exactly this; in particular the connection is never taken down
        // after the run: it stays up for whoever uses it next.
        QCOMPARE(readLines(nm() + QStringLiteral("calls")), calls);
        // Where the connection was made or already there, it must still be listed as active after
        // the run.
        if (lines.join(QString()).contains(QStringLiteral("established")) || (setup & 2))
            QVERIFY(readLines(nm() + QStringLiteral("active")).contains(entry));
    }

    // "recorded" is what the script itself noted, in the order in which the programs got that far;
    // "lines" and "absent" concern the run's log.
    void programs_data()
    {
        // Program arguments: "TAG EXITCODE [SECONDS]" for prog.sh, or a whole command when it
        // starts with "/"; empty: no program. %s in expected lines stands for prog.sh's path.
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("beforeWait");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("setup"); // 1 empty source, 2 Stop at the first copy, 4 programs from the
                                        // defaults, 8 Stop while waiting
        QTest::addColumn<QStringList>("recorded");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("absent");
        const QString done = QStringLiteral("...external program execution done!");
        const QString waiting = QStringLiteral("Waiting for execution finish...");
        // The notes show the order of things: no copy existed for the first program, one did for
        // the second. The script's last output has no line end, and that piece is expected to stay
        // out of the log.
        QTest::newRow("before and after, waited for")
            << "before 0" << true << "after 0" << 0
            << QStringList{QStringLiteral("before not-copied"), QStringLiteral("after copied")}
            << QStringList{QStringLiteral("Command executed (\"%s\" "),
                           waiting,
                           QStringLiteral("Console: %s: before says hello"),
                           done,
                           QStringLiteral("Copying \""),
                           QStringLiteral("Command executed (\"%s\" "),
                           QStringLiteral("Console: %s: after says hello"),
                           done,
                           QStringLiteral("Log summary: 1 folders; 1 files, 1 bytes, 0 errors, 0 warnings.")}
            << QStringLiteral("unfinished line");
        // An exit code other than 0 is only a warning, and the copying goes on.
        QTest::newRow("before exits with 3")
            << "before 3" << true << "after 0" << 0
            << QStringList{QStringLiteral("before not-copied"), QStringLiteral("after copied")}
            << QStringList{QStringLiteral("WARNING: Command executed, but abnormal exit code returned: 3."),
                           QStringLiteral("Copying \""), QStringLiteral("0 errors, 1 warnings.")}
            << QString();
        QTest::newRow("after exits with 1")
            << "before 0" << true << "after 1" << 0
            << QStringList{QStringLiteral("before not-copied"), QStringLiteral("after copied")}
            << QStringList{QStringLiteral("Copying \""),
                           QStringLiteral("WARNING: Command executed, but abnormal exit code returned: 1."),
                           QStringLiteral("0 errors, 1 warnings.")}
            << QString();
        // The command starts with "/", so it is used as it stands. Nothing is recorded for it, and
        // the failed start counts as an error without stopping the run.
        QTest::newRow("before cannot be started")
            << "/nonexistent/prog --flag" << true << "after 0" << 0
            << QStringList{QStringLiteral("after copied")}
            << QStringList{QStringLiteral(
                               "ERROR: Unable to execute external program \"/nonexistent/prog --flag\". "
                               "(Description: No such file or directory; System error code: 2)."),
                           QStringLiteral("Copying \""), QStringLiteral("1 errors, 0 warnings.")}
            << QString();
        // The script sleeps for one second before it looks for the copy. By then the run has
        // copied the file and finished the second program, so "before" is recorded last and with
        // "copied". Its output is not expected in the log.
        QTest::newRow("before not waited for")
            << "before 0 1" << false << "after 0" << 0
            << QStringList{QStringLiteral("after copied"), QStringLiteral("before copied")}
            << QStringList{QStringLiteral("Command executed (\"%s\" "), QStringLiteral("Copying \""), waiting,
                           QStringLiteral("Console: %s: after says hello"),
                           QStringLiteral("0 errors, 0 warnings.")}
            << QStringLiteral("before says hello");
        // With an empty source there is nothing to copy, so both programs note "not-copied".
        QTest::newRow("nothing to do still runs after")
            << "before 0" << true << "after 0" << 1
            << QStringList{QStringLiteral("before not-copied"), QStringLiteral("after not-copied")}
            << QStringList{QStringLiteral("Nothing to do!"), QStringLiteral("Console: %s: after says hello")}
            << QString();
        // The stop comes after the "Copying" line has been logged, yet the file must not be at the
        // destination and the second program must not start.
        QTest::newRow("stopped run skips after")
            << "before 0" << true << "after 0" << 2 << QStringList{QStringLiteral("before not-copied")}
            << QStringList{QStringLiteral("Console: %s: before says hello"), QStringLiteral("Copying \"")}
            << QStringLiteral("after says hello");
        // The run is stopped while the script still sleeps. The script carries on and leaves its
        // note, but no copying starts.
        QTest::newRow("stop while waiting for before")
            << "before 0 1" << true << "after 0" << 8 << QStringList{QStringLiteral("before not-copied")}
            << QStringList{waiting} << QStringLiteral("Copying \"");
        QTest::newRow("programs from the defaults")
            << "before 0" << true << "after 0" << 4
            << QStringList{QStringLiteral("before not-copied"), QStringLiteral("after copied")}
            << QStringList{QStringLiteral("Console: %s: before says hello"),
                           QStringLiteral("Console: %s: after says hello")}
            << QString();
    }
    void programs()
    {
        QFETCH(QString, before);
        QFETCH(bool, beforeWait);
        QFETCH(QString, after);
        QFETCH(int, setup);
        QFETCH(QStringList, recorded);
        QFETCH(QStringList, lines);
        QFETCH(QString, absent);
        fresh();
        if (!(setup & 1))
            writeFile(src() + QStringLiteral("a.txt"), "A");
        // For "before 0 1" this gives the quoted script, record and destination paths followed by
        // before 0 1. The tail is left unquoted so that it splits into the tag, the exit code and
        // the seconds.
        auto command = [this](const QString &args) {
            if (args.startsWith(QLatin1Char('/')))
                return args;
            return QStringLiteral("\"%1\" \"%2\" \"%3\" %4").arg(script(), record(), dst(), args);
        };
        auto task = makeTask({src()}, dst());
        // Both branches set the same commands, once in the settings and once in the task. The
        // second program is waited for in either case, so its output can be expected in the log.
        if (setup & 4) {
            task->RunProgramsUseDefault = true;
            Settings().RunBefore = true;
            Settings().RunBeforeProgramName.set(command(before));
            Settings().RunBeforeWaitProgram = beforeWait;
            Settings().RunAfter = true;
            Settings().RunAfterProgramName.set(command(after));
            Settings().RunAfterWaitProgram = true;
        } else {
            task->RunProgramsBefore = true;
            task->BeforeProgramName = command(before);
            task->BeforeWaitProgram = beforeWait;
            task->RunProgramsAfter = true;
            task->AfterProgramName = command(after);
            task->AfterWaitProgram = true;
        }
        // The answer is given to the file operation alert, which is how the run is stopped at its
        // first copy.
        if (setup & 2)
            m_alerts.answers[akFileOperation] = arStop;
        QElapsedTimer clock;
        clock.start();
        // The worker is the timer's context object, so the call is dropped if the worker is gone
        // before the 300 ms are over.
        const TRunOutcome r = runTask(*task, [setup](TTaskThread *w) {
            if (setup & 8)
                QTimer::singleShot(300, w, [w] { w->Terminate(); });
        });
        // Taken before the wait for the records below, which can last up to four seconds and would
        // spoil the figure.
        const qint64 took = clock.elapsed();
        // Switched off before the checks, since a failing one returns early and would leave the
        // programs active for the following rows.
        Settings().RunBefore = false;
        Settings().RunAfter = false;
        const QString log = r.lines.join(QLatin1Char('\n'));

        const bool stopped = setup & (2 | 8);
        QVERIFY2(stopped ? r.aborted && !r.finished : r.finished, qPrintable(log));
        // Only a run that got to its end says so with the finish alert.
        QCOMPARE(m_alerts.asked.filter(QStringLiteral("%1|O|Task finished.").arg(int(akFinish))).size(),
                 stopped ? 0 : 1);
        // The script sleeps for 1000 ms and the stop comes at about 300 ms. A run that waited for
        // the script to end could not stay below 900.
        if (setup & 8) // the wait gives up at once; the program itself is left to finish
            QVERIFY2(took < 900, qPrintable(QString::number(took)));
        // Programs that run on after the run are waited for here, so none outlives its folder.
        QTRY_COMPARE_WITH_TIMEOUT(readLines(record()), recorded, 4000);
        // Puts the real script path in place of %s, as the log shows it.
        QStringList expected;
        for (const QString &l : lines)
            expected << QString(l).replace(QStringLiteral("%s"), script());
        const QString order = missingInOrder(r.lines, expected);
        QVERIFY2(order.isEmpty(), qPrintable(order));
        if (!absent.isEmpty())
            QVERIFY2(!r.has(absent), qPrintable(log));
        // The single waiting line belongs to the second program; a count of 2 would mean that the
        // first was waited for as well.
        if (!beforeWait)
            QCOMPARE(r.count(QStringLiteral("Waiting for execution finish...")), 1);
        // The copy exists only if there was a source file and no stop, which leaves the setups 0
        // and 4.
        QCOMPARE(QFileInfo::exists(dst() + QStringLiteral("a.txt")), !(setup & (1 | 2 | 8)));
    }
};

QTEST_GUILESS_MAIN(TestRunSession)
#include "tst_runsession.moc"
