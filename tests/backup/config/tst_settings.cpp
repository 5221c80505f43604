/*
 * Checks how TSettings loads from and saves to a TSafeRegistry placed over a RegistryStore file.
 * Raw values go straight into the store to see what Load makes of them, and raw values are read
 * back to see what Save wrote. Every test that loads or saves opens its own new store, so none
 * depends on another's data or on the order of the tests. The external list hooks are shared by
 * the whole program and are reset after each test. The last test needs no store: it has two
 * threads use one TSharedText.
 */
#include "backup/config/Constants.h"
#include "backup/config/SafeRegistry.h"
#include "backup/config/Settings.h"
#include "platform/PasswordProtection.h"
#include "platform/RegistryStore.h"

#include <QTemporaryDir>
#include <QTest>

#include <thread>

using platform::RegistryStore;

class TestSettings : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Gives each store its own file: the first call yields store1.db, the next store2.db, also
    // between the rows of one test.
    int m_count = 0;

    QString newStorePath() { return m_dir.filePath(QStringLiteral("store%1.db").arg(++m_count)); }

private slots:
    // Qt Test runs this after every test function and data row. The hooks set below capture local
    // variables by reference, so a later Load or Save would touch dead variables if they stayed
    // set.
    void cleanup() { SetExternalListsHooks({}); }

    void emptyRegistryGivesTheTableDefaults()
    {
        RegistryStore store(newStorePath());
        TSafeRegistry reg(&store);
        TSettings s;
        // Changed first, so that the checks below prove Load puts the defaults back rather than
        // leaving absent values alone.
        s.ViewStyle = 0;
        s.CurrentGroup = QStringLiteral("changed");
        s.Load(reg);
        QCOMPARE(int(s.ViewStyle), 3);
        QCOMPARE(int(s.SortColumn), 0);
        QVERIFY(s.SortOrderAZ);
        QCOMPARE(s.CurrentGroup.get(), QStringLiteral("All Tasks"));
        QVERIFY(s.FirstStart);
        QCOMPARE(int(s.SchedulePauseMin), 5);
        QCOMPARE(s.LogFontName.get(), QStringLiteral("Tahoma"));
        QCOMPARE(int(s.LogFontSize), 9);
        QCOMPARE(s.LogFileName.get(), QStringLiteral("Brackenhold.log"));
        QCOMPARE(int(s.CpuPerformance), 2);
        QCOMPARE(int(s.EmailSmtpServerPort), 25);
        QCOMPARE(s.EmailSubject.get(), QStringLiteral("Backup Notification"));
        QCOMPARE(uint(s.LogFilesColorBg), 0xFF000005u);
        QCOMPARE(uint(s.LogConsoleColorFg), 0x800080u);
        QVERIFY(s.Language.isEmpty());
        QVERIFY(!s.EventsScheduled.StartDialog && s.EventsScheduled.StartBalloon
                && s.EventsScheduled.StartSound);
        QCOMPARE(s.EventsManual.FinishSoundFile.get(),
                 QStringLiteral("Media/Male Voice/MaleTaskFinished.wav"));
        QVERIFY(s.EventsSilent.DiskSpanDialog && s.EventsSilent.DiskSpanBalloon
                && !s.EventsSilent.DiskSpanSound);
        QVERIFY(s.EventsSilent.FinishEmailSendLog);
        QVERIFY(!s.EventsManual.StartBalloon);
    }

    void unreadableValuesReadAsDefaults_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("expected"); // the field's value after loading, as text

        QTest::newRow("pause as text")
            << RegPerformanceKey << "SchedulePauseMin" << 1 << QByteArray("10") << "5";
        // The length is given because the data holds zero bytes; without it QByteArray would stop
        // at the first one. ViewStyle is accepted as a single byte, so the same number in four
        // bytes gives the default 3.
        QTest::newRow("view style 4 bytes")
            << RegMainKey << "ViewStyle" << 3 << QByteArray("\1\0\0\0", 4) << "3";
        QTest::newRow("view style dword")
            << RegMainKey << "ViewStyle" << 4 << QByteArray("\1\0\0\0", 4) << "3";
        QTest::newRow("view style byte") << RegMainKey << "ViewStyle" << 3 << QByteArray("\1", 1) << "1";
        QTest::newRow("view style out of range")
            << RegMainKey << "ViewStyle" << 3 << QByteArray("\7", 1) << "3";
        QTest::newRow("battery mode x")
            << RegTasksDefaultsKey << "PowerBatteryMode" << 1 << QByteArray("x") << "C";
        QTest::newRow("battery mode S")
            << RegTasksDefaultsKey << "PowerBatteryMode" << 1 << QByteArray("S") << "S";
        QTest::newRow("bandwidth below 1")
            << RegTasksDefaultsKey << "BandwidthValue" << 4 << QByteArray("\0\0\0\0", 4) << "1";
        // The low byte comes first: 0x11 + 0x22 * 256 = 8721. The two bytes that are not stored
        // add nothing here.
        QTest::newRow("colour 2 bytes over default")
            << RegLogDisplayKey << "LogSummaryColorFg" << 3 << QByteArray("\x11\x22", 2) << "8721";
        // Again low byte first: 0x6041 is 24641.
        QTest::newRow("hot key") << RegStartupKey << "StartupHotKey" << 3 << QByteArray("\x41\x60", 2)
                                 << "24641";
        QTest::newRow("bool any non-zero")
            << RegMainKey << "Suspend" << 4 << QByteArray("\5\0\0\0", 4) << "1";
        QTest::newRow("bool as text") << RegMainKey << "Suspend" << 1 << QByteArray("1") << "0";
    }

    void unreadableValuesReadAsDefaults()
    {
        QFETCH(QString, key);
        QFETCH(QString, name);
        QFETCH(int, type);
        QFETCH(QByteArray, data);
        QFETCH(QString, expected);
        RegistryStore store(newStorePath());
        // Written past Save, which would not produce such types and sizes.
        QVERIFY(store.setValue(key, name, uint32_t(type), data));
        TSafeRegistry reg(&store);
        TSettings s;
        s.Load(reg);
        // Turns fields of different types into text under their registry names, so one comparison
        // serves all rows. A row for a new name needs an entry here, or it is compared with a null
        // string.
        const QMap<QString, QString> fields = {
            {"SchedulePauseMin", QString::number(s.SchedulePauseMin)},
            {"ViewStyle", QString::number(s.ViewStyle)},
            {"PowerBatteryMode", s.PowerBatteryMode.get()},
            {"BandwidthValue", QString::number(s.BandwidthValue)},
            {"LogSummaryColorFg", QString::number(s.LogSummaryColorFg)},
            {"StartupHotKey", QString::number(s.StartupHotKey)},
            {"Suspend", QString::number(int(s.Suspend))},
        };
        QCOMPARE(fields.value(name), expected);
    }

    void saveWritesEveryValueAndReadsBack()
    {
        RegistryStore store(newStorePath());
        TSafeRegistry reg(&store);
        TSettings s;
        QString error;
        QVERIFY2(s.Save(reg, &error), qPrintable(error));
        const auto names = TSettings::ValueNames();
        // 193 values in all; a setting added to or dropped from the saved ones changes this sum.
        QCOMPARE(names.size(), 16 + 7 + 5 + 23 + 1 + 24 + 105 + 12);
        for (const auto &[key, name] : names)
            QVERIFY2(store.valueExists(key, name), qPrintable(key + QLatin1Char('\\') + name));
        QCOMPARE(store.valueNames(RegLogDisplayKey).first(), QStringLiteral("LogSummaryColorBg"));
        // Positions count from 0, so 24 names stand before this one.
        QCOMPARE(store.valueNames(RegTasksDefaultsKey).at(24), QStringLiteral("EventsScheduledStartDialog"));
        QCOMPARE(store.value(RegMainKey, QStringLiteral("CurrentProject"))->type, uint32_t(platform::RegSz));
        // One byte, the form in which the rows above show ViewStyle being accepted.
        QCOMPARE(store.value(RegMainKey, QStringLiteral("ViewStyle"))->data, QByteArray("\3"));

        s.CurrentGroup = QStringLiteral("Daily \"jobs\"");
        s.StartupHotKey = 0x4041;
        s.LogErrorsColorBg = 0xFF000005;
        s.Password = QStringLiteral("s3cret");
        s.EventsSilent.ErrorEmail = QStringLiteral("a@b.c");
        QVERIFY2(s.Save(reg, &error), qPrintable(error));
        // Read from the store itself, since Load would hand back the plain text.
        const QString stored = store.value(RegTasksDefaultsKey, QStringLiteral("Password"))->text();
        QVERIFY(platform::PasswordProtection::isProtected(stored));
        QVERIFY(!stored.contains(QLatin1String("s3cret")));

        // A second object, so the values can come from the store alone and not from what s still
        // holds.
        TSettings t;
        t.Load(reg);
        QCOMPARE(t.CurrentGroup.get(), QStringLiteral("Daily \"jobs\""));
        QCOMPARE(int(t.StartupHotKey), 0x4041);
        QCOMPARE(uint(t.LogErrorsColorBg), 0xFF000005u);
        QCOMPARE(t.Password.get(), QStringLiteral("s3cret"));
        QCOMPARE(t.EventsSilent.ErrorEmail.get(), QStringLiteral("a@b.c"));
    }

    void plainPasswordReadsAsPlain()
    {
        RegistryStore store(newStorePath());
        QVERIFY(store.setValue(RegTasksDefaultsKey, QStringLiteral("EmailSmtpServerAuthPassword"),
                               platform::RegSz, "plain"));
        TSafeRegistry reg(&store);
        TSettings s;
        s.Load(reg);
        // Text without the protected form is taken as it stands, whereas Save writes passwords
        // protected.
        QCOMPARE(s.EmailSmtpServerAuthPassword.get(), QStringLiteral("plain"));
    }

    // The external lists are saved between "\Log Display" and "\Interface Language"; a list
    // that fails to save fails the whole save and nothing of it is kept.
    void externalListsHookRunsInOrderAndCanFailTheSave()
    {
        RegistryStore store(newStorePath());
        TSafeRegistry reg(&store);
        TSettings s;
        // sawLanguage starts as true so that the test also fails if the save hook does not run.
        bool sawLogDisplay = false, sawLanguage = true, loaded = false;
        SetExternalListsHooks(
            {[&](TSafeRegistry &) { loaded = true; },
             [&](TSafeRegistry &r, QString *why) {
                 // Looks into the store in the middle of the save: what was written so far is
                 // already visible here, though it is dropped afterwards.
                 sawLogDisplay = r.Store().valueExists(RegLogDisplayKey, QStringLiteral("LogViewSizeEvent"));
                 sawLanguage = r.Store().valueExists(RegLanguageKey, QStringLiteral("Language"));
                 *why = QStringLiteral("disk full");
                 return false;
             }});
        QString error;
        QVERIFY(!s.Save(reg, &error));
        QCOMPARE(error, QStringLiteral("disk full"));
        QVERIFY(sawLogDisplay);
        QVERIFY(!sawLanguage);
        // The store began empty, so a main key found here would be left over from the failed save.
        QVERIFY(!store.keyExists(RegMainKey));
        s.Load(reg);
        QVERIFY(loaded);
    }

    void textReadersSeeWholeValues()
    {
        TSharedText text;
        // Lengths and letters both differ, so a mixture of the two equals neither.
        const QString a(1000, QLatin1Char('a')), b(3000, QLatin1Char('b'));
        // Set before the reader starts, which would otherwise count the initial value as torn.
        text = a;
        std::atomic<bool> stop{false};
        std::atomic<int> torn{0};
        std::thread reader([&] {
            while (!stop) {
                const QString v = text.get();
                if (v != a && v != b)
                    ++torn;
            }
        });
        for (int i = 0; i < 20000; ++i)
            text = (i % 2) ? a : b;
        // Must come before join, as the reader loops until it sees this.
        stop = true;
        reader.join();
        // Checked after join because a failing QCOMPARE returns at once, and destroying a thread
        // that is still joinable ends the program.
        QCOMPARE(int(torn), 0);
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
