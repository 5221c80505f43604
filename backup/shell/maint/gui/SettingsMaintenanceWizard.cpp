/*
 * Leads the user through a backup or a restore on one stack of pages. The page on top is the
 * wizard's whole state: Next decides by it what to do, and UpdateButtons derives from it which
 * buttons work. Input is checked while the options page is still shown, so a refusal leaves the
 * user there with the entry intact. The work itself runs in this thread between ShowWorking and
 * the done page, using TSettingsBackup or TSettingsRestore.
 */
#include "backup/shell/maint/gui/SettingsMaintenanceWizard.h"

#include "backup/config/RegistryScript.h"
#include "backup/shell/ProgramShell.h"
#include "backup/shell/maint/SettingsBackup.h"
#include "backup/shell/maint/SettingsRestore.h"
#include "backup/shell/maint/gui/MaintBackupPage.h"
#include "backup/shell/maint/gui/MaintDonePage.h"
#include "backup/shell/maint/gui/MaintRestorePage.h"
#include "backup/shell/maint/gui/MaintWelcomePage.h"
#include "backup/shell/maint/gui/MaintWorkingPage.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

TSettingsMaintenanceWizard::TSettingsMaintenanceWizard(TMainData &data, TProgramShell &shell, QWidget *parent)
    : QDialog(parent)
    , m_data(data)
    , m_shell(shell)
{
    setObjectName(QStringLiteral("TSettingsMaintenanceWizard"));
    setWindowTitle(QStringLiteral("Brackenhold Settings Maintenance Wizard"));
    m_pages = new QStackedWidget;
    m_welcome = new TMaintWelcomePage;
    m_backup = new TMaintBackupPage;
    m_restore = new TMaintRestorePage;
    m_working = new TMaintWorkingPage;
    m_done = new TMaintDonePage;
    for (QWidget *p : {static_cast<QWidget *>(m_welcome), static_cast<QWidget *>(m_backup),
                       static_cast<QWidget *>(m_restore), static_cast<QWidget *>(m_working),
                       static_cast<QWidget *>(m_done)})
        m_pages->addWidget(p);

    m_back = new QPushButton(QStringLiteral("< &Back"));
    m_back->setObjectName(QStringLiteral("BackButton"));
    m_next = new QPushButton(QStringLiteral("&Next >"));
    m_next->setObjectName(QStringLiteral("NextButton"));
    m_next->setDefault(true);
    m_close = new QPushButton(QStringLiteral("&Close"));
    m_close->setObjectName(QStringLiteral("CloseButton"));
    connect(m_back, &QPushButton::clicked, this, &TSettingsMaintenanceWizard::Back);
    connect(m_next, &QPushButton::clicked, this, &TSettingsMaintenanceWizard::Next);
    // Closing always accepts the dialog, so its result says nothing about a restore; Restored()
    // does.
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    // Next depends on the choice, which can change while the welcome page stays on top.
    connect(m_welcome, &TMaintWelcomePage::choiceChanged, this, &TSettingsMaintenanceWizard::UpdateButtons);

    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_back);
    buttons->addWidget(m_next);
    buttons->addSpacing(12);
    buttons->addWidget(m_close);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(m_pages, 1);
    lay->addWidget(line);
    lay->addLayout(buttons);
    resize(560, 380);
    // Comes last, because UpdateButtons reads the pages and uses all three buttons.
    ShowPage(m_welcome);
}

QWidget *TSettingsMaintenanceWizard::CurrentPage() const { return m_pages->currentWidget(); }

// Pages are changed through here so that the buttons keep matching the page on top.
void TSettingsMaintenanceWizard::ShowPage(QWidget *page)
{
    m_pages->setCurrentWidget(page);
    UpdateButtons();
}

void TSettingsMaintenanceWizard::UpdateButtons()
{
    QWidget *page = CurrentPage();
    const bool busy = page == m_working;
    // Back also works on the done page, so another backup or restore can follow in the same
    // dialog.
    m_back->setEnabled(page != m_welcome && !busy);
    // On the welcome page Next waits for a choice. Next() relies on this, since it takes anything
    // other than Backup to mean Restore.
    m_next->setEnabled(!busy && page != m_done
                       && (page != m_welcome || m_welcome->Choice() != TMaintWelcomePage::NoChoice));
    m_close->setEnabled(!busy);
}

