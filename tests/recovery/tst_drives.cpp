// Drives and scan states through the real engine on images built here, the same-drive rule,
// and the device watcher's one-shot delay.
#include "recovery/DeviceWatcher.h"
#include "recovery/FileFormats.h"
#include "recovery/RecoveryMain.h"
#include "recovery/RecoverySettings.h"
#include "recovery/SameDrive.h"
#include "recovery/UndelLib.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

// Runs TRecoveryMain without a window on two images made once in initTestCase: an empty FAT volume
// labelled CARD, and computed noise that holds no file system. The scan tests build their own
// TRecoveryMain, load the drive list, choose a drive by its path and start the scans, which are
// over when the call returns, so states, log lines and signal counts are checked directly.
// NoQuestions declines whatever would recover or save something and agrees to stops, so no test
// waits for a user. The same-drive rule and the device watcher are tested apart from the engine.
class NoQuestions : public TRecoveryQuestions
{
public:
    bool AskRecoverTarget(QString &, bool &, bool) override { return false; }
    TProbableSizeAnswer AskProbableSize(TBaseElement &, const TFormat &) override { return {}; }
    TExistsChoice AskFileExists(const QString &) override { return TExistsChoice::Cancel; }
    bool AskSaveAs(const QString &, const QString &, QString &) override { return false; }
    bool ConfirmStopScan() override { return true; }
    bool ConfirmStopRecovery() override { return true; }
    bool ConfirmRemoveFormat(const QString &) override { return false; }
    void ShowError(const QString &) override {}
};

} // namespace

