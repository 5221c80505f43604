#pragma once
// "Task Password": the password asked for before the task's settings can be changed.

#include "backup/shell/taskprop/gui/TaskPropPage.h"

class TTaskPasswordPage : public TTaskPropPage
{
    Q_OBJECT
public:
    explicit TTaskPasswordPage(QWidget *parent = nullptr);
    void Load(const TTask &task) override;
    void Store(TTask &task) const override;
    bool CustomChosen() const;
    bool PasswordsDiffer() const;
    QLineEdit *PasswordEdit() const { return m_password; }

private:
    TDefaultChoice *m_choice;
    QLineEdit *m_password, *m_confirm, *m_reminder;
};
