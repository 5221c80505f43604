// The settings maintenance wizard as a user drives it, offscreen, over a real store: its
// pages and buttons, a backup, changes, a restore that the running program takes in, and
// brackenholdctl's export afterwards equal to the backup; the refusals that change nothing.
#include "../MaintFixture.h"

#include "backup/shell/maint/SettingsBackup.h"
#include "backup/shell/maint/gui/MaintBackupPage.h"
#include "backup/shell/maint/gui/MaintDonePage.h"
#include "backup/shell/maint/gui/MaintRestorePage.h"
#include "backup/shell/maint/gui/MaintWelcomePage.h"
#include "backup/shell/maint/gui/SettingsMaintenanceWizard.h"
#include "tests/backup/shell/taskprop/ModalDriver.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>

// Clicks through the settings maintenance wizard over a real store and compares the store's export
// before and after. init() gives each test function and each data row a fresh populated fixture,
// and cleanup() drops it again. choose() picks an action on the welcome page, and drive() runs the
// steps inside the wizard's modal loop. Where the wizard asks or refuses, a ModalDriver answers
// the message box and records it for the checks that follow.
class TestMaintWizard : public QObject
{
    Q_OBJECT
    std::unique_ptr<MaintFixture> m_fx;

    // Runs the wizard modally; `steps` drives it and closes it.
    void drive(TSettingsMaintenanceWizard &wizard, const std::function<void()> &steps)
    {
        // The timer fires once exec() runs its event loop, and the captured references stay valid
        // because exec() blocks until then. A failed check inside the steps returns from that
        // lambda alone, so accept() still runs and the wizard closes.
        QTimer::singleShot(0, &wizard, [&] {
            steps();
            wizard.accept();
        });
        wizard.exec();
    }
    // Takes the radio button's object name. The click on it has to come first, since Next is
    // disabled until an action is chosen.
    static void choose(TSettingsMaintenanceWizard &w, const char *radio)
    {
        w.WelcomePage()->findChild<QRadioButton *>(QLatin1String(radio))->click();
        w.NextButton()->click();
    }

private slots:
    void init()
    {
        m_fx = std::make_unique<MaintFixture>();
        m_fx->Populate();
    }
    void cleanup() { m_fx.reset(); }

    void pagesAndButtons()
    {
        TSettingsMaintenanceWizard w(*m_fx->data, *m_fx->shell);
        QCOMPARE(w.windowTitle(), QStringLiteral("Brackenhold Settings Maintenance Wizard"));
        // QCOMPARE needs both sides to have the same type, hence the cast to QWidget.
        QCOMPARE(w.CurrentPage(), static_cast<QWidget *>(w.WelcomePage()));
        QVERIFY(!w.NextButton()->isEnabled()); // no action chosen yet
        QVERIFY(!w.BackButton()->isEnabled());
        choose(w, "ChoiceRestore");
        QCOMPARE(w.CurrentPage(), static_cast<QWidget *>(w.RestorePage()));
        QVERIFY(w.BackButton()->isEnabled());
        w.BackButton()->click();
        QCOMPARE(w.CurrentPage(), static_cast<QWidget *>(w.WelcomePage()));
        choose(w, "ChoiceBackup");
        QCOMPARE(w.CurrentPage(), static_cast<QWidget *>(w.BackupPage()));
        // The boxes are checked and disabled: they tell the user what a backup contains and can't
        // be used to leave parts out.
        for (QCheckBox *box : w.BackupPage()->findChildren<QCheckBox *>()) {
            QVERIFY(box->isChecked());
            QVERIFY(!box->isEnabled());
        }
    }

    void backupChangeRestoreGivesBackTheBackup()
    {
        const QString file = m_fx->Path(QStringLiteral("wizard backup.reg"));
        {
            // Backup and restore each get their own wizard, so Restored() is judged separately for
            // the two: false after the backup, true after the restore.
            TSettingsMaintenanceWizard w(*m_fx->data, *m_fx->shell);
            drive(w, [&] {
                choose(w, "ChoiceBackup");
                w.BackupPage()->SetFileName(file);
                w.NextButton()->click();
                QCOMPARE(w.CurrentPage(), static_cast<QWidget *>(w.DonePage()));
                QCOMPARE(w.DonePage()->Heading(), QStringLiteral("Backup succesfully finished!"));
                // isVisibleTo() asks whether the button is shown as far as the wizard is
                // concerned, whatever the state of the windows above it.
                QVERIFY(
                    w.DonePage()->findChild<QPushButton *>(QStringLiteral("OpenExplorer"))->isVisibleTo(&w));
                QVERIFY(!w.NextButton()->isEnabled());
            });
            QVERIFY(!w.Restored());
        }
        const QByteArray backup = MaintFixture::Read(file);
        QVERIFY(backup.startsWith("REGEDIT4\r\n"));

        // The pause goes from 17 to 3, the first task is renamed and a third one is added. The
        // checks after the restore expect two tasks, the old name and 17 again.
        m_fx->ChangeEverything();
        {
            TSettingsMaintenanceWizard w(*m_fx->data, *m_fx->shell);
            drive(w, [&] {
                choose(w, "ChoiceRestore");
                w.RestorePage()->SetFileName(file);
                w.NextButton()->click();
                QCOMPARE(w.DonePage()->Heading(), QStringLiteral("Restore succesfully finished!"));
            });
            QVERIFY(w.Restored());
        }
        QCOMPARE(m_fx->data->Count(), 2);
        QCOMPARE(m_fx->data->Task(0)->Name, QStringLiteral("Documents \"daily\""));
        QCOMPARE(int(Settings().SchedulePauseMin), 17);
        // What the command-line tool exports now is the backup, byte for byte.
        const QString again = m_fx->Path(QStringLiteral("after restore.reg"));
        QByteArray out;
        // The tool is a separate process that reads the store file, so equal bytes show that the
        // restore reached the store and not just this program's memory.
        QCOMPARE(m_fx->Ctl({QStringLiteral("export"), again}, &out), 0);
        QCOMPARE(MaintFixture::Read(again), backup);
    }