void TSettingsMaintenanceWizard::Back() { ShowPage(m_welcome); }

void TSettingsMaintenanceWizard::Next()
{
    QWidget *page = CurrentPage();
    if (page == m_welcome)
        ShowPage(m_welcome->Choice() == TMaintWelcomePage::Backup ? static_cast<QWidget *>(m_backup)
                                                                  : m_restore);
    else if (page == m_backup)
        RunBackup();
    else if (page == m_restore)
        RunRestore();
}

// The heading is set before the page is shown, so the one pass of event handling paints the right
// text. Leaving user input out of that pass keeps a click from starting something else before the
// work begins.
void TSettingsMaintenanceWizard::ShowWorking(const QString &text)
{
    m_working->SetHeading(text);
    ShowPage(m_working);
    // Let the page paint before the work holds the event loop.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TSettingsMaintenanceWizard::RunBackup()
{
    const QString name = m_backup->FileName().trimmed();
    if (name.isEmpty()) {
        ErrorBox(QStringLiteral("Please enter valid file name!"));
        return;
    }
    // Resolved once, so that the question, the writing and the result page all speak of the same
    // file.
    const QString path = TSettingsBackup::FullPath(name);
    // Asked before the working page appears: answering No leaves the options page and the file as
    // they are.
    if (QFileInfo::exists(path)
        && !ConfirmBox(QStringLiteral("File \"%1\" already exists. Do you want to overwrite it?").arg(path)))
        return;
    ShowWorking(QStringLiteral("Saving settings to backup..."));
    // The window layout and every unsaved change go into the backup too.
    QString error;
    m_shell.SaveAllSettings(&error);
    error.clear();
    // Only a success passes a folder to the done page. The empty one after a failure hides "Open
    // Explorer".
    if (TSettingsBackup::Write(path, &error))
        m_done->Show(QStringLiteral("Backup succesfully finished!"),
                     QStringLiteral("The settings were saved to %1.").arg(path),
                     QFileInfo(path).absolutePath());
    else
        m_done->Show(QStringLiteral("Backup failed!"), error, QString());
    ShowPage(m_done);
}

void TSettingsMaintenanceWizard::RunRestore()
{
    const QString name = m_restore->FileName().trimmed();
    const QString path = name.isEmpty() ? QString() : TSettingsBackup::FullPath(name);
    // A folder of that name does not count as a file. The message repeats the name as typed rather
    // than the resolved path.
    if (name.isEmpty() || !QFileInfo(path).isFile()) {
        ErrorBox(QStringLiteral("File \"%1\" not found!").arg(name));
        return;
    }
    TSettingsRestore restore(m_data, m_shell);
    // Restore asks this again itself. Asking here as well keeps the user on the options page
    // instead of ending on "Restore failed!".
    if (const QString refusal = restore.Refusal(); !refusal.isEmpty()) {
        ErrorBox(refusal);
        return;
    }
    // A file that is no usable backup is refused here: the options page stays, nothing changed.
    QList<TRegistryScriptOp> ops;
    // These operations serve the check only and are then dropped; Restore reads and checks the
    // file anew.
    QString error;
    if (!TSettingsRestore::Check(path, &ops, &error)) {
        ErrorBox(error);
        return;
    }
    ShowWorking(QStringLiteral("Restoring settings from backup..."));
    if (restore.Restore(path, &error)) {
        // Never reset: if a later restore in the same dialog fails, the caller still learns that
        // an earlier one succeeded.
        m_restored = true;
        m_done->Show(QStringLiteral("Restore succesfully finished!"),
                     QStringLiteral("The settings, groups and tasks of %1 are in use now.").arg(path),
                     QString());
    } else {
        m_done->Show(QStringLiteral("Restore failed!"), error, QString());
    }
    ShowPage(m_done);
}

void TSettingsMaintenanceWizard::ErrorBox(const QString &text)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), text, QMessageBox::Ok, this);
    box.exec();
}

bool TSettingsMaintenanceWizard::ConfirmBox(const QString &text)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirmation"), text,
                    QMessageBox::Yes | QMessageBox::No, this);
    // Pressing Enter without reading the question keeps the existing file.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}
