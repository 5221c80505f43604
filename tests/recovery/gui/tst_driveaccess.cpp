// Reading a device the user has no right to open: the drives page asks UDisks2 for a read-only
// descriptor, hands it to the engine and scans through it; when UDisks2 is absent or refuses, the
// user is told why. UDisks2 is played by a stand-in on a private message bus (this machine has
// no system bus); the "device" it opens is a FAT card image that the engine never sees by name.
#include "CardImage.h"
#include "WizardDriver.h"

#include "recovery/RecoveryMain.h"
#include "recovery/RecoverySession.h"
#include "recovery/UDisksOpener.h"
#include "recovery/gui/DrivesPage.h"
#include "recovery/gui/MainForm.h"
#include "recovery/gui/ResultsModel.h"
#include "recovery/gui/ResultsPage.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <memory>
#include <unistd.h>

class TestDriveAccess : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    TCardImage m_card;
    QProcess m_bus, m_standin;
    const QString m_device = QStringLiteral("/dev/standin-card");
    const QString m_refused = QStringLiteral("/dev/standin-locked");

    bool startStandin()
    {
        m_standin.start(QCoreApplication::applicationDirPath() + QStringLiteral("/udisks_standin"),
                        {qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS"), m_device, m_card.Path, m_refused});
        return m_standin.waitForReadyRead(60000) && m_standin.readLine().trimmed() == "ready";
    }

private slots:
    void initTestCase()
    {
        if (!TCardImage::ToolsPresent())
            QSKIP("dosfstools and mtools are needed (scripts/setup installs them)");
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            QSKIP("dbus-daemon is needed for the private message bus");
        QVERIFY(m_card.Build(m_dir));
        // The private bus stands for the system bus; nothing owns the UDisks2 name yet.
        m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                    QStringLiteral("--print-address=1")});
        QVERIFY(m_bus.waitForReadyRead(30000));
        const QByteArray address = m_bus.readLine().trimmed();
        QVERIFY(!address.isEmpty());
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", address);
    }

    void absentServiceIsNamed()
    {
        QString why;
        QCOMPARE(TUDisksOpener::OpenForBackup(m_device, &why, 30000), -1);
        QCOMPARE(why, QStringLiteral("The disk service UDisks2 is not running on this system."));
    }

    // As an ordinary user (the test drops from root to "nobody"), a device that cannot be read
    // is listed as such; Next offers UDisks2, and when it is absent the user learns why and
    // which right is missing. Needs a block device that "nobody" cannot read.
    void unreadableDeviceOffersTheService()
    {
        if (::geteuid() != 0)
            QSKIP("needs root, to act as another user");
        TRecoverySession session(m_dir.filePath(QStringLiteral("reg-offer.db")));
        session.Start(true);
        DriveListDevices(1);
        DriveClearImages();
        QVERIFY(::setresgid(65534, 65534, 0) == 0 && ::setresuid(65534, 65534, 0) == 0);
        auto form = std::make_unique<TMainForm>(session);
        form->show();
        form->Main().LoadDrivesList();
        QTest::mouseClick(form->NextButton(), Qt::LeftButton);
        QTreeWidget *list = form->Drives()->List();
        QTreeWidgetItem *locked = nullptr;
        for (int i = 0; i < list->topLevelItemCount() && !locked; ++i)
            if (list->topLevelItem(i)->text(4) == QStringLiteral("No access"))
                locked = list->topLevelItem(i);
        if (locked) {
            locked->setSelected(true);
            // The offer first, then the warning: one watch answers both, by their texts.
            QString offered, told;
            QTimer watch;
            watch.setInterval(20);
            connect(&watch, &QTimer::timeout, [&] {
                for (QWidget *w : QApplication::topLevelWidgets()) {
                    auto *box = qobject_cast<QMessageBox *>(w);
                    if (!box || !box->isVisible())
                        continue;
                    if (offered.isEmpty()) {
                        offered = box->text();
                        Shot(box, QStringLiteral("dialog-udisks-offer"));
                        for (QAbstractButton *b : box->buttons())
                            if (b->text() == QStringLiteral("&Open with UDisks2"))
                                b->click();
                    } else if (told.isEmpty() && box->text() != offered) {
                        told = box->text();
                        Shot(box, QStringLiteral("dialog-udisks-absent"));
                        box->accept();
                    }
                    return;
                }
            });
            watch.start();
            QTest::mouseClick(form->NextButton(), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(!told.isEmpty(), 60000);
            watch.stop();
            const QString device = locked->text(0).section(QLatin1Char(' '), 0, 0);
            QVERIFY2(offered.startsWith(QStringLiteral("You need read access to %1").arg(device)),
                     qPrintable(offered));
            QVERIFY2(told.startsWith(QStringLiteral("You need read access to %1").arg(device)),
                     qPrintable(told));
            QVERIFY2(told.endsWith(QStringLiteral("The disk service UDisks2 is not running on this system.")),
                     qPrintable(told));
            QCOMPARE(form->PageIndex(), int(TMainForm::DriveSelectTabSheet));
        }
        form.reset();
        QVERIFY(::setresuid(0, 0, 0) == 0 && ::setresgid(0, 0, 0) == 0);
        DriveListDevices(0);
        if (!locked)
            QSKIP("no block device here that an ordinary user cannot read");
    }

    void opensThroughTheServiceAndScans()
    {
        QVERIFY(startStandin());
        TRecoverySession session(m_dir.filePath(QStringLiteral("reg.db")));
        session.Start(true);
        session.Settings.RecoveryTargetFolder = m_dir.filePath(QStringLiteral("out/"));
        for (auto &f : session.Formats.Formats)
            f->Search = !f->Deleted;
        DriveListDevices(0);
        DriveClearImages();
        auto form = std::make_unique<TMainForm>(session);
        form->show();
        QTest::mouseClick(form->NextButton(), Qt::LeftButton);
        QCOMPARE(form->PageIndex(), int(TMainForm::DriveSelectTabSheet));
        QString why;
        QVERIFY2(form->Drives()->OpenThroughUDisks(m_device, &why), qPrintable(why));
        const TRecoveryDrivePtr drive = form->Main().CurrentDrive();
        QVERIFY(drive && drive->Ready());
        QCOMPARE(drive->Path(), m_device);
        QCOMPARE(form->Drives()->List()->selectedItems().size(), 1);
        Shot(form.get(), QStringLiteral("page1-udisks"));

        // On through the wizard as a user goes: the scan reads the card through the descriptor.
        for (int page : {TMainForm::TypesTabSheet, TMainForm::ModeTabSheet, TMainForm::AutopilotTabSheet,
                         TMainForm::ScanFileSystemTabSheet}) {
            QTest::mouseClick(form->NextButton(), Qt::LeftButton);
            QCOMPARE(form->PageIndex(), page);
        }
        QTRY_VERIFY_WITH_TIMEOUT(form->Main().State[scanFileSystem].Done, 120000);
        QTest::mouseClick(form->NextButton(), Qt::LeftButton);
        QCOMPARE(form->PageIndex(), int(TMainForm::PreviewFileSystemTabSheet));
        QCOMPARE(form->Results(scanFileSystem)->Model()->rowCount(), m_card.Deleted.size());
    }

    void refusalIsNamed()
    {
        QString why;
        QCOMPARE(TUDisksOpener::OpenForBackup(m_refused, &why, 30000), -1);
        QCOMPARE(
            why,
            QStringLiteral("UDisks2 did not open %1: Not authorized to perform operation").arg(m_refused));
        QCOMPARE(TUDisksOpener::OpenForBackup(QStringLiteral("/dev/unknown"), &why, 30000), -1);
        QCOMPARE(why, QStringLiteral("UDisks2 does not know the device /dev/unknown."));
    }

    void cleanupTestCase()
    {
        for (QProcess *p : {&m_standin, &m_bus}) {
            p->terminate();
            p->waitForFinished(10000);
        }
    }
};

QTEST_MAIN(TestDriveAccess)
#include "tst_driveaccess.moc"
