// Log-line alerts through the real logger: e-mail to a real SMTP server, sounds, and balloons
// as desktop notifications on a private D-Bus session bus.
#include "NotificationServer.h"
#include "SmtpPeer.h"
#include "backup/alerts/AlertSound.h"
#include "backup/alerts/Alerter.h"
#include "backup/alerts/sound/AlertSoundPlayer.h"
#include "backup/config/Settings.h"
#include "backup/execution/TaskLogger.h"
#include "common/DateTimeUtils.h"

#include <QJsonObject>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

class TestAlerter : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void startMailModeLine_data();
    void startMailModeLine();
    void whichLinesMail_data();
    void whichLinesMail();
    void finishMailWithDetailedLog_data();
    void finishMailWithDetailedLog();
    void unreachableServerReportsOnce();
    void sounds();
    void balloons_data();
    void balloons();

private:
    void UseServer(const SmtpPeer &peer, bool auth);
    // A peer's list spans the whole class. The caller notes its size before logging, and mid()
    // yields what came after that, or an empty list when nothing did.
    QList<QJsonObject> NewMessages(const SmtpPeer &peer, int before) { return peer.Messages().mid(before); }

    QTemporaryDir m_state;
    SmtpPeer m_open;
    SmtpPeer m_auth;
    NotificationServer m_notifications;
    // Stays false when the daemon does not start, prints no address in time, or the object or
    // service name cannot be registered. balloons() then skips; the mail and sound tests run
    // regardless.
    bool m_haveBus = false;
    TAlerter m_alerter;
};

void TestAlerter::initTestCase()
{
    qputenv("XDG_STATE_HOME", m_state.filePath(QStringLiteral("state")).toLocal8Bit());
    qputenv("ZELVANTO_REGISTRY", m_state.filePath(QStringLiteral("registry.db")).toLocal8Bit());
    QVERIFY(m_open.Start());
    QVERIFY(m_auth.Start(QStringLiteral("alerts"), QStringLiteral("p@ss word")));

    // A private session bus before anything asks for the session bus.
    m_haveBus = m_notifications.Start();
    SetAlertSink(&m_alerter);
}

void TestAlerter::cleanupTestCase()
{
    SetAlertSink(nullptr);
    m_notifications.Stop();
}

// Settings and silent mode are shared by the whole process, so each row undoes what the one before
// it changed. The reset has to come first, since UseServer() writes on top of the defaults.
void TestAlerter::init()
{
    Settings().ResetToDefaults();
    TTask::SetSilentMode(false);
    UseServer(m_open, false);
}

// Points the global mail settings at one of the two peers. The credentials are written either way;
// only the port and the auth switch differ between peers.
void TestAlerter::UseServer(const SmtpPeer &peer, bool auth)
{
    TSettings &s = Settings();
    s.EmailSmtpServer = QStringLiteral("127.0.0.1");
    s.EmailSmtpServerPort = peer.Port();
    s.EmailSmtpServerAuthUse = auth;
    s.EmailSmtpServerAuthUser = QStringLiteral("alerts");
    s.EmailSmtpServerAuthPassword = QStringLiteral("p@ss word");
    s.EmailFrom = QStringLiteral("brackenhold@example.org");
}

void TestAlerter::startMailModeLine_data()
{
    QTest::addColumn<bool>("manual");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<bool>("useDefaults");
    QTest::addColumn<bool>("auth");
    QTest::addColumn<QString>("recipient");
    QTest::addColumn<QString>("modeLine");

    QTest::newRow("scheduled run, global sets") << false << false << true << false << "scheduled@example.org"
                                                << "The Task started by Schedule.";
    QTest::newRow("manual run, global sets") << true << false << true << false << "manual@example.org"
                                             << "The Task started Manually.";
    // manual is true here as well, so the row also shows that silent mode wins over a manual
    // start, both in the recipient and in the mode line.
    QTest::newRow("silent mode, global sets") << true << true << true << false << "silent@example.org"
                                              << "The Task started in Silent mode.";
    // With useDefaults off the task's own sets apply. Their addresses begin with "own-", which
    // tells them apart from the global ones.
    QTest::newRow("scheduled run, own sets, authenticated")
        << false << false << false << true << "own-scheduled@example.org"
        << "The Task started by Schedule.";
    QTest::newRow("manual run, own sets, authenticated")
        << true << false << false << true << "own-manual@example.org"
        << "The Task started Manually.";
}