class TestDrives : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_fat, m_garbage;
    // Shared by the tests, and TRecoveryMain writes to it: a stopped scan switches
    // RecoveryAutoPilot off here. A test that depends on a setting therefore sets it first.
    TRecoverySettings m_settings;
    TDataStorage m_formats;
    NoQuestions m_q;

    // Returns null when no drive has the path, so callers check the result or the current drive
    // before going on.
    TRecoveryDrivePtr driveOf(TRecoveryMain &main, const QString &path)
    {
        for (const auto &d : main.Drives()) {
            if (d->Path() == path)
                return d;
        }
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        const QString mkfs = QStandardPaths::findExecutable("mkfs.vfat").isEmpty()
                                 ? QStringLiteral("/sbin/mkfs.vfat")
                                 : QStringLiteral("mkfs.vfat");
        // The bare name is looked up through PATH, the /sbin fallback by its existence; that
        // folder is often absent from an ordinary user's PATH. Only when both fail are the tests
        // skipped.
        if (!QFile::exists(mkfs) && QStandardPaths::findExecutable(mkfs).isEmpty())
            QSKIP("dosfstools is needed (scripts/setup installs it)");
        m_fat = m_dir.filePath("card.img");
        m_garbage = m_dir.filePath("garbage.img");
        QFile f(m_fat);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(2 * 1024 * 1024));
        f.close();
        QCOMPARE(QProcess::execute(mkfs, {"-n", "CARD", m_fat}), 0);
        QFile g(m_garbage);
        QVERIFY(g.open(QIODevice::WriteOnly));
        QByteArray noise(256 * 1024, '\0');
        // Computed and not random, so each run scans the same bytes. The largest product, 262143 *
        // 7919, is about 2.08 billion and just fits an int; a larger image would overflow it.
        for (int i = 0; i < noise.size(); ++i)
            noise[i] = char((i * 7919) ^ (i >> 3));
        g.write(noise);
        g.close();

        undellib::Initialize();
        DriveListDevices(0);
        // The images are registered with the engine once and not per test. Each later
        // LoadDrivesList finds them, so they are added after the list has been cleared.
        DriveClearImages();
        QVERIFY(DriveAddImage(m_fat.toStdWString().c_str()));
        QVERIFY(DriveAddImage(m_garbage.toStdWString().c_str()));
        m_formats.AddBuiltIns(true);
    }

    void driveList()
    {
        TRecoveryMain main(m_settings, m_formats, m_q);
        QSignalSpy examined(&main, &TRecoveryMain::DriveExamined);
        main.LoadDrivesList();
        // At least one and not exactly two, since drives of the machine itself may be listed as
        // well.
        QVERIFY(examined.count() >= 1);
        const auto card = driveOf(main, m_fat);
        QVERIFY(card);
        QVERIFY(card->IsImage());
        // A FAT label fills 11 characters padded with spaces, hence the trimming.
        QCOMPARE(card->Label().trimmed(), QString("CARD"));
        QCOMPARE(card->Caption(), m_fat + " (CARD)");
        QVERIFY(card->FileSystem().startsWith("FAT"));
        QVERIFY(card->Ready());
        QVERIFY(!TRecoveryMain::TargetOnDrive(m_dir.path(), *card)); // an image never holds the target
        // Drives of an earlier list stay valid.
        main.LoadDrivesList();
        // Loading again makes new drive objects and leaves the old ones alone. Code that keeps a
        // drive over a reload must find it again by path, as pointers will not match.
        QVERIFY(driveOf(main, m_fat) != card);
        QCOMPARE(card->Path(), m_fat);
    }

    void scanStates_data()
    {
        QTest::addColumn<bool>("garbage");
        QTest::addColumn<bool>("initFailed");
        QTest::addColumn<int>("autoPilotSteps");
        // The steps are counted over both scans, one for each that ends normally. A file-system
        // scan that cannot start gives none, which leaves 1 for the noise image.
        QTest::newRow("empty FAT volume") << false << false << 2;
        QTest::newRow("no file system") << true << true << 1; // the cluster scan still runs and steps on
    }

    void scanStates()
    {
        QFETCH(bool, garbage);
        // Needed for the counts below, and set anew for each row because a stop in another test
        // turns it off.
        m_settings.RecoveryAutoPilot = true;
        TRecoveryMain main(m_settings, m_formats, m_q);
        QStringList log;
        connect(&main, &TRecoveryMain::LogLine, this, [&log](int, const QString &t) { log.append(t); });
        QSignalSpy next(&main, &TRecoveryMain::AutoPilotNext);
        main.LoadDrivesList();
        main.SelectDrive(driveOf(main, garbage ? m_garbage : m_fat));
        QVERIFY(main.CurrentDrive());
        main.StartScanFileSystem();
        // A reference into main, so it shows the state after the scan without being read again.
        const TScanState &fs = main.State[scanFileSystem];
        QVERIFY(fs.Done && !fs.Running);
        QTEST(fs.InitFailed, "initFailed");
        QCOMPARE(main.FileSystemList.Count(), 0);
        QVERIFY(log.contains("Search finished"));
        if (fs.InitFailed)
            QVERIFY(!log.filter("ERROR: ").isEmpty());
        main.StartScanDriveSectors();
        QVERIFY(main.State[scanClusters].Done);
        QVERIFY(log.contains("Cluster search finished"));
        QTEST(int(next.count()), "autoPilotSteps");
        // Choosing another drive resets both scans.
        main.SelectDrive(driveOf(main, garbage ? m_fat : m_garbage));
        QVERIFY(!main.State[scanFileSystem].Done && !main.State[scanClusters].Done);
    }

    void stopDuringTheWalk()
    {
        m_settings.RecoveryAutoPilot = true;
        m_settings.ConfirmationsScanAbort = false;
        TRecoveryMain main(m_settings, m_formats, m_q);
        QStringList log;
        connect(&main, &TRecoveryMain::LogLine, this, [&log](int, const QString &t) { log.append(t); });
        QSignalSpy next(&main, &TRecoveryMain::AutoPilotNext);
        main.LoadDrivesList();
        main.SelectDrive(driveOf(main, m_fat));
        // The Stop button pressed while the walk runs.
        connect(&main, &TRecoveryMain::ScanStateChanged, this, [&main](int scan) {
            // Runs inside StartScanFileSystem. The check for Cancelled keeps a state change caused
            // by the stop itself from calling StopScan once more.
            if (main.State[scan].Running && !main.State[scan].Cancelled)
                main.StopScan(scan);
        });
        main.StartScanFileSystem();
        QVERIFY(main.State[scanFileSystem].Cancelled);
        // A cancelled scan is both Cancelled and Done; what sets it apart is that the auto-pilot
        // is off and AutoPilotNext is not sent.
        QVERIFY(main.State[scanFileSystem].Done);
        QVERIFY(!m_settings.RecoveryAutoPilot);
        QVERIFY(log.contains("Search cancelled"));
        QCOMPARE(next.count(), 0);
    }

    void sameDrive_data()
    {
        QTest::addColumn<QString>("device");
        QTest::newRow("character device") << "/dev/null";
        QTest::newRow("missing device") << "/dev/does-not-exist";
        // "@" is replaced by the path of the FAT image in the test: a plain file is not a device,
        // even when it lies in the very folder asked about.
        QTest::newRow("regular file") << "@";
        QTest::newRow("empty") << "";
    }

    void sameDrive()
    {
        QFETCH(QString, device);
        if (device == "@")
            device = m_fat;
        QVERIFY(!FolderOnDevice(m_dir.path(), device));
    }

    void sameDriveOnItsOwnDevice()
    {
        // The block device that holds the temporary folder, when the machine has one.
        struct stat st;
        QVERIFY(stat(QFile::encodeName(m_dir.path()).constData(), &st) == 0);
        // The device number of the folder is turned into the kernel's link, for example
        // /dev/block/8:1 for major 8 and minor 1. On a memory file system there is no such link
        // and the test is skipped.
        const QString link = QStringLiteral("/dev/block/%1:%2").arg(major(st.st_dev)).arg(minor(st.st_dev));
        if (!QFile::exists(link))
            QSKIP("the temporary folder is not on a block device here");
        // The folder does not exist yet, as with a target typed by the user; the answer must still
        // be that of the device that would hold it.
        QVERIFY(FolderOnDevice(m_dir.filePath("not/yet/made"), link));
    }

    void deviceWatcherCoalesces()
    {
        TDeviceWatcher watcher(nullptr, 30);
        QVERIFY(watcher.IsWatching());
        QSignalSpy spy(&watcher, &TDeviceWatcher::DevicesChanged);
        watcher.Changed();
        watcher.Changed();
        watcher.Changed();
        QVERIFY(spy.wait(1000));
        // The first signal has already come. Waiting for 80, more than two delays of 30, gives a
        // wrongly sent second one time to show up in the count.
        QTest::qWait(80);
        QCOMPARE(spy.count(), 1);
    }
};

// No window is used, so a core application is enough; its event loop is still needed for the
// watcher's delay.
QTEST_GUILESS_MAIN(TestDrives)
#include "tst_drives.moc"
