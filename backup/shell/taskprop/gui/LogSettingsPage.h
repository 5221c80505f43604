#pragma once
// "Log Settings": the task's log file and what it records.

#include "backup/shell/taskprop/gui/TaskPropPage.h"

class QCheckBox;

class TLogSettingsPage : public TTaskPropPage
{
    Q_OBJECT
public:
    explicit TLogSettingsPage(QWidget *parent = nullptr);
    void ApplyState(const TPropState &state) override;

private:
    TDefaultChoice *m_choice;
    QCheckBox *m_enabled;
    QWidget *m_inner;
};
