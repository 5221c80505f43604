#pragma once
// "CPU Performance": the priority of the task's worker.

#include "backup/shell/taskprop/gui/TaskPropPage.h"

class TCpuPage : public TTaskPropPage
{
    Q_OBJECT
public:
    explicit TCpuPage(QWidget *parent = nullptr);
};
