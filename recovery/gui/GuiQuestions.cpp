/*
 * Each question is put in a modal window over the parent widget, and the calling recovery code
 * waits until the window closes. The confirmations share one yes/no helper, while the richer
 * questions build a dialog on the stack, run it and read the answer back from it before it is
 * destroyed.
 */
#include "recovery/gui/GuiQuestions.h"

#include "recovery/gui/FileExistsDialog.h"
#include "recovery/gui/ProbableSizeDialog.h"
#include "recovery/gui/RecoverDialog.h"

#include "common/Language.h"
#include "recovery/MessageFormat.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

bool TGuiQuestions::YesNo(const QString &text)
{
    // No is the default button, and only an explicit Yes returns true, so Enter or Escape refuses.
    return QMessageBox::question(m_parent, LangStr("Confirmation", "strConfirmation"), text,
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
           == QMessageBox::Yes;
}

bool TGuiQuestions::AskRecoverTarget(QString &folder, bool &keepStructure, bool offerKeepStructure)
{
    TRecoverDialog dialog(folder, keepStructure, offerKeepStructure, m_parent);
    // folder and keepStructure supply the dialog's starting values and are written back only on
    // acceptance, so a cancel leaves the caller's variables as they were.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    folder = dialog.Folder();
    keepStructure = dialog.KeepStructure();
    return true;
}

TProbableSizeAnswer TGuiQuestions::AskProbableSize(TBaseElement &element, const TFormat &format)
{
    TProbableSizeDialog dialog(element, format, m_parent);
    // The exec result is not looked at; the answer is what the dialog holds once it has closed,
    // however it was closed.
    dialog.exec();
    return dialog.Answer();
}

TExistsChoice TGuiQuestions::AskFileExists(const QString &fullName)
{
    TFileExistsDialog dialog(fullName, m_parent);
    dialog.exec();
    return dialog.Choice();
}

bool TGuiQuestions::AskSaveAs(const QString &folder, const QString &name, QString &chosen)
{
    // chosen is overwritten even on cancel, when Qt returns an empty string. Folder "/out" and
    // name "a.jpg" propose "/out/a.jpg".
    chosen =
        QFileDialog::getSaveFileName(m_parent, QString(), QDir(folder).filePath(name), QStringLiteral("*.*"));
    return !chosen.isEmpty();
}

bool TGuiQuestions::ConfirmStopScan()
{
    return YesNo(LangStr("Are you sure you want to stop scan?", "strConfirmStopScan"));
}

bool TGuiQuestions::ConfirmStopRecovery()
{
    return YesNo(LangStr("Are you sure you want to stop recovery?", "strConfirmStopRecovery"));
}

bool TGuiQuestions::ConfirmRemoveFormat(const QString &title)
{
    return YesNo(FormatMessage(
        LangStr("Do you really want to remove the \"%s\" file format?", "strConfirmRemoveFormat"), {title}));
}

void TGuiQuestions::ShowError(const QString &text)
{
    QMessageBox::critical(m_parent, LangStr("Error", "strError"), text);
}
