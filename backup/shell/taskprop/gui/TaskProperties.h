#pragma once
// The task properties dialog as the main window uses it.

#include "backup/tasks/Task.h"

class QWidget;

// Opens the properties dialog for `task` (modal). True when it closed with OK and the task
// was updated; Cancel restores every stored field of the task. Refuses a running task and
// asks for the task's password first. The caller saves the settings afterwards.
bool EditTaskProperties(QWidget *parent, TTask &task);
// The protection prompt: true when the task may be changed (no password, or the right one).
bool AskTaskPassword(QWidget *parent, const TTask &task);
// The new-task command opens the dialog on its first page.
void ResetTaskPropertiesPage();
