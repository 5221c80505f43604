#pragma once
// "Brackenhold Shutdown": asks before the program exits, with a check box that turns the
// question off.

#include <QDialog>

class QCheckBox;

class TConfirmExitDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TConfirmExitDialog(QWidget *parent = nullptr);
    bool DontShowAgain() const;

    // The whole rule: true at once when StartupConfirmShutdown is off; otherwise asks, and a
    // Yes stores the check box into StartupConfirmShutdown.
    static bool Ask(QWidget *parent);
    // Tests answer in advance: `yes`, with the check box `dontShow`.
    static void SetNextAnswer(bool yes, bool dontShow);

private:
    QCheckBox *m_dontShow = nullptr;
};
