#pragma once
// "Error Handling": retries, the error limit, the automatic reset of the error flag and the
// status panel with "Reset Now".

#include "backup/shell/taskprop/gui/TaskPropPage.h"

class QCheckBox;
class QLabel;
class QPushButton;

class TErrorHandlingPage : public TTaskPropPage
{
    Q_OBJECT
public:
    TErrorHandlingPage(TTask &task, QWidget *parent = nullptr);
    void Load(const TTask &task) override;
    void ApplyState(const TPropState &state) override;
    QLabel *Status() const { return m_status; }

private:
    void ShowStatus();

    TTask &m_task;
    QCheckBox *m_autoReset;
    QLabel *m_afterLabel;
    QSpinBox *m_resetValue;
    QComboBox *m_resetUnit;
    QLabel *m_status;
    QPushButton *m_resetNow;
};
