#pragma once
// The settings maintenance wizard: welcome (back up or restore) → options → working → done.
// "< Back" always returns to the welcome page. A restore hands the running program the
// restored settings, groups and tasks (TSettingsRestore); the caller re-applies the window
// layout when Restored() is true.

#include <QDialog>

class QPushButton;
class QStackedWidget;
class TMainData;
class TMaintBackupPage;
class TMaintDonePage;
class TMaintRestorePage;
class TMaintWelcomePage;
class TMaintWorkingPage;
class TProgramShell;

class TSettingsMaintenanceWizard : public QDialog
{
    Q_OBJECT
public:
    TSettingsMaintenanceWizard(TMainData &data, TProgramShell &shell, QWidget *parent = nullptr);

    bool Restored() const { return m_restored; }
    QWidget *CurrentPage() const;

    TMaintWelcomePage *WelcomePage() const { return m_welcome; }
    TMaintBackupPage *BackupPage() const { return m_backup; }
    TMaintRestorePage *RestorePage() const { return m_restore; }
    TMaintWorkingPage *WorkingPage() const { return m_working; }
    TMaintDonePage *DonePage() const { return m_done; }
    QPushButton *BackButton() const { return m_back; }
    QPushButton *NextButton() const { return m_next; }

private:
    void Next();
    void Back();
    void ShowPage(QWidget *page);
    void UpdateButtons();
    void RunBackup();
    void RunRestore();
    // Shows the working page with `text` until the work that follows is done.
    void ShowWorking(const QString &text);
    void ErrorBox(const QString &text);
    bool ConfirmBox(const QString &text);

    TMainData &m_data;
    TProgramShell &m_shell;
    QStackedWidget *m_pages;
    TMaintWelcomePage *m_welcome;
    TMaintBackupPage *m_backup;
    TMaintRestorePage *m_restore;
    TMaintWorkingPage *m_working;
    TMaintDonePage *m_done;
    QPushButton *m_back;
    QPushButton *m_next;
    QPushButton *m_close;
    bool m_restored = false;
};
