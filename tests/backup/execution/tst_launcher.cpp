// Starting child programs: argument vectors without a shell, console capture, exit codes,
// start failures, standard input and the stop request.

#include "backup/execution/TaskCustomLauncher.h"
#include "backup/execution/TaskThreadRunProgram.h"

#include "tst_launcher_host.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <thread>

namespace {

// Exposes the protected inputs a compressor would set.
class TProbeLauncher : public TCustomExternalLauncher
{
public:
    using TCustomExternalLauncher::SetPasswordForChild;
    using TCustomExternalLauncher::SetStandardInput;
    using TCustomExternalLauncher::TCustomExternalLauncher;
};

} // namespace

// Runs real child programs through the launcher and checks what comes back: the result fields and
// the lines logged to the test host. Most tests build a TTestHost, hand it to a launcher, call
// Launch and then compare the host's texts of one log kind. The text helpers FormatMessage and
// TokenizeCommand are tested without any process. The children are common Unix tools such as sh,
// printf and sleep, so these have to be found on the machine.
class TestLauncher : public QObject
{
    Q_OBJECT

private slots:
    void formatMessage_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        QTest::newRow("values in order") << "Copy %s to %s (%d)."
                                         << "Copy a to b (7).";
        QTest::newRow("doubled percent") << "100%% of %s"
                                         << "100% of a";
        // An unknown field stays as it is and uses up no value, so the %s after it still gets "a".
        // A single percent sign at the end is kept too.
        QTest::newRow("unknown and trailing") << "%x %s %"
                                              << "%x a %";
        // The fourth field has no value left and becomes empty text; the blank before it remains.
        QTest::newRow("too few values") << "%s %s %s %s"
                                        << "a b 7 ";
        QTest::newRow("no fields") << "plain"
                                   << "plain";
    }
    void formatMessage()
    {
        QFETCH(QString, format);
        QFETCH(QString, expected);
        QCOMPARE(FormatMessage(format, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("7")}),
                 expected);
    }
    // Qt Test pairs a slot with the one of the same name plus _data and runs it once per row, so
    // both names have to change together.
    void tokenize_data();
    void tokenize();
    void consoleLines();
    void exitCodes_data();
    void exitCodes();
    void missingProgram_data();
    void missingProgram();
    void hostileArgumentsStayPlain();
    void passwordInEnvironmentOnly();
    void largeStandardInput();
    void stopEndsWaitPromptly();
    void runLogsAndSplitsAtFirstBlank();
};

void TestLauncher::tokenize_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("args");
    QTest::newRow("blanks separate") << "a  b\tc" << QStringList{"a", "b", "c"};
    // A closing quote does not end the argument: the c right behind it is joined on, giving "a
    // bc".
    QTest::newRow("quotes group and vanish") << "\"a b\"c d" << QStringList{"a bc", "d"};
    // Quotes with nothing between them still count as an argument, unlike a run of blanks.
    QTest::newRow("empty quotes") << "a \"\" b" << QStringList{"a", "", "b"};
    QTest::newRow("shell text is plain") << "echo $(id);rm *" << QStringList{"echo", "$(id);rm", "*"};
    QTest::newRow("nothing") << "   " << QStringList{};
}

void TestLauncher::tokenize()
{
    QFETCH(QString, command);
    QFETCH(QStringList, args);
    QCOMPARE(TokenizeCommand(command), args);
}

void TestLauncher::consoleLines()
{
    // Standard error is captured too; a last line without a line break is not logged.
    TTestHost host;
    TProbeLauncher l(host);
    const TLaunchResult r =
        l.Launch(host.TempFolder(), "sh", {"-c", "printf 'one\\r\\n'; echo two >&2; printf 'tail'"}, true);
    QVERIFY(r.Success);
    QCOMPARE(host.Texts(lkConsole), (QStringList{"sh: one", "sh: two"}));
}

void TestLauncher::exitCodes_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("maxExit");
    QTest::addColumn<bool>("success");
    QTest::newRow("0 succeeds") << 0 << 0 << true;
    QTest::newRow("1 fails") << 1 << 0 << false;
    QTest::newRow("2 accepted up to 2") << 2 << 2 << true;
    QTest::newRow("3 above 2") << 3 << 2 << false;
}

void TestLauncher::exitCodes()
{
    QFETCH(int, code);
    QFETCH(int, maxExit);
    QFETCH(bool, success);
    TTestHost host;
    TProbeLauncher l(host);
    // Highest exit code that still counts as success: with 2, code 2 passes and 3 fails.
    l.MaxExitCode = maxExit;
    const TLaunchResult r = l.Launch(host.TempFolder(), "sh", {"-c", QString("exit %1").arg(code)}, true);
    QCOMPARE(r.Success, success);
    QCOMPARE(r.ExitCode, int64_t(code));
    // A program that started but ended with a failing code is no system error, so the field stays
    // at -1.
    QCOMPARE(r.SystemError, -1);
}

void TestLauncher::missingProgram_data()
{
    QTest::addColumn<bool>("wait");
    QTest::newRow("waiting") << true;
    QTest::newRow("not waiting") << false;
}

