// The task record's derived values: IDs, path mapping, FTP address parts, captions,
// effective values and the expansion caches.

#include "backup/config/Settings.h"
#include "backup/tasks/Task.h"
#include "backup/tasks/TaskVariables.h"
#include "common/DateTimeUtils.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <atomic>
#include <thread>

namespace {

TTaskProgress g_progress;
TTaskProgress fakeProgress(const TTaskThread *) { return g_progress; }

void setSources(TTask &t, const QStringList &folders)
{
    t.SourceFolders.clear();
    for (const QString &f : folders) {
        TSourceFolder s;
        s.Folder = f;
        t.SourceFolders.push_back(s);
    }
    t.ClearExpansions();
}

} // namespace

class TestTask : public QObject
{
    Q_OBJECT

private slots:
    void newTaskHasRandomIdAndNeverRan()
    {
        TTask t;
        QCOMPARE(t.ID.size(), 21);
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-E]{21}$")).match(t.ID).hasMatch());
        QCOMPARE(t.LastRun, 0.0);
        QCOMPARE(t.LastRunCaption(), QStringLiteral("Never"));
        QCOMPARE(t.Name, QStringLiteral("Untitled"));
        QCOMPARE(t.IndexFileName(), t.ID + QStringLiteral(".idx"));

        // Over many IDs every one of the 15 characters shows up and F never does.
        QSet<QChar> seen;
        for (int i = 0; i < 200; ++i) {
            for (QChar c : TTask::NewId())
                seen.insert(c);
        }
        QCOMPARE(seen.size(), 15);
        QVERIFY(!seen.contains(QLatin1Char('F')));
    }

    void typeCaption_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<bool>("compress");
        QTest::addColumn<bool>("crypt");
        QTest::addColumn<QString>("expected");
        QTest::newRow("backup") << int(taBackup) << false << false << "Backup";
        QTest::newRow("backup compressed") << int(taBackup) << true << false << "Backup (Compress)";
        QTest::newRow("move encrypted") << int(taMove) << false << true << "Move (Encrypt)";
        QTest::newRow("backup both") << int(taBackup) << true << true << "Backup (Compress + Encrypt)";
        QTest::newRow("synchronize ignores both") << int(taSynchronize) << true << true << "Synchronize";
    }
    void typeCaption()
    {
        QFETCH(int, action);
        QFETCH(bool, compress);
        QFETCH(bool, crypt);
        QFETCH(QString, expected);
        TTask t;
        t.TaskAction = TTaskAction(action);
        t.CompressUse = compress;
        t.CryptUse = crypt;
        QCOMPARE(t.TypeCaption(), expected);
        QCOMPARE(t.CanKeepVersions(), !t.IsCompressed());
    }

    void lastRunCaptionLeavesOutMidnight()
    {
        TTask t;
        t.LastRun = EncodeDate(2024, 2, 29);
        QCOMPARE(t.LastRunCaption(), FormatShortDate(t.LastRun));
        t.LastRun += EncodeTime(13, 5, 7);
        QCOMPARE(t.LastRunCaption(), FormatShortDateLongTime(t.LastRun));
    }

    void destFolder_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("dest");
        QTest::addColumn<bool>("keepStructure");
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("expected");
        QTest::newRow("keep structure")
            << "/home/ann/docs/"
            << "/backup/" << true << int(taBackup) << 0 << "/backup/home/ann/docs/";
        QTest::newRow("keep structure, no slashes")
            << "/home/ann/docs"
            << "/backup" << true << int(taMove) << 0 << "/backup/home/ann/docs/";
        QTest::newRow("synchronize ignores structure")
            << "/home/ann/docs/"
            << "/backup/" << true << int(taSynchronize) << 0 << "/backup/";
        QTest::newRow("flat") << "/home/ann/docs/"
                              << "/backup/" << false << int(taBackup) << 0 << "/backup/";
        QTest::newRow("root of destination") << "/home/ann/docs/"
                                             << "/backup/" << true << int(taBackup) << -1 << "/backup/";
        QTest::newRow("index out of range") << "/home/ann/docs/"
                                            << "/backup/" << true << int(taBackup) << 5 << "/backup/";
    }
    void destFolder()
    {
        QFETCH(QString, source);
        QFETCH(QString, dest);
        QFETCH(bool, keepStructure);
        QFETCH(int, action);
        QFETCH(int, index);
        QFETCH(QString, expected);
        TTask t;
        setSources(t, {source});
        t.DestLocal = dest;
        t.KeepStructureFromRoot = keepStructure;
        t.TaskAction = TTaskAction(action);
        QCOMPARE(t.DestFolder(index), expected);
    }

    void pathMapping_data()
    {
        QTest::addColumn<bool>("keepStructure");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("sourceIndex");
        QTest::addColumn<QString>("dest");
        QTest::newRow("first source") << false << "/src/a/x.txt" << 0 << "/dst/x.txt";
        QTest::newRow("second source") << false << "/data/b/sub/y.txt" << 1 << "/dst/sub/y.txt";
        QTest::newRow("second source kept") << true << "/data/b/sub/y.txt" << 1 << "/dst/data/b/sub/y.txt";
        QTest::newRow("case differs: no source") << false << "/SRC/a/x.txt" << -1 << "/dst//SRC/a/x.txt";
        QTest::newRow("inside, not at start: no source")
            << false << "/other/src/a/x.txt" << -1 << "/dst//other/src/a/x.txt";
        QTest::newRow("the folder itself") << false << "/src/a" << 0 << "/dst/";
        QTest::newRow("name prefix is no folder") << false << "/src/ab/x" << -1 << "/dst//src/ab/x";
    }
    void pathMapping()
    {
        QFETCH(bool, keepStructure);
        QFETCH(QString, path);
        QFETCH(int, sourceIndex);
        QFETCH(QString, dest);
        TTask t;
        setSources(t, {QStringLiteral("/src/a"), QStringLiteral("/data/b/")});
        t.DestLocal = QStringLiteral("/dst");
        t.KeepStructureFromRoot = keepStructure;
        QCOMPARE(t.FindSourceIndex(path), sourceIndex);
        QCOMPARE(t.SourceToDestPath(path), dest);
        QCOMPARE(t.DestToSourcePath(QStringLiteral("/dst/x/y.txt")), QStringLiteral("/src/a/x/y.txt"));
    }

    void sourceFolderQueries()
    {
        TTask t;
        setSources(t, {QStringLiteral("/a"), QStringLiteral("   ")});
        t.SourceFolders[1].IncludeSubfolders = false;
        QCOMPARE(t.SourceFolderCount(), 2);
        QCOMPARE(t.SourceFolderPath(0), QStringLiteral("/a/"));
        // A blank folder never becomes "/", the whole file system.
        QCOMPARE(t.SourceFolderPath(1), QString());
        QCOMPARE(t.SourceFolderPath(2), QString());
        QCOMPARE(t.SourceFolderPath(-1), QString());
        QVERIFY(t.SourceIncludeSubfolders(0));
        QVERIFY(!t.SourceIncludeSubfolders(1));
        QVERIFY(!t.SourceIncludeSubfolders(7));
        QVERIFY(t.HasSourceFolder());
        QCOMPARE(t.SourceCaption(), QStringLiteral("/a/..."));
        setSources(t, {QStringLiteral(" ")});
        QVERIFY(!t.HasSourceFolder());
    }

    void ftpAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("effectivePort");
        QTest::newRow("all five parts") << "ftp://joe:secret@files.example:2121/pub/in" << 0 << ""
                                        << "files.example"
                                        << "joe"
                                        << "secret"
                                        << "pub/in" << 2121;
        QTest::newRow("port field wins") << "ftp://joe:secret@files.example:2121/pub/in" << 21 << ""
                                         << "files.example"
                                         << "joe"
                                         << "secret"
                                         << "pub/in" << 21;
        QTest::newRow("login field wins") << "ftp://joe:secret@files.example/" << 0 << " ann "
                                          << "files.example"
                                          << "ann"
                                          << "secret"
                                          << "" << 21;
        QTest::newRow("no colon before @ is a password") << "pw@files.example" << 0 << ""
                                                         << "files.example"
                                                         << ""
                                                         << "pw"
                                                         << "" << 21;
        QTest::newRow("password and port") << "pw@files.example:990" << 0 << ""
                                           << "files.example"
                                           << ""
                                           << "pw"
                                           << "" << 990;
        QTest::newRow("host and port") << "files.example:2121" << 0 << ""
                                       << "files.example"
                                       << ""
                                       << ""
                                       << "" << 2121;
        QTest::newRow("upper-case scheme") << "FTP://files.example/a/b" << 0 << ""
                                           << "files.example"
                                           << ""
                                           << ""
                                           << "a/b" << 21;
        QTest::newRow("bare host, no port anywhere") << "files.example" << 0 << ""
                                                     << "files.example"
                                                     << ""
                                                     << ""
                                                     << "" << 21;
        QTest::newRow("bad port text") << "files.example:abc" << 0 << ""
                                       << "files.example"
                                       << ""
                                       << ""
                                       << "" << 21;
        QTest::newRow("port out of range") << "files.example:70000" << 0 << ""
                                           << "files.example"
                                           << ""
                                           << ""
                                           << "" << 21;
    }
    void ftpAddress()
    {
        QFETCH(QString, address);
        QFETCH(int, port);
        QFETCH(QString, login);
        TTask t;
        t.DestType = dtFtp;
        t.DestFTP.Address = address;
        t.DestFTP.Port = port;
        t.DestFTP.Login = login;
        QTEST(t.FtpHost(), "host");
        QTEST(t.FtpLogin(), "user");
        QTEST(t.FtpPassword(), "password");
        QTEST(t.FtpFolder(), "folder");
        QTEST(t.FtpPort(), "effectivePort");
    }

    void ftpPaths_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("keepStructure");
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("mapped");
        QTest::newRow("flat") << "backup" << false << "/backup/"
                              << "/backup/sub/f.txt";
        QTest::newRow("keep structure") << "/backup/" << true << "/backup/"
                                        << "/backup/home/ann/sub/f.txt";
        QTest::newRow("backslashes") << "\\in\\box" << false << "/in/box/"
                                     << "/in/box/sub/f.txt";
        QTest::newRow("server root") << "" << false << ""
                                     << "/sub/f.txt";
    }
    void ftpPaths()
    {
        QFETCH(QString, folder);
        QFETCH(bool, keepStructure);
        TTask t;
        t.DestType = dtFtp;
        t.DestFTP.Address = QStringLiteral("files.example");
        t.DestFTP.Folder = folder;
        t.KeepStructureFromRoot = keepStructure;
        setSources(t, {QStringLiteral("/home/ann")});
        QTEST(t.FtpDestFolder(-1), "root");
        QTEST(t.FtpSourceToDestPath(QStringLiteral("/home/ann/sub/f.txt")), "mapped");
    }

    void ftpTextFunctions()
    {
        QCOMPARE(TTask::NormalizeFtpPath(QStringLiteral("  a\\b ")), QStringLiteral("/a/b"));
        QCOMPARE(TTask::NormalizeFtpPath(QStringLiteral("   ")), QString());
        QCOMPARE(TTask::WithTrailingSlash(QStringLiteral(" ")), QString());
        QCOMPARE(TTask::WithTrailingSlash(QStringLiteral("/x")), QStringLiteral("/x/"));
        TTask t;
        t.DestType = dtFtp;
        t.DestFTP.Folder = QStringLiteral("/up");
        setSources(t, {QStringLiteral("/s")});
        QCOMPARE(t.FtpRebasePath(QStringLiteral("/up/old/file")), QStringLiteral("/up/old/file"));
    }

    void nextRunCaption_data()
    {
        QTest::addColumn<QList<int>>("kinds"); // schedule kinds; negative = disabled
        QTest::addColumn<bool>("monitor");
        QTest::addColumn<bool>("hotKey");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nothing") << QList<int>{} << false << false << "Manually";
        QTest::newRow("hot key only") << QList<int>{} << false << true << "On Hot Key";
        QTest::newRow("monitor and hot key")
            << QList<int>{} << true << true << "On folder contents change, On Hot Key";
        QTest::newRow("all items disabled")
            << QList<int>{-int(skHourly) - 1} << false << false << "undefined";
        QTest::newRow("disabled items and a trigger")
            << QList<int>{-int(skDaily) - 1} << true << false << "undefined, On folder contents change";
        QTest::newRow("startup event")
            << QList<int>{int(skAtSystemStartup)} << false << false << "At system startup";
        QTest::newRow("two events and hot key")
            << QList<int>{int(skAtProgramStartup), int(skAtSystemShutdown)} << false << true
            << "At program startup, at system shutdown, On Hot Key";
        QTest::newRow("monthly without months")
            << QList<int>{int(skMonthly)} << false << false << "undefined";
    }
    void nextRunCaption()
    {
        QFETCH(QList<int>, kinds);
        QFETCH(bool, monitor);
        QFETCH(bool, hotKey);
        TTask t;
        for (int k : kinds) {
            TTaskScheduleItem item;
            item.Enabled = k >= 0;
            item.Kind = TScheduleKind(k >= 0 ? k : -k - 1);
            if (item.Kind == skMonthly) {
                for (int m = 0; m < 12; ++m)
                    item.MonthlyMonth(m) = false;
            }
            t.Schedules.push_back(item);
        }
        t.FoldersMonitor.Use = monitor;
        t.HotKey = hotKey ? 0x4041 : 0;
        QTEST(t.NextRunCaption(), "expected");
    }

    void nextRunCaptionShowsEarliestTime()
    {
        TTask t;
        t.LastRun = EncodeDate(2024, 3, 4) + EncodeTime(10, 15, 0);
        TTaskScheduleItem hourly;
        hourly.Kind = skHourly;
        hourly.HourlyValue = 2;
        TTaskScheduleItem minutely;
        minutely.Kind = skMinutelly;
        minutely.MinutellyValue = 45;
        TTaskScheduleItem startup;
        startup.Kind = skAtSystemStartup;
        t.Schedules = {hourly, minutely, startup};
        QCOMPARE(t.NextRunCaption(), FormatShortDateLongTime(t.LastRun + EncodeTime(0, 45, 0))
                                         + QStringLiteral(", at system startup"));
    }

    void destinationCaption_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("expected");
        QTest::newRow("local, unexpanded") << int(dtLocal) << "/b/%Date%"
                                           << ""
                                           << "/b/%Date%/";
        QTest::newRow("ftp folder then port") << int(dtFtp) << ""
                                              << "files.example/pub"
                                              << "ftp://files.example/pub/:21";
        QTest::newRow("ftp with port") << int(dtFtp) << ""
                                       << "ftp://u:p@files.example:2121"
                                       << "ftp://files.example:2121";
        QTest::newRow("cd") << int(dtCdDvd) << ""
                            << ""
                            << "CD/DVD";
        QTest::newRow("email") << int(dtEmail) << ""
                               << ""
                               << "Email: ";
    }
    void destinationCaption()
    {
        QFETCH(int, type);
        QFETCH(QString, local);
        QFETCH(QString, address);
        TTask t;
        t.DestType = TDestType(type);
        t.DestLocal = local;
        t.DestFTP.Address = address;
        t.DestFTP.Port = 0;
        QTEST(t.DestinationCaption(), "expected");
    }

    void runStateValues_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("worker");
        QTest::addColumn<bool>("suspended");
        QTest::addColumn<bool>("errorFlag");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<int>("image");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<QString>("caption");
        QTest::newRow("idle") << false << false << false << false << qint64(0) << -1 << ""
                              << "";
        QTest::newRow("idle in error") << false << false << false << true << qint64(0) << 7 << ""
                                       << "";
        QTest::newRow("running") << true << true << false << false << qint64(300) << 3 << "33"
                                 << "copying";
        QTest::newRow("running suspended") << true << true << true << false << qint64(300) << 4 << "33"
                                           << "copying";
        QTest::newRow("running, total unknown") << true << true << false << false << qint64(0) << 3 << ""
                                                << "copying";
        QTest::newRow("running, no worker yet") << true << false << false << true << qint64(300) << 3 << ""
                                                << "";
    }
    void runStateValues()
    {
        QFETCH(bool, running);
        QFETCH(bool, worker);
        QFETCH(bool, suspended);
        QFETCH(bool, errorFlag);
        QFETCH(qint64, total);
        g_progress = {QStringLiteral("copying"), 100, total, suspended};
        TTask::WorkerProgress = fakeProgress;
        int token = 0;
        TTask t;
        t.Running = running;
        t.Worker = worker ? reinterpret_cast<TTaskThread *>(&token) : nullptr;
        t.ErrorFlag = errorFlag;
        QTEST(t.StateImageIndex(), "image");
        QTEST(t.ProgressPercentCaption(), "percent");
        QTEST(t.CurrentFileCaption(), "caption");
        TTask::WorkerProgress = nullptr;
    }

    void alertModeAndCreationAlerts()
    {
        TTask t;
        QCOMPARE(t.AlertModeFor(), amScheduled);
        t.ManualStart = true;
        QCOMPARE(t.AlertModeFor(), amManual);
        TTask::SetSilentMode(true);
        QCOMPARE(t.AlertModeFor(), amSilent);
        TTask::SetSilentMode(false);
        QVERIFY(t.ScheduledAlerts.StartBalloon && !t.ManualAlerts.StartBalloon);
        QVERIFY(t.SilentAlerts.FileBalloon && t.SilentAlerts.DiskSpanBalloon
                && !t.SilentAlerts.DiskSpanDialog);
        QVERIFY(t.ScheduledAlerts.FinishEmailSendLog && t.ManualAlerts.FinishEmailSendLog);
        QCOMPARE(int(TEventAlertsRec::Fields().size()), 35);
    }

    void effectiveValues_data()
    {
        QTest::addColumn<bool>("useDefault");
        QTest::addColumn<QString>("programUnit");
        QTest::addColumn<int>("expectedUnit");
        QTest::addColumn<QString>("expectedLog");
        QTest::newRow("program-wide KBits") << true << "KBits" << int(bmkKBits) << "global.log";
        QTest::newRow("program-wide other text") << true << "kbits" << int(bmkMBits) << "global.log";
        QTest::newRow("own values") << false << "KBits" << int(bmkMBits) << "own.log";
    }
    void effectiveValues()
    {
        QFETCH(bool, useDefault);
        QFETCH(QString, programUnit);
        Settings().BandwidthMeasure = programUnit;
        Settings().LogFileName = QStringLiteral("global.log");
        Settings().EventsManual.ErrorDialog = true;
        TTask t;
        t.BandwidthUseDefault = useDefault;
        t.LogUseDefault = useDefault;
        t.EventAlertsUseDefault = useDefault;
        t.BandwidthMeasureKind = bmkMBits;
        t.LogFileName = QStringLiteral("own.log");
        QTEST(int(t.EffectiveBandwidthMeasureKind()), "expectedUnit");
        QTEST(t.EffectiveLogFileName(), "expectedLog");
        QCOMPARE(t.EffectiveAlerts(amManual).ErrorDialog, useDefault);
        Settings().ResetToDefaults();
    }

    void archiveNames()
    {
        TTask t;
        t.Name = QStringLiteral("Docs");
        t.DestLocal = QStringLiteral("/b");
        t.CompressFilename = QStringLiteral("%ProjectName%.zip");
        QCOMPARE(t.ArchiveFileName(), QStringLiteral("/b/Docs.zip"));
        QCOMPARE(t.StoredFileName(QStringLiteral("a.txt")), QStringLiteral("a.txt"));
        t.CompressUse = true;
        QCOMPARE(t.StoredFileName(QStringLiteral("a.txt")), QStringLiteral("a.txt.zip"));
        TTask::ArchiverExtension = [](const QString &name, bool encryptor) {
            return encryptor ? QStringLiteral("gpg") : name.toLower();
        };
        t.CryptUse = true;
        QCOMPARE(t.StoredFileName(QStringLiteral("a.txt")), QStringLiteral("a.txt.gpg"));
        QCOMPARE(t.EncryptedArchiveFileName(), QStringLiteral("/b/Docs.gpg"));
        TTask::ArchiverExtension = nullptr;
    }

    void archiveFolders_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("deleteKind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("local") << int(dtLocal) << int(adkMoveArcFolder) << "/b/Deleted Files Archive/";
        QTest::newRow("ftp, no slash added")
            << int(dtFtp) << int(adkMoveArcFolder) << "/up/Deleted Files Archive";
        QTest::newRow("not moving") << int(dtLocal) << int(adkDelete) << "n/a";
        QTest::newRow("cd") << int(dtCdDvd) << int(adkMoveArcFolder) << "n/a";
    }
    void archiveFolders()
    {
        QFETCH(int, type);
        QFETCH(int, deleteKind);
        TTask t;
        t.DestType = TDestType(type);
        t.DeleteKind = TDeleteKind(deleteKind);
        t.DestLocal = QStringLiteral("/b");
        t.DestFTP.Folder = QStringLiteral("up");
        QTEST(t.DeletedArchiveFolder(), "expected");
        t.VersionsKeepType = vkArcFolder;
        QCOMPARE(t.VersionsArchiveFolder().endsWith(QLatin1String("File Versions Archive/")),
                 type == dtLocal);
    }

    void cachesHoldUntilCleared()
    {
        TTask t;
        t.DestLocal = QStringLiteral("/one");
        QCOMPARE(t.DestFolder(-1), QStringLiteral("/one/"));
        t.DestLocal = QStringLiteral("/two");
        QCOMPARE(t.DestFolder(-1), QStringLiteral("/one/"));
        t.ClearExpansions();
        QCOMPARE(t.DestFolder(-1), QStringLiteral("/two/"));
    }

    void cachesFilledFromTwoThreadsAgree()
    {
        // The value changes with every computation (the self-reference is evaluated anew each
        // time and the second of the clock moves on), so agreeing threads prove the first
        // stored value is what both obtain.
        TTask t;
        t.DestLocal = QStringLiteral("/d/%Destination%%SecondOfDay%");
        setSources(t, {QStringLiteral("/s/%Source%")});
        for (int round = 0; round < 20; ++round) {
            t.ClearExpansions();
            std::atomic<int> ready{0};
            QString a, b, sa, sb;
            const auto work = [&](QString &dest, QString &src) {
                ++ready;
                while (ready.load() < 2) {
                }
                dest = t.DestFolder(-1);
                src = t.SourceFolderPath(0);
            };
            std::thread one(work, std::ref(a), std::ref(sa));
            std::thread two(work, std::ref(b), std::ref(sb));
            one.join();
            two.join();
            QCOMPARE(a, b);
            QCOMPARE(sa, sb);
            QVERIFY(a.contains(VariableErrorMarker));
            QCOMPARE(a, t.DestFolder(-1));
        }
    }
};

QTEST_GUILESS_MAIN(TestTask)
#include "tst_task.moc"
