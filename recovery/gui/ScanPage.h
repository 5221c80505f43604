#pragma once
// Pages 5 and 7: one scan's progress bar, counters, elapsed and remaining time, log and Stop.
// The scan itself runs in the engine; the page follows TRecoveryMain's signals.

#include "recovery/gui/WizardPage.h"

#include <QElapsedTimer>

class QFormLayout;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class TRecoveryMain;

class TScanPage : public TWizardPage
{
    Q_OBJECT
public:
    TScanPage(TRecoveryMain &main, int scan, QWidget *parent = nullptr);

    QPushButton *StopButton() const { return m_stop; }
    QPushButton *StartButton() const { return m_start; }
    QPlainTextEdit *LogView() const { return m_log; }
    void ShowFreeClusters(bool shown);
    void ClearLog(); // before a scan starts

signals:
    void StartRequested();

private:
    void Update();
    void Tick();

    TRecoveryMain &m_main;
    int m_scan;
    QLabel *m_status, *m_found, *m_position, *m_free, *m_elapsed, *m_remaining;
    QFormLayout *m_form;
    QProgressBar *m_bar;
    QPushButton *m_start, *m_stop;
    QPlainTextEdit *m_log;
    QTimer *m_clock;
    QElapsedTimer m_time;
};