// Fills the three global sets and the task's three own sets with six different addresses, so the
// recipient of the single mail reveals which set the alerter chose.
void TestAlerter::startMailModeLine()
{
    QFETCH(bool, manual);
    QFETCH(bool, silent);
    QFETCH(bool, useDefaults);
    QFETCH(bool, auth);
    QFETCH(QString, recipient);
    QFETCH(QString, modeLine);

    const SmtpPeer &peer = auth ? m_auth : m_open;
    UseServer(peer, auth);
    TSettings &s = Settings();
    const char *modes[] = {"scheduled", "manual", "silent"};
    TTask task;
    task.Name = QStringLiteral("Docs");
    task.EventAlertsUseDefault = useDefaults;
    for (int m = 0; m < 3; ++m) {
        s.Events(m).StartEmailUse = true;
        s.Events(m).StartEmail = QStringLiteral("%1@example.org").arg(QLatin1String(modes[m]));
        task.Alerts(TAlertMode(m)).StartEmailUse = true;
        task.Alerts(TAlertMode(m)).StartEmail =
            QStringLiteral("own-%1@example.org").arg(QLatin1String(modes[m]));
    }
    task.ManualStart = manual;
    TTask::SetSilentMode(silent);
    TTaskLogger logger(&task);

    const int before = int(peer.Messages().size());
    logger.Log(lkTaskStarted, QString());
    // Read straight after Log() returns, with no waiting: the test relies on the mail being
    // delivered within that call.
    const QList<QJsonObject> mails = NewMessages(peer, before);
    QCOMPARE(mails.size(), 1);
    QCOMPARE(mails.at(0).value("to").toString(), recipient);
    QCOMPARE(mails.at(0).value("subject").toString(), QStringLiteral("Backup Notification (Task Startup)"));
    const QStringList lines = mails.at(0).value("body").toString().split('\n');
    QCOMPARE(lines.value(0), QStringLiteral("Task name: Docs"));
    // A time stamp that cannot be predicted comes first on this line, so only its end is compared.
    QVERIFY2(lines.value(1).endsWith(QStringLiteral(": Task started.")), qPrintable(lines.value(1)));
    QCOMPARE(lines.value(2), modeLine);
    // The body ends in a line break, so split() leaves one empty string at the end. Finding just
    // that from index 3 on proves that nothing follows the mode line.
    QCOMPARE(lines.mid(3), QStringList{QString()});
}

// The test turns on each mail switch there is and gives it an address, so a row with an empty
// subject shows a kind that has no mail at all, not one that is merely switched off.
void TestAlerter::whichLinesMail_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("subject"); // empty: no mail
    QTest::newRow("file") << int(lkFile) << "";
    QTest::newRow("folder operation") << int(lkFolderOperation) << "";
    QTest::newRow("info") << int(lkInfo) << "";
    QTest::newRow("skipped") << int(lkSkipped) << "";
    QTest::newRow("ftp") << int(lkFtp) << "";
    QTest::newRow("warning") << int(lkWarning) << "Backup Notification (Warning)";
    QTest::newRow("error") << int(lkError) << "Backup Notification (Error)";
    QTest::newRow("disk span") << int(lkDiskSpan)
                               << "Backup Notification (Destination media is full. Please, insert new disk!)";
    QTest::newRow("finished") << int(lkTaskFinished) << "Backup Notification (Task Finished)";
    QTest::newRow("aborted") << int(lkTaskAborted) << "Backup Notification (Task Aborted)";
}

void TestAlerter::whichLinesMail()
{
    QFETCH(int, kind);
    QFETCH(QString, subject);
    TTask task;
    task.Name = QStringLiteral("Docs");
    TSettings &s = Settings();
    for (int m = 0; m < 3; ++m) {
        TSettingsEventAlerts &e = s.Events(m);
        e.StartEmailUse = e.DiskSpanEmailUse = e.ErrorEmailUse = e.WarningEmailUse = e.FinishEmailUse = true;
        // The fields are taken by address so that the loop writes into the settings themselves and
        // not into copies.
        for (TSharedText *to :
             {&e.StartEmail, &e.DiskSpanEmail, &e.ErrorEmail, &e.WarningEmail, &e.FinishEmail})
            to->set(QStringLiteral("ops@example.org"));
        e.FileSound = true; // File lines may sound but never mail
    }
    TTaskLogger logger(&task);
    const int before = int(m_open.Messages().size());
    logger.Log(TLogKind(kind), QStringLiteral("C:/data/report 100%.txt"));
    const QList<QJsonObject> mails = NewMessages(m_open, before);
    QCOMPARE(mails.size(), subject.isEmpty() ? 0 : 1);
    if (!subject.isEmpty())
        QCOMPARE(mails.at(0).value("subject").toString(), subject);
}

