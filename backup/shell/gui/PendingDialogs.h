#pragma once
// The dialogs that the main window opens but that are built elsewhere. Each command goes
// through one of these functions; until its dialog is part of the program, it says so.

class QWidget;
class TTask;

// The task properties dialog; true when the user confirmed changes to `task`.
bool OpenTaskPropertiesDialog(QWidget *parent, TTask &task);
// Options > Preferences (and the log panel's display options).
void OpenPreferencesDialog(QWidget *parent);
// Tools > Settings Maintenance.
void OpenSettingsMaintenance(QWidget *parent);
// Task > Create Task Shortcut.
void CreateTaskShortcut(QWidget *parent, const TTask &task);
