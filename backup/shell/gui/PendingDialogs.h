#pragma once
// The dialogs that the main window opens but that live in their own parts of the program. Each
// command goes through one of these functions; a dialog that is not part of the program yet
// says so.

#include <QString>

class QWidget;
class TMainData;
class TProgramShell;
class TTask;

// The task properties dialog; true when the user confirmed changes to `task`.
bool OpenTaskPropertiesDialog(QWidget *parent, TTask &task);
// The same for a task just made, starting on the dialog's first page.
bool OpenNewTaskDialog(QWidget *parent, TTask &task);
// The task's protection password, asked for when it has one; true when it may be changed.
bool MayChangeTask(QWidget *parent, const TTask &task);
// Options > Preferences, or the log panel's display options (`page` "logDisplayPage"); true
// when the settings were changed and saved.
bool OpenPreferencesDialog(QWidget *parent, const QString &page = QString());
// Tools > Settings Maintenance; true when settings were restored (the window then applies
// the restored layout).
bool OpenSettingsMaintenance(QWidget *parent, TMainData &data, TProgramShell &shell);
// Options > Archivers and Encryptors; true when the lists were changed (the caller saves).
bool OpenArchiversDialog(QWidget *parent);
// Tools > Create Task Shortcut.
void OfferTaskShortcut(QWidget *parent, const TTask &task);
