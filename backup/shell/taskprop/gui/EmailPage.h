#pragma once
// "Email Settings": the mail server of the task's alert e-mails.

#include "backup/shell/taskprop/gui/TaskPropPage.h"

class QCheckBox;
class QPushButton;

class TEmailPage : public TTaskPropPage
{
    Q_OBJECT
public:
    explicit TEmailPage(QWidget *parent = nullptr);
    void ApplyState(const TPropState &state) override;
    // Fills blank fields with the program-wide defaults (on choosing the custom settings).
    void FillDefaults();
    QLineEdit *Server() const { return m_server; }

private:
    TDefaultChoice *m_choice;
    QLineEdit *m_server, *m_user, *m_password, *m_to, *m_from, *m_subject;
    QSpinBox *m_port;
    QCheckBox *m_auth;
    QPushButton *m_test;
};