// Three outcomes are covered: heading with lines, heading alone when logging is off, and neither
// when no detailed log is wanted.
void TestAlerter::finishMailWithDetailedLog_data()
{
    QTest::addColumn<int>("endKind");
    QTest::addColumn<bool>("logEnabled");
    QTest::addColumn<bool>("sendLog");
    QTest::newRow("finished run with its log") << int(lkTaskFinished) << true << true;
    QTest::newRow("aborted run with its log") << int(lkTaskAborted) << true << true;
    QTest::newRow("logging disabled: heading only") << int(lkTaskFinished) << false << true;
    QTest::newRow("no detailed log wanted") << int(lkTaskFinished) << true << false;
}

void TestAlerter::finishMailWithDetailedLog()
{
    QFETCH(int, endKind);
    QFETCH(bool, logEnabled);
    QFETCH(bool, sendLog);
    TTask task;
    task.Name = QStringLiteral("Docs");
    // Makes the task's own LogEnabled count instead of the global setting.
    task.LogUseDefault = false;
    task.LogEnabled = logEnabled;
    task.EventAlertsUseDefault = false;
    // Selects ManualAlerts, the only set filled in below.
    task.ManualStart = true;
    task.ManualAlerts.FinishEmailUse = true;
    task.ManualAlerts.FinishEmail = QStringLiteral("ops@example.org");
    task.ManualAlerts.FinishEmailSendLog = sendLog;
    TTaskLogger logger(&task);

    // A previous run, then the run whose end is mailed.
    logger.Log(lkTaskStarted, QString());
    logger.Log(lkFile, QStringLiteral("old run file"));
    logger.Log(lkTaskFinished, QString());
    // Counted only now because the end of the first run sends a mail too.
    const int before = int(m_open.Messages().size());
    logger.Log(lkTaskStarted, QString());
    logger.Log(lkFile, QStringLiteral("/home/u/Documents/a.txt"));
    logger.Log(lkWarning, QStringLiteral("skipped locked file é.txt"));
    logger.Log(TLogKind(endKind), QString());

    const QList<QJsonObject> mails = NewMessages(m_open, before);
    QCOMPARE(mails.size(), 1);
    const QString title =
        endKind == lkTaskAborted ? QStringLiteral("Task Aborted") : QStringLiteral("Task Finished");
    QCOMPARE(mails.at(0).value("subject").toString(), QStringLiteral("Backup Notification (%1)").arg(title));
    const QString body = mails.at(0).value("body").toString();
    const QString endLine =
        endKind == lkTaskAborted ? QStringLiteral("Task ABORTED!") : QStringLiteral("Task finished.");

    QString expected = QStringLiteral("Task name: Docs\n");
    QVERIFY(body.startsWith(expected));
    // The stamp is taken over from the received body, since its time is not known beforehand. Its
    // ending is checked separately, so the final comparison still covers the whole text.
    const QString stampLine = body.section('\n', 1, 1);
    QVERIFY2(stampLine.endsWith(QStringLiteral(": ") + endLine), qPrintable(stampLine));
    expected += stampLine + '\n';
    if (sendLog) {
        expected += QStringLiteral("\n\nDetailed backup log: \n");
        if (logEnabled) {
            const TLogLines &items = logger.Items();
            // Three lines of the previous run and four of this one. Index 3 is the second start
            // line, 4 the file, 5 the warning and 6 the end line. The loop takes 3 to 5, so "old
            // run file" at index 1 must not show up in the mail.
            QCOMPARE(items.size(), 7);
            // The run's own lines, without the line that triggered the mail.
            for (int i = 3; i < 6; ++i)
                expected += FormatShortDate(items.at(i).Time) + ' ' + FormatLongTime(items.at(i).Time) + ' '
                            + items.at(i).Text + '\n';
            // The expected text is built from the logger's own items, so this pins down one line
            // independently, with its prefix and its non-ASCII letter.
            QVERIFY(expected.contains(QStringLiteral(" WARNING: skipped locked file é.txt\n")));
        }
    }
    QCOMPARE(body, expected);
}

