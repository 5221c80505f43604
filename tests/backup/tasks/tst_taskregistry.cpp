// The registry tree of a task: round trips, list renumbering, load defaults, value kinds,
// protected passwords.

#include "TaskTestStore.h"

#include "backup/config/Constants.h"
#include "backup/tasks/Task.h"
#include "common/DateTimeUtils.h"

#include <QTest>
#include <QtEndian>

namespace {

// Full path of the task key that most tests save to and load from. It starts with a backslash,
// while the last test also passes a path without one.
const QString TaskKey = QStringLiteral("\\Software\\Zelvanto\\Brackenhold\\1.0\\Tasks\\T1");

// Builds the path of a section under the task key. The name may hold backslashes itself, so
// "AutoRun\\HotKey" reaches a nested key. An empty name would leave a trailing backslash, which is
// why enumerationTexts picks TaskKey directly for values of the task itself.
QString sub(const QString &name) { return TaskKey + QLatin1Char('\\') + name; }

// Gives a task recognisable values that the tests later look for by content, so changing one here
// means changing the expectations too. It appends to SourceFolders without clearing it, so the
// task must be a fresh one for the count of 12 to hold. Fields not set here keep what the TTask
// constructor gave them.
void fill(TTask &t)
{
    t.Name = QStringLiteral("Docs");
    // Twenty-one digits do not fit in a 64-bit integer, whose largest unsigned value has twenty,
    // so the ID survives a round trip only if it is handled as text.
    t.ID = QStringLiteral("123456789012345678901");
    t.TaskAction = taMove;
    t.AuthUser = QStringLiteral("ann");
    t.AuthPassword = QStringLiteral("run-as secret");
    t.BelongToGroup = QStringLiteral("Office");
    t.SourceVolLabel = QStringLiteral("SRC");
    t.DestinationSerialNum = QStringLiteral("ABCD1234");
    t.Created = EncodeDate(2024, 1, 2) + EncodeTime(3, 4, 5);
    t.LastRun = EncodeDate(2024, 6, 7) + EncodeTime(8, 9, 10);
    // Twelve items take the key numbers into two digits. Sorted as text, "10" would come before
    // "2", and the index-by-index comparison in the round trip would fail. The subfolder flag
    // alternates, true for odd numbers, so a flag attached to the wrong neighbour shows as well.
    for (int i = 1; i <= 12; ++i) {
        TSourceFolder f;
        f.Folder = QStringLiteral("/src/%1").arg(i);
        f.IncludeSubfolders = i % 2;
        t.SourceFolders.push_back(f);
    }
    t.DestType = dtFtp;
    t.DestLocal = QStringLiteral("/b/%Date%");
    t.DestFTP.Address = QStringLiteral("files.example");
    t.DestFTP.Port = 2121;
    t.DestFTP.Password = QStringLiteral("ftp secret");
    t.DestFTP.ProxyAuthPassword = QStringLiteral("proxy secret");
    t.DestFTP.TimeOut = 9;
    t.DestFTP.TlsMode = ftmRequired;
    t.DestFTP.TlsPinnedCertificate = QStringLiteral("AB:CD");
    t.CompressUse = true;
    t.CompressType = QStringLiteral("7z");
    t.CompressPassword = QStringLiteral("zip secret");
    t.CompressLevel = 3;
    t.CryptUse = true;
    t.CryptPassword = QStringLiteral("crypt secret");
    TTaskFilterItem f;
    f.FilterType = fitExclude;
    f.fnWildcard = QStringLiteral("*.tmp");
    // An untouched item comes first and the exclude filter second, so a swapped or dropped item is
    // seen at index 1.
    t.Filters = {TTaskFilterItem(), f};
    t.DisableIndexFiles = true;
    t.OptionsDontSkipIfDateEqButSrcBiggerDst = false;
    t.AllowMassDeletion = true;
    t.MaxNumberOfRetries = 7;
    t.FlagAutoResetUnit = ertuDays;
    t.VersionsKeepType = vkArcFolder;
    t.DeleteKind = adkDeleteRecycle;
    t.KeepDeletedFilesNum = 4;
    TTaskScheduleItem s;
    s.Kind = skDaily;
    s.DailySundays = false;
    // The second schedule is left as constructed; the round trip expects it to come back as
    // skHourly, beside the daily one at index 0.
    t.Schedules = {s, TTaskScheduleItem()};
    t.ScheduleSkipMissed = false;
    t.FoldersMonitor.Use = true;
    t.FoldersMonitor.WaitSeconds = 12;
    t.SmartDetectSerialNumber = QStringLiteral("0A0B0C0D");
    // The two bytes differ, so the byte order in the store can be checked: 0x6041 must appear
    // there as 41 60.
    t.HotKey = 0x6041;
    t.RunProgramsUseDefault = false;
    t.AfterProgramName = QStringLiteral("/bin/true");
    t.DialEntry = QStringLiteral("office vpn");
    t.HardwareProfileSkipList = QStringLiteral("Dock");
    t.BandwidthMeasureKind = bmkKBits;
    t.BandwidthValue = 64;
    t.ProtectionPassword = QStringLiteral("edit secret");
    t.LogFileName = QStringLiteral("docs.log");
    t.LogIncludeFtp = false;
    t.EventAlertsUseDefault = false;
    t.ManualAlerts.WarningEmail = QStringLiteral("ops@example.org");
    t.CpuPerformance = cpHigh;
    t.BatteryMode = QStringLiteral("S");
    t.SmtpServerAuthPassword = QStringLiteral("smtp secret");
    t.EmailTo = QStringLiteral("me@example.org");
}

} // namespace