void TestLauncher::missingProgram()
{
    QFETCH(bool, wait);
    TTestHost host;
    TProbeLauncher l(host);
    const TLaunchResult r = l.Launch(host.TempFolder(), "no-such-program-here", {}, wait);
    QVERIFY(!r.Success);
    // The exit code is 0 although nothing ran, so callers have to look at Success first. The start
    // error must be known even when Launch does not wait.
    QCOMPARE(r.ExitCode, int64_t(0));
    QCOMPARE(r.SystemError, ENOENT);
    QVERIFY(!r.SystemErrorText.isEmpty());
}

void TestLauncher::hostileArgumentsStayPlain()
{
    TTestHost host;
    TProbeLauncher l(host);
    const QString hostile = QStringLiteral("a b;$(touch PWNED) \"q\" `touch PWNED2` | x > y");
    // printf repeats its format for each further argument, so two arguments give two lines. Had a
    // shell split the text, there would be more lines, or files created by touch or the
    // redirection.
    const TLaunchResult r = l.Launch(host.TempFolder(), "printf", {"[%s]\\n", hostile, "-n"}, true);
    QVERIFY(r.Success);
    QCOMPARE(host.Texts(lkConsole), (QStringList{"printf: [" + hostile + "]", "printf: [-n]"}));
    QVERIFY(!QFile::exists(host.TempFolder() + "PWNED"));
    QVERIFY(!QFile::exists(host.TempFolder() + "PWNED2"));
    QVERIFY(!QFile::exists(host.TempFolder() + "y"));
}

void TestLauncher::passwordInEnvironmentOnly()
{
    qputenv(TCustomExternalLauncher::kPasswordVariable, "inherited");
    TTestHost host;
    TProbeLauncher l(host);
    // The form with "-" prints "unset" only if the variable does not exist; an empty one would
    // print "[]". That tells a removed variable from a blanked one.
    const QString script = QStringLiteral("echo \"[${BRACKENHOLD_PASSWORD-unset}]\"");
    QVERIFY(l.Launch(host.TempFolder(), "sh", {"-c", script}, true).Success);
    l.SetPasswordForChild(QStringLiteral("p w;$x"));
    QVERIFY(l.Launch(host.TempFolder(), "sh", {"-c", script}, true).Success);
    qunsetenv(TCustomExternalLauncher::kPasswordVariable);
    // Never the program's own value: a child sees only the task's password, or none.
    QCOMPARE(host.Texts(lkConsole), (QStringList{"sh: [unset]", "sh: [p w;$x]"}));
}

void TestLauncher::largeStandardInput()
{
    // More than a pipe holds, while the program also writes: must not deadlock.
    TTestHost host;
    TProbeLauncher l(host);
    // 300000 bytes plus the line break make the 300001 that wc reports. The child first writes
    // 200000 bytes and only then reads, so a launcher that sent all input before reading any
    // output would block for good.
    l.SetStandardInput(QByteArray(300000, 'x') + '\n');
    const TLaunchResult r =
        l.Launch(host.TempFolder(), "sh", {"-c", "yes | head -c 200000 >&2; wc -c"}, true);
    QVERIFY(r.Success);
    QVERIFY(host.Texts(lkConsole).contains("sh: 300001"));
}

void TestLauncher::stopEndsWaitPromptly()
{
    TTestHost host;
    TProbeLauncher l(host);
    std::thread stopper([&host] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        host.stop = true;
    });
    QElapsedTimer t;
    t.start();
    const TLaunchResult r = l.Launch(host.TempFolder(), "sleep", {"20"}, true);
    // Joined before the first check: a failing QVERIFY returns at once, and destroying a thread
    // that is still joinable ends the whole program.
    stopper.join();
    QVERIFY(!r.Success);
    QCOMPARE(r.ExitCode, TLaunchResult::kStillActive);
    // The child would sleep for 20 seconds and the stop comes after 200 ms, so a time below 1500
    // ms shows that the wait was cut short.
    QVERIFY2(t.elapsed() < 1500, qPrintable(QString::number(t.elapsed())));
}

void TestLauncher::runLogsAndSplitsAtFirstBlank()
{
    TTestHost host;
    const QString tool = host.TempFolder() + "echo";
    QFile f(tool);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\necho \"$@\"\n");
    // The script must be closed before it is run, as Linux refuses to execute a file that is still
    // open for writing.
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    TExternalProgramRun run(host);
    // The program name ends at the first blank, so this relies on a temporary folder whose path
    // has none.
    const QString command = tool + " me too";
    const TLaunchResult r = run.Run(command, true);
    QVERIFY(r.Success);
    QCOMPARE(host.Texts(lkInfo),
             (QStringList{"Command executed (" + command + ")!", "Waiting for execution finish...",
                          "...external program execution done!"}));
    QCOMPARE(host.Texts(lkConsole), QStringList{tool + ": me too"});

    TTestHost quiet;
    TExternalProgramRun noWait(quiet);
    QVERIFY(noWait.Run(tool + " x", false).Success);
    // Without waiting, only the line about the executed command is logged, and neither of the two
    // about the wait.
    QCOMPARE(quiet.Texts(lkInfo).size(), 1);
}

QTEST_GUILESS_MAIN(TestLauncher)
#include "tst_launcher.moc"
