#pragma once
// "Hardware Profile": the profiles under which the task is skipped. This system has no
// hardware profiles; names stored with the task are listed so that they are kept.

#include "backup/shell/taskprop/gui/TaskPropPage.h"

class QListWidget;

class THardwareProfilePage : public TTaskPropPage
{
    Q_OBJECT
public:
    explicit THardwareProfilePage(QWidget *parent = nullptr);
    void Load(const TTask &task) override;
    void Store(TTask &task) const override;

private:
    TDefaultChoice *m_choice;
    QListWidget *m_list;
};
