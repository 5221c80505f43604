#pragma once
// "Auto Dial": the network connection brought up before the task (NetworkManager here).

#include "backup/shell/taskprop/gui/TaskPropPage.h"

class QCheckBox;

class TAutoDialPage : public TTaskPropPage
{
    Q_OBJECT
public:
    explicit TAutoDialPage(QWidget *parent = nullptr);
    void Load(const TTask &task) override;
    void Store(TTask &task) const override;
    void ApplyState(const TPropState &state) override;

private:
    TDefaultChoice *m_choice;
    QComboBox *m_entry;
    QCheckBox *m_disconnect;
};