// Qt Test runs each private slot as a test of its own, and a slot ending in _data supplies the
// rows for the slot of the same name. The usual path is to save a TTask through db.Reg(), inspect
// or alter the raw values through db.Store(), then load into another TTask. Both accessors reach
// the same data, and each test function makes its own TaskTestStore, so no state passes between
// tests.
class TestTaskRegistry : public QObject
{
    Q_OBJECT

private slots:
    // Saves a filled task and loads it into a second, newly built one, so a value in b can come
    // only from the store or from the constructor. A field lost on the way shows up when fill gave
    // it a value other than the constructor's; a new stored field therefore needs such a value
    // there and a comparison here.
    void roundTripKeepsEveryStoredField()
    {
        TaskTestStore db;
        TTask a;
        fill(a);
        QVERIFY(a.SaveToRegistry(db.Reg(), TaskKey));
        TTask b;
        b.LoadFromRegistry(db.Reg(), TaskKey);

        QCOMPARE(b.Name, a.Name);
        QCOMPARE(b.ID, a.ID);
        QCOMPARE(b.TaskAction, a.TaskAction);
        QCOMPARE(b.AuthPassword, a.AuthPassword);
        QCOMPARE(b.BelongToGroup, a.BelongToGroup);
        QCOMPARE(b.Created, a.Created);
        QCOMPARE(b.LastRun, a.LastRun);
        // The size is checked before the loop because the loop indexes twelve items directly.
        // QCOMPARE leaves the test function on failure, so a short list cannot be read past its
        // end.
        QCOMPARE(b.SourceFolders.size(), size_t(12));
        for (size_t i = 0; i < 12; ++i) {
            QCOMPARE(b.SourceFolders[i].Folder, a.SourceFolders[i].Folder);
            QCOMPARE(b.SourceFolders[i].IncludeSubfolders, a.SourceFolders[i].IncludeSubfolders);
        }
        QCOMPARE(b.DestType, dtFtp);
        QCOMPARE(b.DestFTP.Port, 2121);
        QCOMPARE(b.DestFTP.Password, a.DestFTP.Password);
        QCOMPARE(b.DestFTP.ProxyAuthPassword, a.DestFTP.ProxyAuthPassword);
        QCOMPARE(b.DestFTP.TimeOut, 9);
        QCOMPARE(b.DestFTP.TlsMode, ftmRequired);
        QCOMPARE(b.DestFTP.TlsPinnedCertificate, a.DestFTP.TlsPinnedCertificate);
        QCOMPARE(b.CompressPassword, a.CompressPassword);
        QCOMPARE(b.CompressLevel, 3);
        QCOMPARE(b.CryptPassword, a.CryptPassword);
        QCOMPARE(b.Filters.size(), size_t(2));
        QCOMPARE(b.Filters[1].FilterType, fitExclude);
        QCOMPARE(b.Filters[1].fnWildcard, QStringLiteral("*.tmp"));
        QCOMPARE(b.Filters[0].dtDateBetweenEnd, a.Filters[0].dtDateBetweenEnd);
        QVERIFY(b.DisableIndexFiles);
        QVERIFY(!b.OptionsDontSkipIfDateEqButSrcBiggerDst);
        QVERIFY(b.AllowMassDeletion);
        QCOMPARE(b.MaxNumberOfRetries, 7);
        QCOMPARE(b.FlagAutoResetUnit, ertuDays);
        QCOMPARE(b.VersionsKeepType, vkArcFolder);
        QCOMPARE(b.DeleteKind, adkDeleteRecycle);
        QCOMPARE(b.Schedules.size(), size_t(2));
        QCOMPARE(b.Schedules[0].Kind, skDaily);
        QVERIFY(!b.Schedules[0].DailySundays);
        QCOMPARE(b.Schedules[1].Kind, skHourly);
        QVERIFY(!b.ScheduleSkipMissed);
        QVERIFY(b.FoldersMonitor.Use);
        QCOMPARE(b.FoldersMonitor.WaitSeconds, 12);
        QCOMPARE(b.SmartDetectSerialNumber, a.SmartDetectSerialNumber);
        // QCOMPARE wants both sides to have the same type, hence the cast of the literal.
        QCOMPARE(b.HotKey, uint16_t(0x6041));
        QVERIFY(!b.RunProgramsUseDefault);
        QCOMPARE(b.AfterProgramName, a.AfterProgramName);
        QCOMPARE(b.DialEntry, a.DialEntry);
        QCOMPARE(b.HardwareProfileSkipList, a.HardwareProfileSkipList);
        QCOMPARE(b.BandwidthMeasureKind, bmkKBits);
        QCOMPARE(b.BandwidthValue, 64);
        QCOMPARE(b.ProtectionPassword, a.ProtectionPassword);
        QCOMPARE(b.LogFileName, a.LogFileName);
        QVERIFY(!b.LogIncludeFtp);
        QVERIFY(!b.EventAlertsUseDefault);
        // fill changes only the manual record, so these three comparisons also show that its
        // e-mail address does not leak into the scheduled or silent one.
        QVERIFY(b.ScheduledAlerts == a.ScheduledAlerts);
        QVERIFY(b.ManualAlerts == a.ManualAlerts);
        QVERIFY(b.SilentAlerts == a.SilentAlerts);
        QCOMPARE(b.CpuPerformance, cpHigh);
        QCOMPARE(b.BatteryMode, QStringLiteral("S"));
        QCOMPARE(b.SmtpServerAuthPassword, a.SmtpServerAuthPassword);
        QCOMPARE(b.EmailTo, a.EmailTo);
    }

