#pragma once
// "Email Settings": the mail server of the task's alert e-mails.

#include "backup/shell/taskprop/gui/TaskPropPage.h"

#include <memory>

class QPushButton;
class TMailServerRows;
class TMailTestRunner;

class TEmailPage : public TTaskPropPage
{
    Q_OBJECT
public:
    explicit TEmailPage(QWidget *parent = nullptr);
    ~TEmailPage() override;
    void ApplyState(const TPropState &state) override;
    // Fills blank fields with the program-wide defaults (on choosing the custom settings).
    void FillDefaults();
    QLineEdit *Server() const;
    TMailTestRunner *Runner() const { return m_runner; }

private:
    TDefaultChoice *m_choice;
    void SendTest();

    std::unique_ptr<TMailServerRows> m_rows;
    QLineEdit *m_to, *m_from, *m_subject;
    QPushButton *m_test;
    TMailTestRunner *m_runner;
};
