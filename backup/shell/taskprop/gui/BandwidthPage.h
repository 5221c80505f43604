#pragma once
// "Limit Bandwith": the highest transfer rate of the task's copies.

#include "backup/shell/taskprop/gui/TaskPropPage.h"

class QCheckBox;

class TBandwidthPage : public TTaskPropPage
{
    Q_OBJECT
public:
    explicit TBandwidthPage(QWidget *parent = nullptr);
    void ApplyState(const TPropState &state) override;

private:
    TDefaultChoice *m_choice;
    QCheckBox *m_use;
    QSpinBox *m_value;
    QComboBox *m_unit;
};
