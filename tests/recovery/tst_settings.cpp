// The recovery program's settings: defaults, wrong types, save and reload, window placement.
#include "recovery/RecoveryRegistry.h"
#include "recovery/RecoverySession.h"
#include "recovery/RecoverySettings.h"

#include "platform/RegistryStore.h"

#include <QTemporaryDir>
#include <QTest>

using platform::RegistryStore;
using namespace recovery;

// Checks how settings and window placement pass through a RegistryStore in a temporary folder.
// Most tests put values in the store, load them into a fresh object and compare; the session test
// goes through a whole start and finish instead. init() supplies an empty store before every test
// and data row, so a value found there was written by that test or by the code it calls.
class TestSettings : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Held by pointer so that init() can swap in a store on a new file.
    std::unique_ptr<RegistryStore> m_store;
    RegistryStore &store() { return *m_store; }

private slots:
    // Must run before any store or session is created: whatever looks up the home or configuration
    // folder then lands in the temporary folder and not in the user's own.
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", m_dir.filePath("config").toUtf8());
        qputenv("HOME", m_dir.path().toUtf8());
    }

    void init()
    {
        // The counter gives every test and row its own file, s1.db, s2.db and so on, so nothing is
        // read back from an earlier one.
        static int n = 0;
        m_store = std::make_unique<RegistryStore>(m_dir.filePath(QStringLiteral("s%1.db").arg(++n)));
    }

    void defaultsOnEmptyStore()
    {
        TRecoverySettings s;
        s.Load(store());
        QCOMPARE(s.GlobalFirstStart, true);
        QCOMPARE(s.GlobalSplashDelay, 1);
        QCOMPARE(s.ConfirmationsFileOverwrite, true);
        QCOMPARE(s.RecoveryRetryCount, 10);
        QCOMPARE(s.RecoverySectorsToRead, 2000);
        QCOMPARE(s.RecoveryThreadsCount, 1);
        QCOMPARE(s.RecoveryFilesName, QString("*.*"));
        QCOMPARE(s.RecoveryFilesCreatedDateFrom, 0.0);
        QCOMPARE(s.RecoverySearchExisting, false);
        QCOMPARE(s.GlobalFileSystemSortOrderAZ, false);
        // Only the end and the leading slash are checked, because the part in between depends on
        // the machine.
        QVERIFY(s.RecoveryTargetFolder.endsWith("/Recovered Files/"));
        QVERIFY(s.RecoveryTargetFolder.startsWith('/'));
        // Reading creates the keys.
        QVERIFY(store().keyExists(KeyOf("Global")));
        QVERIFY(store().keyExists(KeyOf("Recovery")));
    }

    // Each row stores one value whose type or length does not fit. Such a value is ignored, not
    // converted: the text "25" does not become a retry count of 25.
    void wrongTypes_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("name");
        QTest::addColumn<uint>("type");
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("integer as text") << "Recovery"
                                         << "RecoveryRetryCount" << uint(platform::RegSz) << QByteArray("25");
        // The length is passed explicitly because the data consists of zero bytes; without it
        // QByteArray would stop at the first one and be empty.
        QTest::newRow("boolean as binary")
            << "Global"
            << "ConfirmationsScanAbort" << uint(platform::RegBinary) << QByteArray("\0\0\0\0", 4);
        QTest::newRow("short dword") << "Recovery"
                                     << "RecoverySectorsToRead" << uint(platform::RegDword)
                                     << QByteArray("\1", 1);
        QTest::newRow("string as number")
            << "Recovery"
            << "RecoveryFilesName" << uint(platform::RegDword) << QByteArray("\1\0\0\0", 4);
        // A date is a double stored as binary data, and 4 bytes are too few for one, so it reads
        // as 0.0.
        QTest::newRow("date of 4 bytes")
            << "Recovery"
            << "RecoveryFilesCreatedDateTo" << uint(platform::RegBinary) << QByteArray("\1\0\0\0", 4);
    }

    void wrongTypes()
    {
        QFETCH(QString, key);
        QFETCH(QString, name);
        QFETCH(uint, type);
        QFETCH(QByteArray, data);
        QVERIFY(store().setValue(KeyOf(key), name, type, data));
        TRecoverySettings s;
        s.Load(store());
        // Never loaded, so it holds the plain defaults. Comparing every field in every row also
        // shows that one bad value does not disturb the others.
        const TRecoverySettings d;
        QCOMPARE(s.RecoveryRetryCount, d.RecoveryRetryCount);
        QCOMPARE(s.ConfirmationsScanAbort, d.ConfirmationsScanAbort);
        QCOMPARE(s.RecoverySectorsToRead, d.RecoverySectorsToRead);
        QCOMPARE(s.RecoveryFilesName, d.RecoveryFilesName);
        QCOMPARE(s.RecoveryFilesCreatedDateTo, 0.0);
    }

    void saveWritesEveryValueAndReloads()
    {
        TRecoverySettings s;
        s.Load(store());
        s.GlobalFirstStart = false;
        s.GlobalLanguage = "Dutch.lng";
        // The quarter day checks that the time of day survives, not just the date.
        s.RecoveryFilesCreatedDateFrom = 45000.25;
        s.RecoveryFilesSizeSign = 2;
        s.RecoveryTargetFolder = "/srv/out/";
        s.GlobalDriveSectorsSortOrderAZ = true;
        QVERIFY(s.Save(store()));
        // Save writes all values, changed or not: 9 under Global and 24 under Recovery. A setting
        // added to either group changes these counts, here and in the session test.
        QCOMPARE(store().valueNames(KeyOf("Global")).size(), 9);
        QCOMPARE(store().valueNames(KeyOf("Recovery")).size(), 24);
        QCOMPARE(store().value(KeyOf("Recovery"), "RecoveryFilesCreatedDateFrom")->type,
                 uint32_t(platform::RegBinary));
        QCOMPARE(store().value(KeyOf("Global"), "GlobalFirstStart")->type, uint32_t(platform::RegDword));
        // A new object, so the values compared below can only have come from the store.
        TRecoverySettings back;
        back.Load(store());
        QCOMPARE(back.GlobalFirstStart, false);
        QCOMPARE(back.GlobalLanguage, QString("Dutch.lng"));
        QCOMPARE(back.RecoveryFilesCreatedDateFrom, 45000.25);
        QCOMPARE(back.RecoveryFilesSizeSign, 2);
        QCOMPARE(back.RecoveryTargetFolder, QString("/srv/out/"));
        QCOMPARE(back.GlobalDriveSectorsSortOrderAZ, true);
    }

    void firstStartSession()
    {
        const QString path = m_dir.filePath("session.db");
        {
            TRecoverySession session(path);
            QVERIFY(session.Start(false));
            QVERIFY(session.Settings.GlobalFirstStart);
            QCOMPARE(session.Formats.Formats.size(), size_t(100));
            session.Settings.GlobalFirstStart = false;
            session.Settings.RecoveryAutoPilot = true; // reaches the store only at Finish
            // Reads the store directly, past the session's own settings, and still finds false.
            QVERIFY(!ReadBool(session.Store, KeyOf("Recovery"), "RecoveryAutoPilot", false));
            QVERIFY(session.Finish());
            QCOMPARE(session.Store.valueNames(KeyOf("Global")).size(), 9);
            QCOMPARE(session.Store.valueNames(KeyOf("Recovery")).size(), 24);
            QVERIFY(session.Store.subKeys(KeyOf("FileFormats")).isEmpty()); // nothing edited
        }
        // The second session shows that Finish() wrote to the file: the first-start flag is now
        // off and auto-pilot is on.
        TRecoverySession again(path);
        QVERIFY(again.Start(false));
        QVERIFY(!again.Settings.GlobalFirstStart);
        QVERIFY(again.Settings.RecoveryAutoPilot);
    }

    void targetFolderGetsSeparator()
    {
        // Written straight to the store because Load() is what adds the missing slash; file names
        // are later appended to this folder directly.
        WriteString(store(), KeyOf("Recovery"), "RecoveryTargetFolder", "/srv/out");
        TRecoverySettings s;
        s.Load(store());
        QCOMPARE(s.RecoveryTargetFolder, QString("/srv/out/"));
    }

    // Unlike loading the settings, reading the window values does not create their key, so a
    // program that has never saved a window leaves no trace of one.
    void windowWithoutKeyChangesNothing()
    {
        const TWindowSettings w = TWindowSettings::Read(store());
        QVERIFY(!w.Placement);
        QVERIFY(w.Columns.isEmpty());
        QVERIFY(!store().keyExists(KeyOf("Window")));
    }

    void windowRoundTripAndGap()
    {
        TWindowSettings w;
        w.Placement = TWindowPlacement{2, 1, -1, -1, -8, -8, 10, 20, 610, 450};
        // Takes the names from the class itself so that the list stays complete when a column is
        // added.
        for (const QString &name : TWindowSettings::ColumnNames())
            w.Columns.append({name, 100});
        QVERIFY(w.Write(store()));
        QCOMPARE(ReadInteger(store(), KeyOf("Window"), "WindowNormalPositionHeight", 0), 610); // right edge
        QCOMPARE(ReadInteger(store(), KeyOf("Window"), "WindowNormalPositionWidth", 0), 450);  // bottom edge
        TWindowSettings back = TWindowSettings::Read(store());
        QVERIFY(back.Placement == w.Placement);
        QCOMPARE(back.Columns.size(), TWindowSettings::ColumnNames().size());
        // The first value that cannot be read ends the restore.
        store().deleteValue(KeyOf("Window"), "FileSystemListColumnName");
        back = TWindowSettings::Read(store());
        // Five columns come before the deleted one in reading order and are kept; it and anything
        // after it are lost.
        QCOMPARE(back.Columns.size(), 5);
        store().deleteValue(KeyOf("Window"), "WindowMaxPositionY");
        back = TWindowSettings::Read(store());
        QVERIFY(!back.Placement);
        // The placement is read ahead of the columns, so a gap there discards the whole placement
        // and leaves no columns either, though their values are still in the store.
        QVERIFY(back.Columns.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
