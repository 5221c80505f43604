#pragma once
// "MS Task Scheduler": the task's entries in the system scheduler (the user's crontab here).
// Shown disabled with a note until the scheduler binding is part of the program.

#include "backup/shell/taskprop/gui/TaskPropPage.h"

class TMsSchedulerPage : public TTaskPropPage
{
    Q_OBJECT
public:
    explicit TMsSchedulerPage(QWidget *parent = nullptr);
};
