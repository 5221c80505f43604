#include "backup/shell/gui/PendingDialogs.h"

#include "backup/shell/gui/MessageBoxes.h"
#include "backup/shell/gui/ShortcutDialog.h"
#include "backup/shell/prefs/gui/PreferencesForm.h"
#include "backup/shell/taskprop/gui/TaskProperties.h"

bool OpenTaskPropertiesDialog(QWidget *parent, TTask &task)
{
    return EditTaskProperties(parent, task);
}

bool OpenNewTaskDialog(QWidget *parent, TTask &task)
{
    ResetTaskPropertiesPage();  // a new task starts on the first page
    return EditTaskProperties(parent, task);
}

bool MayChangeTask(QWidget *parent, const TTask &task)
{
    return AskTaskPassword(parent, task);
}

bool OpenPreferencesDialog(QWidget *parent, const QString &page)
{
    return TPreferencesForm::Edit(parent, page);
}

void OpenSettingsMaintenance(QWidget *parent)
{
    MessageBoxes::Information(parent, QStringLiteral("Settings maintenance is not available in this build yet; "
                                                     "use \"brackenholdctl export\" and \"brackenholdctl import\"."));
}

void OfferTaskShortcut(QWidget *parent, const TTask &task)
{
    TShortcutDialog dialog(task, parent);
    dialog.exec();
}