void TestAlerter::unreachableServerReportsOnce()
{
    // The system picks a free port, which is closed again so that connections to it are refused.
    // It replaces the port that init() had set.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const int deadPort = probe.serverPort();
    probe.close();
    Settings().EmailSmtpServerPort = deadPort;

    TTask task;
    task.Name = QStringLiteral("Docs");
    TSettings &s = Settings();
    for (int m = 0; m < 3; ++m) {
        s.Events(m).ErrorEmailUse = true;
        s.Events(m).ErrorEmail = QStringLiteral("ops@example.org");
        // The sound of the same event is on too, yet it must add no line to the log.
        s.Events(m).ErrorSound = true;
    }
    TTaskLogger logger(&task);
    // A failure report is itself an ERROR line while error mail is switched on. If it raised
    // alerts in its turn, reports would breed further reports; six lines for three errors show
    // that it does not.
    for (int i = 0; i < 3; ++i)
        logger.Log(lkError, QStringLiteral("copy failed %1").arg(i));

    QStringList texts;
    for (const TLogItem item : logger.Items())
        texts << item.Text;
    const QString failure = QStringLiteral("ERROR: Can't send email notification.");
    // The alerts of a line go out before the line itself is kept, so each failure report
    // precedes the error it reports.
    QCOMPARE(texts, (QStringList{failure, "ERROR: copy failed 0", failure, "ERROR: copy failed 1", failure,
                                 "ERROR: copy failed 2"}));
}

void TestAlerter::sounds()
{
    TTask task;
    task.Name = QStringLiteral("Docs");
    task.EventAlertsUseDefault = false;
    task.ScheduledAlerts.FileSound = true;
    // The outer blanks and the backslashes are deliberate input: ResolveSoundFile() has to cope
    // with both before the existence check below can pass.
    task.ScheduledAlerts.FileSoundFile = QStringLiteral(" Media\\Male Voice\\MaleTaskStarted.wav ");
    task.ScheduledAlerts.ErrorSound = true;
    task.ScheduledAlerts.ErrorSoundFile = QStringLiteral("Media/Male Voice/no such sound.wav");
    // The file named here does exist, so only the switch can keep it from playing.
    task.ScheduledAlerts.WarningSound = false;
    task.ScheduledAlerts.WarningSoundFile = QStringLiteral("Media/Male Voice/MaleWarning.wav");
    TTaskLogger logger(&task);
    // Which sound plays, not whether this machine can be heard.
    SetAlertSoundLoader([] { return new TAlertSoundPlayer; });
    AssumeAudioOutput(true);
    // CurrentAlertSound() is compared with this path below, hence the absolute form.
    const QString started =
        QFileInfo(ResolveSoundFile(task.ScheduledAlerts.FileSoundFile)).absoluteFilePath();
    QVERIFY2(QFileInfo::exists(started), qPrintable(started));
    for (const char *shipped :
         {"MaleTaskStarted", "MaleTaskFinished", "MaleError", "MaleWarning", "MaleNewDisk"}) {
        const QString file =
            ResolveSoundFile(QStringLiteral("Media\\Male Voice\\%1.wav").arg(QLatin1String(shipped)));
        QVERIFY2(LooksLikeWav(file), qPrintable(file));
    }

    for (int i = 0; i < 3; ++i) { // one sound per processed file, each cutting off the last
        // Stopping first means that the sound found afterwards can only come from this pass's
        // Log() call.
        StopAlertSound();
        logger.Log(lkFile, QStringLiteral("file %1").arg(i));
        QCOMPARE(CurrentAlertSound(), started);
    }
    // An alert that is switched off leaves the current sound alone, whereas the missing file
    // further down replaces it with silence.
    logger.Log(lkWarning, QStringLiteral("sound off"));
    QCOMPARE(CurrentAlertSound(), started);
    logger.Log(lkError, QStringLiteral("missing sound file"));
    QCOMPARE(CurrentAlertSound(), QString()); // silence, and no error
    StopAlertSound();

    // Files that only pretend to be sounds give silence at once.
    QTemporaryDir dir;
    // The file is closed when f goes out of scope, so the bytes are written out before the caller
    // uses the returned path.
    const auto write = [&](const char *name, const QByteArray &bytes) {
        QFile f(dir.filePath(QLatin1String(name)));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    };
    // The explicit length is needed because the data contains zero bytes, at the first of which
    // the constructor would otherwise stop.
    QByteArray header("RIFF\x24\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x40\x1f\x00\x00"
                      "\x80\x3e\x00\x00\x02\x00\x10\x00",
                      36);
    // cut.wav differs from whole.wav below only in the length field of its data chunk, which
    // claims more than the 64 bytes that follow.
    const QStringList fakes{
        write("text.wav", "not a sound"), write("no-data.wav", header),
        write("mp3.wav", QByteArray("ID3\x03\x00", 5) + QByteArray(200, 'x')),
        write("cut.wav", header + QByteArray("data\x00\x00\x01\x00", 8) + QByteArray(64, '\0'))};
    // Each fake is also played, to show that the player itself turns it down and not just the
    // check.
    for (const QString &fake : fakes) {
        QVERIFY2(!LooksLikeWav(fake), qPrintable(fake));
        PlayAlertSound(fake);
        QCOMPARE(CurrentAlertSound(), QString());
    }
    const QString whole =
        write("whole.wav", header + QByteArray("data\x40\x00\x00\x00", 8) + QByteArray(64, '\0'));
    QVERIFY(LooksLikeWav(whole));
    PlayAlertSound(whole);
    // Started without a stop in between: the later sound takes over as the current one.
    PlayAlertSound(started);
    QCOMPARE(CurrentAlertSound(), started);
    StopAlertSound();
    // Runs the event loop for 200 ms while the temporary files still exist, so that pending events
    // are handled here and not in a later test.
    QTest::qWait(200);
}

