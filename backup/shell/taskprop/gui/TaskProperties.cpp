/*
 * Wraps one edit of a task in checks and an undo copy. A running task or a wrong password is
 * turned away first; then the task is saved under a temporary registry key and the dialog works on
 * the live task. OK keeps what the dialog wrote, Cancel reads the copy back over it.
 */
#include "backup/shell/taskprop/gui/TaskProperties.h"

#include "backup/config/Constants.h"
#include "backup/config/SafeRegistry.h"
#include "backup/shell/taskprop/gui/PasswordForm.h"
#include "backup/shell/taskprop/gui/TaskPropertiesForm.h"
#include "common/Language.h"

#include <QMessageBox>
#include <QPointer>

namespace {

QString EditCopyKey() { return QLatin1String(RegTempKey) + QStringLiteral("\\EditTask"); }

// Clears `Editing` however the dialog ends.
struct EditingGuard
{
    explicit EditingGuard(TTask &t)
        : task(t)
    {
        // Already set during the Running test and the password prompt, and cleared on their early
        // returns as well.
        task.Editing = true;
    }
    ~EditingGuard() { task.Editing = false; }
    TTask &task;
};

} // namespace

bool AskTaskPassword(QWidget *parent, const TTask &task)
{
    const QString password = task.EffectiveProtectionPassword();
    if (password.isEmpty())
        return true;
    TPasswordForm form(task.EffectiveProtectionReminder(), parent);
    // Cancelling the prompt refuses quietly; only a wrong password gets the error box.
    if (form.exec() != QDialog::Accepted)
        return false;
    if (form.Password() == password)
        return true;
    QMessageBox::critical(parent, LangStr(QStringLiteral("Error"), QStringLiteral("strError")),
                          LangStr(QStringLiteral("Invalid password."), QStringLiteral("strPasswordInvalid")));
    return false;
}

bool EditTaskProperties(QWidget *parent, TTask &task)
{
    EditingGuard editing(task);
    if (task.Running) {
        QMessageBox::critical(
            parent, LangStr(QStringLiteral("Error"), QStringLiteral("strError")),
            LangStr(QStringLiteral("You can't modify properties of the running task. Please wait "
                                   "while task's work finished and then try again."),
                    QStringLiteral("strProgectPropCantModifyRunning")));
        return false;
    }
    if (!AskTaskPassword(parent, task))
        return false;
    TSafeRegistry reg;
    // A copy left by an earlier edit goes first, so that none of its values can mix with the new
    // one.
    reg.DeleteKey(EditCopyKey());
    if (!task.SaveToRegistry(reg, EditCopyKey())) {
        // Without the copy Cancel could not undo the lists edited in place.
        QMessageBox::critical(
            parent, LangStr(QStringLiteral("Error"), QStringLiteral("strError")),
            QObject::tr("The settings store cannot be written, so changes could not be undone. "
                        "The Task's properties are not opened."));
        return false;
    }
    // The form is a child of parent and could be destroyed with it during exec; the QPointer then
    // turns null and the delete does nothing.
    QPointer<TTaskPropertiesForm> form = new TTaskPropertiesForm(task, parent);
    const bool ok = form->exec() == QDialog::Accepted;
    delete form;
    if (!ok) {
        // Cancel: every stored field back as it was, the lists edited in place included. The
        // error flag is run-time state and stays as "Reset Now" left it.
        const bool errorFlag = task.ErrorFlag;
        const double errorTime = task.ErrorFlagTime;
        // The load could bring back the old flag and time, hence the saving before it and the
        // writing back after.
        task.LoadFromRegistry(reg, EditCopyKey());
        task.ErrorFlag = errorFlag;
        task.ErrorFlagTime = errorTime;
    }
    return ok;
}

void ResetTaskPropertiesPage() { TTaskPropertiesForm::SetRememberedPage(0); }
