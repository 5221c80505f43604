// Saves a picture of every page of the settings maintenance wizard and of the settings
// dialogs of the main window: maint_shots FOLDER (run under Xvfb or offscreen).
#include "../MaintFixture.h"

#include "backup/shell/gui/ColumnSettingsDialog.h"
#include "backup/shell/gui/LogDisplayDialog.h"
#include "backup/shell/maint/gui/MaintBackupPage.h"
#include "backup/shell/maint/gui/MaintDonePage.h"
#include "backup/shell/maint/gui/MaintRestorePage.h"
#include "backup/shell/maint/gui/MaintWelcomePage.h"
#include "backup/shell/maint/gui/MaintWorkingPage.h"
#include "backup/shell/maint/gui/SettingsMaintenanceWizard.h"
#include "backup/shell/tools/gui/ArchiversDialog.h"
#include "backup/shell/tools/gui/CompressorListEditor.h"
#include "backup/shell/tools/gui/DefinitionEditDialog.h"
#include "backup/shell/tools/gui/EncryptorListEditor.h"

#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeWidget>

namespace {

// Puts the wizard and the settings dialogs into one state after another over a populated store and
// saves a PNG of each. Save() shows the widget and lets events run for 200 ms, so that it is laid
// out and painted before the grab. The wizard is not run modally; main() clicks its buttons
// directly. The order matters: the backup written for the fourth picture is the file restored for
// the sixth. The definition editors are modal, so their pictures are taken by timers set before
// the dialog opens.
void Save(QWidget *w, const QString &folder, const QString &name)
{
    w->show();
    QTest::qWait(200);
    w->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Switches the page stack directly, without the wizard's buttons, so no backup or restore is
// started by it.
void ShowPage(TSettingsMaintenanceWizard &w, QWidget *page)
{
    w.findChild<QStackedWidget *>()->setCurrentWidget(page);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Brackenhold"));
    // The folder is relative to the current directory if it is given that way, or not given at
    // all.
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("maint-shots");
    QDir().mkpath(folder);
    // Declared before the wizard, which is given references to its collection and shell, and so
    // destroyed after it.
    MaintFixture fx;
    fx.Populate();

    TSettingsMaintenanceWizard wizard(*fx.data, *fx.shell);
    Save(&wizard, folder, QStringLiteral("wizard1-welcome"));
    wizard.WelcomePage()->findChild<QRadioButton *>(QStringLiteral("ChoiceBackup"))->click();
    wizard.NextButton()->click();
    Save(&wizard, folder, QStringLiteral("wizard2-backup-options"));
    // The working page is put up by hand with its heading; no backup runs behind this picture.
    wizard.WorkingPage()->SetHeading(QStringLiteral("Saving settings to backup..."));
    ShowPage(wizard, wizard.WorkingPage());
    Save(&wizard, folder, QStringLiteral("wizard3-working"));
    wizard.BackupPage()->SetFileName(fx.Path(QStringLiteral("Brackenhold Settings Backup.reg")));
    // Next has to be clicked from the backup page, which the picture before had replaced. This
    // click does write the file.
    ShowPage(wizard, wizard.BackupPage());
    wizard.NextButton()->click();
    Save(&wizard, folder, QStringLiteral("wizard4-backup-done"));
    wizard.BackButton()->click();
    wizard.WelcomePage()->findChild<QRadioButton *>(QStringLiteral("ChoiceRestore"))->click();
    wizard.NextButton()->click();
    wizard.RestorePage()->SetFileName(fx.Path(QStringLiteral("Brackenhold Settings Backup.reg")));
    Save(&wizard, folder, QStringLiteral("wizard5-restore-options"));
    wizard.NextButton()->click();
    Save(&wizard, folder, QStringLiteral("wizard6-restore-done"));
    // No restore fails here: the page is filled with a sample message to show how a long error
    // text is laid out.
    wizard.DonePage()->Show(
        QStringLiteral("Restore failed!"),
        QStringLiteral("/home/user/old.reg could not be restored: line 12: the settings store is "
                       "read-only"),
        QString());
    Save(&wizard, folder, QStringLiteral("wizard7-restore-failed"));
    wizard.hide();

    TArchiversDialog archivers;
    Save(&archivers, folder, QStringLiteral("archivers1-list"));
    archivers.Tabs()->setCurrentIndex(1);
    Save(&archivers, folder, QStringLiteral("archivers2-encryptors"));
    archivers.Tabs()->setCurrentIndex(0);

    // The edit dialog of the first archiver after a test run.
    QTimer::singleShot(300, &app, [&] {
        // EditRow() below blocks in the dialog's own event loop, and that loop fires this timer.
        // If no such dialog is open by then, the pictures are left out.
        auto *d = qobject_cast<TDefinitionEditDialog *>(QApplication::activeModalWidget());
        if (!d)
            return;
        QTest::qWait(200);
        d->grab().save(folder + QStringLiteral("/archivers3-edit.png"));
        d->TestButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!d->TestRunning(), 60000);
        QTest::qWait(200);
        d->grab().save(folder + QStringLiteral("/archivers4-tested.png"));
        // Closing the dialog lets EditRow() return; without it main() would stay blocked there.
        d->reject();
    });
    archivers.Compressors()->SetCurrentRow(0);
    archivers.Compressors()->EditRow();
    // Set before EditRow() for the same reason as above: a timer started after that call would run
    // only once the dialog was closed.
    QTimer::singleShot(300, &app, [&] {
        if (auto *d = qobject_cast<TDefinitionEditDialog *>(QApplication::activeModalWidget())) {
            QTest::qWait(200);
            d->grab().save(folder + QStringLiteral("/archivers5-edit-encryptor.png"));
            d->reject();
        }
    });
    archivers.Encryptors()->SetCurrentRow(0);
    archivers.Encryptors()->EditRow();
    archivers.hide();

    TColumnSettingsDialog columns({QStringLiteral("Task Name"), QStringLiteral("Type"),
                                   QStringLiteral("Last Run"), QStringLiteral("Next Run"),
                                   QStringLiteral("Source"), QStringLiteral("Destination")});
    // Taken as indexes into the names above, this is Task Name, Last Run, Type, Destination: two
    // columns swapped and two left out.
    columns.SetOrder({0, 2, 1, 5});
    Save(&columns, folder, QStringLiteral("columns"));
    TLogDisplayDialog log;
    Save(&log, folder, QStringLiteral("log-display"));
    return 0;
}