    // Looks at the raw store instead of loading again, because a save and a load that shared the
    // same wrong format would still agree with each other. Kinds, byte lengths and the order of
    // names are part of the stored format.
    void valuesKeepKindAndOrder()
    {
        TaskTestStore db;
        TTask t;
        fill(t);
        t.SaveToRegistry(db.Reg(), TaskKey);
        platform::RegistryStore &s = db.Store();
        // The list comparison is sensitive to order. TaskAction is expected last although fill
        // sets it before AuthUser, so the order comes from the save and not from the assignments.
        QCOMPARE(s.valueNames(TaskKey),
                 (QStringList{"Name", "ID", "AuthUser", "AuthPassword", "TaskAction"}));
        QCOMPARE(s.value(TaskKey, "TaskAction")->text(), QStringLiteral("taMove"));
        QCOMPARE(s.value(sub("Compress"), "CompressUse")->type, uint32_t(platform::RegDword));
        QCOMPARE(s.value(sub("ExtendedData"), "LastRun")->data.size(), 8);
        // The destination type is a single byte holding the ordinal, 1 for dtFtp, unlike
        // TaskAction, which is stored as the enumerator's name. destTypeByte covers what other
        // shapes of this value do on load.
        QCOMPARE(s.value(sub("Destination"), "DestType")->data, QByteArray(1, '\x01'));
        QCOMPARE(s.value(sub("Performance"), "CpuPerformance")->data, QByteArray(1, '\x05'));
        // The low byte comes first: 0x6041 is stored as 0x41, then 0x60.
        QCOMPARE(s.value(sub("AutoRun\\HotKey"), "HotKey")->data, QByteArray("\x41\x60", 2));
        QCOMPARE(s.valueNames(sub("RunPrograms")).first(), QStringLiteral("UseDefault"));
        QCOMPARE(s.subKeys(sub("AutoRun")),
                 (QStringList{"FolderMonitor", "Schedule", "SmartDetect", "HotKey"}));
        // The skip flag is a value of the Schedule key itself, while the schedules are numbered
        // subkeys below it. Clearing the list must therefore not be done by dropping the whole key
        // for good.
        QCOMPARE(s.valueNames(sub("AutoRun\\Schedule")), QStringList{"ScheduleSkipMissed"});
    }

