#pragma once
// "Enter password to continue": the prompt before a protected task may be changed.

#include <QDialog>

class QLineEdit;
class QPushButton;

class TPasswordForm : public QDialog
{
    Q_OBJECT
public:
    // `reminder`: shown by "&Reminder", which is disabled when it is empty.
    TPasswordForm(const QString &reminder, QWidget *parent = nullptr);
    QString Password() const;
    QPushButton *ReminderButton() const { return m_reminderButton; }

private:
    QLineEdit *m_password;
    QPushButton *m_reminderButton;
    QString m_reminder;
};
