#pragma once
// "E-mail": the mail server of alert e-mails (server, port, authentication), the default
// recipient, sender and subject, and "Send test e-mail" with what the page shows.

#include "backup/shell/prefs/gui/PrefsPage.h"

#include <memory>

class QLabel;
class QPushButton;
class TMailServerRows;
class TMailTestRunner;

class TEmailPrefsPage : public TPrefsPage
{
    Q_OBJECT
public:
    explicit TEmailPrefsPage(QWidget *parent = nullptr);
    ~TEmailPrefsPage() override;
    void Load(const TSettings &settings) override;

    QPushButton *TestButton() const { return m_test; }
    QLabel *TestResult() const { return m_result; }
    TMailTestRunner *Runner() const { return m_runner; }

private:
    void ShowState();
    void SendTest();

    std::unique_ptr<TMailServerRows> m_rows;
    QLineEdit *m_to, *m_from, *m_subject;
    QPushButton *m_test;
    QLabel *m_result;
    TMailTestRunner *m_runner;
};