    // Each password in fill contains the word "secret", so one search finds any that was written
    // as readable text. This shows only that the plain words are absent; that the stored form can
    // be turned back is shown by the round trip. A new password field needs that word in fill and
    // a pair in this list.
    void passwordsAreStoredProtected()
    {
        TaskTestStore db;
        TTask t;
        fill(t);
        t.SaveToRegistry(db.Reg(), TaskKey);
        const QList<QPair<QString, QString>> secrets = {{TaskKey, "AuthPassword"},
                                                        {sub("Compress"), "CompressPassword"},
                                                        {sub("Encrypt"), "CryptPassword"},
                                                        {sub("Destination"), "DestFTP_Password"},
                                                        {sub("Destination"), "DestFTP_ProxyAuthPassword"},
                                                        {sub("Protection"), "Password"},
                                                        {sub("EmailSettings"), "SmtpServerAuthPassword"}};
        for (const auto &[key, name] : secrets) {
            const QString stored = db.Store().value(key, name)->text();
            QVERIFY2(!stored.contains(QLatin1String("secret")), qPrintable(name));
        }
        // A plain value (older program, imported script) reads as itself and is protected
        // by the next save.
        db.Store().setValue(sub("Encrypt"), "CryptPassword", platform::RegSz, "plain one");
        TTask u;
        u.LoadFromRegistry(db.Reg(), TaskKey);
        QCOMPARE(u.CryptPassword, QStringLiteral("plain one"));
        // The password in u equals the stored text here, yet the save must still replace it,
        // because that text is unprotected. Comparing the password alone is not enough to decide
        // that a stored value can stay.
        u.SaveToRegistry(db.Reg(), TaskKey);
        QVERIFY(db.Store().value(sub("Encrypt"), "CryptPassword")->text() != QLatin1String("plain one"));
    }

    // Saves over an existing tree three times: after damage to the store, where values must be
    // repaired and an unchanged password left alone, and after a real password change, which must
    // get through.
    void saveRewritesOnlyWhatDiffers()
    {
        TaskTestStore db;
        TTask t;
        fill(t);
        t.SaveToRegistry(db.Reg(), TaskKey);
        // Keeps the protected text exactly as the first save wrote it, to compare with the text
        // after the second save.
        const QString protectedPassword = db.Store().value(sub("Encrypt"), "CryptPassword")->text();
        // Damaged by hand: wrong kind, wrong text; an unchanged password keeps its stored form.
        db.Store().setValue(sub("Compress"), "CompressLevel", platform::RegSz, "3");
        db.Store().setValue(sub("ExtendedData"), "BelongToGroup", platform::RegSz, "Elsewhere");
        t.SaveToRegistry(db.Reg(), TaskKey);
        // The damaged value held the text "3", which reads like the right number but has the wrong
        // kind. The save has to compare the kind as well as the content, or the value would stay
        // text.
        QCOMPARE(db.Store().value(sub("Compress"), "CompressLevel")->type, uint32_t(platform::RegDword));
        QCOMPARE(db.Store().value(sub("ExtendedData"), "BelongToGroup")->text(), QStringLiteral("Office"));
        QCOMPARE(db.Store().value(sub("Encrypt"), "CryptPassword")->text(), protectedPassword);
        t.CryptPassword = QStringLiteral("changed");
        t.SaveToRegistry(db.Reg(), TaskKey);
        // The changed password is checked through a load, since its stored form is not readable
        // text.
        TTask u;
        u.LoadFromRegistry(db.Reg(), TaskKey);
        QCOMPARE(u.CryptPassword, QStringLiteral("changed"));
        QCOMPARE(u.CompressLevel, 3);
    }

