/*
 * Options page for restoring: it adds a note to the shared file controls and picks an existing
 * file through an open dialog.
 */
#include "backup/shell/maint/gui/MaintRestorePage.h"

#include <QFileDialog>
#include <QLabel>
#include <QVBoxLayout>

TMaintRestorePage::TMaintRestorePage(QWidget *parent)
    : TMaintFilePage(QStringLiteral("RestorePage"), QStringLiteral("Restore options"),
                     QStringLiteral("Restore from file:"), parent)
{
    auto *note =
        new QLabel(QStringLiteral("The settings, groups and tasks of the file replace the current ones. "
                                  "No task may run while they are restored."));
    note->setObjectName(QStringLiteral("RestoreNote"));
    note->setWordWrap(true);
    // The base page leaves five items, the last a stretch at index 4. The spacing goes in at 4 and
    // the note at 5, so the stretch moves to 6 and still pushes everything up.
    Body()->insertSpacing(Body()->count() - 1, 8);
    Body()->insertWidget(Body()->count() - 1, note);
}

QString TMaintRestorePage::Browse(const QString &current)
{
    QFileDialog dialog(this, QStringLiteral("Restore from file"), current, FileFilter());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Only a file that exists can be chosen in the dialog; a typed name is checked by the wizard.
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (!current.isEmpty())
        dialog.selectFile(current);
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
               ? dialog.selectedFiles().first()
               : QString();
}