    // A backup onto an existing file asks first. After No the wizard stays on the backup page and
    // the file keeps its content.
    void overwriteAnsweredNoWritesNothing()
    {
        const QString file = m_fx->Path(QStringLiteral("existing.reg"));
        MaintFixture::Write(file, "keep me");
        TSettingsMaintenanceWizard w(*m_fx->data, *m_fx->shell);
        // The driver has to exist before the steps run, because the question box opens inside the
        // click on Next and blocks it until answered.
        ModalDriver driver([](QWidget *top) {
            if (auto *box = qobject_cast<QMessageBox *>(top))
                ModalDriver::Click(box, QMessageBox::No);
        });
        drive(w, [&] {
            choose(w, "ChoiceBackup");
            w.BackupPage()->SetFileName(file);
            w.NextButton()->click();
            QCOMPARE(w.CurrentPage(), static_cast<QWidget *>(w.BackupPage()));
        });
        QCOMPARE(driver.Boxes.size(), 1);
        QCOMPARE(driver.Boxes[0].caption, QStringLiteral("Confirmation"));
        QCOMPARE(driver.Boxes[0].text,
                 QStringLiteral("File \"%1\" already exists. Do you want to overwrite it?").arg(file));
        QCOMPARE(MaintFixture::Read(file), QByteArray("keep me"));
    }

    // Each refusal shows one error box, keeps the restore page and changes nothing.
    void restoreRefusals_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty name") << "empty" << QStringLiteral("File \"\" not found!");
        QTest::newRow("missing file") << "missing" << QStringLiteral("not found!");
        // The broken value is on the fourth line of its script, after the header, a blank line and
        // the key. "zz" is not a hex byte.
        QTest::newRow("malformed script") << "malformed" << QStringLiteral("line 4");
        QTest::newRow("a task runs") << "running" << QStringLiteral("while a task is running");
    }

    // The message column holds a fragment of the expected text, since some messages also contain a
    // path that differs between runs.
    void restoreRefusals()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QString file = m_fx->Path(QStringLiteral("backup.reg"));
        // The script is valid at first. The row with a running task uses it unchanged, so the run
        // is the one reason left for a refusal.
        QVERIFY(TSettingsBackup::Write(file, nullptr));
        TTask *running = nullptr;
        if (kind == QLatin1String("empty"))
            file.clear();
        else if (kind == QLatin1String("missing"))
            file = m_fx->Path(QStringLiteral("nothing here.reg"));
        else if (kind == QLatin1String("malformed"))
            MaintFixture::Write(
                file, "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Zelvanto\\Brackenhold\\1.0]\r\n"
                      "\"Broken\"=hex:1,zz\r\n");
        else
            running = m_fx->StartLongTask();
        // Moves the store away from the backup. Without this a restore that wrongly went through
        // could leave the export as it was and go unnoticed.
        m_fx->ChangeEverything();
        const QByteArray before = MaintFixture::Export();

        TSettingsMaintenanceWizard w(*m_fx->data, *m_fx->shell);
        ModalDriver driver([](QWidget *top) {
            if (auto *box = qobject_cast<QMessageBox *>(top))
                ModalDriver::Click(box, QMessageBox::Ok);
        });
        drive(w, [&] {
            choose(w, "ChoiceRestore");
            w.RestorePage()->SetFileName(file);
            w.NextButton()->click();
            QCOMPARE(w.CurrentPage(), static_cast<QWidget *>(w.RestorePage()));
        });
        QVERIFY(!w.Restored());
        QCOMPARE(driver.Boxes.size(), 1);
        QCOMPARE(driver.Boxes[0].caption, QStringLiteral("Error"));
        QVERIFY2(driver.Boxes[0].text.contains(message), qPrintable(driver.Boxes[0].text));
        // For the running row this compares while the task is still going, so the run itself must
        // not have changed the export either.
        QCOMPARE(MaintFixture::Export(), before);
        // The run has to end before cleanup() destroys the collection that holds its task.
        if (running)
            QVERIFY(m_fx->StopAndWait(running));
    }
};

// The wizard consists of widgets, so this main creates a full QApplication.
QTEST_MAIN(TestMaintWizard)
#include "tst_maintwizard.moc"
