/*
 * Forwards each request of the main window to the dialog that serves it and passes the outcome
 * back. Dialogs made here live on the stack and run modally, so they are gone when the function
 * returns.
 */
#include "backup/shell/gui/PendingDialogs.h"

#include "backup/shell/gui/MessageBoxes.h"
#include "backup/shell/gui/ShortcutDialog.h"
#include "backup/shell/maint/gui/SettingsMaintenanceWizard.h"
#include "backup/shell/prefs/gui/PreferencesForm.h"
#include "backup/shell/taskprop/gui/TaskProperties.h"
#include "backup/shell/tools/gui/ArchiversDialog.h"

bool OpenTaskPropertiesDialog(QWidget *parent, TTask &task) { return EditTaskProperties(parent, task); }

bool OpenNewTaskDialog(QWidget *parent, TTask &task)
{
    ResetTaskPropertiesPage(); // a new task starts on the first page
    return EditTaskProperties(parent, task);
}

bool MayChangeTask(QWidget *parent, const TTask &task) { return AskTaskPassword(parent, task); }

bool OpenPreferencesDialog(QWidget *parent, const QString &page)
{
    return TPreferencesForm::Edit(parent, page);
}

bool OpenSettingsMaintenance(QWidget *parent, TMainData &data, TProgramShell &shell)
{
    TSettingsMaintenanceWizard wizard(data, shell, parent);
    // The result of exec is not used: whether settings were restored is a separate question, and
    // the wizard has to be asked while it still exists.
    wizard.exec();
    return wizard.Restored();
}

bool OpenArchiversDialog(QWidget *parent)
{
    TArchiversDialog dialog(parent);
    return dialog.exec() == QDialog::Accepted;
}

void OfferTaskShortcut(QWidget *parent, const TTask &task)
{
    TShortcutDialog dialog(task, parent);
    dialog.exec();
}
