#pragma once
// The default alert record of one mode (scheduled, manual or silent runs): for each event the
// dialog, balloon and sound switches, the sound file, and the e-mail address with its test.

#include "backup/config/Settings.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TMailTestRunner;

class TAlertSetEditor : public QWidget
{
    Q_OBJECT
public:
    // `mode`: 0 Scheduled, 1 Manual, 2 Silent; object names carry it.
    TAlertSetEditor(int mode, QWidget *parent = nullptr);

    void Load(const TSettingsEventAlerts &alerts);
    void Store(TSettingsEventAlerts &alerts) const;

    static constexpr int EventCount = 6; // Start, File, DiskSpan, Error, Warning, Finish
    QLineEdit *EmailEdit(int event) const { return m_rows[event].email; }
    QPushButton *TestButton(int event) const { return m_rows[event].test; }
    QLabel *TestResult() const { return m_testResult; }

private:
    struct Row
    {
        QCheckBox *dialog = nullptr, *balloon = nullptr, *sound = nullptr, *emailUse = nullptr;
        QLineEdit *soundFile = nullptr, *email = nullptr;
        QPushButton *browse = nullptr, *test = nullptr;
    };
    void ShowState();
    void SendTest(int event);

    int m_mode;
    Row m_rows[EventCount];
    QCheckBox *m_sendLog;
    QLabel *m_testResult;
    TMailTestRunner *m_runner;
};