    // Items are stored under keys numbered from 1 without gaps. A save of a shorter list must move
    // the remaining items to the lower numbers and remove the surplus keys, otherwise the next
    // load would bring deleted items back.
    void listsAreRenumberedOnSave()
    {
        TaskTestStore db;
        TTask t;
        fill(t);
        // Growing from two to three adds a default item, so keys 1, 2 and 3 exist before the first
        // one is erased.
        t.Filters.resize(3);
        t.SaveToRegistry(db.Reg(), TaskKey);
        QCOMPARE(db.Store().subKeys(sub("Filters")), (QStringList{"1", "2", "3"}));
        // The old second and third filters become 1 and 2, and key 3 has to disappear. Below, the
        // folders shrink from twelve to two, so keys 3 to 12 must go, and an empty schedule list
        // must leave no subkeys.
        t.Filters.erase(t.Filters.begin());
        t.SourceFolders.resize(2);
        t.Schedules.clear();
        t.SaveToRegistry(db.Reg(), TaskKey);
        QCOMPARE(db.Store().subKeys(sub("Filters")), (QStringList{"1", "2"}));
        QCOMPARE(db.Store().subKeys(sub("Source\\SourceFolders")), (QStringList{"1", "2"}));
        QCOMPARE(db.Store().subKeys(sub("AutoRun\\Schedule")), QStringList());
        // Items load in numeric order whatever order the keys were made in.
        db.Store().deleteKey(sub("Source\\SourceFolders"));
        // The keys are made in the order 10, 2, 1, x, which is neither numeric nor the expected
        // result. Numbers sort by value, so 2 comes before 10, and the name that is no number
        // comes last but is still loaded.
        for (const char *n : {"10", "2", "1", "x"})
            db.Store().setValue(sub("Source\\SourceFolders\\") + n, "Folder", platform::RegSz,
                                QByteArray("/") + n);
        TTask u;
        u.LoadFromRegistry(db.Reg(), TaskKey);
        QStringList order;
        for (const TSourceFolder &f : u.SourceFolders)
            order << f.Folder;
        QCOMPARE(order, (QStringList{"/1", "/2", "/10", "/x"}));
        // These keys hold nothing but Folder, so the flag shows what a missing value gives:
        // subfolders are included.
        QVERIFY(u.SourceFolders[0].IncludeSubfolders);
    }