// In the icon column an empty string means a balloon without an icon, while "none" means that no
// balloon is raised.
void TestAlerter::balloons_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("text");
    QTest::newRow("started") << int(lkTaskStarted) << "dialog-information"
                             << "Task started.";
    QTest::newRow("finished") << int(lkTaskFinished) << "dialog-information"
                              << "Task finished.";
    QTest::newRow("aborted") << int(lkTaskAborted) << "dialog-error"
                             << "Task ABORTED!";
    // The test logs "/data/a<b>.txt". A notification body may carry markup, so the angle brackets
    // have to arrive escaped.
    QTest::newRow("file") << int(lkFile) << ""
                          << "/data/a&lt;b&gt;.txt";
    QTest::newRow("warning") << int(lkWarning) << "dialog-warning"
                             << "WARNING: w";
    QTest::newRow("error") << int(lkError) << "dialog-error"
                           << "ERROR: e";
    QTest::newRow("disk span") << int(lkDiskSpan) << "dialog-information"
                               << "disk full";
    QTest::newRow("info raises nothing") << int(lkInfo) << "none"
                                         << "";
}

void TestAlerter::balloons()
{
    if (!m_haveBus)
        QSKIP("no dbus-daemon to carry desktop notifications");
    QFETCH(int, kind);
    QFETCH(QString, icon);
    QFETCH(QString, text);
    TTask task;
    task.Name = QStringLiteral("Docs");
    task.EventAlertsUseDefault = false;
    TEventAlertsRec &r = task.ScheduledAlerts;
    r.StartBalloon = r.FileBalloon = r.DiskSpanBalloon = r.ErrorBalloon = r.WarningBalloon = r.FinishBalloon =
        true;
    r.StartDialog = true; // the dialog switch has no say over balloons
    TTaskLogger logger(&task);
    QVERIFY(m_alerter.BalloonSink());

    const int before = int(m_notifications.shown.size());
    const QHash<int, QString> texts{
        {lkFile, "/data/a<b>.txt"}, {lkWarning, "w"}, {lkError, "e"}, {lkDiskSpan, "disk full"}};
    logger.Log(TLogKind(kind), texts.value(kind));
    // A marker line behind it shows when everything before it has arrived.
    logger.Log(lkTaskFinished, QString());
    QTRY_COMPARE(int(m_notifications.shown.size()), before + (icon == "none" ? 1 : 2));
    if (icon == "none")
        return;
    const NotificationServer::Shown &n = m_notifications.shown.at(before);
    QCOMPARE(n.app, QStringLiteral("Brackenhold"));
    QCOMPARE(n.summary, QStringLiteral("Docs"));
    QCOMPARE(n.body, text);
    QCOMPARE(n.icon, icon);
    QCOMPARE(n.expire, 10000);
}

// The .moc include that follows is needed because the classes with Q_OBJECT are defined in this
// source file and not in a header.
QTEST_MAIN(TestAlerter)
#include "tst_alerter.moc"
