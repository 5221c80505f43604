/*
 * Options page for saving: it proposes a file in the user's documents or home folder and lets the
 * user pick another through a save dialog.
 */
#include "backup/shell/maint/gui/MaintBackupPage.h"

#include "backup/shell/maint/SettingsBackup.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

TMaintBackupPage::TMaintBackupPage(QWidget *parent)
    : TMaintFilePage(QStringLiteral("BackupPage"), QStringLiteral("Backup options"),
                     QStringLiteral("Backup file name:"), parent)
{
    SetFileName(DefaultPath());
}

QString TMaintBackupPage::DefaultPath()
{
    // A program started from the desktop has no meaningful current folder; the documents
    // folder is where users look for files they saved.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The documents location can be named without existing on disk. The home folder then takes its
    // place, so the proposed path starts from a folder that is there.
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    return QDir(folder).filePath(TSettingsBackup::DefaultFileName());
}

QString TMaintBackupPage::Browse(const QString &current)
{
    QFileDialog dialog(this, QStringLiteral("Backup file name"), current, FileFilter());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without an extension gets one: "mine" is returned as "mine.reg".
    dialog.setDefaultSuffix(QStringLiteral("reg"));
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    if (!current.isEmpty())
        dialog.selectFile(current);
    // Cancelling gives empty text, which the base page takes as "keep the name in the field".
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
               ? dialog.selectedFiles().first()
               : QString();
}