    // Shows two behaviours for absent data. Most of the checked fields come out at a fixed
    // default, whereas FlagAutoResetUnit and CpuPerformance keep what the object held before the
    // load. Code that loads into a used object depends on that difference.
    void missingSectionsLoadTheirDefaults()
    {
        TaskTestStore db;
        TTask t;
        fill(t);
        t.SaveToRegistry(db.Reg(), TaskKey);
        for (const char *k : {"Obsolete", "RunPrograms", "Log", "Versions", "ErrorHandling", "Performance"})
            db.Store().deleteKey(sub(k));
        db.Store().deleteKey(sub("EventAlerts"));
        // The alerts section is recreated with its switch alone, four zero bytes meaning false.
        // The section exists, but all the values of the three alert records are missing.
        db.Store().setValue(sub("EventAlerts"), "UseDefault", platform::RegDword, QByteArray(4, '\0'));

        TTask u;
        // These two are set before the load so that "unchanged" can be told from a value taken
        // from the store; fill had saved cpHigh and ertuDays.
        u.CpuPerformance = cpLow;
        u.FlagAutoResetUnit = ertuMinutes;
        u.LoadFromRegistry(db.Reg(), TaskKey);
        QCOMPARE(u.DeleteKind, adkMoveArcFolder);
        QVERIFY(u.RunProgramsUseDefault);
        QVERIFY(!u.BeforeWaitProgram);
        QVERIFY(u.LogUseDefault);
        QVERIFY(!u.LogEnabled);
        QCOMPARE(u.LogFileName, QString());
        QCOMPARE(u.VersionsKeepType, vkNone);
        QCOMPARE(u.MaxNumberBeforeStop, 0);
        QCOMPARE(u.FlagAutoResetUnit, ertuMinutes); // missing enumeration: unchanged
        QCOMPARE(u.CpuPerformance, cpLow);          // missing byte: unchanged
        QVERIFY(!u.EventAlertsUseDefault);
        for (TAlertMode m : {amScheduled, amManual, amSilent}) {
            // The expected record starts from the constructor's values, then fixes the two flags
            // for which a missing value must load as false and true. The same result is wanted for
            // all three modes.
            TEventAlertsRec expected;
            expected.FinishEmailSendLog = false;
            expected.DiskSpanDialog = true;
            QVERIFY(u.Alerts(m) == expected);
        }
    }

    // Stores from before the TLS settings, and words this program does not know, ask for TLS
    // when the server offers it and trust the system's authorities.
    void ftpTlsModeLoad_data()
    {
        QTest::addColumn<QString>("stored"); // null: no value
        QTest::addColumn<int>("mode");
        // QString() is null, which the test reads as "write no value". An empty string would not
        // be null and would be written.
        QTest::newRow("missing") << QString() << int(ftmWhenOffered);
        QTest::newRow("plain") << "ftmPlain" << int(ftmPlain);
        QTest::newRow("required") << "ftmRequired" << int(ftmRequired);
        QTest::newRow("unknown word") << "ftmSometimes" << int(ftmWhenOffered);
    }
    // Saves a complete task first, so the rest of the Destination section is present and only the
    // TLS values vary from row to row.
    void ftpTlsModeLoad()
    {
        QFETCH(QString, stored);
        QFETCH(int, mode);
        TaskTestStore db;
        TTask t;
        fill(t);
        t.SaveToRegistry(db.Reg(), TaskKey);
        // Confirms that the mode is stored as the enumerator's name, under the very value name
        // that the next steps delete and rewrite.
        QCOMPARE(db.Store().value(sub("Destination"), "DestFTP_TlsMode")->text(),
                 QStringLiteral("ftmRequired"));
        // Both values go, so a row that writes a mode still has no pinned certificate and must
        // load an empty one.
        db.Store().deleteValue(sub("Destination"), "DestFTP_TlsMode");
        db.Store().deleteValue(sub("Destination"), "DestFTP_TlsPinnedCertificate");
        if (!stored.isNull())
            db.Store().setValue(sub("Destination"), "DestFTP_TlsMode", platform::RegSz, stored.toLatin1());
        TTask u;
        u.LoadFromRegistry(db.Reg(), TaskKey);
        QCOMPARE(int(u.DestFTP.TlsMode), mode);
        QCOMPARE(u.DestFTP.TlsPinnedCertificate, QString());
    }

