#pragma once
// "Recovering files...": the total and per-file bars of a recovery run, Abort while it runs and
// OK after it ended.

#include "recovery/RecoveryQuestions.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

class TRecoveryProgressDialog : public QDialog, public TRecoveryProgress
{
    Q_OBJECT
public:
    TRecoveryProgressDialog(const TRecoverySettings &settings, TRecoveryQuestions &questions,
                            QWidget *parent = nullptr);

    void Start(int total) override;
    void SetTotalPosition(int done) override;
    void SetCountText(const QString &text) override;
    void SetFileText(const QString &text) override;
    void SetFilePercent(int percent) override;
    void Finish(bool close) override;

    QPushButton *AbortButton() const { return m_abort; }
    QPushButton *OkButton() const { return m_ok; }

protected:
    void reject() override; // Escape and the window's close button act as Abort while it runs

private:
    const TRecoverySettings &m_settings;
    TRecoveryQuestions &m_questions;
    QLabel *m_count, *m_file;
    QProgressBar *m_total, *m_fileBar;
    QPushButton *m_abort, *m_ok;
    bool m_finished = false;
};
