#include "backup/shell/gui/PendingDialogs.h"

#include "backup/shell/gui/MessageBoxes.h"

bool OpenTaskPropertiesDialog(QWidget *parent, TTask &)
{
    MessageBoxes::Information(parent, QStringLiteral("The task properties dialog is not available in this build yet."));
    return false;
}

void OpenPreferencesDialog(QWidget *parent)
{
    MessageBoxes::Information(parent, QStringLiteral("The Preferences dialog is not available in this build yet."));
}

void OpenSettingsMaintenance(QWidget *parent)
{
    MessageBoxes::Information(parent, QStringLiteral("Settings maintenance is not available in this build yet; "
                                                     "use \"brackenholdctl export\" and \"brackenholdctl import\"."));
}

void CreateTaskShortcut(QWidget *parent, const TTask &)
{
    MessageBoxes::Information(parent, QStringLiteral("Task shortcuts are not available in this build yet."));
}