    // Guards against values crossing between the three records or between the warning and error
    // fields of one record. Two records each get one flag and one address, and their neighbours
    // must stay off and empty.
    void alertValuesComeFromTheirOwnFields()
    {
        TaskTestStore db;
        TTask t;
        // All three records are reset to constructed ones, so the flags and addresses set next are
        // the only differences among them.
        t.ScheduledAlerts = TEventAlertsRec();
        t.ManualAlerts = TEventAlertsRec();
        t.SilentAlerts = TEventAlertsRec();
        t.ScheduledAlerts.WarningEmailUse = true;
        t.ScheduledAlerts.WarningEmail = QStringLiteral("warn@example.org");
        t.SilentAlerts.ErrorEmailUse = true;
        t.SilentAlerts.ErrorEmail = QStringLiteral("err@example.org");
        t.SaveToRegistry(db.Reg(), TaskKey);

        const QStringList names = db.Store().valueNames(sub("EventAlerts"));
        // One value plus three groups of 35 makes 106. Scheduled takes indexes 1 to 35, Manual 36
        // to 70 and Silent 71 to 105, so adding an alert value moves the indexes below as well as
        // the total.
        QCOMPARE(names.size(), 106);
        QCOMPARE(names[1], QStringLiteral("ScheduledStartDialog"));
        QCOMPARE(names[35], QStringLiteral("ScheduledFinishEmailSendLog"));
        QCOMPARE(names[36], QStringLiteral("ManualStartDialog"));
        QCOMPARE(names[105], QStringLiteral("SilentFinishEmailSendLog"));
        QVERIFY(names.contains(QStringLiteral("ManualFileSoundFile")));
        QVERIFY(!names.contains(QStringLiteral("ManualFileEmailUse")));
        const auto text = [&](const char *n) { return db.Store().value(sub("EventAlerts"), n)->text(); };
        // Reads the first byte alone, which is enough to tell 0 from 1 when the low byte comes
        // first. The value must exist and hold at least one byte.
        const auto flag = [&](const char *n) {
            return db.Store().value(sub("EventAlerts"), n)->data.at(0) != 0;
        };
        QVERIFY(flag("ScheduledWarningEmailUse"));
        QCOMPARE(text("ScheduledWarningEmail"), QStringLiteral("warn@example.org"));
        QVERIFY(!flag("ScheduledErrorEmailUse"));
        QCOMPARE(text("ScheduledErrorEmail"), QString());
        QVERIFY(flag("SilentErrorEmailUse"));
        QCOMPARE(text("SilentErrorEmail"), QStringLiteral("err@example.org"));
        QVERIFY(!flag("SilentWarningEmailUse"));
    }

