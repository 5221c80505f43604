// Rules of the task properties dialog that need no window: the archive name, the merge of a
// multiple-folder choice, the schedule preview, hot-key codes and the FTP connection test
// against a real FTP server.

#include "backup/shell/taskprop/DriveRows.h"
#include "backup/shell/taskprop/FtpConnectionTest.h"
#include "backup/shell/taskprop/HotKeyCode.h"
#include "backup/shell/taskprop/TaskPropRules.h"
#include "backup/tasks/Task.h"
#include "common/DateTimeUtils.h"
#include "tests/backup/execution/tst_ftpserver.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

// Checks the task dialog's rules by calling them directly and comparing the results, then runs the
// FTP connection test over real sockets on the local machine. Qt Test runs the private slots one
// after another, and a slot ending in _data fills the table whose rows feed the slot of the same
// name. The slots share no state, as each builds its own tasks, schedule items and servers. The
// two FTP slots work asynchronously: a signal spy is attached first, the test is started, and the
// slot then waits in the event loop for Finished.
class TstTaskPropRules : public QObject
{
    Q_OBJECT

private slots:
    void archiveName_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty takes the name") << ""
                                              << "Daily"
                                              << "zip"
                                              << "Daily.zip";
        // The extension is compared without regard to case, and a match returns the current name
        // untouched, so both .ZIP and the %DATE% text survive.
        QTest::newRow("right extension stays") << "Mine %DATE%.ZIP"
                                               << "Daily"
                                               << "zip"
                                               << "Mine %DATE%.ZIP";
        // A different extension discards the whole current name, not just its ending: Mine.7z
        // becomes Daily.zip, built from the task's name.
        QTest::newRow("other extension replaced") << "Mine.7z"
                                                  << "Daily"
                                                  << "zip"
                                                  << "Daily.zip";
        // Only the part after the name's last dot gives way, so Photos.2026 with 7z yields
        // Photos.7z and not Photos.2026.7z.
        QTest::newRow("name extension replaced") << ""
                                                 << "Photos.2026"
                                                 << "7z"
                                                 << "Photos.7z";
        // With nothing before the dot, the current text counts as empty although its extension
        // matches, and the task's name is used.
        QTest::newRow("bare extension is no name") << ".zip"
                                                   << "Daily"
                                                   << "zip"
                                                   << "Daily.zip";
    }
    void archiveName()
    {
        QFETCH(QString, current);
        QFETCH(QString, name);
        QFETCH(QString, ext);
        QFETCH(QString, expected);
        QCOMPARE(TTaskPropRules::ArchiveName(current, name, ext), expected);
    }

    void nestedFoldersAreDropped()
    {
        // /a/b goes because /a already covers it. Folders that stay keep their spelling, including
        // the trailing slash of /d/.
        QCOMPARE(TTaskPropRules::DropNestedFolders({"/a", "/a/b", "/d/"}), QStringList({"/a", "/d/"}));
        // A sibling whose name only begins with the other's is not nested; case counts.
        QCOMPARE(TTaskPropRules::DropNestedFolders({"/a", "/ab", "/A/b"}),
                 QStringList({"/a", "/ab", "/A/b"}));
    }

    void chosenFoldersMergeIntoTheTask()
    {
        TTask task;
        task.SourceFolders = {{"/keep", false, {}}, {"/gone", true, {}}};
        // The choice replaces the task's list, but folders already in it keep their settings.
        // /keep/ matches the stored /keep despite the slash, /keep/inner is dropped as nested,
        // /gone was not chosen and leaves, and /new/ is added without its slash, taking the final
        // argument as its subfolder flag. Two entries remain.
        TTaskPropRules::MergeChosenFolders(task, {"/keep/", "/keep/inner", "/new/"}, true);
        QCOMPARE(task.SourceFolders.size(), size_t(2));
        QCOMPARE(task.SourceFolders[0].Folder, QStringLiteral("/keep"));
        QVERIFY(!task.SourceFolders[0].IncludeSubfolders); // kept as it was
        QCOMPARE(task.SourceFolders[1].Folder, QStringLiteral("/new"));
        QVERIFY(task.SourceFolders[1].IncludeSubfolders);
    }

    void fiveNextRuns()
    {
        TTaskScheduleItem hourly;
        hourly.Kind = skHourly;
        hourly.HourlyValue = 2;
        const double last = EncodeDate(2026, 5, 1) + EncodeTime(10, 0, 0);
        const QList<double> runs = TTaskPropRules::NextRuns(hourly, last, 5);
        // A failed comparison leaves the slot at once, so runs.first() below is never reached with
        // an empty list.
        QCOMPARE(runs.size(), 5);
        for (int i = 1; i < runs.size(); ++i)
            QVERIFY(runs[i] > runs[i - 1]);
        // The preview has to agree with the schedule item itself: its first entry is exactly what
        // NextRun gives for the same last run.
        QCOMPARE(runs.first(), hourly.NextRun(last));
        // An event item has no time: no runs.
        TTaskScheduleItem startup;
        startup.Kind = skAtProgramStartup;
        QVERIFY(TTaskPropRules::NextRuns(startup, last, 5).isEmpty());
        // A past one-off run gives at most one time.
        TTaskScheduleItem once;
        once.Kind = skOnce;
        once.OnceRunDate = EncodeDate(2027, 1, 2);
        QVERIFY(TTaskPropRules::NextRuns(once, last, 5).size() <= 1);
    }

    void hotKeyCodes_data()
    {
        QTest::addColumn<int>("code");
        // The low byte holds the key and the high bits the modifiers: 0x8000 for Alt, 0x4000 for
        // Ctrl and 0x2000 for Shift. Thus 0xC042 is 0x8000 + 0x4000 + 0x42, the code of B.
        QTest::newRow("Ctrl+Alt+B") << 0xC042;
        QTest::newRow("Shift+F12") << 0x207B;
        QTest::newRow("Ctrl+5") << 0x4035;
        QTest::newRow("Alt+Delete") << 0x802E;
    }
    void hotKeyCodes()
    {
        QFETCH(int, code);
        const QKeyCombination keys = THotKeyCode::ToKeys(uint16_t(code));
        // Checked before the way back, so that an unmapped key is reported as such and not as a
        // mere difference in codes.
        QVERIFY(keys.key() != Qt::Key_unknown);
        QCOMPARE(int(THotKeyCode::FromKeys(keys)), code);
    }

    void driveRowsOfTheRoot()
    {
        const TDriveRow row = TDriveRows::Row(QStringLiteral("/"));
        QCOMPARE(row.MountPoint, QStringLiteral("/"));
        QCOMPARE(row.Serial.size(), 8);
        // Upper-casing changes nothing, so any letters in the eight-character serial must already
        // be capitals.
        QCOMPARE(row.Serial, row.Serial.toUpper());
        QCOMPARE(row.Status, QStringLiteral("Ready"));
        QVERIFY(row.Disk.startsWith(QStringLiteral("/")));
    }

    void ftpTestConnectsAndLists()
    {
        FtpTestServer server;
        QVERIFY(server.Start());
        // The folders must exist before the file is opened, since QFile does not create missing
        // parents. Base then holds one folder and one file, the two items expected in the message
        // below.
        QDir(server.Root()).mkpath(QStringLiteral("base/one"));
        QFile f(server.Root() + QStringLiteral("/base/file.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        TFtpServerConnection c;
        c.Address = QStringLiteral("127.0.0.1");
        c.Port = server.Port();
        c.Login = QLatin1String(FtpTestServer::User);
        c.Password = QLatin1String(FtpTestServer::Password);
        c.PassiveMode = true;
        c.TlsMode = ftmPlain;
        c.TimeOut = 20;
        TFtpConnectionTest test;
        // One spy serves all three runs and keeps every emission, so done[0], done[1] and done[2]
        // are the runs in order. Argument 0 tells success and argument 1 is the message.
        QSignalSpy done(&test, &TFtpConnectionTest::Finished);
        QVERIFY(test.Start(c, QStringLiteral("/base")));
        // wait() counts only signals that arrive while it runs, so this relies on Finished coming
        // from the event loop and not from inside Start.
        QVERIFY(done.wait(60000));
        QVERIFY2(done[0][0].toBool(), qPrintable(done[0][1].toString()));
        QVERIFY(done[0][1].toString().contains(QStringLiteral("holds 2 item(s)")));

        c.Password = QStringLiteral("wrong");
        QVERIFY(test.Start(c, QStringLiteral("/base")));
        QVERIFY(done.wait(60000));
        QVERIFY(!done[1][0].toBool());
        // A refused login is reported as a failure to connect, and the message must not reveal the
        // password that was tried.
        QVERIFY(done[1][1].toString().startsWith(QStringLiteral("Could not connect to 127.0.0.1")));
        QVERIFY(!done[1][1].toString().contains(QStringLiteral("wrong")));

        // The right password is restored so that this run gets past the login and fails on the
        // missing folder alone.
        c.Password = QLatin1String(FtpTestServer::Password);
        QVERIFY(test.Start(c, QStringLiteral("/missing")));
        QVERIFY(done.wait(60000));
        QVERIFY(!done[2][0].toBool());
        QVERIFY(done[2][1].toString().contains(QStringLiteral("could not be listed")));
    }

    void ftpTestCanBeCancelled()
    {
        // A server that never answers: the listener accepts and stays silent.
        QTcpServer silent;
        // No port is given, so the system picks a free one, which is read back below. The
        // connection succeeds, but no FTP greeting follows and the client is left waiting.
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        TFtpServerConnection c;
        c.Address = QStringLiteral("127.0.0.1");
        c.Port = silent.serverPort();
        c.TlsMode = ftmPlain;
        c.TimeOut = 120;
        TFtpConnectionTest test;
        QSignalSpy done(&test, &TFtpConnectionTest::Finished);
        QVERIFY(test.Start(c, QStringLiteral("/")));
        // Keeps the event loop running for a moment so that Cancel meets a test already under way.
        QTest::qWait(300);
        test.Cancel();
        QVERIFY(done.wait(30000)); // well before the two-minute time-out
        // Cancelling still ends in Finished, with failure and a message of its own, so a listener
        // hears about the end in this case too.
        QVERIFY(!done[0][0].toBool());
        QCOMPARE(done[0][1].toString(), QStringLiteral("The test was cancelled."));
    }
};

// Supplies main() with the application object whose event loop the waits above need. The moc file
// is included below because a Q_OBJECT class defined in a .cpp file needs its generated code in
// the same unit.
QTEST_MAIN(TstTaskPropRules)
#include "tst_taskproprules.moc"