    // The ordinal is accepted only as binary data of exactly one byte and within range; the other
    // rows must leave the field as it was.
    void destTypeByte_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("expected");
        QTest::newRow("one byte") << int(platform::RegBinary) << QByteArray(1, '\x01') << int(dtFtp);
        // The length is given because the data contains zero bytes, at which a plain C string
        // would end. The first byte is 1, so a load that looked at that byte alone would wrongly
        // give dtFtp.
        QTest::newRow("four-byte number")
            << int(platform::RegDword) << QByteArray("\x01\0\0\0", 4) << int(dtCdDvd);
        QTest::newRow("four bytes binary")
            << int(platform::RegBinary) << QByteArray("\x01\0\0\0", 4) << int(dtCdDvd);
        QTest::newRow("ordinal out of range")
            << int(platform::RegBinary) << QByteArray(1, '\x09') << int(dtCdDvd);
        QTest::newRow("text") << int(platform::RegSz) << QByteArray("dtFtp") << int(dtCdDvd);
    }
    void destTypeByte()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, data);
        TaskTestStore db;
        db.Store().setValue(sub("Destination"), "DestType", uint32_t(type), data);
        TTask t;
        // Set beforehand so that a rejected value is visible: dtCdDvd after the load means that
        // the stored data was ignored.
        t.DestType = dtCdDvd;
        t.LoadFromRegistry(db.Reg(), TaskKey);
        // QTEST compares with the "expected" column of the current row, so that column needs no
        // QFETCH.
        QTEST(int(t.DestType), "expected");
    }

    // Unknown words are handled per field. An unknown TaskAction keeps the current action, while
    // the other three fields come out as adkMoveArcFolder, vkNone and bmkMBits. An empty key
    // column stands for the task key itself.
    void enumerationTexts_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");
        // The word "ttCopy" is still understood and loads as taBackup, not as the preset
        // taSynchronize.
        QTest::newRow("older action name") << ""
                                           << "TaskAction"
                                           << "ttCopy" << int(taBackup);
        QTest::newRow("unknown action keeps") << ""
                                              << "TaskAction"
                                              << "taCopyAll" << int(taSynchronize);
        // "tamove" differs from "taMove" only in case and counts as unknown, so the preset action
        // stays.
        QTest::newRow("action is case-sensitive") << ""
                                                  << "TaskAction"
                                                  << "tamove" << int(taSynchronize);
        QTest::newRow("move") << ""
                              << "TaskAction"
                              << "taMove" << int(taMove);
        QTest::newRow("delete kind unknown") << "Obsolete"
                                             << "DeleteKind"
                                             << "adkLeaveIt" << int(adkMoveArcFolder);
        QTest::newRow("delete kind leave") << "Obsolete"
                                           << "DeleteKind"
                                           << "adkLeave" << int(adkLeave);
        QTest::newRow("versions unknown") << "Versions"
                                          << "VersionsKeepType"
                                          << "vkAll" << int(vkNone);
        QTest::newRow("measure unknown") << "Bandwidth"
                                         << "MeasureKind"
                                         << "bmkGBits" << int(bmkMBits);
    }
    void enumerationTexts()
    {
        QFETCH(QString, key);
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(int, expected);
        TaskTestStore db;
        db.Store().setValue(key.isEmpty() ? TaskKey : sub(key), name, platform::RegSz, text.toUtf8());
        TTask t;
        // Differs from what the known action words in the rows load as, so a kept action cannot be
        // mistaken for a loaded one.
        t.TaskAction = taSynchronize;
        t.LoadFromRegistry(db.Reg(), TaskKey);
        // Picks the field that belongs to the value name. VersionsKeepType is the fallback, so a
        // row for another value needs its own branch here or it would be compared with the wrong
        // field.
        const int got = name == QLatin1String("TaskAction")    ? int(t.TaskAction)
                        : name == QLatin1String("DeleteKind")  ? int(t.DeleteKind)
                        : name == QLatin1String("MeasureKind") ? int(t.BandwidthMeasureKind)
                                                               : int(t.VersionsKeepType);
        QCOMPARE(got, expected);
    }

    // Saves a task to a temporary key, changes the same object and loads it back, as an edit that
    // is given up would. The load must overwrite the changed fields, including TaskAction, whose
    // saved value is simply the constructor's taBackup.
    void cancelledEditRestoresTheTask()
    {
        TaskTestStore db;
        const QString edit = QString::fromLatin1(RegTempKey) + QStringLiteral("\\EditTask");
        TTask t;
        t.DestLocal = QStringLiteral("/before");
        // DestLocal has no closing slash, but DestFolder adds one, so "/before" is returned as
        // "/before/".
        QCOMPARE(t.DestFolder(-1), QStringLiteral("/before/"));
        t.SaveToRegistry(db.Reg(), edit);
        t.TaskAction = taSynchronize;
        t.DestLocal = QStringLiteral("/after");
        t.Filters.clear();
        t.LoadFromRegistry(db.Reg(), edit);
        QCOMPARE(t.TaskAction, taBackup);
        QCOMPARE(t.DestFolder(-1), QStringLiteral("/before/"));
    }

    // With an empty ID, joining the tasks key and the ID leaves just the tasks key and a
    // backslash. Saving there would put one task's values and sections among the tasks, so the
    // save must return false and write nothing.
    void neverWritesIntoTheTasksKeyItself()
    {
        TaskTestStore db;
        TTask t;
        t.ID.clear();
        QVERIFY(!t.SaveToRegistry(db.Reg(), QString::fromLatin1(RegTasksKey) + QStringLiteral("\\")));
        // The same refusal is needed for another spelling, with no leading backslash and different
        // case, so a plain text comparison of the paths would not do.
        QVERIFY(!t.SaveToRegistry(db.Reg(), QStringLiteral("Software\\Zelvanto\\Brackenhold\\1.0\\TASKS")));
        // Values and subkeys are checked separately, because a refused save must leave neither
        // behind.
        QVERIFY(db.Store().valueNames(QString::fromLatin1(RegTasksKey)).isEmpty());
        QVERIFY(db.Store().subKeys(QString::fromLatin1(RegTasksKey)).isEmpty());
    }
};

// Provides a main function with a QCoreApplication, so no display is needed. The .moc file has to
// be included after the class, since a Q_OBJECT class defined in a .cpp file gets its meta-object
// code that way.
QTEST_GUILESS_MAIN(TestTaskRegistry)
#include "tst_taskregistry.moc"
